// Records saved through their data dictionary to the loopback form pages, key conditions, direct INSERTs
// and records made from table links; the form-page client itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/FieldInfo.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/HttpClient/TableLink.h"
#include "BaseLib/HttpClient/TempTrans.h"
#include "tests/BaseLib/HttpClient/FakeListControl.h"
#include "tests/BaseLib/HttpClient/ServerPageServer.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using httptest::ServerPageServer;
using testsupport::HttpRequest;

// Saves records to an HTTP server run by the test and checks both ends: the block that reaches the
// server and the notice that reaches the list control. The fixture links a record to its parser,
// and the parser to a dictionary found by the id on the field list. SaveChanges with an earlier
// record sends an update of the differences, and with a null one an insert. The system URL is
// process-wide, so it is set before a save and cleared on tear-down. The remaining tests cover key
// conditions, direct INSERTs, table links and the form-page client.
struct FieldText
{
    std::string name;
    std::string value;
    std::string old;
};

// Collects the direct children only, in their order. That matters for a RecordValue section, whose
// PrimaryKey child holds field values of its own that must not be counted as changes.
std::vector<FieldText> Fields(CExtendData *section)
{
    std::vector<FieldText> fields;
    CExtendDataArray items;
    section->CollectChildren(DataItem::FieldValueSection, items);
    for (const auto &item : items)
        fields.push_back({item->GetString(DataItem::fieldName), item->GetString(DataItem::fieldValue),
                          item->GetString(DataItem::oldValue)});
    return fields;
}

class RecordSaveTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
        m_dict.AddField("RUID", 'U');
        m_dict.AddField("TITLE", 'C');
        m_dict.AddField("YEAR", 'N');
        // One text-like key and one numeric key, so key conditions show both a quoted and an
        // unquoted literal.
        m_dict.keys = {"RUID", "YEAR"};
        m_parser.dictionaries["Books"] = &m_dict;
        m_control.SetParser(&m_parser);
        m_fields = MakeRef<CFieldInfoList>();
        // The id on the field list is what leads a save to its dictionary; it has to equal the
        // name the parser knows the dictionary by.
        m_fields->SetDictionaryId("Books");
        // This order fixes the field numbers 0, 1 and 2 that NewRecord and the tests use.
        for (const auto &[name, type] : {std::pair{"RUID", 'U'}, std::pair{"TITLE", 'C'}, std::pair{"YEAR", 'N'}})
        {
            auto field = MakeRef<CFieldInfo>();
            field->SetFieldName(name);
            field->SetType(type);
            m_fields->Add(field.Get());
        }
    }
    void TearDown() override
    {
        // The URL names a server that ends with its test, so it is cleared before the next test
        // can send anything there.
        SetProcessSystemURL("");
        IsolatedTest::TearDown();
    }

    // Makes a record over the shared m_fields, so a later change to that list, such as another
    // dictionary id, affects records already made. A nullptr argument gives a null value and "" an
    // empty one, and a save treats the two as different.
    RefPtr<CRecord3> NewRecord(const char *ruid, const char *title, const char *year)
    {
        RefPtr<CRecord3> record = AdoptRef(CRecord3::CreateEmpty(m_fields.Get()));
        record->SetFieldValue(0, ruid);
        record->SetFieldValue(1, title);
        record->SetFieldValue(2, year);
        record->SetParser(&m_parser);
        return record;
    }

    // The parser keeps a pointer to m_dict and the control one to m_parser. Declared in this
    // order, they are destroyed in reverse, each before what it points to.
    listtest::FakeDict m_dict{"Books", "BOOKS", "library"};
    listtest::FakeListParser m_parser;
    listtest::FakeListControl m_control;
    RefPtr<CFieldInfoList> m_fields;
};

