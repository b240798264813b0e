// The parser's record, message and server-call operations against the loopback forms server: deletions
// by condition with the deleted keys in the record event (never without a condition), server pages with
// typed return values, instant messages keyed by their table's primary key, flows handed back by the
// server, and user-function RUIDs asked once.

#include <gtest/gtest.h>

#include <filesystem>

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "Platform/TemporaryFile.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using parsertest::NewSection;
using parsertest::TestParser;
using testsupport::FormsRequest;
using testsupport::FormsServerFixture;

// Each test runs a parser operation against a server fixture that holds the SQL tables, the
// published dictionary files, the page handlers and a log of requests. SetUp points both the
// process and the parser at that fixture, so a call travels from the parser through a page handler
// and back as a reply section. The tests then compare the return code and error text with what the
// log, the database, the parser's record event and its parameters show. Handlers are plain lambdas
// set per page, and a page's handler must be in place before the parser calls it.
const char kDeletePage[] = "system/Form/DeleteForm.aspx";

// A dictionary file: format id, table, typed fields and the primary key in order.
void PublishDictionary(FormsServerFixture &server, const std::string &id, const std::string &table,
                       const std::vector<std::pair<std::string, char>> &fields, const std::vector<std::string> &keys)
{
    // The tree built here nests sections of the same id: the outer FieldProperty is the list and
    // the inner ones are its fields. Pointers from AddSection belong to the tree and are not
    // released; only the root is held by a RefPtr.
    const RefPtr<CExtendDataSection> format = NewSection(DataItem::RootSection);
    format->AddStringItem(DataItem::formatID, id.c_str());
    format->AddStringItem(DataItem::tableName, table.c_str());
    CExtendData *fieldList = format->AddSection(DataItem::FieldProperty);
    for (const auto &[name, type] : fields)
    {
        CExtendData *field = fieldList->AddSection(DataItem::FieldProperty);
        field->AddStringItem(DataItem::fieldName, name.c_str());
        // The external name is derived from the field name, so SEQ becomes 外部SEQ. Error texts of
        // the parser quote this name, and the missing-key check below depends on it.
        field->AddStringItem(DataItem::externalName, ("外部" + name).c_str());
        // A type of 0 leaves the item out, which gives a field without a declared type. NOTE in
        // the RTI dictionary uses this, and its value is still quoted as text in the condition.
        if (type != 0)
            field->AddCharItem(DataItem::fieldType, type);
    }
    // Key names go in as repeated fieldName items, and their order is the order in which the
    // parser later lists keys and builds conditions.
    CExtendData *key = format->AddSection(DataItem::PrimaryKey);
    for (const std::string &name : keys)
        key->AddStringItem(DataItem::fieldName, name.c_str());
    // The dictionary id becomes the file name, so DD2 is published as
    // format/release/format2/DD2.xml. An id that was not published, such as MISSING, has no file
    // for the parser to find.
    server.SetRecordFile("format/release/format2/" + id + ".xml", format.Get());
}

// Picks the log entries of one page, oldest first, comparing names without regard to case. The
// result is a copy, so a later request does not show up in a list taken earlier.
std::vector<FormsRequest> RequestsTo(const FormsServerFixture &server, const std::string &page)
{
    std::vector<FormsRequest> found;
    for (const FormsRequest &request : server.Log())
        if (EqualsNoCase(request.page, page))
            found.push_back(request);
    return found;
}

