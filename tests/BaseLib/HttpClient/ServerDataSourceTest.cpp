// The server data source against a loopback server-page server: recordsets after the reply block,
// statements, lists, table structures, procedures, display conversion and page calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/HttpClient/FieldInfo.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "tests/BaseLib/HttpClient/RecordStreamBytes.h"
#include "tests/BaseLib/HttpClient/ServerPageServer.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using httptest::ServerPageServer;
using testsupport::HttpRequest;

RefPtr<CExtendDataSection> Reply()
{
    auto reply = MakeRef<CExtendDataSection>();
    reply->SetID(DataItem::RootSection);
    return reply;
}

// Collects the texts of the block's children with the given ID in the order they stand there.
// Server lambdas use it to count statements, and tests use it to compare what was sent.
std::vector<std::string> Strings(CExtendDataSection *block, int id)
{
    CExtendDataArray items;
    block->CollectChildren(id, items);
    std::vector<std::string> texts;
    for (const auto &item : items)
        texts.push_back(item->AsText());
    return texts;
}

class ServerDataSourceTest : public testsupport::IsolatedTest
{
protected:
    // Rebuilds the data dictionary for each test, after the base set-up, so that no test relies on
    // entries left by another.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }

    // Gives the source the loopback server's host. It has to run before the first call, since the
    // server picks its port at run time.
    void Point(CServerDataSource &source, const ServerPageServer &server)
    {
        source.SetWebSite("", server.Host());
    }
};

TEST_F(ServerDataSourceTest, SelectRecordSetReadsTheStreamAfterTheReply)
{
    // The second row has an empty value in the numeric column and no value at all in NAME. The
    // empty number is expected to read back as 0.
    const std::string stream =
        httptest::RecordStream({{"ID", 'N'}, {"NAME", 'C'}}, {{"1", "甲"}, {std::string(), std::nullopt}});
    bool withStream = true;
    ServerPageServer server([&](const HttpRequest &, CExtendDataSection *) {
        RefPtr<CExtendDataSection> reply = Reply();
        reply->AddInt4Item(DataItem::returnValue, 0);
        // The second member holds raw bytes that the server sends directly after the reply block.
        // The recordset travels there and not inside the block.
        return ServerPageServer::Answer{reply, withStream ? stream : std::string()};
    });
    CServerDataSource source;
    Point(source, server);
    CRecordSet3 records;
    ASSERT_EQ(source.SelectRecordSet(&records, "SELECT ID, NAME FROM T", 5, 10, "main"), 0)
        << source.GetErrorMessage();
    ASSERT_EQ(records.GetRecordCount(), 2);
    std::string text;
    records.GetRecord(0)->GetFieldValueByName("NAME", text);
    EXPECT_EQ(text, "甲");
    records.GetRecord(1)->GetFieldValue(0, text);
    EXPECT_EQ(text, "0");

    const RefPtr<CExtendDataSection> sent = ServerPageServer::BlockOfRequest(server.Requests().back());
    EXPECT_EQ(server.Requests().back().target, "/system/DataSource/SelectRecordSet.aspx");
    EXPECT_EQ(sent->GetString(DataItem::dataSourceID), "main");
    EXPECT_EQ(sent->GetString(DataItem::SQL), "SELECT ID, NAME FROM T");
    // Starts at -1 and passes -1 as the default, so an item missing from the request could not be
    // mistaken for the expected 5 and 10.
    int first = -1;
    int count = -1;
    sent->GetInt(DataItem::firstRecord, first, -1);
    sent->GetInt(DataItem::recordCount, count, -1);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(count, 10);

    withStream = false;
    // The reply block itself reports success with a returnValue of 0, yet a missing stream is
    // still an error. The two records from the first call must be gone afterwards.
    EXPECT_EQ(source.SelectRecordSet(&records, "SELECT 1", "main"), -1);
    EXPECT_EQ(source.GetErrorMessage(), "没有返回记录集");
    EXPECT_EQ(records.GetRecordCount(), 0);
}

