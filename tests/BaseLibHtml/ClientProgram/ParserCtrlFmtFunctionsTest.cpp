// Control-format nodes and their stores from program flows: attributes by id or dictionary name, nodes
// found or made by text paths, children replaced, a flow per item, nodes attached; formats saved to
// local files, uploaded to the site's format folder and to database fields, and loaded back through the
// loopback forms server.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/HttpClient/FieldDataTransfer.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "Platform/StandardFolders.h"
#include "tests/BaseLibHtml/ClientProgram/TextFamilyTestSupport.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using parsertest::CallRecord;
using parsertest::NewSection;
using texttest::Call;
using texttest::CallResult;
using texttest::FamilyParser;

// Makes the input parameter at the position hold the node as its object value (null allowed).
void SetNode(CExtendData *record, int position, CExtendData *node)
{
    CExtendData *parameter = texttest::Input(record, position);
    // A value already there is taken out first, so the node takes its place and does not stand
    // beside it.
    if (const RefPtr<CExtendData> old = AdoptRef(parameter->FindChild(DataItem::fieldValue)))
        parameter->RemoveChild(old.Get());
    parameter->SetObject(DataItem::fieldValue, node);
}

// A call whose first inputs are nodes, followed by texts.
RefPtr<CExtendDataSection> NodeCall(const std::vector<CExtendData *> &nodes, const std::vector<std::string> &texts,
                                    int outputs = 1)
{
    // Blank texts reserve the leading positions for the nodes. With two nodes and one text the
    // inputs are 0, 1 and 2; the loop below overwrites 0 and 1, and the text stays at 2.
    std::vector<std::string> inputs(nodes.size(), std::string());
    inputs.insert(inputs.end(), texts.begin(), texts.end());
    RefPtr<CExtendDataSection> record = CallRecord(inputs, outputs);
    for (std::size_t index = 0; index < nodes.size(); ++index)
        SetNode(record.Get(), static_cast<int>(index), nodes[index]);
    return record;
}

// Builds a format with exactly two children: the control id and an expression section, which holds
// three field properties named a, b and c in that order. Tests rely on the child count, on finding
// b by its name and on the order of the three, so a change here reaches many of them.
RefPtr<CExtendDataSection> NewFormat(const std::string &control)
{
    RefPtr<CExtendDataSection> format = NewSection(DataItem::CtrlFormatSection);
    format->AddStringItem(DataItem::ctrlID, control.c_str());
    CExtendData *expression = format->AddSection(DataItem::ExpressionSection);
    for (const char *name : {"a", "b", "c"})
        expression->AddSection(DataItem::FieldProperty)->AddStringItem(DataItem::paramName, name);
    return format;
}

// Gives each test its own loopback server and a parser that points at it. The server address is
// also set for the whole process, so it has to be taken back when the test ends.
class ParserCtrlFmtFunctionsTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        parsertest::EnsureParserClasses();
        m_parser = MakeRef<FamilyParser>();
        m_parser->systemURL = m_server.SystemURL();
        SetProcessSystemURL(m_server.SystemURL());
    }
    void TearDown() override
    {
        // Process-wide settings outlive the fixture; left in place, they would send a later test
        // to a server that is gone.
        SetProcessSystemURL("");
        SetFieldDataChannel(FieldDataChannel{});
        IsolatedTest::TearDown();
    }

    // Field pages that keep each field's bytes by its SQL text.
    void ServeFields()
    {
        m_server.SetPage("system/DataSource/UploadDataToField.aspx", [this](const testsupport::FormsRequest &request) {
            // Both page handlers take this lock for as long as they use the map. Tests look at the
            // map only after the call that caused the request has returned.
            std::lock_guard lock(m_fieldsLock);
            // The SQL text alone is the key, so a later upload with the same text replaces the
            // bytes. No database is involved and the text is never run.
            m_fields[request.block->GetString(DataItem::SQL)] = request.tail;
            RefPtr<CExtendDataSection> reply = testsupport::FormsServerFixture::NewReply();
            reply->AddInt4Item(DataItem::recordCount, 1);
            return testsupport::FormsServerFixture::Reply{reply, std::string()};
        });
        m_server.SetPage("system/DataSource/DownloadDataFromField.aspx", [this](const testsupport::FormsRequest &request) {
            std::lock_guard lock(m_fieldsLock);
            // Asking for a text that was never uploaded creates an empty entry, so the reply then
            // carries length 0 and no bytes. The reference into the map stays valid because the
            // lock is held until the reply is built.
            const std::string &bytes = m_fields[request.block->GetString(DataItem::SQL)];
            RefPtr<CExtendDataSection> reply = testsupport::FormsServerFixture::NewReply();
            reply->AddInt4Item(DataItem::int4Data, static_cast<int>(bytes.size()));
            return testsupport::FormsServerFixture::Reply{reply, bytes};
        });
    }

    testsupport::FormsServerFixture m_server;
    RefPtr<FamilyParser> m_parser;
    std::mutex m_fieldsLock;
    std::map<std::string, std::string> m_fields;
};