// "name=value" of every FieldValueSection below a primary key, row by row.
std::vector<std::string> DeletedKeys(CExtendData *event)
{
    // The rows keep the order of the RecordValue sections, so a comparison with a fixed vector
    // also checks the order of the deleted records.
    std::vector<std::string> rows;
    CExtendDataArray records;
    event->CollectChildren(DataItem::RecordValue, records);
    for (const RefPtr<CExtendData> &record : records)
    {
        std::string row;
        CExtendDataArray fields;
        // The ids form a path from the record down to its key fields, and -1 ends the path. Fields
        // outside the PrimaryKey section are therefore not collected.
        record->CollectByPath(fields, DataItem::PrimaryKey, DataItem::FieldValueSection, -1);
        // Fields are joined by commas, with none before the first: ORDERNO=A and LINENO=1 give
        // "ORDERNO=A,LINENO=1".
        for (const RefPtr<CExtendData> &field : fields)
            row += (row.empty() ? "" : ",") + field->GetString(DataItem::fieldName) + "=" +
                   field->GetString(DataItem::fieldValue);
        // A record without key fields still adds an empty row, so the number of rows equals the
        // number of records in the event.
        rows.push_back(row);
    }
    return rows;
}

// Gives the tests a published DD2 dictionary, an ORDERLINES table with three rows keyed by ORDERNO
// and LINENO, and a delete page that really changes that table. Row counts after a call thus show
// what the sent condition did.
class ParserServerCallsTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        parsertest::EnsureParserClasses();
        // The form pages are called at the process's system address.
        SetProcessSystemURL(m_server.SystemURL());
        m_parser = MakeRef<TestParser>();
        // The parser carries its own system address next to the process-wide one, and both have to
        // name the same server for its calls to end in one log.
        m_parser->systemURL = m_server.SystemURL();
        PublishDictionary(m_server, "DD2", "ORDERLINES", {{"ORDERNO", 'C'}, {"LINENO", 'I'}, {"TITLE", 'C'}},
                          {"ORDERNO", "LINENO"});
        // Exec hands back the number of changed rows, hence 0 for creating the table and 3 for the
        // three inserted rows.
        ASSERT_EQ(m_server.Exec("CREATE TABLE ORDERLINES (ORDERNO TEXT, LINENO INTEGER, TITLE TEXT)"), 0);
        ASSERT_EQ(m_server.Exec("INSERT INTO ORDERLINES VALUES ('A', 1, '红楼梦'), ('A', 2, '水浒传'), "
                                "('B', 1, '西游记')"),
                  3);
        m_server.SetPage(kDeletePage, [this](const FormsRequest &request) {
            // The stand-in deletes by the condition it was sent.
            const RefPtr<CExtendData> filter = AdoptRef(request.block->FindChild(DataItem::FilterSection));
            // A request without a filter section produces a DELETE without WHERE, which empties
            // the table. The handler thus shows through the data whether the condition travelled
            // with the request.
            m_server.Exec("DELETE FROM ORDERLINES" +
                          (filter ? " WHERE " + filter->GetString(DataItem::stringData) : std::string()));
            return FormsServerFixture::Reply{FormsServerFixture::NewReply(), std::string()};
        });
    }
    void TearDown() override
    {
        // The system address is process-wide and outlives the fixture, so it is cleared before the
        // server object goes away and the next test starts.
        SetProcessSystemURL("");
        IsolatedTest::TearDown();
    }

    // Members are destroyed in reverse order of declaration, so the server declared first is still
    // there while the parser is torn down.
    FormsServerFixture m_server;
    RefPtr<TestParser> m_parser;
};

