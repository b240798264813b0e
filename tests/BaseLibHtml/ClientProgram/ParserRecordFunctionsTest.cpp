// The record functions by name against a loopback server with stand-in pages: a new record stored through the
// form page and announced with its key, updates that need a condition and say their values are computed,
// record events without writing, the permission filter text, stored procedures, and the message-table
// statements with their values escaped. The same functions against the forms service program itself are
// tested with the service (tests/FormsService/FlowRecordFunctionsTest.cpp).

#include <gtest/gtest.h>

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/FormUpdateKinds.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using parsertest::CallRecord;
using parsertest::NewSection;
using testsupport::FormsRequest;
using testsupport::FormsServerFixture;

const char kAddFormPage[] = "system/Form/AddForm.aspx";
const char kUpdateFormPage[] = "system/Form/UpdateForm.aspx";
const char kProcedurePage[] = "system/DataSource/ExecuteProcedure.aspx";

// An object of the page that computes expression items through the parser.
class PageObject : public CHtmlBase
{
};

// A parser that keeps the record events it raised.
class RecordsParser : public CWindowParser
{
public:
    // The three overrides note the event before handing it to the base class, so it is listed
    // whatever the base returns. KeepRef holds the record so that a test can still read it after
    // the call is over.
    std::int32_t OnRecordInserted(std::int32_t kind, CParser *source, CBase *other, CExtendData *record) override
    {
        events.push_back({"inserted", KeepRef(record)});
        return CWindowParser::OnRecordInserted(kind, source, other, record);
    }
    std::int32_t OnRecordUpdated(std::int32_t kind, CParser *source, CBase *other, CExtendData *record) override
    {
        events.push_back({"updated", KeepRef(record)});
        return CWindowParser::OnRecordUpdated(kind, source, other, record);
    }
    std::int32_t OnRecordDeleted(std::int32_t kind, CParser *source, CBase *other, CExtendData *record) override
    {
        events.push_back({"deleted", KeepRef(record)});
        return CWindowParser::OnRecordDeleted(kind, source, other, record);
    }
    // Runs a function by its name, as a flow would, with this parser as the source and no other
    // objects.
    std::int32_t Call(const std::string &name, CExtendData *callRecord)
    {
        return InvokeMethod(this, name, callRecord, nullptr, nullptr, 0, nullptr);
    }

    // Kept in the order raised, each with the name of its event.
    std::vector<std::pair<std::string, RefPtr<CExtendData>>> events;
};

// Writes a dictionary to the path the record functions load it from: "DD1" becomes
// format/release/format2/DD1.xml. It names the table, lists the fields with their type characters,
// and lists the key fields apart. It has to be published before a call uses the id.
void PublishDictionary(FormsServerFixture &server, const std::string &id, const std::string &table,
                       const std::vector<std::pair<std::string, char>> &fields, const std::vector<std::string> &keys)
{
    const RefPtr<CExtendDataSection> format = NewSection(DataItem::RootSection);
    format->AddStringItem(DataItem::formatID, id.c_str());
    format->AddStringItem(DataItem::tableName, table.c_str());
    CExtendData *fieldList = format->AddSection(DataItem::FieldProperty);
    for (const auto &[name, type] : fields)
    {
        CExtendData *field = fieldList->AddSection(DataItem::FieldProperty);
        field->AddStringItem(DataItem::fieldName, name.c_str());
        // The external name differs from the field name, so a mix-up of the two would show in the
        // field names the tests compare.
        field->AddStringItem(DataItem::externalName, ("外部" + name).c_str());
        field->AddCharItem(DataItem::fieldType, type);
    }
    CExtendData *key = format->AddSection(DataItem::PrimaryKey);
    for (const std::string &name : keys)
        key->AddStringItem(DataItem::fieldName, name.c_str());
    server.SetRecordFile("format/release/format2/" + id + ".xml", format.Get());
}

// An expression that reads a page parameter of the parser, which is given the text as its value.
void AddConstant(CWindowParser &parser, CExtendData *owner, const std::string &text)
{
    // The counter runs on through the whole process, so no two constants share a parameter. Three
    // fields of one record get, say, value1, value2 and value3, and none overwrites another.
    static int counter = 0;
    const std::string name = "value" + std::to_string(++counter);
    parser.SetParameterValue(name, text);
    // The expression is worked out only when the function runs, so the call has to be made on the
    // parser that was given the value.
    parsertest::AddItem(owner->AddSection(DataItem::ExpressionSection), 'D', name);
}

