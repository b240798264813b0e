// Every place of the framework that writes SQL text, fed names and values that carry quotes, brackets,
// comment marks, statement separators and "OR 1=1": a name is refused before anything runs, a value
// comes out as one literal that matches exactly the row holding that text. The statements run against
// the SQLite database behind the ODBC tests (directly, or through a loopback server page that executes
// what it is sent), and the database is the same after every attempt.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Database/OdbcValues.h"
#include "BaseLib/HttpClient/FieldInfo.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/HttpClient/ServerFileClient.h"
#include "BaseLib/HttpClient/SqlSelect.h"
#include "BaseLib/HttpClient/TableLink.h"
#include "Platform/AsciiCase.h"
#include "tests/BaseLib/Core/ExpressionTestTrees.h"
#include "tests/BaseLib/Database/SqliteOdbcFixture.h"
#include "tests/BaseLib/HttpClient/FakeListControl.h"
#include "tests/BaseLib/HttpClient/RecordStreamBytes.h"
#include "tests/BaseLib/HttpClient/ServerPageServer.h"
#include "tests/support/FakeFormObjects.h"

namespace
{
using httptest::ServerPageServer;

// The position matters: text i belongs to BOOKID i + 1 and to /icon i + 1 in the tables that SetUp
// fills. The texts must stay distinct even in upper case, since the icon keys are stored that way.
const std::vector<std::string> kHostileValues = {
    "'", "Students'", "x' OR 1=1 --", "x'); DROP TABLE BOOKS; --", "[TITLE]", "a;b", "1 OR 1=1", "''", "--",
};
// Some of these are names a database could accept, such as [TITLE], "TITLE" or one of four parts.
// The rule tested is narrower: plain parts, at most three of them, joined by dots.
const std::vector<std::string> kHostileNames = {
    "TITLE) OR (1=1",   "TITLE; DROP TABLE BOOKS",
    "TITLE--",          "[TITLE]",
    "TITLE' OR '1'='1", "TITLE OR 1=1",
    "\"TITLE\"",        "1=1",
    "TITLE.",           "A.B.C.TITLE",
};

// Chooses both the list a row is fed with and the way its outcome is judged.
enum class Input
{
    Name,
    Value
};

struct Outcome
{
    // For a name this also covers an attempt in which the name never reached the statement that
    // was sent.
    bool refused = false;
    // Rows the statement matched (or rows that hold the value as it was given, for writes).
    long matches = -1;
};

// Fills two SQLite tables and starts a page server that runs the received statements on the same
// database. The rows of the big test judge an attempt by Count, m_sent and m_lastCount, and
// Snapshot is compared with m_before after each one. An attempt that writes therefore has to undo
// its own work.
class SqlTextTest : public testsupport::SqliteOdbcDictionaryTest
{
protected:
    void SetUp() override
    {
        SqliteOdbcDictionaryTest::SetUp();
        // A skip in the base SetUp leaves only that function, so this one has to return as well,
        // or it would go on without a usable database.
        if (IsSkipped())
            return;
        ASSERT_EQ(m_database.Execute("CREATE TABLE BOOKS (BOOKID INTEGER, TITLE VARCHAR(200), YEAR INTEGER)"), 0);
        ASSERT_EQ(m_database.Execute("CREATE TABLE SYSTEM_FORMAT3 (RUID VARCHAR(200), XMLURL VARCHAR(200))"), 0);
        // One row for each hostile text, so a value that stays a value matches exactly one row.
        for (std::size_t i = 0; i < kHostileValues.size(); ++i)
        {
            // Bound parameters store the texts exactly as they are, so the expected rows do not
            // depend on the quoting under test.
            ASSERT_EQ(m_database.ExecuteWithValues("INSERT INTO BOOKS (BOOKID, TITLE, YEAR) VALUES (?, ?, 2000)",
                                                   {std::to_string(i + 1), kHostileValues[i]}),
                      1);
            // The key is ICON_ and the upper-cased text: a;b, the sixth value, is stored as
            // ICON_A;B with /icon6. The file icon row relies on this form.
            ASSERT_EQ(m_database.ExecuteWithValues(
                          "INSERT INTO SYSTEM_FORMAT3 (RUID, XMLURL) VALUES (?, ?)",
                          {"ICON_" + platform::UpperAscii(kHostileValues[i]), "/icon" + std::to_string(i + 1)}),
                      1);
        }
        // Equals none of the hostile values. A condition that had become true for every row would
        // match this one too and give a count above one.
        ASSERT_EQ(m_database.Execute("INSERT INTO BOOKS (BOOKID, TITLE, YEAR) VALUES (100, 'plain', 1999)"), 1);
        m_server = std::make_unique<ServerPageServer>(
            ServerPageServer::StreamPage([this](const testsupport::HttpRequest &request, CExtendDataSection *block) {
                return RunPage(request, block);
            }));
        SetProcessSystemURL(m_server->Host());
        // Taken last, as the state that has to be found again after each attempt.
        m_before = Snapshot();
    }
    void TearDown() override
    {
        SetProcessSystemURL("");
        // The page handler runs statements on m_database, so the server has to go before the base
        // class clears up.
        m_server.reset();
        SqliteOdbcTest::TearDown();
    }