TEST_F(ParserCtrlFmtFunctionsTest, AttributesAreReadAndSetByIdOrDictionaryName)
{
    const RefPtr<CExtendDataSection> format = NewFormat("button1");
    // The number and the dictionary name must lead to the same item, the control id.
    for (const char *id : {"5001", "Format.ctrlID"})
    {
        const RefPtr<CExtendDataSection> record = NodeCall({format.Get()}, {id});
        EXPECT_EQ(Call(*m_parser, "GetCtrlFmtAttrValue", record.Get()).outputs, std::vector<std::string>{"button1"})
            << id;
    }
    RefPtr<CExtendDataSection> record = NodeCall({format.Get()}, {"Format.ctrlID", "button2"});
    EXPECT_EQ(Call(*m_parser, "SetCtrlFmtAttrValue", record.Get()).result, 0);
    EXPECT_EQ(format->GetString(DataItem::ctrlID), "button2");
    // An empty value is accepted and read back as empty, whereas an empty attribute id is refused
    // in the table below.
    record = NodeCall({format.Get()}, {"5071", ""});
    EXPECT_EQ(Call(*m_parser, "SetCtrlFmtAttrValue", record.Get()).result, 0);
    EXPECT_EQ(Call(*m_parser, "GetCtrlFmtAttrValue", NodeCall({format.Get()}, {"5071"}).Get()).outputs,
              std::vector<std::string>{""});

    struct Refusal
    {
        const char *function;
        RefPtr<CExtendDataSection> record;
        const char *error;
    };
    // A parameter that is absent and one that is present but null are different cases with
    // different messages: the first row has no inputs at all, the second has an input holding
    // null. Messages are compared in full, so the order in which a function checks its inputs
    // matters too.
    const std::vector<Refusal> refusals = {
        {"GetCtrlFmtAttrValue", CallRecord({}), "得到控制格式属性值必须提供控制格式节点参数"},
        {"GetCtrlFmtAttrValue", NodeCall({nullptr}, {"5001"}), "得到控制格式属性值必须提供存在控制格式节点"},
        {"GetCtrlFmtAttrValue", NodeCall({format.Get()}, {}), "得到控制格式属性值必须提供控制格式属性ID"},
        {"GetCtrlFmtAttrValue", NodeCall({format.Get()}, {"-3"}), "得到控制格式属性值必须提供存在的属性ID"},
        {"GetCtrlFmtAttrValue", NodeCall({format.Get()}, {"No.such"}), "得到控制格式属性值必须提供存在的属性ID"},
        {"SetCtrlFmtAttrValue", NodeCall({format.Get()}, {""}), "设置控制格式属性值必须提供存在的属性ID"},
        {"SetCtrlFmtAttrValue", NodeCall({format.Get()}, {"5001"}), "设置控制格式属性值必须提供控制格式属性值"},
        {"SelectCtrlFmtNode", NodeCall({format.Get()}, {""}), "获取控制格式节点必须提供节点路径"},
        {"ForeachExtendDataCollection", NodeCall({nullptr}, {"23030"}), "访问控制格式数组必须提供存在控制格式节点"},
        {"ReplaceCtrlFmtNodeChildren", NodeCall({format.Get(), nullptr}, {}), "替换控制格式节点的子节点必须提供目的节点"},
    };
    for (const Refusal &refusal : refusals)
    {
        const CallResult answer = Call(*m_parser, refusal.function, refusal.record.Get());
        EXPECT_EQ(answer.result, -1) << refusal.function << " " << refusal.error;
        EXPECT_EQ(answer.error, refusal.error) << refusal.function;
    }
}