// A call whose parameter 0 holds a record value of the dictionary with the field values given.
RefPtr<CExtendDataSection> RecordCall(CWindowParser &parser, const std::string &dictionary,
                                      const std::vector<std::pair<std::string, std::string>> &fields,
                                      CExtendData **recordOut = nullptr)
{
    // The call is made with one parameter of empty text, and the record value is hung below it.
    // Callers add conditions or outputs through recordOut.
    RefPtr<CExtendDataSection> call = CallRecord({""});
    CExtendData *record = GetCallParameter(0, call.Get())->AddSection(DataItem::RecordValue);
    record->AddStringItem(DataItem::dataDictionaryID, dictionary.c_str());
    // The outer FieldValueSection is the list and each inner one a field, the same two levels in
    // which the form page receives them.
    CExtendData *list = record->AddSection(DataItem::FieldValueSection);
    for (const auto &[name, text] : fields)
    {
        CExtendData *field = list->AddSection(DataItem::FieldValueSection);
        field->AddStringItem(DataItem::fieldName, name.c_str());
        AddConstant(parser, field, text);
    }
    // The pointer is borrowed: it is valid only as long as the returned call lives.
    if (recordOut != nullptr)
        *recordOut = record;
    return call;
}

// Makes an SQL text literal by doubling each single quote: 新'书 becomes '新''书'. Going byte by byte
// does not split UTF-8 characters, because the byte of a quote never occurs inside a longer one.
std::string Quoted(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// "name=value" of the FieldValueSection entries of a section.
std::vector<std::string> Pairs(CExtendData *section)
{
    // A null section gives an empty list, so a missing PrimaryKey shows as a failed comparison
    // instead of a crash. Only direct children are read, so the fields of a record and those of
    // its PrimaryKey section stay apart.
    std::vector<std::string> pairs;
    if (section == nullptr)
        return pairs;
    CExtendDataArray entries;
    section->CollectChildren(DataItem::FieldValueSection, entries);
    for (const RefPtr<CExtendData> &entry : entries)
        pairs.push_back(entry->GetString(DataItem::fieldName) + "=" + entry->GetString(DataItem::fieldValue));
    return pairs;
}

// Returns copies in the order of arrival. Case is ignored because the functions do not spell page
// paths the way the constants do.
std::vector<FormsRequest> RequestsTo(const FormsServerFixture &server, const std::string &page)
{
    std::vector<FormsRequest> found;
    for (const FormsRequest &request : server.Log())
        if (EqualsNoCase(request.page, page))
            found.push_back(request);
    return found;
}

// Each test gets a server with the dictionary DD1 and an empty BOOKS table, and a parser that
// finds the server through the process-wide address. The add page writes real rows, so a test can
// check the request, the table and the event of one call against each other. Tests that update or
// call procedures register their own pages.
class ParserRecordFunctionsTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        parsertest::EnsureParserClasses();
        // Set before the parser is made; the parser gets no address of its own here.
        SetProcessSystemURL(m_server.SystemURL());
        m_parser = MakeRef<RecordsParser>();
        // NOTE, which some tests send, is deliberately not among these fields. RUID is the only
        // key.
        PublishDictionary(m_server, "DD1", "BOOKS", {{"RUID", 'C'}, {"TITLE", 'C'}, {"PRICE", 'I'}}, {"RUID"});
        // Exec returns the number of rows changed, hence 0 for creating a table.
        ASSERT_EQ(m_server.Exec("CREATE TABLE BOOKS (RUID TEXT, TITLE TEXT, PRICE INTEGER)"), 0);
        // The stand-in form page stores the fields it was sent; a RUID the server is to make gets the next id.
        m_server.SetPage(kAddFormPage, [this](const FormsRequest &request) {
            std::string names;
            std::string values;
            const RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
            CExtendDataArray fields;
            // The -1 ends the path. Two FieldValueSection steps lead through the list to its
            // entries.
            request.block->CollectByPath(fields, DataItem::FieldValueSection, DataItem::FieldValueSection, -1);
            for (const RefPtr<CExtendData> &field : fields)
            {
                const std::string name = field->GetString(DataItem::fieldName);
                std::string value = field->GetString(DataItem::fieldValue);
                // Stays 0 when the field has no mode item, so such a field is stored as sent.
                int mode = 0;
                field->GetCharAsInt(DataItem::valueMode, mode, 0);
                // All three conditions must hold: a RUID that comes with a value is stored
                // unchanged, and an empty one without mode 2 stays empty.
                if (EqualsNoCase(name, "RUID") && mode == 2 && value.empty())
                    value = "R" + std::to_string(++m_nextRUID);
                names += (names.empty() ? "" : ",") + name;
                values += (values.empty() ? "" : ",") + Quoted(value);
                // Each field goes back with the value as stored. This is how the caller learns a
                // key made here, such as R1.
                CExtendData *stored = reply->AddSection(DataItem::FieldValueSection);
                stored->AddStringItem(DataItem::fieldName, name.c_str());
                stored->AddStringItem(DataItem::fieldValue, value.c_str());
            }
            // Anything but exactly one inserted row is answered as an error with the database's
            // text.
            if (m_server.Exec("INSERT INTO BOOKS (" + names + ") VALUES (" + values + ")") != 1)
                return FormsServerFixture::ErrorReply(m_server.LastSqlError());
            return FormsServerFixture::Reply{reply, std::string()};
        });
    }
    void TearDown() override
    {
        // Cleared before the server goes, so that the next test does not inherit an address nobody
        // answers.
        SetProcessSystemURL("");
        IsolatedTest::TearDown();
    }

    FormsServerFixture m_server;
    RefPtr<RecordsParser> m_parser;
    // The test framework makes a new fixture object for each test, so the first id made is R1
    // every time.
    int m_nextRUID = 0;
};