// Follows one deletion through its three traces: the request sent, the rows left and the event
// raised. Two of the three rows match ORDERNO='A', so one row remains and the event lists two
// keys.
TEST_F(ParserServerCallsTest, DeletingByATwoFieldKeySendsTheConditionAndReportsTheKeys)
{
    ASSERT_EQ(m_parser->DeleteRecords("DD2", "ORDERNO='A'"), 0) << m_parser->GetErrorMessage();

    const std::vector<FormsRequest> sent = RequestsTo(m_server, kDeletePage);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].block->GetString(DataItem::dataDictionaryID), "DD2");
    // FindItemByPath hands over a reference the caller must release, which AdoptRef takes care of.
    // The same holds for FindChild and GetChildAt in these tests.
    const RefPtr<CExtendData> condition =
        AdoptRef(sent[0].block->FindItemByPath(DataItem::FilterSection, DataItem::stringData, -1));
    ASSERT_TRUE(condition);
    EXPECT_EQ(condition->AsText(), "ORDERNO='A'");
    // Scalar returns text, so the count is compared with "1", the remaining row of order B.
    EXPECT_EQ(m_server.Scalar("SELECT COUNT(*) FROM ORDERLINES"), "1");

    // Two deleted rows still make one event; the records are children of that event.
    ASSERT_EQ(m_parser->recordEvents, 1);
    CExtendData *event = m_parser->lastRecordEvent.Get();
    ASSERT_NE(event, nullptr);
    const RefPtr<CExtendData> table =
        AdoptRef(event->FindItemByPath(DataItem::DataSourceProperty, DataItem::TablePropertySection, -1));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->GetString(DataItem::dataDictionaryID), "DD2");
    EXPECT_EQ(table->GetString(DataItem::tableName), "ORDERLINES");
    // The delete page's reply names no keys and the rows are gone by then, so the keys must have
    // been read from the table before the deletion was sent.
    EXPECT_EQ(DeletedKeys(event), (std::vector<std::string>{"ORDERNO=A,LINENO=1", "ORDERNO=A,LINENO=2"}));
}