TEST_F(ParserCtrlFmtFunctionsTest, SelectFindsOrMakesSectionsAlongAPath)
{
    const RefPtr<CExtendDataSection> format = NewFormat("c1");
    // The text after the path decides whether missing sections are made. With "0" nothing is made:
    // the call still succeeds, the output is null and the format keeps its two children.
    RefPtr<CExtendDataSection> record = NodeCall({format.Get()}, {"23008/23009", "0"});
    EXPECT_EQ(Call(*m_parser, "SelectCtrlFmtNode", record.Get()).result, 0);
    EXPECT_EQ(texttest::OutputNode(record.Get(), 0), nullptr);
    EXPECT_EQ(format->GetChildCount(), 2);

    // Without that text both levels of the path are made, which the parent checks below prove: the
    // node's grandparent is the format itself.
    record = NodeCall({format.Get()}, {"23008/23009"});
    EXPECT_EQ(Call(*m_parser, "SelectCtrlFmtNode", record.Get()).result, 0);
    CExtendData *made = texttest::OutputNode(record.Get(), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetID(), DataItem::FieldProperty);
    ASSERT_NE(made->GetParent(), nullptr);
    EXPECT_EQ(made->GetParent()->GetParent(), format.Get());

    // The condition in brackets picks a section by the text of one of its items. Of the three
    // field properties it selects the second, which already exists.
    record = NodeCall({format.Get()}, {"23030/23009[@5071 = 'b']"});
    Call(*m_parser, "SelectCtrlFmtNode", record.Get());
    ASSERT_NE(texttest::OutputNode(record.Get(), 0), nullptr);
    EXPECT_EQ(texttest::OutputNode(record.Get(), 0)->GetString(DataItem::paramName), "b");

    // A path that ends at a simple item finds no node.
    record = NodeCall({format.Get()}, {"5001"});
    EXPECT_EQ(Call(*m_parser, "SelectCtrlFmtNode", record.Get()).result, 0);
    EXPECT_EQ(texttest::OutputNode(record.Get(), 0), nullptr);
}

TEST_F(ParserCtrlFmtFunctionsTest, ReplaceAndCreateEditTheTree)
{
    const RefPtr<CExtendDataSection> source = NewFormat("source");
    const RefPtr<CExtendDataSection> target = NewFormat("target");
    EXPECT_EQ(Call(*m_parser, "ReplaceCtrlFmtNodeChildren", NodeCall({source.Get(), target.Get()}, {}).Get()).result, 0);
    EXPECT_EQ(target->GetString(DataItem::ctrlID), "source");
    EXPECT_EQ(target->GetChildCount(), source->GetChildCount());
    // Changing the source afterwards must not show in the target: the children are copied, not
    // shared.
    source->SetString(DataItem::ctrlID, "changed");
    EXPECT_EQ(target->GetString(DataItem::ctrlID), "source");
    // A null source is a valid way to empty the target, while a null target is refused.
    EXPECT_EQ(Call(*m_parser, "ReplaceCtrlFmtNodeChildren", NodeCall({nullptr, target.Get()}, {}).Get()).result, 0);
    EXPECT_EQ(target->GetChildCount(), 0);

    const RefPtr<CExtendDataSection> parent = NewSection(DataItem::ExpressionSection);
    const RefPtr<CExtendDataSection> node = NewSection(DataItem::FieldProperty);
    // With no parent the node is handed to the output unattached, and the call still succeeds.
    RefPtr<CExtendDataSection> record = NodeCall({nullptr, node.Get()}, {});
    EXPECT_EQ(Call(*m_parser, "CreateCtrlFmtNode", record.Get()).result, 0);
    EXPECT_EQ(texttest::OutputNode(record.Get(), 0), node.Get());
    EXPECT_EQ(parent->GetChildCount(), 0);
    // With a parent the very same node is attached and delivered, not a copy of it.
    record = NodeCall({parent.Get(), node.Get()}, {});
    EXPECT_EQ(Call(*m_parser, "CreateCtrlFmtNode", record.Get()).result, 0);
    EXPECT_EQ(parent->GetChildCount(), 1);
    EXPECT_EQ(texttest::OutputNode(record.Get(), 0), node.Get());
    // A node never goes below itself.
    record = NodeCall({node.Get(), parent.Get()}, {});
    EXPECT_EQ(Call(*m_parser, "CreateCtrlFmtNode", record.Get()).result, -1);
    EXPECT_EQ(node->GetChildCount(), 0);
}