// Follows one insert all the way: the request sent, the row stored, the key handed to the page and
// the event raised. RUID is left out of the call and NOTE is unknown to the dictionary, which
// covers the two cases where the fields sent differ from the fields given.
TEST_F(ParserRecordFunctionsTest, InsertRecordStoresTheRowHandsBackItsKeyAndAnnouncesIt)
{
    CExtendData *record = nullptr;
    const RefPtr<CExtendDataSection> call =
        RecordCall(*m_parser, "DD1", {{"TITLE", "红楼梦"}, {"PRICE", "25"}, {"NOTE", "x"}}, &record);
    // The stored RUID goes to the page parameter newRUID.
    CExtendData *output = record->AddSection(DataItem::NewSection)->AddSection(parseritem::ParameterSection);
    // paramName says which stored field is wanted, fieldName which page parameter receives it.
    output->AddStringItem(DataItem::paramName, "RUID");
    output->AddStringItem(DataItem::fieldName, "newRUID");
    output->AddInt4Item(5059, 'D');
    // Starts out empty, so the value read after the call can only come from the insert.
    m_parser->SetParameterValue("newRUID", "");

    ASSERT_EQ(m_parser->Call("InsertRecord", call.Get()), 0) << m_parser->GetErrorMessage();

    EXPECT_EQ(m_server.Scalar("SELECT RUID || '|' || TITLE || '|' || PRICE FROM BOOKS"), "R1|红楼梦|25");
    const std::vector<FormsRequest> sent = RequestsTo(m_server, kAddFormPage);
    ASSERT_EQ(sent.size(), 1u);
    // The unknown field stays out; the key nobody gave goes to the server empty, marked for the server to fill.
    const RefPtr<CExtendData> fields = AdoptRef(sent[0].block->FindChild(DataItem::FieldValueSection));
    EXPECT_EQ(Pairs(fields.Get()), (std::vector<std::string>{"TITLE=红楼梦", "PRICE=25", "RUID="}));
    // Index 2 is the RUID: TITLE and PRICE keep their places, NOTE is dropped, and the missing key
    // is put at the end.
    const RefPtr<CExtendData> key = AdoptRef(fields->GetChildAt(2));
    // The dictionary declares RUID as 'C'. The type 'U' comes from the insert itself, for a key it
    // was not given.
    char keyType = 0;
    key->GetChar(DataItem::fieldType, keyType, 0);
    EXPECT_EQ(keyType, 'U');

    std::string newRUID;
    EXPECT_EQ(m_parser->GetParameterValue("newRUID", newRUID), 0);
    EXPECT_EQ(newRUID, "R1");

    ASSERT_EQ(m_parser->events.size(), 1u);
    EXPECT_EQ(m_parser->events[0].first, "inserted");
    CExtendData *event = m_parser->events[0].second.Get();
    // The event nests data source, table, record and key in that order, and each check below goes
    // one level deeper.
    const RefPtr<CExtendData> table =
        AdoptRef(event->FindItemByPath(DataItem::DataSourceProperty, DataItem::TablePropertySection, -1));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->GetString(DataItem::tableName), "BOOKS");
    const RefPtr<CExtendData> stored = AdoptRef(table->FindChild(DataItem::RecordValue));
    ASSERT_TRUE(stored);
    const RefPtr<CExtendData> primaryKey = AdoptRef(stored->FindChild(DataItem::PrimaryKey));
    // The key was sent empty, so R1 here shows that the event is filled from the server's reply
    // and not from the request.
    EXPECT_EQ(Pairs(primaryKey.Get()), (std::vector<std::string>{"RUID=R1"}));
    EXPECT_EQ(Pairs(stored.Get()), (std::vector<std::string>{"TITLE=红楼梦", "PRICE=25", "RUID=R1"}));
}

