// The forms service's database in an SQLite file. Client statements run under an authorizer that lets
// them read and change the client tables and nothing else (no other table, schema change, attach or
// pragma), and call only the functions the forms use; they must be queries or changes of rows (VACUUM,
// which the authorizer never hears of, could copy the whole database to any path).

#include "service/forms/FormsDatabase.h"

#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <string>

namespace formsservice
{
namespace
{
// Sorts a column by parts of its declared type, numbers before dates: DECIMAL gives 'N', DATETIME
// 'D' and VARCHAR 'C'. An expression such as count(*) has no declared type, so SQLite hands over
// null and the letter is 'C'.
char TypeLetter(const char *declared)
{
    const std::string type = LowerName(declared != nullptr ? declared : "");
    if (type.find("int") != std::string::npos || type.find("num") != std::string::npos ||
        type.find("real") != std::string::npos || type.find("dec") != std::string::npos)
        return 'N';
    if (type.find("date") != std::string::npos || type.find("time") != std::string::npos)
        return 'D';
    return 'C';
}

// Counting, text, number and date functions. Left out on purpose among others: zeroblob and
// randomblob (sized by the caller), printf/format (padded by the caller), fts3_tokenizer (hands out and
// takes pointers), load_extension and the sqlite_ functions.
const char *const kClientFunctions[] = {
    "count", "max",      "min",       "sum",       "total", "avg",   "group_concat", "upper",
    "lower", "length",   "substr",    "substring", "trim",  "ltrim", "rtrim",        "replace",
    "instr", "coalesce", "ifnull",    "nullif",    "iif",   "abs",   "round",        "date",
    "time",  "datetime", "julianday", "strftime",  "like",  "glob",  "typeof",
};

// The whole name must match an entry of the list. A null name is looked up as an empty text, which
// the list does not hold.
bool IsClientFunction(const char *name)
{
    const std::string lower = LowerName(name != nullptr ? name : "");
    for (const char *allowed : kClientFunctions)
        if (lower == allowed)
            return true;
    return false;
}

// The statement's first word, after blanks and comments, in lower case.
std::string FirstWord(const std::string &sql)
{
    std::size_t at = 0;
    while (at < sql.size())
    {
        if (std::isspace(static_cast<unsigned char>(sql[at])))
            ++at;
        else if (sql.compare(at, 2, "--") == 0)
        {
            const std::size_t end = sql.find('\n', at);
            at = end == std::string::npos ? sql.size() : end + 1;
        }
        else if (sql.compare(at, 2, "/*") == 0)
        {
            const std::size_t end = sql.find("*/", at + 2);
            at = end == std::string::npos ? sql.size() : end + 2;
        }
        else
            break;
    }
    std::size_t end = at;
    while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end])))
        ++end;
    return LowerName(sql.substr(at, end - at));
}

const char kStatementKinds[] = "只能执行查询、插入、修改和删除语句";

// A first gate that looks at one word. WITH may lead into a query or a change, so the tables it
// touches are left to Authorize.
bool IsClientStatementKind(const std::string &sql)
{
    const std::string word = FirstWord(sql);
    return word == "select" || word == "insert" || word == "update" || word == "delete" || word == "with" ||
           word == "replace" || word == "values";
}

// Owns the connection. Execute and Query both get their statement from Prepare, which resets the
// error state, sets the deadline, checks the client's rights and binds the values; they then step
// it and finalize it.
class SqliteFormsDatabase : public FormsDatabase
{
public:
    explicit SqliteFormsDatabase(sqlite3 *database) : m_database(database)
    {
        // SQLite keeps this pointer as long as the connection is open, so the object must stay at
        // one address.
        sqlite3_progress_handler(m_database, 500, &PastDeadline, this);
    }
    // sqlite3_close refuses while a statement is still open, so Execute and Query have to finalize
    // theirs before they return.
    ~SqliteFormsDatabase() override { sqlite3_close(m_database); }

    int Execute(const std::string &sql, const BoundValues &values, StatementOrigin origin) override
    {
        sqlite3_stmt *statement = Prepare(sql, values, origin);
        if (statement == nullptr)
            return -1;
        int step = SQLITE_ROW;
        // Rows the statement returns are passed over, so it still runs to its end.
        while (step == SQLITE_ROW)
            step = sqlite3_step(statement);
        const bool done = step == SQLITE_DONE;
        if (!done)
            Fail(step);
        sqlite3_finalize(statement);
        // The count is that of the latest insert, update or delete on the connection. BEGIN and
        // COMMIT leave it as it was, which is why Begin and Commit test for >= 0 and ignore the
        // number.
        return done ? sqlite3_changes(m_database) : -1;
    }