// A form page that answers with the given field values.
ServerPageServer FormPages(std::vector<std::pair<std::string, std::string>> &answer)
{
    // The handler keeps a reference to the caller's vector, so the vector must outlive the server;
    // the tests declare it first. The same answer is given for whichever page is asked.
    return ServerPageServer([&answer](const HttpRequest &, CExtendDataSection *) {
        auto reply = MakeRef<CExtendDataSection>();
        reply->SetID(DataItem::RootSection);
        for (const auto &[name, value] : answer)
        {
            CExtendDataSection *field = reply->AddSection(DataItem::FieldValueSection);
            field->AddStringItem(DataItem::fieldName, name.c_str());
            field->AddStringItem(DataItem::fieldValue, value.c_str());
        }
        return reply;
    });
}

TEST_F(RecordSaveTest, UpdateSendsChangedFieldsAndTakesTheServersValues)
{
    std::vector<std::pair<std::string, std::string>> answer = {{"TITLE", "新书名"}, {"YEAR", "2001"}};
    ServerPageServer server = FormPages(answer);
    SetProcessSystemURL(server.Host());
    // The loaded record stands for the row as it was read and the other for the row as edited.
    // YEAR goes from null to empty, which counts as a change.
    RefPtr<CRecord3> loaded = NewRecord("r1", "旧书名", nullptr);
    RefPtr<CRecord3> record = NewRecord("r1", "新书名", "");
    m_parser.debugging = true;

    ASSERT_EQ(record->SaveChanges(&m_control, loaded.Get()), 0) << record->GetErrorMessage();
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/system/Form/UpdateForm.aspx");
    const RefPtr<CExtendDataSection> sent = ServerPageServer::BlockOfRequest(server.Requests()[0]);
    EXPECT_EQ(sent->GetString(DataItem::desktopID), "DESK");
    EXPECT_EQ(sent->GetString(DataItem::dataDictionaryID), "Books");
    RefPtr<CExtendData> values = AdoptRef(sent->FindChild(DataItem::FieldValueSection));
    const std::vector<FieldText> fields = Fields(values.Get());
    ASSERT_EQ(fields.size(), 2u); // TITLE changed, YEAR went from null to empty; RUID is the same
    EXPECT_EQ(fields[0].name, "TITLE");
    EXPECT_EQ(fields[1].name, "YEAR");
    // Each with the value it had when read, for the server to refuse a save over someone else's.
    EXPECT_EQ(fields[0].old, "旧书名");
    EXPECT_EQ(fields[1].old, "");
    std::string key;
    // YEAR is empty in the edited record, and an empty number is written as 0, hence YEAR=0 beside
    // the quoted RUID.
    sent->GetStringByPath(key, DataItem::FilterSection, DataItem::stringData, -1);
    EXPECT_EQ(key, "RUID='r1' AND YEAR=0");
    ASSERT_EQ(m_parser.debugEntries.size(), 1u);
    EXPECT_EQ(m_parser.debugEntries[0][1], "保存主表");

    // The server's YEAR differs and comes back with the old value; TITLE was the same.
    std::string year;
    record->GetFieldValue(2, year);
    EXPECT_EQ(year, "2001");
    ASSERT_EQ(m_control.updates.size(), 1u);
    // The ids lead down through nested sections and -1 ends the list. The item found comes with a
    // reference that the caller must release, hence AdoptRef.
    RefPtr<CExtendData> recordValue = AdoptRef(m_control.updates[0]->FindItemByPath(
        DataItem::DataSourceProperty, DataItem::TablePropertySection, DataItem::RecordValue, -1));
    ASSERT_TRUE(recordValue);
    const std::vector<FieldText> changes = Fields(recordValue.Get());
    // Only values in which the server's answer differs from the saved record are passed on: TITLE
    // came back the same, while YEAR was 0 and is now 2001.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].name, "YEAR");
    EXPECT_EQ(changes[0].value, "2001");
    EXPECT_EQ(changes[0].old, "0");
    std::string table;
    m_control.updates[0]->GetStringByPath(table, DataItem::DataSourceProperty, DataItem::TablePropertySection,
                                          DataItem::tableName, -1);
    EXPECT_EQ(table, "BOOKS");
    RefPtr<CExtendData> keys = AdoptRef(recordValue->FindChild(DataItem::PrimaryKey));
    ASSERT_TRUE(keys);
    const std::vector<FieldText> keyValues = Fields(keys.Get());
    ASSERT_EQ(keyValues.size(), 2u);
    // The keys are taken after the server's values were stored, so YEAR carries 2001 and not the 0
    // used in the request.
    EXPECT_EQ(keyValues[1].value, "2001");

    // The same values again: saved, nothing to tell the control.
    RefPtr<CRecord3> before = NewRecord("r1", "旧书名", "2001");
    EXPECT_EQ(record->SaveChanges(&m_control, before.Get()), 0);
    EXPECT_EQ(m_control.updates.size(), 1u);
}