TEST_F(ParserCtrlFmtFunctionsTest, ForeachRunsTheFlowWithEachItemInTheOutputs)
{
    // Declared before the call so that each flow run is recorded; nothing real is executed.
    texttest::RecordingFlows flows;
    const RefPtr<CExtendDataSection> format = NewFormat("c1");
    // The inputs are the format, the path and a placeholder at position 2, where the flow is
    // attached next.
    const RefPtr<CExtendDataSection> record = NodeCall({format.Get()}, {"23030/23009", ""});
    texttest::AttachFlow(record.Get(), 2);
    // Tells the recorder which record to look at during each run. The item has to be in the output
    // by then, as the list read afterwards must give a, b, c and not the last item three times.
    texttest::WatchedRecord() = record.Get();
    EXPECT_EQ(Call(*m_parser, "ForeachExtendDataCollection", record.Get()).result, 0);
    std::vector<std::string> seen;
    for (const texttest::FlowRun &run : texttest::FlowRuns())
        seen.push_back(run.watchedObject != nullptr ? run.watchedObject->GetString(DataItem::paramName) : "null");
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ParserCtrlFmtFunctionsTest, FormatsGoToLocalFilesInsideTheAllowedFolders)
{
    const RefPtr<CExtendDataSection> format = NewFormat("saved");
    const std::string path = platform::DataHome() + "/saved.fmt";
    EXPECT_EQ(Call(*m_parser, "SaveCtrlFmtToFile", NodeCall({format.Get()}, {path}).Get()).result, 0);
    CExtendDataArray items;
    // The file holds the format's children and not the format section around them, so the first
    // item loaded is the control id.
    LoadFromFile(path, items);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0]->AsText(), "saved");

    // The work folder is outside the allowed folders. The refusal must come before anything is
    // written, hence the check that no file exists.
    const CallResult refused = Call(*m_parser, "SaveCtrlFmtToFile", NodeCall({format.Get()}, {WorkPath("x.fmt")}).Get());
    EXPECT_EQ(refused.result, -1);
    EXPECT_FALSE(std::filesystem::exists(WorkFolder() / "x.fmt"));
    EXPECT_EQ(Call(*m_parser, "SaveCtrlFmtToFile", NodeCall({format.Get()}, {""}).Get()).error,
              "保存控制格式到本地文件必须提供正确的本地路径参数");
}

TEST_F(ParserCtrlFmtFunctionsTest, FormatsUploadToTheSiteFormatFolder)
{
    // This page accepts whatever it is sent; what the test examines is the request in the server's
    // log.
    m_server.SetPage("system/File/UploadVDirFile2.aspx", [](const testsupport::FormsRequest &) {
        return testsupport::FormsServerFixture::Reply{testsupport::FormsServerFixture::NewReply(), std::string()};
    });
    const RefPtr<CExtendDataSection> format = NewFormat("up");
    EXPECT_EQ(Call(*m_parser, "UploadCtrlFmtToURL", NodeCall({format.Get()}, {"/forms/f1.fmt"}).Get()).result, 0);
    const std::vector<testsupport::FormsRequest> log = m_server.Log();
    ASSERT_EQ(log.size(), 1u);
    // The given URL is placed below the format folder, seen from the folder of the upload page:
    // "/forms/f1.fmt" becomes "../../format/forms/f1.fmt", with a single slash at the join.
    EXPECT_EQ(log[0].block->GetString(DataItem::virtualDirName), "../../format/forms/f1.fmt");
    // The request body is the children's serialized form, byte for byte.
    const std::vector<unsigned char> expected = SerializeChildren(format.Get());
    EXPECT_EQ(log[0].tail, std::string(expected.begin(), expected.end()));
    EXPECT_EQ(Call(*m_parser, "UploadCtrlFmtToURL", NodeCall({format.Get()}, {""}).Get()).error,
              "上传控制格式到服务器必须保存控制格式的URL");
    // The path goes down into a and then up twice, which ends one level above its start. Counting
    // only a leading ".." would miss it. The log still holds one request afterwards, so the
    // refusal happens before anything is sent.
    const CallResult climbing = Call(*m_parser, "UploadCtrlFmtToURL", NodeCall({format.Get()}, {"a/../../x"}).Get());
    EXPECT_EQ(climbing.result, -1);
    EXPECT_EQ(climbing.error, "服务器上的路径（a/../../x）不能指向上级目录");
    EXPECT_EQ(m_server.Log().size(), 1u);
}