// Separates a call that names no usable dictionary, which is refused, from one with a valid
// dictionary and an empty condition, which is carried out on the whole table.
TEST_F(ParserServerCallsTest, ADeletionWithoutAConditionTakesEveryRecord)
{
    struct Case
    {
        const char *dictionary;
        const char *message;
    };
    const Case cases[] = {{"", "修改表单记录操作必须提供数据字典!"}, {"MISSING", "修改表单记录设置的数据字典不存在"}};
    for (const Case &item : cases)
    {
        const RefPtr<CExtendDataSection> record = NewSection(DataItem::RecordValue);
        // The empty case leaves the item out of the record altogether, so the first message stands
        // for no dictionary given and the second for a dictionary that cannot be found.
        if (*item.dictionary != 0)
            record->AddStringItem(DataItem::dataDictionaryID, item.dictionary);
        EXPECT_EQ(m_parser->DeleteRecordsByCondition(m_parser.Get(), record.Get(), nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(m_parser->GetErrorMessage(), item.message);
    }
    // Both refusals come before the server is asked, so the delete page has not been called and
    // the table still holds its three rows.
    EXPECT_EQ(m_server.Count(kDeletePage), 0);

    ASSERT_EQ(m_parser->DeleteRecords("DD2", ""), 0) << m_parser->GetErrorMessage();
    const std::vector<FormsRequest> sent = RequestsTo(m_server, kDeletePage);
    ASSERT_EQ(sent.size(), 1u);
    // An empty condition text is not sent as an empty filter: the section is absent from the
    // request, and FindChild yields null.
    EXPECT_EQ(AdoptRef(sent[0].block->FindChild(DataItem::FilterSection)).Get(), nullptr);
    EXPECT_EQ(m_server.Scalar("SELECT COUNT(*) FROM ORDERLINES"), "0");
    ASSERT_EQ(m_parser->recordEvents, 1);
    // With nothing filtered out the event lists the keys of orders A and B, three rows in the
    // order they were inserted.
    EXPECT_EQ(DeletedKeys(m_parser->lastRecordEvent.Get()),
              (std::vector<std::string>{"ORDERNO=A,LINENO=1", "ORDERNO=A,LINENO=2", "ORDERNO=B,LINENO=1"}));
}

// Sends one text and one tree to a page and receives one of each back. The marker '<' in int1Data
// says that a value is a tree kept in a CtrlFormatSection; a value without the marker is the text
// in fieldValue. Requests and replies use the same form.
TEST_F(ParserServerCallsTest, AServerPageReturnsTextsAndExtendData)
{
    m_server.SetPage("system/test/typed.aspx", [](const FormsRequest &) {
        RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
        CExtendData *format = reply->AddSection(DataItem::ReturnValueSection);
        format->AddStringItem(DataItem::paramName, "format");
        format->AddCharItem(DataItem::int1Data, '<');
        // GetExtendData later returns this section itself and not its wrapper, which is why
        // formatID can be read from the result directly.
        format->AddSection(DataItem::CtrlFormatSection)->AddStringItem(DataItem::formatID, "F9");
        CExtendData *plain = reply->AddSection(DataItem::ReturnValueSection);
        plain->AddStringItem(DataItem::paramName, "title");
        plain->AddStringItem(DataItem::fieldValue, "红楼梦");
        return FormsServerFixture::Reply{reply, std::string()};
    });
    const RefPtr<CNameValueList> parameters = MakeRef<CNameValueList>();
    parameters->Add("bookID", "42");
    const RefPtr<CExtendDataSection> sent = NewSection(DataItem::RootSection);
    sent->AddStringItem(DataItem::formatID, "IN1");
    parameters->AddExtendData("layout", sent.Get());
    const RefPtr<CNameValueList> results = MakeRef<CNameValueList>();
    // An entry from before the call shows whether the list is replaced. If it were only added to,
    // the count would be 3 after the first call.
    results->Add("stale", "x");

    // A full address written in capitals is used as it stands.
    for (const std::string &page :
         {std::string("system/test/typed.aspx"), "HTTP://" + m_server.SystemURL() + "/system/test/typed.aspx"})
    {
        ASSERT_EQ(m_parser->CallServerPage(page, parameters.Get(), results.Get()), 0) << m_parser->GetErrorMessage();
        // The second pass starts with the two results of the first, so a count of 2 again means
        // that the list is emptied before it is filled.
        EXPECT_EQ(results->GetCount(), 2);
        EXPECT_EQ(results->GetValue("title"), "红楼梦");
        CExtendData *format = results->GetExtendData("format");
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->GetString(DataItem::formatID), "F9");
    }

    // The log files both calls under the same page name, so the relative and the full address
    // reached one and the same page.
    const std::vector<FormsRequest> requests = RequestsTo(m_server, "system/test/typed.aspx");
    ASSERT_EQ(requests.size(), 2u);
    CExtendDataArray calls;
    requests[0].block->CollectChildren(DataItem::CallParameterSection, calls);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]->GetString(DataItem::paramName), "bookID");
    EXPECT_EQ(calls[0]->GetString(DataItem::fieldValue), "42");
    EXPECT_EQ(calls[1]->GetString(DataItem::paramName), "layout");
    // Starts at 0 so that a parameter sent without the type marker fails the comparison below.
    int kind = 0;
    calls[1]->GetCharAsInt(DataItem::int1Data, kind, 0);
    EXPECT_EQ(kind, '<');
    const RefPtr<CExtendData> copy = AdoptRef(calls[1]->FindChild(DataItem::CtrlFormatSection));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetString(DataItem::formatID), "IN1");

    // The failing call is given the list that still holds two results. It must come back empty, so
    // a caller cannot take old values for an answer.
    m_server.SetPage("system/test/failing.aspx",
                     [](const FormsRequest &) { return FormsServerFixture::ErrorReply("页面出错"); });
    EXPECT_NE(m_parser->CallServerPage("system/test/failing.aspx", parameters.Get(), results.Get()), 0);
    EXPECT_EQ(results->GetCount(), 0);
    // The server's text is searched for within the message, which leaves the parser free to put
    // its own words around it.
    EXPECT_NE(m_parser->GetErrorMessage().find("页面出错"), std::string::npos) << m_parser->GetErrorMessage();
}