TEST_F(RecordSaveTest, UnchangedAndUndefinedRecordsSendNothing)
{
    std::vector<std::pair<std::string, std::string>> answer;
    ServerPageServer server = FormPages(answer);
    SetProcessSystemURL(server.Host());
    RefPtr<CRecord3> record = NewRecord("r1", "书", "5");
    RefPtr<CRecord3> same = NewRecord("r1", "书", "5");
    record->SetErrorMessage("先前的错误");
    // Saving without a change returns -1 but sets no message, so the earlier text remains. After
    // -1 the message may therefore belong to an older failure.
    EXPECT_EQ(record->SaveChanges(&m_control, same.Get()), -1);
    EXPECT_EQ(record->GetErrorMessage(), "先前的错误");

    // The record made above shares this list, so the new id applies to it too and its dictionary
    // can no longer be found.
    m_fields->SetDictionaryId("Unknown");
    EXPECT_EQ(record->SaveChanges(&m_control, nullptr), -1);
    EXPECT_EQ(record->GetErrorMessage(), "没有定义要保存记录的数据字典");
    EXPECT_TRUE(server.Requests().empty());

    // No server known: the form page is not to be had.
    m_fields->SetDictionaryId("Books");
    // With no system URL the save fails before any request, and the edited title stays in the
    // record.
    SetProcessSystemURL("");
    RefPtr<CRecord3> changed = NewRecord("r1", "新", "5");
    EXPECT_EQ(changed->SaveChanges(&m_control, same.Get()), -1);
    EXPECT_EQ(changed->GetErrorMessage(), "获取修改表单的服务页面错误");
    std::string title;
    changed->GetFieldValue(1, title);
    EXPECT_EQ(title, "新");
}

TEST_F(RecordSaveTest, InsertSendsEveryFieldAndAlwaysNotifies)
{
    std::vector<std::pair<std::string, std::string>> answer = {{"RUID", "generated"}, {"TITLE", "书"}};
    ServerPageServer server = FormPages(answer);
    SetProcessSystemURL(server.Host());
    RefPtr<CRecord3> record = NewRecord("", "书", "7");
    // A null earlier record makes this an insert: there is nothing to compare with, so all three
    // fields are sent.
    ASSERT_EQ(record->SaveChanges(&m_control, nullptr), 0) << record->GetErrorMessage();
    EXPECT_EQ(server.Requests()[0].target, "/system/Form/AddForm.aspx");
    const RefPtr<CExtendDataSection> sent = ServerPageServer::BlockOfRequest(server.Requests()[0]);
    RefPtr<CExtendData> values = AdoptRef(sent->FindChild(DataItem::FieldValueSection));
    CExtendDataArray fields;
    values->CollectChildren(DataItem::FieldValueSection, fields);
    ASSERT_EQ(fields.size(), 3u);
    int mode = 0;
    char type = 0;
    // The empty RUID of type 'U' is sent with value mode 2, whereas TITLE has no mode item at all.
    fields[0]->GetCharAsInt(DataItem::valueMode, mode, 0);
    fields[0]->GetChar(DataItem::fieldType, type, 0);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(type, 'U');
    EXPECT_EQ(AdoptRef(fields[1]->FindChild(DataItem::valueMode)).Get(), nullptr);
    // An insert has no existing row to pick out, so no key condition is sent.
    EXPECT_EQ(AdoptRef(sent->FindChild(DataItem::FilterSection)).Get(), nullptr);

    std::string ruid;
    record->GetFieldValue(0, ruid);
    EXPECT_EQ(ruid, "generated");
    ASSERT_EQ(m_control.inserts.size(), 1u);
    RefPtr<CExtendData> recordValue = AdoptRef(m_control.inserts[0]->FindItemByPath(
        DataItem::DataSourceProperty, DataItem::TablePropertySection, DataItem::RecordValue, -1));
    // The control is told both fields the server answered with, even TITLE, which did not change;
    // an update would have left it out. YEAR was not in the answer and is missing here.
    EXPECT_EQ(Fields(recordValue.Get()).size(), 2u);
}