TEST_F(ServerDataSourceTest, BrokenStreamsFailWithTheRecordsetText)
{
    struct Case
    {
        std::string tail;
        std::string message;
    };
    const std::string fields = httptest::FieldListBlock({{"A", 'C'}});
    // Each tail breaks the stream at a later or different point. A first byte other than F4 means
    // no recordset. After F5, which opens a record, FE FF FF FF is the little-endian length -2.
    // The byte 33 stands where a record mark is due and is reported in decimal as 51. The last one
    // cuts the field list to 20 bytes, so a read that needs 29 finds 8.
    const std::vector<Case> cases = {
        {"\x01", "没有返回记录集"},
        {"\xF4" + fields + "\xF5\xFE\xFF\xFF\xFF", "读取字段 A 的数值错误：字段值长度（-2）错误"},
        {"\xF4" + fields + "\x33", "记录之间存在不正确的分隔符（51）"},
        {"\xF4" + fields.substr(0, 20), "读取数据错误：实际接收到的数据（8）比需要的数据（29）少"},
    };
    std::string tail;
    ServerPageServer server([&](const HttpRequest &, CExtendDataSection *) {
        RefPtr<CExtendDataSection> reply = Reply();
        reply->AddInt4Item(DataItem::returnValue, 0);
        return ServerPageServer::Answer{reply, tail};
    });
    CServerDataSource source;
    Point(source, server);
    for (const Case &one : cases)
    {
        // The server lambda holds tail by reference, so it must be set before the call that is to
        // receive it.
        tail = one.tail;
        CRecordSet3 records;
        EXPECT_EQ(source.SelectRecordSet(&records, "SELECT A FROM T", "main"), -1);
        EXPECT_EQ(source.GetErrorMessage(), one.message);
    }
}

TEST_F(ServerDataSourceTest, StatementsScalarsAndExistence)
{
    // One page function serves all statement calls and chooses by the target. The last branch
    // answers ten times the number of SQL items: one statement gives 10 and three give 30, so the
    // count proves that the statements arrived as separate items.
    ServerPageServer server([&](const HttpRequest &request, CExtendDataSection *block) {
        RefPtr<CExtendDataSection> reply = Reply();
        if (request.target.find("ExecuteScalar") != std::string::npos)
            reply->AddStringItem(DataItem::returnValue, "42");
        else if (request.target.find("IsRecordExist") != std::string::npos)
            reply->AddBoolItem(DataItem::boolData, 1);
        else
            reply->AddInt4Item(DataItem::recordCount, static_cast<int>(Strings(block, DataItem::SQL).size()) * 10);
        return reply;
    });
    CServerDataSource source;
    Point(source, server);

    std::string value;
    EXPECT_EQ(source.ExecuteScalar("SELECT COUNT(*) FROM T", value, "main"), 0);
    EXPECT_EQ(value, "42");

    std::int32_t count = -1;
    EXPECT_EQ(source.ExecuteNonQuery("DELETE FROM T", count, "main"), 0);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(server.Requests().back().target, "/system/DataSource/ExecuteNonQuery.aspx");

    const std::vector<std::string> statements = {"UPDATE A SET X=1", "UPDATE B SET Y=2", "DELETE FROM C"};
    // The whole transaction goes out as one request to its own page. Its block carries the
    // statements in the order given, which matters because the server runs them from there.
    EXPECT_EQ(source.ExecuteTransaction(statements, count, "main"), 0);
    EXPECT_EQ(count, 30);
    EXPECT_EQ(server.Requests().back().target, "/system/DataSource/ExecTrans.aspx");
    EXPECT_EQ(Strings(ServerPageServer::BlockOfRequest(server.Requests().back()).Get(), DataItem::SQL),
              statements);

    std::int32_t exists = 0;
    EXPECT_EQ(source.IsRecordExist("SELECT 1 FROM T", exists, "main"), 0);
    EXPECT_EQ(exists, 1);
}