// Each row of the table is one refused call. It must return -1, leave exactly the text given,
// store nothing and raise no event.
TEST_F(ParserRecordFunctionsTest, RecordFunctionsRefuseMissingRecordValuesAndDictionaries)
{
    struct Case
    {
        const char *function;
        // Null and "" differ: null gives a parameter with plain text and no record value, while ""
        // gives a record value whose dictionary id is empty. The two are refused with different
        // messages.
        const char *dictionary; // null: no record value at all
        const char *message;
    };
    const Case cases[] = {
        {"InsertRecord", nullptr, "没有设置插入表单记录的参数"},
        {"InsertRecord", "", "插入表单记录操作必须提供数据字典!"},
        {"UpdateRecord", nullptr, "没有设置修改表单记录的参数"},
        {"UpdateRecord", "", "修改表单记录操作必须提供数据字典!"},
        {"DeleteRecord", nullptr, "没有设置删除表单记录的参数"},
        {"SendDeleteRecordEvent", "", "插入表单记录操作必须提供数据字典!"},
        {"SendUpdateRecordEvent", nullptr, "没有设置修改记录的参数"},
    };
    // One parser serves all the cases. Neighbouring rows expect different texts, so each failure
    // has to replace the message before it.
    for (const Case &test : cases)
    {
        SCOPED_TRACE(std::string(test.function) + " " + (test.dictionary ? test.dictionary : "(none)"));
        const RefPtr<CExtendDataSection> call =
            test.dictionary != nullptr ? RecordCall(*m_parser, test.dictionary, {{"TITLE", "x"}}) : CallRecord({"x"});
        // The record with an empty dictionary id still has a TITLE field, so it is the id alone
        // that gets it refused.
        EXPECT_EQ(m_parser->Call(test.function, call.Get()), -1);
        EXPECT_EQ(m_parser->GetErrorMessage(), test.message);
    }
    EXPECT_TRUE(m_server.Log().empty() || RequestsTo(m_server, kAddFormPage).empty());
    EXPECT_TRUE(m_parser->events.empty());
}