// Quotes inside a text are doubled, so the whole value stays one literal: x' becomes 'x'''. A
// numeric key that is no number fails the call.
TEST_F(RecordSaveTest, KeyConditionsUseLiteralsOfTheKeyTypes)
{
    struct Case
    {
        const char *ruid;
        const char *year;
        int result;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"r1", "2001", 0, "RUID='r1' AND YEAR=2001"},
        {"x' OR '1'='1", "3", 0, "RUID='x'' OR ''1''=''1' AND YEAR=3"},
        {"r1", "abc", -1, ""},
    };
    for (const Case &one : cases)
    {
        RefPtr<CRecord3> record = NewRecord(one.ruid, "t", one.year);
        // The text starts with other content to show that the call replaces it, and clears it on
        // failure too.
        std::string text = "stale";
        EXPECT_EQ(record->BuildKeyCondition(text), one.result);
        EXPECT_EQ(text, one.text);
    }
    RefPtr<CRecord3> orphan = AdoptRef(CRecord3::CreateEmpty(m_fields.Get()));
    std::string text = "stale";
    // This record was given no parser, so there are no keys to find. The call still returns 0 with
    // an empty condition, so callers must check the text as well as the result.
    EXPECT_EQ(orphan->BuildKeyCondition(text), 0);
    EXPECT_EQ(text, "");
}

TEST_F(RecordSaveTest, InsertIntoTableRunsOneStatement)
{
    std::string statement;
    ServerPageServer server([&](const HttpRequest &, CExtendDataSection *block) {
        statement = block->GetString(DataItem::SQL);
        auto reply = MakeRef<CExtendDataSection>();
        reply->SetID(DataItem::RootSection);
        reply->AddInt4Item(DataItem::recordCount, 1);
        return reply;
    });
    auto source = MakeRef<CServerDataSource>();
    source->SetWebSite("", server.Host());
    auto target = MakeRef<CFieldInfoList>();
    // The target list decides the columns and their order. TITLE and YEAR come from the record,
    // NOTE from the given values, and NOWHERE is in neither and drops out; RUID is in the record
    // but not in this list, so it is not written.
    for (const char *name : {"TITLE", "NOWHERE", "YEAR", "NOTE"})
    {
        auto field = MakeRef<CFieldInfo>();
        field->SetFieldName(name);
        target->Add(field.Get());
    }
    auto values = MakeRef<CNameValueList>();
    // Given values are put into the statement as they stand, so they must already be SQL literals,
    // here with their own quotes. Their names match without regard to case.
    values->Add("note", "'given'");
    RefPtr<CRecord3> record = NewRecord("r1", "O'Neil", "1999");
    record->InsertIntoTable(source.Get(), "library", target.Get(), values.Get());
    EXPECT_EQ(statement, "INSERT INTO BOOKS (TITLE,YEAR,NOTE) VALUES('O''Neil',1999,'given')");

    RefPtr<CRecord3> bad = NewRecord("r1", "t", "not a number");
    // Unlike SaveChanges, a value that does not fit its field type is reported here by throwing,
    // not by a return code.
    EXPECT_THROW(bad->InsertIntoTable(source.Get(), "library", target.Get(), nullptr), CThrow);
}