    bool Query(const std::string &sql, const BoundValues &values, QueryResult &result, StatementOrigin origin) override
    {
        // Emptied first, so a failed call does not leave rows of an earlier query behind.
        result = QueryResult();
        sqlite3_stmt *statement = Prepare(sql, values, origin);
        if (statement == nullptr)
            return false;
        const int columns = sqlite3_column_count(statement);
        for (int column = 0; column < columns; ++column)
            result.fields.emplace_back(sqlite3_column_name(statement, column),
                                       TypeLetter(sqlite3_column_decltype(statement, column)));
        std::size_t cost = 0;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW)
        {
            formsprotocol::FieldValues row;
            for (int column = 0; column < columns; ++column)
            {
                // The text is fetched before its length, so that the length is that of the UTF-8
                // form. A null pointer stands for SQL NULL, while an empty text has a pointer and
                // zero bytes. The pointer holds only until the next step, so the bytes are copied
                // at once.
                const unsigned char *text = sqlite3_column_text(statement, column);
                const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
                cost += ValueCost(text == nullptr ? 0 : bytes);
                if (text == nullptr)
                    row.emplace_back(std::nullopt);
                else
                    row.emplace_back(std::string(reinterpret_cast<const char *>(text), bytes));
            }
            result.rows.push_back(std::move(row));
            // Tested after the row is added, so the loop can pass the limit by one row. Leaving
            // here keeps step at SQLITE_ROW, which tells this case from a normal end.
            if (cost > Limits().resultBytes)
                break;
        }
        const bool done = step == SQLITE_DONE;
        if (step == SQLITE_ROW)
        {
            m_error = "the result passed " + std::to_string(Limits().resultBytes) + " bytes";
            m_failure = DatabaseFailure::OverSize;
            // A result that is too large is dropped whole rather than handed over cut short.
            result = QueryResult();
        }
        else if (!done)
            Fail(step);
        sqlite3_finalize(statement);
        return done;
    }

    // Goes in as Service because BEGIN is not among the kinds a client may send.
    bool Begin() override { return Execute("BEGIN", {}, StatementOrigin::Service) >= 0; }
    bool Commit() override { return Execute("COMMIT", {}, StatementOrigin::Service) >= 0; }
    // The failure that led to the rollback stays the one to tell.
    void Rollback() override
    {
        // Both are saved because Execute goes through Prepare, which clears them.
        const std::string error = m_error;
        const DatabaseFailure failure = m_failure;
        // Zero means a transaction is open. SQLite ends one by itself after some errors, such as a
        // full disk, and a ROLLBACK would then fail.
        if (sqlite3_get_autocommit(m_database) == 0)
        {
            // A rollback is never stopped by the time limit that may have stopped the statement before it.
            m_rollingBack = true;
            Execute("ROLLBACK", {}, StatementOrigin::Service);
            m_rollingBack = false;
        }
        m_error = error;
        m_failure = failure;
    }
    std::string LastError() const override { return m_error; }
    DatabaseFailure LastFailure() const override { return m_failure; }
    void AllowClientTables(const std::set<std::string> &tables) override
    {
        // Replaces the earlier set. Names are stored through LowerName, as Authorize looks them
        // up.
        m_clientTables.clear();
        for (const std::string &table : tables)
            m_clientTables.insert(LowerName(table));
    }