// The message names its record by a condition built from the dictionary's primary key and the
// values in the call. The test follows a complete key, a missing key field, text in a number field
// and a call without parameters, then repeats the complete one by function name.
TEST_F(ParserServerCallsTest, AnInstantMessageIsKeyedByItsTablesPrimaryKey)
{
    PublishDictionary(m_server, "RTI", "MESSAGES", {{"MSGID", 'C'}, {"SEQ", 'I'}, {"NOTE", 0}},
                      {"MSGID", "SEQ", "NOTE"});
    m_server.SetReturnValues("system/BaseFrame/sendrti.aspx", {});
    // Builds the call record level by level: input, first parameter, work item, and below it the
    // recipients, the format, the dictionary, the message text and the list of key values. Names
    // and values are taken as given, so a test can leave a key out or change its case.
    const auto message = [](const std::vector<std::pair<std::string, std::string>> &keys) {
        RefPtr<CExtendDataSection> record = parsertest::CallRecord({});
        CExtendData *parameter = record->FindItemByPath(parseritem::InputSection, -1);
        CExtendData *first = parameter->AddSection(parseritem::ParameterSection);
        // FindItemByPath gave a counted reference, which is returned here. The section stays alive
        // as part of the record, and so does the child just added to it.
        parameter->Release();
        CExtendData *item = first->AddSection(DataItem::WorkitemSection);
        item->AddSection(DataItem::TargetSection)->AddStringItem(DataItem::fieldValue, "P1、P2");
        item->AddStringItem(DataItem::formatID, "NOTICE");
        item->AddStringItem(DataItem::dataDictionaryID, "RTI");
        item->AddSection(DataItem::ExpressionSection)->AddStringItem(DataItem::fieldValue, "请还书");
        CExtendData *list = item->AddSection(parseritem::ParameterSection)->AddSection(parseritem::InputSection);
        for (const auto &[name, value] : keys)
        {
            CExtendData *key = list->AddSection(parseritem::ParameterSection);
            key->AddStringItem(DataItem::paramName, name.c_str());
            // Key values are passed as expressions and not as plain items, the same way as the
            // message text above.
            key->AddSection(DataItem::ExpressionSection)->AddStringItem(DataItem::fieldValue, value.c_str());
        }
        return record;
    };

    const RefPtr<CExtendDataSection> complete = message({{"msgid", "M'1"}, {"SEQ", "7"}, {"Note", "n"}});
    ASSERT_EQ(m_parser->SendInstantMessage(complete.Get()), 0) << m_parser->GetErrorMessage();
    const std::vector<FormsRequest> sent = RequestsTo(m_server, "system/BaseFrame/sendrti.aspx");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].block->GetString(DataItem::fieldValue), "MSGID='M''1' AND SEQ=7 AND NOTE='n'");
    EXPECT_EQ(sent[0].block->GetString(DataItem::postID), "P1、P2");
    EXPECT_EQ(sent[0].block->GetString(DataItem::formatID), "NOTICE");
    EXPECT_EQ(sent[0].block->GetString(DataItem::stringData), "请还书");

    // SEQ is left out, so the condition would not identify one record. The call is refused, with
    // the field's external name in the message.
    const RefPtr<CExtendDataSection> missingKey = message({{"MSGID", "M1"}, {"NOTE", "n"}});
    EXPECT_EQ(m_parser->SendInstantMessage(missingKey.Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(),
              "计算即时消息数据表的关键字段（外部SEQ）值时出现错误：没有设置该字段的计算表达式");
    // Text given for a number field never reaches the condition as written.
    const RefPtr<CExtendDataSection> notANumber = message({{"MSGID", "M1"}, {"SEQ", "1 OR 1=1"}, {"NOTE", "n"}});
    // Either outcome passes: the parser may refuse the text, or send it reduced to the number 1.
    // Only in the second case is there a new request to look at.
    if (m_parser->SendInstantMessage(notANumber.Get()) == 0)
    {
        EXPECT_EQ(m_server.Log().back().block->GetString(DataItem::fieldValue), "MSGID='M1' AND SEQ=1 AND NOTE='n'");
    }
    const RefPtr<CExtendDataSection> empty = parsertest::CallRecord({});
    EXPECT_EQ(m_parser->SendInstantMessage(empty.Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "没有提供发送即时消息的参数");

    // The system function by name sends the same message.
    const RefPtr<parsertest::FamilyParser> named = MakeRef<parsertest::FamilyParser>();
    named->systemURL = m_server.SystemURL();
    // The count is taken at this point because the call with the non-numeric text may or may not
    // have added a request.
    const std::size_t before = RequestsTo(m_server, "system/BaseFrame/sendrti.aspx").size();
    // The record of the first call is used again, so the equal condition below also shows that
    // sending did not alter it.
    ASSERT_EQ(named->Call("SendRTI", complete.Get()), 0) << named->GetErrorMessage();
    const std::vector<FormsRequest> after = RequestsTo(m_server, "system/BaseFrame/sendrti.aspx");
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back().block->GetString(DataItem::fieldValue), "MSGID='M''1' AND SEQ=7 AND NOTE='n'");
    EXPECT_EQ(after.back().block->GetString(DataItem::postID), "P1、P2");
}