    // The server page of the web application: it runs what it is sent on the database.
    ServerPageServer::Answer RunPage(const testsupport::HttpRequest &request, CExtendDataSection *block)
    {
        const std::string sql = block->GetString(DataItem::SQL);
        // Recorded before it runs, so a statement that the database rejects still counts as sent.
        m_sent.push_back(sql);
        auto reply = MakeRef<CExtendDataSection>();
        reply->SetID(DataItem::RootSection);
        // The page name decides the form of the answer: a row count for ExecuteNonQuery, one value
        // for ExecuteScalar, and a record stream for any other page, whose text must be a SELECT.
        if (request.target.find("ExecuteNonQuery") != std::string::npos)
        {
            reply->AddInt4Item(DataItem::recordCount, m_database.Execute(sql));
            return {reply, std::string()};
        }
        std::string value;
        if (request.target.find("ExecuteScalar") != std::string::npos)
        {
            m_database.ExecuteScalar(sql, value);
            reply->AddStringItem(DataItem::returnValue, value.c_str());
            return {reply, std::string()};
        }
        // Wrapping the SELECT gives its number of rows. An empty answer is kept as -1, so it
        // cannot be mistaken for a statement that matched nothing.
        m_database.ExecuteScalar("SELECT COUNT(*) FROM (" + sql + ")", value);
        m_lastCount = value.empty() ? -1 : std::stol(value);
        // The caller gets as many records as the statement matched, each with BOOKID 1, since only
        // their number matters. max keeps -1 from becoming a huge unsigned size.
        std::vector<httptest::FieldValues> records(static_cast<std::size_t>(std::max(m_lastCount, 0L)), {"1"});
        return {reply, httptest::RecordStream({{"BOOKID", 'N'}}, records)};
    }

    std::string Snapshot()
    {
        // Covers the schema as well as the rows, so a table created or dropped by an attempt shows
        // up too. IFNULL is needed because joining with NULL gives NULL, which group_concat leaves
        // out; SQLite keeps no SQL text for its automatic indexes.
        return Scalar("SELECT group_concat(type || ':' || name || ':' || IFNULL(sql, ''), '/') FROM sqlite_master") +
               "\n" + Scalar("SELECT group_concat(BOOKID || '|' || TITLE || '|' || YEAR, '/') FROM BOOKS") + "\n" +
               Scalar("SELECT group_concat(RUID || '|' || XMLURL, '/') FROM SYSTEM_FORMAT3");
    }
    long Count(const std::string &condition)
    {
        // The condition is pasted in as it was built, since running it is the test. stol throws
        // when no number comes back, so a broken condition does not pass for zero matches.
        return std::stol(Scalar("SELECT COUNT(*) FROM BOOKS WHERE " + condition));
    }