TEST_F(ServerDataSourceTest, TableStructuresAndNameLists)
{
    bool withKey = true;
    ServerPageServer server([&](const HttpRequest &request, CExtendDataSection *) {
        RefPtr<CExtendDataSection> reply = Reply();
        CExtendDataSection *dictionary = reply->AddSection(DataItem::DataDictionarySection);
        if (request.target.find("GetTableStruct") != std::string::npos)
        {
            // The same ID is used on two levels: the outer FieldProperty section is the list, and
            // the ones inside it are the fields.
            CExtendDataSection *fields = dictionary->AddSection(DataItem::FieldProperty);
            for (const char *name : {"CODE", "TITLE"})
            {
                CExtendDataSection *field = fields->AddSection(DataItem::FieldProperty);
                field->AddStringItem(DataItem::fieldName, name);
            }
            if (withKey)
            {
                CExtendDataSection *key = dictionary->AddSection(DataItem::PrimaryKey);
                // The RUID of the key section is read back as the key's text, and its fieldName
                // items become the key's field names.
                key->AddStringItem(DataItem::RUID, "PK_T");
                key->AddStringItem(DataItem::fieldName, "CODE");
            }
        }
        else
        {
            dictionary->AddStringItem(DataItem::tableName, "T1");
            dictionary->AddStringItem(DataItem::tableName, "T2");
        }
        return reply;
    });
    CServerDataSource source;
    Point(source, server);

    auto fields = MakeRef<CFieldInfoList>();
    ASSERT_EQ(source.GetTableStruct(fields.Get(), "BOOKS", "main"), 0) << source.GetErrorMessage();
    // The reply carries no table name, so this one comes from the argument of the call.
    EXPECT_EQ(fields->GetTableName(), "BOOKS");
    ASSERT_EQ(fields->GetFieldCount(), 2);
    EXPECT_EQ(fields->GetFieldInfo(1)->GetFieldName(), "TITLE");
    EXPECT_EQ(fields->GetKeyText(), "PK_T");
    EXPECT_EQ(fields->KeyFieldNames(), std::vector<std::string>{"CODE"});

    // A table without a primary key is a valid answer: the call succeeds and the list of key names
    // is empty. A new field list keeps the key read before out of the check.
    withKey = false;
    auto plain = MakeRef<CFieldInfoList>();
    EXPECT_EQ(source.GetTableStruct(plain.Get(), "BOOKS", "main"), 0);
    EXPECT_TRUE(plain->KeyFieldNames().empty());

    std::vector<std::string> names;
    EXPECT_EQ(source.GetTables(names, "main"), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"T1", "T2"}));
    // The test empties the list itself, so the count below does not tell whether GetViews replaces
    // or appends names.
    names.clear();
    EXPECT_EQ(source.GetViews(names, "main"), 0);
    EXPECT_EQ(server.Requests().back().target, "/system/DataSource/GetViews.aspx");
    EXPECT_EQ(names.size(), 2u);
}

TEST_F(ServerDataSourceTest, ProceduresAndPageCallsCarryNameValuePairs)
{
    ServerPageServer server([&](const HttpRequest &, CExtendDataSection *block) {
        RefPtr<CExtendDataSection> reply = Reply();
        CExtendDataArray inputs;
        // Parameters can arrive under either ID. Both calls collect into the same array, and the
        // second adds to what the first found.
        block->CollectChildren(85010, inputs);
        block->CollectChildren(DataItem::CallParameterSection, inputs);
        for (const auto &input : inputs)
        {
            // The answer uses the ID that belongs to the input: 85010 is answered under 85010, and
            // a call parameter under ReturnValueSection. The pair b = 二 returns as out_b = 二!.
            CExtendDataSection *output = reply->AddSection(input->GetID() == 85010 ? 85010 : DataItem::ReturnValueSection);
            output->AddStringItem(DataItem::paramName, ("out_" + input->GetString(DataItem::paramName)).c_str());
            output->AddStringItem(DataItem::fieldValue, (input->GetString(DataItem::fieldValue) + "!").c_str());
        }
        return reply;
    });
    CServerDataSource source;
    Point(source, server);
    auto inputs = MakeRef<CNameValueList>();
    inputs->Add("a", "1");
    inputs->Add("b", "二");

    auto outputs = MakeRef<CNameValueList>();
    EXPECT_EQ(source.ExecuteProcedure("P_TEST", inputs.Get(), outputs.Get(), "main"), 0);
    ASSERT_EQ(outputs->GetCount(), 2);
    EXPECT_EQ(outputs->GetValue("out_b"), "二!");
    // The procedure's name is sent in the tableName item.
    EXPECT_EQ(ServerPageServer::BlockOfRequest(server.Requests().back())->GetString(DataItem::tableName), "P_TEST");

    struct Case
    {
        std::string page;
        std::string target;
    };
    // A relative page gets a leading slash behind the host, while one that starts with a scheme,
    // here in capitals, is taken as a full address.
    const std::vector<Case> cases = {
        {"system/DataSource/GetTables.aspx", "/system/DataSource/GetTables.aspx"},
        {"HTTP://" + server.Host() + "/Upper/Case.aspx", "/Upper/Case.aspx"},
    };
    for (const Case &one : cases)
    {
        auto pageOutputs = MakeRef<CNameValueList>();
        EXPECT_EQ(source.CallPage(one.page, inputs.Get(), pageOutputs.Get()), 0) << one.page;
        EXPECT_EQ(server.Requests().back().target, one.target);
        EXPECT_EQ(pageOutputs->GetValue("out_a"), "1!");
    }
}