TEST_F(ParserRecordFunctionsTest, UpdateRecordSendsTheConditionAndAnnouncesTheRecordsReadBack)
{
    // Two rows, so that an update reaching too far would show in R1.
    ASSERT_EQ(m_server.Exec("INSERT INTO BOOKS VALUES ('R1', 'a', 1), ('R2', 'b', 2)"), 2);
    m_server.SetPage(kUpdateFormPage, [this](const FormsRequest &request) {
        const RefPtr<CExtendData> fields = AdoptRef(request.block->FindChild(DataItem::FieldValueSection));
        const RefPtr<CExtendData> field = AdoptRef(fields->GetChildAt(0));
        const RefPtr<CExtendData> filter = AdoptRef(request.block->FindChild(DataItem::FilterSection));
        m_server.Exec("UPDATE BOOKS SET " + field->GetString(DataItem::fieldName) + "=" +
                      Quoted(field->GetString(DataItem::fieldValue)) + " WHERE " +
                      filter->GetString(DataItem::stringData));
        const RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
        // The reply holds a count and no field values, so the record in the event cannot be taken
        // from it.
        reply->AddInt4Item(DataItem::recordCount, 1);
        return FormsServerFixture::Reply{reply, std::string()};
    });
    CExtendData *record = nullptr;
    const RefPtr<CExtendDataSection> call = RecordCall(*m_parser, "DD1", {{"TITLE", "新'书"}}, &record);
    // Like the fields, conditions are a list of sections: the outer FilterSection holds them, the
    // inner one is a single condition.
    CExtendData *condition = record->AddSection(DataItem::FilterSection)->AddSection(DataItem::FilterSection);
    condition->AddStringItem(DataItem::fieldName, "RUID");
    condition->AddEmptyItem(3031)->SetInt1Value(0);
    // The condition compares with a page parameter, so its value too is computed when the call is
    // made.
    m_parser->SetParameterValue("wanted", "R2");
    parsertest::AddItem(condition->AddSection(DataItem::FieldValueSection), 'D', "wanted");

    ASSERT_EQ(m_parser->Call("UpdateRecord", call.Get()), 0) << m_parser->GetErrorMessage();

    EXPECT_EQ(m_server.Scalar("SELECT group_concat(RUID || '=' || TITLE, ',') FROM BOOKS"), "R1=a,R2=新'书");
    // The request says its values are computed, so that the server does not ask for the values read.
    const std::vector<FormsRequest> sent = RequestsTo(m_server, kUpdateFormPage);
    ASSERT_EQ(sent.size(), 1u);
    int kind = 0;
    sent[0].block->GetCharAsInt(DataItem::operationType, kind, 0);
    EXPECT_EQ(kind, formupdate::kComputedUpdate);
    ASSERT_EQ(m_parser->events.size(), 1u);
    EXPECT_EQ(m_parser->events[0].first, "updated");
    // The path goes straight down to the record; -1 ends it.
    const RefPtr<CExtendData> stored = AdoptRef(m_parser->events[0].second->FindItemByPath(
        DataItem::DataSourceProperty, DataItem::TablePropertySection, DataItem::RecordValue, -1));
    ASSERT_TRUE(stored);
    // The record lists just the field that was updated. The key was not among the fields given and
    // stands in PrimaryKey alone.
    EXPECT_EQ(Pairs(stored.Get()), (std::vector<std::string>{"TITLE=新'书"}));
    const RefPtr<CExtendData> primaryKey = AdoptRef(stored->FindChild(DataItem::PrimaryKey));
    EXPECT_EQ(Pairs(primaryKey.Get()), (std::vector<std::string>{"RUID=R2"}));
}