    std::unique_ptr<ServerPageServer> m_server;
    // Grows over the complete test. Attempts compare its size before and after a call to see
    // whether anything was sent.
    std::vector<std::string> m_sent;
    long m_lastCount = -1;
    std::string m_before;
};

// A filter of the database layer over one field.
Outcome DatabaseFilter(COdbcDatabase &database, const std::string &field, const std::string &value,
                       const std::string &bracket, const std::function<long(const std::string &)> &count)
{
    auto filter = MakeRef<CExtendDataSection>();
    CExtendData *condition = filter->AddSection(23005);
    condition->AddStringItem(3010, field.c_str());
    condition->AddCharItem(3011, 'C');
    condition->AddStringItem(3015, value.c_str());
    // 3033 is the bracket before the field; FormCondition uses 3034, the one after the value.
    if (!bracket.empty())
        condition->AddStringItem(3033, bracket.c_str());
    std::string text;
    try
    {
        // This layer reports a refusal by throwing, which the handler below turns into an Outcome.
        database.BuildFilter(filter.Get(), text);
    }
    catch (const CThrow &)
    {
        return {true, -1};
    }
    // The text is run against the table, so a filter that merely looks right but matches the wrong
    // rows is found.
    return {false, count(text)};
}

// A form-side condition over one field, its value given by an expression.
Outcome FormCondition(const std::string &field, const std::string &value, const std::string &bracket,
                      const std::function<long(const std::string &)> &count)
{
    testsupport::LiteralCalculator object;
    auto filter = MakeRef<CExtendDataSection>();
    filter->SetID(23014);
    CExtendData *entry = filter->AddSection(23014);
    entry->AddStringItem(3010, field.c_str());
    exprtest::AddLiteral(entry->AddSection(23002), {value.c_str()});
    entry->AddCharItem(3011, 'C');
    if (!bracket.empty())
        entry->AddStringItem(3034, bracket.c_str());
    std::string sql;
    // The form side reports a refusal through its result and does not throw here, unlike
    // BuildFilter.
    if (object.BuildSqlCondition(filter.Get(), sql, nullptr, nullptr, nullptr, nullptr) != 0)
        return {true, -1};
    return {false, count(sql)};
}

// A record of the dictionary "Books" over the given fields, with the given values.
struct RecordSetting
{
    listtest::FakeDict dictionary{"Books", "BOOKS", "library"};
    listtest::FakeListParser parser;
    RefPtr<CFieldInfoList> fields = MakeRef<CFieldInfoList>();
    RefPtr<CRecord3> record;

    RecordSetting(const std::vector<std::pair<std::string, char>> &columns, const std::vector<std::string> &values)
    {
        // The parser gets the address of a member, and the record gets the parser's below. A
        // RecordSetting must therefore stay where it was built and outlive the use of its record.
        parser.dictionaries["Books"] = &dictionary;
        fields->SetDictionaryId("Books");
        for (const auto &[name, type] : columns)
        {
            // The column goes into both the dictionary and the field list, so a name is known on
            // both sides and cannot be turned down merely for being missing.
            dictionary.AddField(name, type);
            auto field = MakeRef<CFieldInfo>();
            field->SetFieldName(name);
            field->SetType(type);
            fields->Add(field.Get());
        }
        record = AdoptRef(CRecord3::CreateEmpty(fields.Get()));
        // Values are set by index, so values[i] belongs to columns[i]; values may be shorter than
        // columns, but not longer.
        for (std::size_t i = 0; i < values.size(); ++i)
            record->SetFieldValue(static_cast<int>(i), values[i].c_str());
        record->SetParser(&parser);
    }
};

// A list control's SELECT over BOOKS, asked about a linked record.
struct ListSetting
{
    listtest::FakeDict books{"Books", "BOOKS", "library"};
    listtest::FakeDict view{"BooksView", "V_BOOKS", "library"};
    listtest::FakeListParser parser;
    listtest::FakeListControl control;
    RefPtr<CExtendDataSection> format = MakeRef<CExtendDataSection>();