TEST_F(ServerDataSourceTest, ShowSwitchConvertsByListOrThroughTheServer)
{
    ServerPageServer server([&](const HttpRequest &, CExtendDataSection *block) {
        RefPtr<CExtendDataSection> reply = Reply();
        // Starts at 9, a value no test passes, so a request without the flag would show up in the
        // echoed text as /9.
        unsigned char direction = 9;
        RefPtr<CExtendData> flag = AdoptRef(block->FindChild(DataItem::boolData));
        if (flag)
            direction = static_cast<unsigned char>(flag->AsInt());
        reply->AddStringItem(DataItem::stringData,
                             (block->GetString(DataItem::stringData) + "/" + std::to_string(direction)).c_str());
        return reply;
    });
    CServerDataSource source;
    Point(source, server);

    // A conversion of type F carries its own list: the type stands in the outer section, the list
    // is nested in it, and the entries are nested in the list, all three under the same ID.
    auto fixed = MakeRef<CExtendDataSection>();
    fixed->SetID(DataItem::ShowSwitchSection);
    fixed->AddCharItem(DataItem::ssType, 'F');
    CExtendDataSection *list = fixed->AddSection(DataItem::ShowSwitchSection);
    for (const auto &[stored, shown] : {std::pair{"1", "一"}, std::pair{"2", "二"}, std::pair{"a", "甲"}})
    {
        CExtendDataSection *entry = list->AddSection(DataItem::ShowSwitchSection);
        // The shown text goes into oldValue and the stored one into newValue. Direction 0
        // therefore looks up newValue and gives oldValue, and direction 1 does the reverse.
        entry->AddStringItem(DataItem::oldValue, shown);
        entry->AddStringItem(DataItem::newValue, stored);
    }
    struct Case
    {
        std::string value;
        int direction;
        std::string text;
    };
    // In 1,9 the 9 has no entry and is dropped together with its separator, leaving 一. In 2,A,1
    // the capital A still finds a, which gives 二,甲,一. Direction 1 turns 二,一 back into 2,1. An
    // empty value gives an empty text and replaces the stale one.
    for (const Case &one : std::vector<Case>{{"1,9", 0, "一"}, {"2,A,1", 0, "二,甲,一"}, {"二,一", 1, "2,1"}, {"", 0, ""}})
    {
        std::string text = "stale";
        EXPECT_EQ(source.ShowSwitch(one.value, fixed.Get(), text, ",", one.direction), 0);
        EXPECT_EQ(text, one.text) << one.value;
    }
    // Conversions by list are done entirely in the client, so no request may have reached the
    // server so far.
    EXPECT_TRUE(server.Requests().empty());

    auto related = MakeRef<CExtendDataSection>();
    related->SetID(DataItem::ShowSwitchSection);
    related->AddCharItem(DataItem::ssType, 'R');
    std::string text;
    // Type R sends the value and the direction to the server. Value 7 with direction 1 is echoed
    // as 7/1.
    EXPECT_EQ(source.ShowSwitch("7", related.Get(), text, ",", 1), 0);
    EXPECT_EQ(text, "7/1");

    auto unknown = MakeRef<CExtendDataSection>();
    unknown->AddCharItem(DataItem::ssType, 'Q');
    // An unknown type and a missing type both fail, but with different messages. The first one
    // names the type letter it was given.
    EXPECT_EQ(source.ShowSwitch("7", unknown.Get(), text, ",", 0), -1);
    EXPECT_EQ(source.GetErrorMessage(), "不认识的显示转换类型：Q");
    auto none = MakeRef<CExtendDataSection>();
    EXPECT_EQ(source.ShowSwitch("7", none.Get(), text, ",", 0), -1);
    EXPECT_EQ(source.GetErrorMessage(), "显示转换必须说明显示转换类型");
}

TEST_F(ServerDataSourceTest, UnreachableServerFails)
{
    CServerDataSource source;
    source.SetWebSite("", "127.0.0.1:1");
    // Starts at 5 so that the 0 below proves the count is reset on failure. A caller that ignores
    // the result does not see an old count.
    std::int32_t count = 5;
    EXPECT_EQ(source.ExecuteNonQuery("DELETE FROM T", count, "main"), -1);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(source.GetErrorMessage().empty());
}
} // namespace