TEST_F(ParserCtrlFmtFunctionsTest, FormatsRoundTripThroughADatabaseField)
{
    ServeFields();
    const RefPtr<CExtendDataSection> format = NewFormat("stored");
    const std::string sql = "SELECT FMT FROM FORMS WHERE ID='f1'";
    RefPtr<CExtendDataSection> record = NodeCall({}, {"", sql, ""});
    // The format is the third input here, after the data source and the SQL text. NodeCall puts
    // nodes first only, so it is set by hand.
    SetNode(record.Get(), 2, format.Get());
    EXPECT_EQ(Call(*m_parser, "UploadCtrlFmtToField", record.Get()).result, 0);
    EXPECT_FALSE(m_fields[sql].empty());

    // Two outputs are asked for and the second is read, so the loaded format must reach more than
    // the first.
    record = CallRecord({"", sql}, 2);
    EXPECT_EQ(Call(*m_parser, "LoadCtrlFmtFromField", record.Get()).result, 0);
    CExtendData *loaded = texttest::OutputNode(record.Get(), 1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetString(DataItem::ctrlID), "stored");
    EXPECT_EQ(loaded->GetChildCount(), format->GetChildCount());

    // A field that holds nothing delivers no format, still with 0.
    record = CallRecord({"", "SELECT FMT FROM FORMS WHERE ID='none'"});
    EXPECT_EQ(Call(*m_parser, "LoadCtrlFmtFromField", record.Get()).result, 0);
    EXPECT_EQ(texttest::OutputNode(record.Get(), 0), nullptr);
    EXPECT_EQ(Call(*m_parser, "LoadCtrlFmtFromField", {"", ""}).error, "装载数据库字段的控制格式不能提供空的SQL语句");
}