// The refusal has to come before any request, since without a condition the update would apply to
// the whole table.
TEST_F(ParserRecordFunctionsTest, UpdateRecordWithoutAConditionSendsNothing)
{
    ASSERT_EQ(m_server.Exec("INSERT INTO BOOKS VALUES ('R1', 'a', 1), ('R2', 'b', 2)"), 2);
    m_server.SetPage(kUpdateFormPage, [this](const FormsRequest &) {
        m_server.Exec("UPDATE BOOKS SET TITLE='changed'");
        return FormsServerFixture::Reply{FormsServerFixture::NewReply(), std::string()};
    });
    const RefPtr<CExtendDataSection> call = RecordCall(*m_parser, "DD1", {{"TITLE", "changed"}});

    EXPECT_EQ(m_parser->Call("UpdateRecord", call.Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "修改表单记录必须提供过滤条件");
    EXPECT_EQ(m_server.Count(kUpdateFormPage), 0);
    EXPECT_EQ(m_server.Scalar("SELECT COUNT(*) FROM BOOKS WHERE TITLE='changed'"), "0");
}

// The event is built from the call alone. BOOKS is empty here, so R9 can only come from the fields
// given.
TEST_F(ParserRecordFunctionsTest, RecordEventsCarryTheComputedFieldsAndKeysWithoutWriting)
{
    // A name qualified with the table is accepted for TITLE and appears in the event as it was
    // written. NOTE, unknown to DD1, is left out.
    const RefPtr<CExtendDataSection> call =
        RecordCall(*m_parser, "DD1", {{"RUID", "R9"}, {"BOOKS.TITLE", "水浒传"}, {"NOTE", "x"}});

    ASSERT_EQ(m_parser->Call("SendUpdateRecordEvent", call.Get()), 0) << m_parser->GetErrorMessage();

    ASSERT_EQ(m_parser->events.size(), 1u);
    EXPECT_EQ(m_parser->events[0].first, "updated");
    const RefPtr<CExtendData> stored = AdoptRef(m_parser->events[0].second->FindItemByPath(
        DataItem::DataSourceProperty, DataItem::TablePropertySection, DataItem::RecordValue, -1));
    ASSERT_TRUE(stored);
    EXPECT_EQ(Pairs(stored.Get()), (std::vector<std::string>{"RUID=R9", "BOOKS.TITLE=水浒传"}));
    const RefPtr<CExtendData> primaryKey = AdoptRef(stored->FindChild(DataItem::PrimaryKey));
    // RUID is named as the key in DD1, so its value appears both among the fields and in
    // PrimaryKey.
    EXPECT_EQ(Pairs(primaryKey.Get()), (std::vector<std::string>{"RUID=R9"}));
    EXPECT_EQ(RequestsTo(m_server, kAddFormPage).size(), 0u);
}

// The same id is reached in two ways, by the function's name and by an expression item of a page
// object, and both have to report the server's failure.
TEST_F(ParserRecordFunctionsTest, GenerateRUIDDeliversTheServersIdOrItsFailure)
{
    m_server.SetPage("System/DataSource/GenerateRUID.aspx", [](const FormsRequest &) {
        const RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
        reply->AddStringItem(DataItem::RUID, "NEW-1");
        return FormsServerFixture::Reply{reply, std::string()};
    });
    // No inputs and two outputs: one id is fetched and written to both.
    const RefPtr<CExtendDataSection> call = CallRecord({}, 2);
    ASSERT_EQ(m_parser->Call("GenerateRUID", call.Get()), 0) << m_parser->GetErrorMessage();
    EXPECT_EQ(parsertest::Outputs(call.Get()), (std::vector<std::string>{"NEW-1", "NEW-1"}));
    // The page's system function 2 asks the same server for the id.
    const RefPtr<CExtendDataSection> item = NewSection(DataItem::FieldProperty);
    item->AddCharItem(DataItem::parameterType, 'J');
    item->AddStringItem(DataItem::fieldValue, "2");
    PageObject page;
    // The page object has no server of its own to ask; it works through the parser it is given.
    page.SetParser(m_parser.Get());
    std::string id;
    std::int32_t type = 0;
    ASSERT_EQ(page.CalcExpressionItem('J', nullptr, item.Get(), id, type, nullptr, nullptr), 0)
        << page.GetErrorMessage();
    EXPECT_EQ(id, "NEW-1");
    // One request for the call and one for the expression: an id is asked for afresh each time and
    // never reused.
    EXPECT_EQ(RequestsTo(m_server, "System/DataSource/GenerateRUID.aspx").size(), 2u);

    m_server.SetPage("System/DataSource/GenerateRUID.aspx",
                     [](const FormsRequest &) { return FormsServerFixture::ErrorReply("编号已用完"); });
    const RefPtr<CExtendDataSection> failing = CallRecord({}, 1);
    EXPECT_EQ(m_parser->Call("GenerateRUID", failing.Get()), -1);
    // On failure the output holds empty text, not an id.
    EXPECT_EQ(parsertest::Outputs(failing.Get()), (std::vector<std::string>{""}));
    EXPECT_EQ(page.CalcExpressionItem('J', nullptr, item.Get(), id, type, nullptr, nullptr), -1);
    EXPECT_FALSE(page.GetErrorMessage().empty());
}

// Compares the whole filter text, so a change in bracketing or order fails here even if its
// meaning stays the same.
TEST_F(ParserRecordFunctionsTest, PermissionFilterForPostsAAndB)
{
    m_parser->GetDesktopInfo()->SetUserID("u1");
    // GetPostIDs returns a reference, so the assignment sets the user's posts in the desktop info
    // itself.
    m_parser->GetDesktopInfo()->GetPostIDs() = {"a", "b"};
    // Kind 1 selects the second character of PERMISSIONTYPE, hence substring(PERMISSIONTYPE,2,1),
    // and the rows with PERMISSIONTYPE=1 in BOOKS_P_, the record table's name with _P_ added.
    const RefPtr<CExtendDataSection> call = CallRecord({"DD1", "1"}, 2);

    ASSERT_EQ(m_parser->Call("GetRecordRightFilter", call.Get()), 0) << m_parser->GetErrorMessage();

    // A null or blank character lets everyone through. 'C' admits the creator and the posts
    // listed, 'R' only the posts listed. 'A' admits everyone except the posts listed, and each
    // post is tested by itself: a user with posts a and b is kept out of a record that lists only
    // b.
    const std::string expected =
        "(({fn substring(PERMISSIONTYPE,2,1)} IS NULL) OR {fn substring(PERMISSIONTYPE,2,1)}=' ' OR ({fn "
        "substring(PERMISSIONTYPE,2,1)}='C' AND (CREATORID='u1' OR RUID IN (SELECT RECORDID AS RUID FROM BOOKS_P_ "
        "WHERE BOOKS_P_.PERMISSIONTYPE=1 AND POSTID IN('a','b')))) OR ({fn substring(PERMISSIONTYPE,2,1)}='A' AND "
        "('a' NOT IN(SELECT BOOKS_P_.POSTID FROM BOOKS_P_ WHERE BOOKS_P_.PERMISSIONTYPE=1 AND "
        "BOOKS_P_.RECORDID=BOOKS.RUID) AND 'b' NOT IN(SELECT BOOKS_P_.POSTID FROM BOOKS_P_ WHERE "
        "BOOKS_P_.PERMISSIONTYPE=1 AND BOOKS_P_.RECORDID=BOOKS.RUID))) OR ({fn substring(PERMISSIONTYPE,2,1)}='R' AND "
        "RUID IN (SELECT RECORDID AS RUID FROM BOOKS_P_ WHERE BOOKS_P_.PERMISSIONTYPE=1 AND POSTID IN('a','b'))))";
    EXPECT_EQ(parsertest::Outputs(call.Get()), (std::vector<std::string>{expected, expected}));
}

// Covers a quote in the user id, a user without posts, and kinds that are not plain numbers.
TEST_F(ParserRecordFunctionsTest, PermissionFilterQuotesIdsAndRefusesBadKinds)
{
    m_parser->GetDesktopInfo()->SetUserID("o'neil");
    // The kind is read from its leading digits: "3x" counts as 3 and selects character 4, as the
    // last check shows.
    const RefPtr<CExtendDataSection> call = CallRecord({"DD1", "3x"}, 1);
    ASSERT_EQ(m_parser->Call("GetRecordRightFilter", call.Get()), 0);
    const std::string condition = parsertest::Outputs(call.Get()).at(0);
    EXPECT_NE(condition.find("CREATORID='o''neil'"), std::string::npos);
    // With no posts the IN list gets a placeholder, because an empty list is not valid in standard
    // SQL. The exclusion for 'A' becomes (1=1), as there is no post to exclude.
    EXPECT_NE(condition.find("POSTID IN('_NOPOST_')"), std::string::npos);
    EXPECT_NE(condition.find("='A' AND (1=1)"), std::string::npos);
    EXPECT_NE(condition.find("substring(PERMISSIONTYPE,4,1)"), std::string::npos);

    // 4 and -1 are numbers outside the accepted range, while "x" and "" have no leading digit at
    // all. They all end in the same message.
    for (const char *kind : {"4", "-1", "x", ""})
    {
        SCOPED_TRACE(kind);
        const RefPtr<CExtendDataSection> bad = CallRecord({"DD1", kind}, 1);
        EXPECT_EQ(m_parser->Call("GetRecordRightFilter", bad.Get()), -1);
        EXPECT_EQ(m_parser->GetErrorMessage(), "没有设置获取记录过滤条件所需要的权限类型参数，或者参数设置不正确");
    }
}

TEST_F(ParserRecordFunctionsTest, StoredProcedureSendsItsInputsAndHandsBackItsOutputs)
{
    m_server.SetPage(kProcedurePage, [](const FormsRequest &request) {
        const RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
        CExtendDataArray inputs;
        request.block->CollectChildren(parseritem::ParameterSection, inputs);
        // The procedure's name travels in the tableName item. With the input below, the joined
        // text becomes "SP_COUNT;YEAR=2020".
        std::string joined = request.block->GetString(DataItem::tableName);
        for (const RefPtr<CExtendData> &input : inputs)
            joined += ";" + input->GetString(DataItem::paramName) + "=" + input->GetString(DataItem::fieldValue);
        CExtendData *output = reply->AddSection(parseritem::ParameterSection);
        output->AddStringItem(DataItem::paramName, "ECHO");
        output->AddStringItem(DataItem::fieldValue, joined.c_str());
        return FormsServerFixture::Reply{reply, std::string()};
    });
    const RefPtr<CExtendDataSection> call = CallRecord({""});
    CExtendData *function = GetCallParameter(0, call.Get())->AddSection(85120);
    function->AddStringItem(parseritem::methodName, "SP_COUNT");
    // Given as URL in the call, this reaches the server as dataSourceID.
    function->AddStringItem(DataItem::URL, "library");
    CExtendData *parameters = function->AddSection(parseritem::ParameterSection);
    CExtendData *input = parameters->AddSection(parseritem::InputSection)->AddSection(parseritem::ParameterSection);
    input->AddStringItem(DataItem::paramName, "YEAR");
    AddConstant(*m_parser, input, "2020");
    CExtendData *outputs = parameters->AddSection(parseritem::OutputSection);
    // "echo" is matched to the server's ECHO without regard to case. MISSING has no counterpart in
    // the reply.
    for (const char *name : {"echo", "MISSING"})
    {
        CExtendData *output = outputs->AddSection(parseritem::ParameterSection);
        output->AddStringItem(DataItem::paramName, name);
        // The old text makes it visible that both outputs are overwritten, including MISSING,
        // which ends up empty instead of keeping its value.
        output->AddStringItem(DataItem::fieldValue, "old");
    }

    ASSERT_EQ(m_parser->Call("CallDBProcedure", call.Get()), 0) << m_parser->GetErrorMessage();

    CExtendDataArray returned;
    outputs->CollectChildren(parseritem::ParameterSection, returned);
    ASSERT_EQ(returned.size(), 2u);
    EXPECT_EQ(returned[0]->GetString(DataItem::fieldValue), "SP_COUNT;YEAR=2020");
    EXPECT_EQ(returned[1]->GetString(DataItem::fieldValue), "");
    const std::vector<FormsRequest> sent = RequestsTo(m_server, kProcedurePage);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].block->GetString(DataItem::dataSourceID), "library");

    // Changes the name inside the same call, so nothing else differs. The name is refused before
    // sending, and the request count stays at 1.
    function->SetString(parseritem::methodName, "SP; DROP TABLE BOOKS");
    EXPECT_EQ(m_parser->Call("CallDBProcedure", call.Get()), -1);
    EXPECT_EQ(RequestsTo(m_server, kProcedurePage).size(), 1u);
}

