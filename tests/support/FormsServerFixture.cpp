/*
 * Answers HTTP requests on the local machine from files, page handlers and SQL run against an
 * in-memory SQLite database. Serve logs a request, then tries a file, waits while replies are
 * held, and goes on to a handler set by the test, the four built-in data source pages or a 404.
 * The test's thread and the server's share the log, the tables, the flags and the database under
 * m_lock. Handlers and the data source pages run after Serve has let go of that lock, because
 * Exec, Scalar and SelectRecords take it themselves.
 */
#include "tests/support/FormsServerFixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "service/forms/FormsProtocol.h"

namespace testsupport
{
namespace
{
// The parameter is unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 would be where char is signed.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// These names are in lower case because Serve compares them with the lowered path.
const char kExecuteNonQuery[] = "system/datasource/executenonquery.aspx";
const char kExecTrans[] = "system/datasource/exectrans.aspx";
const char kExecuteScalar[] = "system/datasource/executescalar.aspx";
const char kSelectRecordSet[] = "system/datasource/selectrecordset.aspx";

std::vector<std::string> Statements(CExtendDataSection *block)
{
    CExtendDataArray items;
    block->CollectChildren(DataItem::SQL, items);
    std::vector<std::string> texts;
    for (const auto &item : items)
        texts.push_back(item->AsText());
    return texts;
}
} // namespace

FormsServerFixture::FormsServerFixture(const std::string &appFolder)
    : m_appFolder(appFolder), m_databaseHolder(nullptr, &sqlite3_close),
      m_server([this](const HttpRequest &request) { return Serve(request); })
{
    // An in-memory database belongs to its connection, so each fixture starts with an empty one
    // and loses it on closing. m_databaseHolder is the owner; m_database is the handle used for
    // the calls.
    sqlite3_open(":memory:", &m_database);
    m_databaseHolder.reset(m_database);
}

FormsServerFixture::~FormsServerFixture()
{
    {
        // The flags change under the lock so that a thread about to wait cannot miss them.
        // m_ending releases both a request held in Serve and a test in WaitForRequests; a request
        // still held would otherwise keep the server's thread from ending.
        std::lock_guard lock(m_lock);
        m_ending = true;
        m_holding = false;
    }
    m_changed.notify_all();
    // The server's thread ends with m_server, declared last, before the database closes.
}

// Host, port and folder without a scheme; URL puts the scheme in front and the page's path behind.
std::string FormsServerFixture::SystemURL() const
{
    return "127.0.0.1:" + std::to_string(m_server.Port()) + "/" + m_appFolder;
}

std::string FormsServerFixture::URL(const std::string &path) const
{
    return "http://" + SystemURL() + "/" + path;
}

// Returns -1 on failure and keeps the message for LastSqlError. The message is allocated by
// SQLite, so it is copied and then given back with sqlite3_free.
int FormsServerFixture::Exec(const std::string &sql)
{
    std::lock_guard lock(m_lock);
    char *error = nullptr;
    if (sqlite3_exec(m_database, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
    {
        m_sqlError = error != nullptr ? error : "sqlite error";
        sqlite3_free(error);
        return -1;
    }
    return sqlite3_changes(m_database);
}

// Reads the first column of the first row. A NULL there comes back as an empty string, while no
// row and a statement that cannot be prepared both give nullopt.
std::optional<std::string> FormsServerFixture::Scalar(const std::string &sql)
{
    std::lock_guard lock(m_lock);
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_database, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    {
        m_sqlError = sqlite3_errmsg(m_database);
        return std::nullopt;
    }
    std::optional<std::string> value;
    if (sqlite3_step(statement) == SQLITE_ROW)
    {
        const unsigned char *text = sqlite3_column_text(statement, 0);
        value = text != nullptr ? reinterpret_cast<const char *>(text) : "";
    }
    sqlite3_finalize(statement);
    return value;
}

std::string FormsServerFixture::LastSqlError() const
{
    std::lock_guard lock(m_lock);
    return m_sqlError;
}

// Names are matched without regard to case, and a later handler replaces the earlier one. Serve
// looks here before the built-in pages, so a handler under one of their names takes over from it.
void FormsServerFixture::SetPage(const std::string &page, Page handler)
{
    std::lock_guard lock(m_lock);
    m_pages[Lower(page)] = std::move(handler);
}

void FormsServerFixture::SetReturnValues(const std::string &page,
                                         const std::vector<std::pair<std::string, std::string>> &values)
{
    // The values are captured by copy because the handler runs later, when the caller's list may
    // be gone. Each pair becomes a section of its own, so order and repeated names survive.
    SetPage(page, [values](const FormsRequest &) {
        RefPtr<CExtendDataSection> reply = NewReply();
        for (const auto &[name, value] : values)
        {
            CExtendDataSection *entry = reply->AddSection(DataItem::ReturnValueSection);
            entry->AddStringItem(DataItem::paramName, name.c_str());
            entry->AddStringItem(DataItem::fieldValue, value.c_str());
        }
        return Reply{reply, std::string()};
    });
}

// The path is relative to the application folder, without a leading slash, as Serve strips both
// before it looks a file up. Files answer GET only; another method on the same path goes on to the
// pages.
void FormsServerFixture::SetFile(const std::string &path, const std::string &bytes, int status)
{
    std::lock_guard lock(m_lock);
    m_files[Lower(path)] = {status, bytes};
}

void FormsServerFixture::SetRecordFile(const std::string &path, CExtendData *record)
{
    const std::vector<unsigned char> bytes = SerializeChildren(record);
    SetFile(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<FormsRequest> FormsServerFixture::Log() const
{
    std::lock_guard lock(m_lock);
    return m_log;
}

// Held requests are included, since they are logged before they wait.
int FormsServerFixture::Count(const std::string &page) const
{
    std::lock_guard lock(m_lock);
    const std::string wanted = Lower(page);
    return static_cast<int>(std::count_if(m_log.begin(), m_log.end(),
                                          [&](const FormsRequest &request) { return Lower(request.page) == wanted; }));
}

// Holds back pages only: Serve answers files before it reaches the wait.
void FormsServerFixture::HoldReplies()
{
    std::lock_guard lock(m_lock);
    m_holding = true;
}

void FormsServerFixture::ReleaseReplies()
{
    {
        std::lock_guard lock(m_lock);
        m_holding = false;
    }
    m_changed.notify_all();
}

// Counts the whole log, not just requests still to come. To catch one in flight on a new fixture,
// call HoldReplies, start the request, wait here for 1, then call ReleaseReplies.
void FormsServerFixture::WaitForRequests(std::size_t count)
{
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [&] { return m_log.size() >= count || m_ending; });
}

RefPtr<CExtendDataSection> FormsServerFixture::NewReply()
{
    return formsprotocol::NewReply();
}

FormsServerFixture::Reply FormsServerFixture::ErrorReply(const std::string &message)
{
    return Reply{formsprotocol::ErrorReply(message), std::string()};
}

// With the folder "app", "/app/System/X.aspx?a=1" is split into the path "System/X.aspx", the
// query text "a=1" and the lookup key "system/x.aspx". The log keeps the path in its original
// case.
HttpAnswer FormsServerFixture::Serve(const HttpRequest &request)
{
    std::string path = request.target;
    const std::size_t query = path.find('?');
    const std::string queryText = query != std::string::npos ? path.substr(query + 1) : std::string();
    if (query != std::string::npos)
        path.erase(query);
    const std::string prefix = "/" + m_appFolder + "/";
    if (path.compare(0, prefix.size(), prefix) == 0)
        path.erase(0, prefix.size());
    else if (!path.empty() && path[0] == '/')
        path.erase(0, 1);
    const std::string key = Lower(path);
    // Whatever follows the request block is kept as a separate tail: a body of 50 bytes with a
    // block of 40 leaves the last 10, and a body that ends with its block leaves an empty string.
    const std::size_t blockSize = formsprotocol::RequestBlockSize(request.body);
    const FormsRequest logged{path, formsprotocol::ParseRequestBlock(request.body), queryText,
                              blockSize < request.body.size() ? request.body.substr(blockSize) : std::string()};
    Page page;
    {
        std::unique_lock lock(m_lock);
        // Logged and announced before the wait below, so WaitForRequests can see a request whose
        // reply is being held.
        m_log.push_back(logged);
        m_changed.notify_all();
        const auto file = m_files.find(key);
        if (file != m_files.end() && request.method == "GET")
        {
            const bool html = key.ends_with(".htm") || key.ends_with(".html");
            const bool image = key.ends_with(".gif") || key.ends_with(".png");
            return LoopbackHttpServer::Answer(file->second.first,
                                              html    ? "Content-Type: text/html\r\n"
                                              : image ? "Content-Type: image/png\r\n"
                                                      : "Content-Type: text/xml\r\n",
                                              file->second.second);
        }
        // The wait gives up the lock while it sleeps, so the test can still read the log, set
        // pages or call ReleaseReplies.
        m_changed.wait(lock, [&] { return !m_holding || m_ending; });
        if (m_ending)
            return {std::string(), 0};
        const auto found = m_pages.find(key);
        // The handler is copied out so that it can run after the lock is released. Under the lock,
        // a handler calling Exec or Scalar would wait for its own thread.
        if (found != m_pages.end())
            page = found->second;
    }
    Reply reply;
    if (page)
        reply = page(logged);
    else if (key == kExecuteNonQuery || key == kExecTrans || key == kExecuteScalar || key == kSelectRecordSet)
        reply = RunDataSourcePage(key, logged.block.Get());
    else
        return LoopbackHttpServer::Answer(404, "", "not found");
    // Error replies also go out with status 200, as the error travels inside the block. The tail
    // follows directly after the block's bytes.
    const std::string bytes =
        formsprotocol::ReplyBytes(reply.block.Get()) + reply.tail;
    return LoopbackHttpServer::Answer(200, "Content-Type: application/octet-stream\r\n", bytes);
}

FormsServerFixture::Reply FormsServerFixture::RunDataSourcePage(const std::string &page, CExtendDataSection *block)
{
    const std::vector<std::string> statements = Statements(block);
    if (statements.empty())
        return ErrorReply("no SQL");
    // Record sets and scalars use the first statement only; the two execute pages run all of them
    // in order.
    if (page == kSelectRecordSet)
        return SelectRecords(statements.front());
    if (page == kExecuteScalar)
    {
        const std::optional<std::string> value = Scalar(statements.front());
        RefPtr<CExtendDataSection> reply = NewReply();
        if (value)
            reply->AddStringItem(DataItem::returnValue, value->c_str());
        else if (!LastSqlError().empty())
            return ErrorReply(LastSqlError());
        return Reply{reply, std::string()};
    }
    int total = 0;
    // Only exectrans wraps the batch in a transaction. If the second of three statements fails
    // there, the first is undone; on executenonquery its changes stay. When they change 2, 1 and 3
    // rows, recordCount is 6.
    if (page == kExecTrans)
        Exec("BEGIN");
    for (const std::string &sql : statements)
    {
        const int changed = Exec(sql);
        if (changed < 0)
        {
            if (page == kExecTrans)
                Exec("ROLLBACK");
            // A ROLLBACK that succeeds leaves the stored message alone, so the reply names the
            // statement that failed.
            return ErrorReply(LastSqlError());
        }
        total += changed;
    }
    if (page == kExecTrans)
        Exec("COMMIT");
    RefPtr<CExtendDataSection> reply = NewReply();
    reply->AddInt4Item(DataItem::recordCount, total);
    return Reply{reply, std::string()};
}

FormsServerFixture::Reply FormsServerFixture::SelectRecords(const std::string &sql)
{
    std::vector<std::pair<std::string, char>> fields;
    std::vector<formsprotocol::FieldValues> records;
    {
        std::lock_guard lock(m_lock);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_database, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        {
            m_sqlError = sqlite3_errmsg(m_database);
            // Reads the member directly, because LastSqlError would take the lock that is already
            // held here.
            return ErrorReply(m_sqlError);
        }
        const int columns = sqlite3_column_count(statement);
        for (int column = 0; column < columns; ++column)
        {
            // Only a column taken straight from a table has a declared type. "INTEGER" contains
            // "int" and becomes 'N'; an expression such as count(*) gives null here and becomes
            // 'C'.
            const char *declared = sqlite3_column_decltype(statement, column);
            const std::string type = Lower(declared != nullptr ? declared : "");
            fields.emplace_back(sqlite3_column_name(statement, column),
                                type.find("int") != std::string::npos ? 'N' : 'C');
        }
        while (sqlite3_step(statement) == SQLITE_ROW)
        {
            formsprotocol::FieldValues values;
            for (int column = 0; column < columns; ++column)
            {
                // NULL stays distinct from an empty text in a record, unlike in Scalar.
                const unsigned char *text = sqlite3_column_text(statement, column);
                if (text == nullptr)
                    values.emplace_back(std::nullopt);
                else
                    values.emplace_back(reinterpret_cast<const char *>(text));
            }
            records.push_back(std::move(values));
        }
        sqlite3_finalize(statement);
    }
    RefPtr<CExtendDataSection> reply = NewReply();
    // The block carries just the return value 0; fields and records travel in the tail behind it.
    // A query without rows still sends its field list.
    reply->AddInt4Item(DataItem::returnValue, 0);
    return Reply{reply, formsprotocol::RecordStream(fields, records)};
}
} // namespace testsupport