private:
    // The database's text for the log, and what kind of failure its code tells.
    void Fail(int code)
    {
        m_error = sqlite3_errmsg(m_database);
        // The low byte holds the primary code, so extended codes fall into the same groups:
        // SQLITE_IOERR_READ is 266, and 266 & 0xff is 10, SQLITE_IOERR.
        switch (code & 0xff)
        {
        case SQLITE_INTERRUPT:
            m_failure = DatabaseFailure::OverTime;
            break;
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_NOMEM:
        case SQLITE_PROTOCOL:
            m_failure = DatabaseFailure::Storage;
            break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            m_failure = DatabaseFailure::Busy;
            break;
        case SQLITE_CONSTRAINT:
            m_failure = DatabaseFailure::Conflict;
            break;
        default:
            m_failure = DatabaseFailure::Refused;
        }
    }

    // Unlike Fail, this stores a text meant for the person, not SQLite's own message.
    void NotAllowed(const std::string &personText)
    {
        m_error = personText;
        m_failure = DatabaseFailure::NotAllowed;
    }

    // Called by SQLite every few hundred steps of a statement: non-zero stops it.
    static int PastDeadline(void *self)
    {
        const auto *owner = static_cast<const SqliteFormsDatabase *>(self);
        // A non-zero answer makes the step return SQLITE_INTERRUPT, which Fail turns into
        // OverTime.
        return !owner->m_rollingBack && std::chrono::steady_clock::now() > owner->m_deadline ? 1 : 0;
    }

    // Returns a bound statement that the caller must finalize, or null with m_error and m_failure
    // set.
    sqlite3_stmt *Prepare(const std::string &sql, const BoundValues &values, StatementOrigin origin)
    {
        m_error.clear();
        m_failure = DatabaseFailure::None;
        m_refusal.clear();
        m_deadline = StatementDeadline();
        if (origin == StatementOrigin::Client && !IsClientStatementKind(sql))
        {
            NotAllowed(kStatementKinds);
            return nullptr;
        }
        // The authorizer is in place for this one prepare and only for client statements; the
        // service's own go in without it.
        sqlite3_set_authorizer(m_database, origin == StatementOrigin::Client ? &Authorize : nullptr, this);
        sqlite3_stmt *statement = nullptr;
        const char *rest = nullptr;
        const int prepared = sqlite3_prepare_v2(m_database, sql.c_str(), static_cast<int>(sql.size()), &statement, &rest);
        sqlite3_set_authorizer(m_database, nullptr, nullptr);
        if (prepared != SQLITE_OK || statement == nullptr)
        {
            // The authorizer's reason goes first. Otherwise Fail would report the denial with
            // SQLite's text and as Refused. A null statement with SQLITE_OK means the text held
            // nothing but blanks or comments.
            if (!m_refusal.empty())
                NotAllowed(m_refusal);
            else if (prepared != SQLITE_OK)
                Fail(prepared);
            else
                NotAllowed("没有要执行的语句");
            sqlite3_finalize(statement);
            return nullptr;
        }
        // One statement per request item: a second one behind a ';' is refused rather than dropped.
        for (; rest != nullptr && *rest != '\0'; ++rest)
            if (!std::isspace(static_cast<unsigned char>(*rest)) && *rest != ';')
            {
                // Blanks and further ';' may follow, so "SELECT 1; " passes. Anything else is
                // refused, even a trailing comment.
                NotAllowed("一次只能执行一条语句");
                sqlite3_finalize(statement);
                return nullptr;
            }
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            // SQLite counts markers from 1, so values[0] goes to the first '?'. SQLITE_TRANSIENT
            // makes it copy the text, and the statement does not depend on the caller's values
            // afterwards.
            const int index = static_cast<int>(i + 1);
            if (values[i])
                sqlite3_bind_text(statement, index, values[i]->data(), static_cast<int>(values[i]->size()),
                                  SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(statement, index);
        }
        return statement;
    }

    // SQLite calls this while it compiles a client statement, for each kind of access it finds.
    // What the texts mean depends on the action: a function's name comes in second, a table's in
    // first.
    static int Authorize(void *self, int action, const char *first, const char *second, const char *database,
                         const char *)
    {
        auto *owner = static_cast<SqliteFormsDatabase *>(self);
        // A table counts only in the main database, so a temporary table with an allowed name is
        // still denied.
        const auto allowedTable = [&](const char *table) {
            return table != nullptr && (database == nullptr || std::string(database) == "main") &&
                   owner->m_clientTables.count(LowerName(table)) != 0;
        };
        const auto deny = [owner](const std::string &why) {
            // One statement can be denied more than once; the first reason is the one kept.
            if (owner->m_refusal.empty())
                owner->m_refusal = why;
            return SQLITE_DENY;
        };
        switch (action)
        {
        case SQLITE_SELECT:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_FUNCTION:
            if (IsClientFunction(second))
                return SQLITE_OK;
            return deny(std::string("不允许使用函数 ") + (second != nullptr ? second : ""));
        case SQLITE_READ:
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            return allowedTable(first) ? SQLITE_OK : deny(std::string("只能读写表单的数据表，不能用 ") + (first != nullptr ? first : ""));
        default:
            return deny(kStatementKinds);
        }
    }

    sqlite3 *m_database;
    std::string m_error;
    DatabaseFailure m_failure = DatabaseFailure::None;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_rollingBack = false;
    std::string m_refusal; // why the authorizer refused the statement being prepared
    // Empty until AllowClientTables is called, and until then no client statement can read or
    // change a table.
    std::set<std::string> m_clientTables;
};
} // namespace

std::unique_ptr<FormsDatabase> OpenSqliteDatabase(const std::string &path, std::string &error)
{
    sqlite3 *database = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK)
    {
        // SQLite may hand over a connection even when opening failed. Its message belongs to that
        // connection, so it is copied before the close.
        error = database != nullptr ? sqlite3_errmsg(database) : "cannot open the database";
        sqlite3_close(database);
        return nullptr;
    }
    // Waits up to 5000 milliseconds for another connection's lock before a statement fails with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(database, 5000);
    return std::make_unique<SqliteFormsDatabase>(database);
}
} // namespace formsservice