// The page answers with a flow as a tree value named programScript, which the parser runs in
// itself. The flow copies the control "state" into the parameter "opened", so that parameter
// proves the flow ran here.
TEST_F(ParserServerCallsTest, AFlowTheSystemAddressReturnsRunsOnTheParser)
{
    m_parser->controls = {{"state", "已打开"}};
    m_server.SetPage("system/baseframe/openrti.aspx", [](const FormsRequest &request) {
        RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
        CExtendDataArray calls;
        request.block->CollectChildren(DataItem::CallParameterSection, calls);
        // Only the message asked for carries a script.
        if (!calls.empty() && calls[0]->GetString(DataItem::fieldValue) == "R1")
        {
            CExtendData *script = reply->AddSection(DataItem::ReturnValueSection);
            script->AddStringItem(DataItem::paramName, "programScript");
            script->AddCharItem(DataItem::int1Data, '<');
            CExtendData *flow = script->AddSection(DataItem::CtrlFormatSection);
            parsertest::AssignParameter(flow, "opened", "state");
        }
        return FormsServerFixture::Reply{reply, std::string()};
    });
    // The flow's own result comes back.
    EXPECT_NE(m_parser->OpenInstantMessage("R1"), -1) << m_parser->GetErrorMessage();
    std::string opened;
    EXPECT_EQ(m_parser->GetParameterValue("opened", opened), 0);
    EXPECT_EQ(opened, "已打开");
    // The operation also leaves rti.xml in the temporary folder; the workflow step below leaves
    // wfi.xml in the same way.
    EXPECT_TRUE(std::filesystem::exists(platform::TemporaryFolder() + "/rti.xml"));

    // For R2 the handler answers normally but without a script, so the refusal comes from the
    // parser and not from a failed request. The log below accordingly holds two requests.
    EXPECT_EQ(m_parser->OpenInstantMessage("R2"), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "服务器没有返回打开即时消息得操作脚本");
    const std::vector<FormsRequest> requests = RequestsTo(m_server, "system/baseframe/openrti.aspx");
    ASSERT_EQ(requests.size(), 2u);
    CExtendDataArray calls;
    requests[0].block->CollectChildren(DataItem::CallParameterSection, calls);
    // The handler reads the message id from the first parameter, so the order of these three is
    // part of the agreement with the page.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0]->GetString(DataItem::paramName), "rtiRUID");
    EXPECT_EQ(calls[1]->GetString(DataItem::paramName), "desktopID");
    EXPECT_EQ(calls[2]->GetString(DataItem::paramName), "desktopRegKey");
}

// The parameter name is made from the number of parameters received: an empty second argument is
// not sent and gives step1, while W1 with D1 gives step2. Both parameters existing afterwards
// shows that each call ran its own flow.
TEST_F(ParserServerCallsTest, AWorkflowStepRunsTheFlowItsPageReturns)
{
    m_parser->controls = {{"state", "第二步"}};
    m_server.SetPage("system/Workflow/CreateInstance.aspx", [](const FormsRequest &request) {
        RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
        CExtendDataArray calls;
        request.block->CollectChildren(DataItem::CallParameterSection, calls);
        CExtendData *script = reply->AddSection(DataItem::ReturnValueSection);
        script->AddStringItem(DataItem::paramName, "programScript");
        script->AddCharItem(DataItem::int1Data, '<');
        // The step's flow records how many parameters came.
        parsertest::AssignParameter(script->AddSection(DataItem::CtrlFormatSection),
                                    "step" + std::to_string(calls.size()), "state");
        return FormsServerFixture::Reply{reply, std::string()};
    });
    EXPECT_NE(m_parser->RunWorkflowNextStep("W1", ""), -1) << m_parser->GetErrorMessage();
    EXPECT_NE(m_parser->RunWorkflowNextStep("W1", "D1"), -1) << m_parser->GetErrorMessage();
    std::string value;
    EXPECT_EQ(m_parser->GetParameterValue("step1", value), 0);
    EXPECT_EQ(m_parser->GetParameterValue("step2", value), 0);
    EXPECT_EQ(value, "第二步");
    EXPECT_TRUE(std::filesystem::exists(platform::TemporaryFolder() + "/wfi.xml"));
}