TEST_F(ParserCtrlFmtFunctionsTest, LocalFilesUploadIntoFieldsInPiecesOf4096Bytes)
{
    ServeFields();
    const std::filesystem::path file = std::filesystem::path(platform::DataHome()) / "upload.bin";
    // One byte more than a full piece, so the last piece carries a single byte and a loop that
    // stops early would lose it.
    std::string bytes(4097, '\0');
    // The first term alone would repeat every 256 bytes; the second shifts each block by one, so
    // swapped or repeated blocks are noticed. Byte 0 is 0, byte 256 is 1793 cut to 1, and byte
    // 4096, the first of the second piece, is 28688 cut to 16.
    for (std::size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<char>(index * 7 + index / 256);
    ASSERT_TRUE(testsupport::WriteFileBytes(file, bytes));
    const std::string sql = "SELECT DATA FROM FILES WHERE ID='x'";
    EXPECT_EQ(Call(*m_parser, "UploadFileToDB", {file.string(), "", sql}).result, 0);
    EXPECT_EQ(m_fields[sql], bytes);
    const std::vector<testsupport::FormsRequest> log = m_server.Log();
    // The pieces travel within one request, so the server sees one upload and not two.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].block->GetString(DataItem::dataSourceID), "system");

    // The file is really there, so the refusal comes from its place and not from a failed open.
    ASSERT_TRUE(testsupport::WriteFileBytes(WorkFolder() / "outside.bin", "x"));
    EXPECT_EQ(Call(*m_parser, "UploadFileToDB", {WorkPath("outside.bin"), "", sql}).result, -1);
    EXPECT_EQ(m_server.Log().size(), 1u);
    EXPECT_EQ(Call(*m_parser, "UploadFileToDB", {file.string(), "", ""}).error, "上传文件到数据库必须提供SQL语句");
}

TEST_F(ParserCtrlFmtFunctionsTest, LocalFilesUploadBelowTheSiteRoot)
{
    // The server already holds the file, so the upload ends after the question.
    const auto prepared = [](const testsupport::FormsRequest &) {
        RefPtr<CExtendDataSection> reply = testsupport::FormsServerFixture::NewReply();
        reply->AddSection(DataItem::FileSection)->AddCharItem(DataItem::charData, 'X');
        return testsupport::FormsServerFixture::Reply{reply, std::string()};
    };
    // Both pages give the same answer, so the test does not depend on which of them the upload
    // asks.
    m_server.SetPage("system/File/PrepareUploadVDirFile.aspx", prepared);
    m_server.SetPage("system/File/PrepareUploadVDirFile2.aspx", prepared);
    const std::filesystem::path file = std::filesystem::path(platform::DataHome()) / "a.txt";
    ASSERT_TRUE(testsupport::WriteFileBytes(file, "abc"));
    EXPECT_EQ(Call(*m_parser, "UploadFileToURL", {file.string(), "docs/a.txt"}).result, 0);
    const std::vector<testsupport::FormsRequest> log = m_server.Log();
    ASSERT_EQ(log.size(), 1u);
    // Unlike a format upload, the path is put directly below the site root, with no format folder
    // in between.
    EXPECT_EQ(log[0].block->GetString(DataItem::virtualDirName), "../../docs/a.txt");

    EXPECT_EQ(Call(*m_parser, "UploadFileToURL", {WorkPath("a.txt"), "docs/a.txt"}).result, -1);
    // A backslash counts as a separator here, so this climbs just as "../" would.
    EXPECT_EQ(Call(*m_parser, "UploadFileToURL", {file.string(), "..\\web.config"}).result, -1);
    EXPECT_EQ(Call(*m_parser, "UploadFileToURL", {file.string()}).error, "上传文件到服务器必须提供URL参数");
    EXPECT_EQ(m_server.Log().size(), 1u);
}

TEST_F(ParserCtrlFmtFunctionsTest, ANullFormatWritesNullIntoTheField)
{
    // This test uses the fixture's database and not the in-memory field pages, because only a
    // table can tell NULL from an empty value.
    ASSERT_EQ(m_server.Exec("CREATE TABLE FORMS(ID TEXT, FMT BLOB)"), 0);
    ASSERT_EQ(m_server.Exec("INSERT INTO FORMS VALUES('f1', 'old')"), 1);
    // The single placeholder in the statement takes the format's bytes, or NULL when there is no
    // format.
    RefPtr<CExtendDataSection> record = NodeCall({}, {"", "UPDATE FORMS SET FMT=? WHERE ID='f1'", ""});
    SetNode(record.Get(), 2, nullptr);
    EXPECT_EQ(Call(*m_parser, "UploadCtrlFmtToField", record.Get()).result, 0);
    // The old content has to be gone and the field truly NULL; an empty blob would give 0 here.
    EXPECT_EQ(m_server.Scalar("SELECT FMT IS NULL FROM FORMS WHERE ID='f1'"), "1");
}

TEST_F(ParserCtrlFmtFunctionsTest, FormatsLoadFromAURL)
{
    m_server.SetRecordFile("format/f2.fmt", NewFormat("remote").Get());
    RefPtr<CExtendDataSection> record = CallRecord({m_server.URL("format/f2.fmt")}, 2);
    EXPECT_EQ(Call(*m_parser, "LoadCtrlFmtFromURL", record.Get()).result, 0);
    CExtendData *loaded = texttest::OutputNode(record.Get(), 0);
    ASSERT_NE(loaded, nullptr);
    // Both outputs receive the same node, not a copy each.
    EXPECT_EQ(loaded, texttest::OutputNode(record.Get(), 1));
    EXPECT_EQ(loaded->GetString(DataItem::ctrlID), "remote");

    // A file the server does not have is a failure with an error text, unlike an empty database
    // field, which gives 0 and no format. In both cases the output is null.
    record = CallRecord({m_server.URL("format/missing.fmt")});
    const CallResult answer = Call(*m_parser, "LoadCtrlFmtFromURL", record.Get());
    EXPECT_EQ(answer.result, -1);
    EXPECT_FALSE(answer.error.empty());
    EXPECT_EQ(texttest::OutputNode(record.Get(), 0), nullptr);
    // A text that is no URL is refused with a message of its own.
    EXPECT_EQ(Call(*m_parser, "LoadCtrlFmtFromURL", {"x"}).error, "装载控制格式必须提供合法的控制格式URL");
}
} // namespace