TEST_F(RecordSaveTest, RecordsFromTableLinksKeepValuesAndFieldsInLine)
{
    CTableLink link("BOOKS", "Books");
    link.AddJoinField("RUID", "r9");
    link.AddJoinField("UNKNOWN", "u");
    link.AddField("TITLE", "标题");
    // RUID already came in as a join field, so this name, matched without regard to case, replaces
    // "r9" with "other" and adds no second column. UNKNOWN is not in the dictionary and is
    // skipped, which leaves two fields.
    link.AddField("ruid", "other");
    RefPtr<CRecord3> record = AdoptRef(CRecord3::CreateFromDictionary(&m_dict, &link));
    ASSERT_TRUE(record);
    ASSERT_EQ(record->GetFieldInfoList()->GetFieldCount(), 2);
    // Values are reached by field number, so there must be as many values as fields; a skipped
    // field must not leave its value behind.
    ASSERT_EQ(record->GetValueCount(), 2);
    std::string value;
    record->GetFieldValueByName("RUID", value);
    EXPECT_EQ(value, "other");
    record->GetFieldValueByName("TITLE", value);
    EXPECT_EQ(value, "标题");
    EXPECT_EQ(CRecord3::CreateFromDictionary(nullptr, &link), nullptr);
}

TEST_F(RecordSaveTest, FormPagesOfTheTemporaryTransaction)
{
    int replies = 0;
    ServerPageServer server([&](const HttpRequest &request, CExtendDataSection *) {
        auto reply = MakeRef<CExtendDataSection>();
        reply->SetID(DataItem::RootSection);
        ++replies;
        // Only the update page answers with an error message, so one handler serves both the good
        // and the failing calls.
        if (request.target.find("Update") != std::string::npos)
            reply->AddStringItem(DataItem::errorMessage, "表单已被锁定");
        else
            reply->AddStringItem(DataItem::stringData, "ok");
        return reply;
    });
    CTempTrans empty;
    EXPECT_EQ(empty.GetTransTable(), "SYSTEM_TEMP_TRANS3");
    EXPECT_EQ(empty.GetTransName(), "");
    EXPECT_EQ(empty.GetFirstFlag(), 1);
    EXPECT_EQ(empty.GetSecondFlag(), 'F');
    EXPECT_EQ(empty.GetThirdFlag(), 0);
    auto request = MakeRef<CExtendDataSection>();
    request->SetID(DataItem::RootSection);
    CExtendDataSection *reply = nullptr;
    // No system URL is set yet, so the call fails without sending anything.
    EXPECT_EQ(empty.AddForm(request.Get(), reply), -1);
    EXPECT_EQ(empty.GetErrorMessage(), "获取增加表单的服务页面错误");

    SetProcessSystemURL(server.Host());
    CTempTrans trans("SOFTWARE\\TivraSoft\\Desktops", "D9");
    EXPECT_EQ(trans.AddForm(request.Get(), reply), 0);
    RefPtr<CExtendDataSection> held = AdoptRef(reply);
    ASSERT_TRUE(held);
    // The desktop id given to the constructor is put into the request by AddForm; the caller's
    // block did not contain it.
    EXPECT_EQ(ServerPageServer::BlockOfRequest(server.Requests().back())->GetString(DataItem::desktopID), "D9");
    // The exchange itself succeeds, but an error message in the reply makes the call return -1 and
    // becomes the object's own message.
    EXPECT_EQ(trans.UpdateForm(request.Get(), reply), -1);
    // The failed call hands back a reply as well. It must be a new one, since adopting the pointer
    // from AddForm again would release that reply twice.
    held = AdoptRef(reply);
    EXPECT_EQ(trans.GetErrorMessage(), "表单已被锁定");
    EXPECT_EQ(trans.DeleteForm(request.Get()), 0);
    EXPECT_EQ(server.Requests().back().target, "/system/Form/DeleteForm.aspx");
    // Add, update and delete each reached the server once; the first AddForm, made without a URL,
    // did not.
    EXPECT_EQ(replies, 3);
}
} // namespace