TEST_F(ParserServerCallsTest, OnlyPagesOfTheSystemAddressMayHandOverAFlow)
{
    // Written without a scheme, in the form the fixture's SystemURL has as well; the check has to
    // strip http or https from a page before comparing.
    const std::string system = "127.0.0.1:8080/app";
    // A relative page passes, and the scheme may be in capitals. The address must end at a path
    // boundary, so "/application" does not match "/app". An address beginning with "//" names a
    // host and is not relative.
    const std::pair<const char *, bool> cases[] = {
        {"system/baseframe/openrti.aspx", true},     {"HTTP://127.0.0.1:8080/app/system/x.aspx", true},
        {"https://127.0.0.1:8080/app/x.aspx", true}, {"http://127.0.0.1:8080/application/x.aspx", false},
        {"http://other.test/app/x.aspx", false},     {"//other.test/x.aspx", false}};
    for (const auto &[page, allowed] : cases)
        EXPECT_EQ(CPageParser::IsSystemPage(page, system), allowed) << page;
    // Without a system address no prefix is left to compare with, and a full address must not pass
    // for that reason.
    EXPECT_FALSE(CPageParser::IsSystemPage("http://127.0.0.1:8080/app/x.aspx", ""));
}

// Counts requests to tell a kept answer from a new question. The parent asks first, then a child
// parser asks for the same function and is answered without the server.
TEST_F(ParserServerCallsTest, AUserFunctionIsAskedForOnceAndAnEmptyAnswerIsNotKept)
{
    const char page[] = "system/format/getuserfunctionruid.aspx";
    m_server.SetPage(page, [](const FormsRequest &request) {
        RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
        CExtendDataArray calls;
        request.block->CollectChildren(DataItem::CallParameterSection, calls);
        // The function name is the third parameter. Any other name gets a reply without
        // functionRUID, which the parser sees as an empty answer.
        if (calls.size() == 3 && calls[2]->GetString(DataItem::fieldValue) == "Renew")
        {
            CExtendData *value = reply->AddSection(DataItem::ReturnValueSection);
            value->AddStringItem(DataItem::paramName, "functionRUID");
            value->AddStringItem(DataItem::fieldValue, "U-1");
        }
        return FormsServerFixture::Reply{reply, std::string()};
    });
    const RefPtr<TestParser> child = MakeRef<TestParser>();
    child->systemURL = m_server.SystemURL();
    child->SetParentParser(m_parser.Get());
    std::string ruid;
    m_parser->GetUserFunctionRUID("M1", "F1", "Renew", ruid);
    EXPECT_EQ(ruid, "U-1");
    child->GetUserFunctionRUID("M1", "F1", "Renew", ruid);
    EXPECT_EQ(ruid, "U-1");
    EXPECT_EQ(m_server.Count(page), 1);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // On the first pass ruid still holds "U-1" from the call before, so the call itself has to
        // clear it.
        child->GetUserFunctionRUID("M1", "F1", "Unknown", ruid);
        EXPECT_EQ(ruid, "");
    }
    // One request for Renew and two for Unknown make 3: an empty answer is asked for again, so a
    // function added later can still be found.
    EXPECT_EQ(m_server.Count(page), 3);
}
} // namespace