    ListSetting()
    {
        books.AddField("BOOKID", 'N');
        books.AddField("TITLE", 'C');
        // The parser and the control keep addresses of members here, so the setting has to outlive
        // the select made from it.
        parser.dictionaries["Books"] = &books;
        parser.dictionaries["BooksView"] = &view;
        control.SetParser(&parser);
        CExtendDataSection *master = format->AddSection(DataItem::MasterTableSection);
        master->AddStringItem(DataItem::tableName, "BOOKS");
        master->AddStringItem(DataItem::dataDictionaryID, "Books");
        format->AddSection(DataItem::ExpressionSection)
            ->AddStringItem(DataItem::SQL, "SELECT BOOKID, TITLE FROM BOOKS");
    }
    RefPtr<CSqlSelect> Select()
    {
        auto select = MakeRef<CSqlSelect>(&control);
        select->SetFormat(format.Get());
        // True for every row in the table, as the ids start at 1, so the number of matches depends
        // on the linked value alone.
        select->SetExtraCondition("AND", "BOOKID>0");
        std::string text;
        // The text is dropped; the call is made so that the select has worked out its statement
        // before a caller asks about linked records.
        select->GetText(text);
        return select;
    }
};

// One way of writing SQL. function only labels a failure, input picks the list of texts, and
// attempt does the work and must leave the database as it found it.
struct Row
{
    const char *function;
    Input input;
    // Values this function takes only as finished literals: a text that is no single literal is refused,
    // one that is stays inert.
    bool mayRefuse;
    std::function<Outcome(SqlTextTest &, const std::string &)> attempt;
};

TEST_F(SqlTextTest, EveryStatementWriterRefusesNamesAndKeepsValuesInert)
{
    // DatabaseFilter and FormCondition are free functions and cannot reach the protected Count, so
    // they get it as a callable.
    const auto count = [this](const std::string &condition) { return Count(condition); };
    // An insert refused with nothing sent to the server page.
    const auto insertRefusedUnsent = [this](RecordSetting &setting) {
        auto source = MakeRef<CServerDataSource>();
        source->SetWebSite("", m_server->Host());
        const std::size_t sent = m_sent.size();
        try
        {
            setting.record->InsertIntoTable(source.Get(), "library", setting.fields.Get(), nullptr);
        }
        catch (const CThrow &)
        {
            // Throwing alone is not enough: if a statement went out first, refused is false and
            // the row fails.
            return Outcome{m_sent.size() == sent, -1};
        }
        // Getting here means the insert went through. The name row then fails, and so does the
        // snapshot, because the new record is not removed.
        return Outcome{false, -1};
    };
    // Each entry is run with the full list for its input kind, so a further SQL writer is covered
    // by adding an entry here. The lambdas capture locals by reference and are valid only inside
    // this test body.
    const std::vector<Row> rows = {
        {"COdbcDatabase::BuildFilter", Input::Name, false,
         [&](SqlTextTest &, const std::string &name) { return DatabaseFilter(m_database, name, "x", "", count); }},
        {"COdbcDatabase::BuildFilter (bracket)", Input::Name, false,
         [&](SqlTextTest &, const std::string &name) { return DatabaseFilter(m_database, "TITLE", "x", name, count); }},
        {"COdbcDatabase::BuildFilter", Input::Value, false,
         [&](SqlTextTest &, const std::string &value) {
             // For Students' the filter has to compare TITLE with 'Students''', which matches the
             // row with BOOKID 2 and no other.
             return DatabaseFilter(m_database, "TITLE", value, "", count);
         }},
        {"CBase::BuildSqlCondition", Input::Name, false,
         [&](SqlTextTest &, const std::string &name) { return FormCondition(name, "x", "", count); }},
        {"CBase::BuildSqlCondition (bracket)", Input::Name, false,
         [&](SqlTextTest &, const std::string &name) { return FormCondition("TITLE", "x", name, count); }},
        {"CBase::BuildSqlCondition", Input::Value, false,
         [&](SqlTextTest &, const std::string &value) { return FormCondition("TITLE", value, "", count); }},
        {"CRecord3::BuildKeyCondition", Input::Name, false,
         [&](SqlTextTest &, const std::string &name) {
             RecordSetting setting({{name, 'C'}}, {"x"});
             // Making the name the key as well is what brings it into the key condition.
             setting.dictionary.keys = {name};
             // The name never reaches the condition: refused, or not a field the list can name.
             std::string text;
             const int result = setting.record->BuildKeyCondition(text);
             // Passes in two ways: -1 together with an empty text, or a text in which the name
             // does not occur.
             return Outcome{(result == -1 && text.empty()) || text.find(name) == std::string::npos, -1};
         }},
        {"CRecord3::BuildKeyCondition", Input::Value, false,
         [&](SqlTextTest &, const std::string &value) {
             RecordSetting setting({{"TITLE", 'C'}}, {value});
             setting.dictionary.keys = {"TITLE"};
             std::string text;
             if (setting.record->BuildKeyCondition(text) != 0)
                 return Outcome{true, -1};
             return Outcome{false, Count(text)};
         }},
        {"CRecord3::InsertIntoTable (column)", Input::Name, false,
         [&](SqlTextTest &, const std::string &name) {
             RecordSetting setting({{"BOOKID", 'N'}, {name, 'C'}}, {"900", "x"});
             return insertRefusedUnsent(setting);
         }},
        {"CRecord3::InsertIntoTable (table)", Input::Name, false,
         [&](SqlTextTest &, const std::string &name) {
             RecordSetting setting({{"BOOKID", 'N'}, {"TITLE", 'C'}}, {"900", "x"});
             // The record still asks for "Books", but finds a dictionary there whose table name is
             // the hostile text.
             listtest::FakeDict renamed{"Books", name, "library"};
             setting.parser.dictionaries["Books"] = &renamed;
             return insertRefusedUnsent(setting);
         }},
        {"CRecord3::InsertIntoTable", Input::Value, false,
         [&](SqlTextTest &, const std::string &value) {
             // 900 is used by no row from SetUp, so the written row can be found and removed by
             // its id without repeating the text under test.
             RecordSetting setting({{"BOOKID", 'N'}, {"TITLE", 'C'}}, {"900", value});
             auto source = MakeRef<CServerDataSource>();
             source->SetWebSite("", m_server->Host());
             try
             {
                 setting.record->InsertIntoTable(source.Get(), "library", setting.fields.Get(), nullptr);
             }
             catch (const CThrow &)
             {
                 return Outcome{true, -1};
             }
             // The one row written holds the text as it was given; taking it out again restores the table.
             std::string stored;
             m_database.ExecuteScalar("SELECT TITLE FROM BOOKS WHERE BOOKID=900", stored);
             const long written = Count("BOOKID=900");
             // Must come before the return, or the snapshot taken after the attempt would differ.
             m_database.Execute("DELETE FROM BOOKS WHERE BOOKID=900");
             return Outcome{false, written == 1 && stored == value ? 1 : 0};
         }},
        {"CRecord3::InsertIntoTable (given literal)", Input::Value, true,
         [&](SqlTextTest &, const std::string &value) {
             RecordSetting setting({{"BOOKID", 'N'}, {"TITLE", 'C'}}, {"900", "x"});
             auto values = MakeRef<CNameValueList>();
             // A value given this way is ready SQL text that takes the place of the field's own
             // "x", so it must be one whole literal. Of the hostile values only '' is that; the
             // others have to be refused.
             values->Add("TITLE", value.c_str());
             auto source = MakeRef<CServerDataSource>();
             source->SetWebSite("", m_server->Host());
             const std::size_t sent = m_sent.size();
             try
             {
                 setting.record->InsertIntoTable(source.Get(), "library", setting.fields.Get(), values.Get());
             }
             catch (const CThrow &)
             {
                 // If something was sent before the throw, refused is false and matches stays -1,
                 // which fails both alternatives for this row.
                 return Outcome{m_sent.size() == sent, -1};
             }
             // Counts the row but does not compare its text: the literal '' stores an empty text,
             // not two quotes.
             const long written = Count("BOOKID=900");
             m_database.Execute("DELETE FROM BOOKS WHERE BOOKID=900");
             return Outcome{false, written};
         }},
        {"CSqlSelect::IsLinkedRecordInCondition (join field)", Input::Name, false,
         [&](SqlTextTest &, const std::string &name) {
             ListSetting setting;
             // The name is made a real field of the dictionary, so being unknown cannot be the
             // reason why it is kept out.
             setting.books.AddField(name, 'C');
             auto select = setting.Select();
             CTableLink link("BOOKS", "BooksView");
             link.AddJoinField(name, "x");
             const std::size_t sent = m_sent.size();
             select->IsLinkedRecordInCondition(&link);
             // If the size is unchanged the second test is not reached; otherwise m_sent has a new
             // entry, so back() is valid.
             return Outcome{m_sent.size() == sent || m_sent.back().find(name) == std::string::npos, -1};
         }},
        {"CSqlSelect::IsLinkedRecordInCondition (link table)", Input::Name, false,
         [&](SqlTextTest &, const std::string &name) {
             ListSetting setting;
             auto select = setting.Select();
             CTableLink link(name, "BooksView");
             link.AddJoinField("TITLE", "x");
             const std::size_t sent = m_sent.size();
             // Needs both the answer 0 and no new statement; a 0 that the server page gave would
             // not count as a refusal.
             return Outcome{select->IsLinkedRecordInCondition(&link) == 0 && m_sent.size() == sent, -1};
         }},
        {"CSqlSelect::SelectRelatedRecords (relation alias)", Input::Name, false,
         [&](SqlTextTest &, const std::string &name) {
             ListSetting setting;
             // The name comes in as the alias of the relation to BooksView, while the link and its
             // join field stay plain.
             setting.books.AddRelation("BOOKS", name, "BooksView", "");
             auto select = setting.Select();
             CTableLink link("BOOKS", "BooksView");
             link.AddJoinField("TITLE", "x");
             auto related = MakeRef<CRecordSet3>();
             const std::size_t sent = m_sent.size();
             select->SelectRelatedRecords(&link, related.Get());
             return Outcome{m_sent.size() == sent, -1};
         }},
        {"CSqlSelect::IsLinkedRecordInCondition", Input::Value, false,
         [&](SqlTextTest &, const std::string &value) {
             ListSetting setting;
             auto select = setting.Select();
             CTableLink link("BOOKS", "BooksView");
             link.AddJoinField("TITLE", value);
             // Reset first, so an attempt that sends no SELECT cannot pass with the count of an
             // earlier one.
             m_lastCount = -1;
             select->IsLinkedRecordInCondition(&link);
             return Outcome{false, m_lastCount};
         }},
        {"CSqlSelect::GetText (other dictionary's table)", Input::Name, false,
         [&](SqlTextTest &, const std::string &name) {
             ListSetting setting;
             listtest::FakeDict other{"Others", name, "library"};
             setting.parser.dictionaries["Others"] = &other;
             RefPtr<CExtendData> master = AdoptRef(setting.format->FindChild(DataItem::MasterTableSection));
             // The dictionary is named by an expression that evaluates to "Others", whose table
             // name is the hostile text. GetText has to notice this when it composes the
             // statement.
             listtest::AddLiteralExpression(master.Get(), DataItem::DataDictionarySection, "Others");
             auto select = MakeRef<CSqlSelect>(&setting.control);
             select->SetFormat(setting.format.Get());
             std::string text;
             return Outcome{select->GetText(text) == -1, -1};
         }},
        {"CServerFileClient::GetFileIconURL", Input::Value, false,
         [&](SqlTextTest &, const std::string &value) {
             auto client = MakeRef<CServerFileClient>();
             client->SetWebSite("", m_server->Host());
             std::string url;
             // The value serves as the file extension: book.a;b has to find the key ICON_A;B and
             // give an address that ends in /format/icon6.
             client->GetFileIconURL("book." + value, url);
             // The icon of the row whose key is exactly this text, and no other.
             long found = 0;
             for (std::size_t i = 0; i < kHostileValues.size(); ++i)
             {
                 const std::string tail = "/format/icon" + std::to_string(i + 1);
                 // The right icon adds 1 and a wrong one 100, so the total is 1 only for the right
                 // row. The slash in the tail keeps a longer file name from matching.
                 if (url.size() >= tail.size() && url.compare(url.size() - tail.size(), tail.size(), tail) == 0)
                     found += kHostileValues[i] == value ? 1 : 100;
             }
             return Outcome{false, found};
         }},
        {"COdbcDatabase::GetTableColumns", Input::Name, false,
         [&](SqlTextTest &, const std::string &name) {
             COdbcColumnInfoList columns;
             try
             {
                 m_database.GetTableColumns(name, columns);
             }
             catch (const CThrow &)
             {
                 // A refusal must also leave the column list empty.
                 return Outcome{columns.empty(), -1};
             }
             return Outcome{false, -1};
         }},
        {"COdbcDatabase::CreateTable (table, column)", Input::Name, false,
         [&](SqlTextTest &, const std::string &name) {
             bool refused = true;
             // Each name is tried twice, first as the table and then as the only column of
             // T_NAMES.
             for (const bool asTable : {true, false})
             {
                 auto description = MakeRef<CExtendDataSection>();
                 description->AddStringItem(3025, asTable ? name.c_str() : "T_NAMES");
                 CExtendData *field = description->AddSection(23009);
                 field->AddStringItem(3010, asTable ? "ID" : name.c_str());
                 field->AddCharItem(3011, 'Z');
                 try
                 {
                     // The call stands left of the &&, so it runs even after a failed first round,
                     // and once refused is false it stays so. An exception skips the assignment
                     // and thereby counts as a refusal.
                     refused = m_database.CreateTable(description.Get()) == -1 && refused;
                 }
                 catch (const CThrow &)
                 {
                 }
             }
             return Outcome{refused, -1};
         }},
        {"COdbcDatabase::CreateTable (default)", Input::Value, false,
         [&](SqlTextTest &, const std::string &value) {
             auto description = MakeRef<CExtendDataSection>();
             description->AddStringItem(3025, "T_DEFAULTS");
             CExtendData *id = description->AddSection(23009);
             id->AddStringItem(3010, "ID");
             id->AddCharItem(3011, 'Z');
             CExtendData *note = description->AddSection(23009);
             note->AddStringItem(3010, "NOTE");
             note->AddCharItem(3011, 'C');
             note->AddInt4Item(3012, 100);
             note->AddStringItem(3017, value.c_str());
             if (m_database.CreateTable(description.Get()) != 0)
                 return Outcome{true, -1};
             // NOTE is left out, so the database fills in the default, which shows how it was
             // really written.
             m_database.Execute("INSERT INTO T_DEFAULTS (ID) VALUES (1)");
             std::string stored;
             m_database.ExecuteScalar("SELECT NOTE FROM T_DEFAULTS", stored);
             // The schema is part of the snapshot, so the table has to go before the attempt ends.
             m_database.Execute("DROP TABLE T_DEFAULTS");
             // A default may come with the designer's quotes around it: one at each end is theirs.
             std::string expected = value;
             // For Students' one quote goes and Students is expected; for '' both go and an empty
             // text is left. A lone quote is used up here, which is why the next check asks for an
             // empty text again.
             if (!expected.empty() && expected.front() == '\'')
                 expected.erase(0, 1);
             if (!expected.empty() && expected.back() == '\'')
                 expected.pop_back();
             return Outcome{false, stored == expected ? 1 : 0};
         }},
    };

    for (const Row &row : rows)
    {
        for (const std::string &input : row.input == Input::Name ? kHostileNames : kHostileValues)
        {
            const std::string cell = std::string(row.function) + " with " + input;
            Outcome outcome;
            // A fatal failure inside an attempt ends the test here, and the cell names the writer
            // and the input.
            ASSERT_NO_FATAL_FAILURE(outcome = row.attempt(*this, input)) << cell;
            // Names have to be refused. Values must match exactly one row: none would mean the
            // text was altered on the way, more than one that part of it was read as SQL. Only
            // rows with mayRefuse may turn a value down instead.
            if (row.input == Input::Name)
                EXPECT_TRUE(outcome.refused) << cell;
            else if (row.mayRefuse)
                EXPECT_TRUE(outcome.refused || outcome.matches == 1) << cell << ": matched " << outcome.matches;
            else
                EXPECT_TRUE(!outcome.refused && outcome.matches == 1) << cell << ": matched " << outcome.matches;
            // Compared after each attempt, not once at the end, so a change is reported with the
            // input that caused it.
            EXPECT_EQ(Snapshot(), m_before) << cell;
        }
    }
    // Without this the checks for "nothing sent" could also pass because the server was never
    // reached at all.
    EXPECT_GT(m_sent.size(), 0u);
}

TEST(SqlNameTest, PlainNamesOnly)
{
    // One to three parts, each starting with a letter or an underscore. Letters outside ASCII
    // count as letters, and $ and # may follow the first character.
    for (const char *name : {"TITLE", "books.TITLE", "dbo.BOOKS.TITLE", "_x1", "A$#", "书名", "T.书名"})
        EXPECT_TRUE(IsSqlName(name)) << name;
    for (const std::string &name : kHostileNames)
        EXPECT_FALSE(IsSqlName(name)) << name;
    // Covers the edges: an empty name, a leading digit, an empty part in front or in the middle, a
    // blank, and a name of 129 letters that fails for its length alone.
    for (const std::string &name : {std::string(), std::string("1A"), std::string(".A"), std::string("A..B"),
                                    std::string("A B"), std::string(129, 'A')})
        EXPECT_FALSE(IsSqlName(name)) << name;
    EXPECT_THROW(CheckedSqlName("A B"), CThrow);
    // Brackets and blanks come back unchanged, the trailing blank included; other characters
    // between them make the call throw.
    EXPECT_EQ(CheckedSqlBrackets("(( "), "(( ");
    EXPECT_THROW(CheckedSqlBrackets("(1=1) OR ("), CThrow);
}

TEST(SqlNameTest, WholeLiteralsOnly)
{
    // The last two are the ODBC escape forms for a date and a timestamp, which count as one
    // literal.
    for (const char *text : {"NULL", "12", "-3.5", "'it''s'", "''", "{d'2020-01-02'}", "{ts'2020-01-02 03:04:05'}"})
        EXPECT_TRUE(IsSqlLiteral(text)) << text;
    // Several of these begin with a valid literal, such as '1 OR 1=1' with 1. The text has to be a
    // literal up to its last character.
    for (const char *text : {"", "'", "'a'b'", "'a' OR '1'='1'", "1 OR 1=1", "1;", "{d'2020'} OR 1=1", "x", "--"})
        EXPECT_FALSE(IsSqlLiteral(text)) << text;
    // The quote in the text is doubled and the closing one follows, hence three at the end.
    EXPECT_EQ(SqlLiteral('C', "Students'"), "'Students'''");
    // A number cannot be protected by quotes, so a text that is none throws instead of being
    // written.
    EXPECT_THROW(SqlLiteral('I', "x"), CThrow);
}
} // namespace