// The RUID goes into the statement as a text literal, so a quote in it has to be doubled for the
// statement to reach the right row.
TEST_F(ParserRecordFunctionsTest, MessageRowStatementsEscapeTheRUID)
{
    ASSERT_EQ(m_server.Exec("CREATE TABLE SYSTEM_RTIS3 (RUID TEXT, STATEFLAG INTEGER)"), 0);
    // In SQL 'a''b' is the value a'b. The row a stands beside it to show a RUID cut off at the
    // quote.
    ASSERT_EQ(m_server.Exec("INSERT INTO SYSTEM_RTIS3 VALUES ('a''b', 0), ('a', 0), ('c', 0)"), 3);

    ASSERT_EQ(m_parser->Call("DeleteRTIFlag", CallRecord({"a'b"}).Get()), 0) << m_parser->GetErrorMessage();
    const std::vector<FormsRequest> sent = RequestsTo(m_server, "system/datasource/executenonquery.aspx");
    ASSERT_EQ(sent.size(), 1u);
    // DeleteRTIFlag only marks the row by setting STATEFLAG to 68. The row itself stays, as the
    // next check shows.
    EXPECT_EQ(sent[0].block->GetString(DataItem::SQL), "UPDATE SYSTEM_RTIS3 SET STATEFLAG=68 WHERE RUID='a''b'");
    EXPECT_EQ(m_server.Scalar("SELECT group_concat(RUID || '=' || STATEFLAG, ',') FROM SYSTEM_RTIS3"),
              "a'b=68,a=0,c=0");

    // Escaped, the whole text is one RUID that matches no row, so the call succeeds and removes
    // nothing. Unescaped, the condition would hold for every row and the count would drop from 3
    // to 0.
    ASSERT_EQ(m_parser->Call("DeleteRTIRecord", CallRecord({"c' OR '1'='1"}).Get()), 0);
    EXPECT_EQ(m_server.Scalar("SELECT COUNT(*) FROM SYSTEM_RTIS3"), "3");

    // An empty RUID is an error, unlike one that merely matches no row, and each function reports
    // it with its own text.
    EXPECT_EQ(m_parser->Call("DeleteRTIRecord", CallRecord({""}).Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "没有设置删除消息的RUID");
    EXPECT_EQ(m_parser->Call("OpenRTI", CallRecord({""}).Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "没有设置打开消息的RUID");
}
} // namespace
