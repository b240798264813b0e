// The forms service's pages over SQLite: the data-source pages run client statements on the
// demonstration tables only, the grid page answers a page of records with the total, the form pages
// write bound values and name their record by its key only, and texts cross between the clients' GBK
// and the database's UTF-8.

#include "BaseLib/Core/DataItemIds.h"
#include "service/forms/FormsPages.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "Platform/CodePage.h"
#include "service/forms/DemoForms.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using formsservice::FormsPages;

std::string RequestBytes(CExtendDataSection *block)
{
    return formsprotocol::ReplyBytes(block);
}

class FormsPagesTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { InitExtendDataDictionary(); }
    void SetUp() override
    {
        std::string error;
        database = formsservice::OpenSqliteDatabase(":memory:", error);
        ASSERT_TRUE(database) << error;
        ASSERT_TRUE(formsservice::PrepareDemoDatabase(*database, error)) << error;
        ASSERT_GE(database->Execute("CREATE TABLE SECRETS (WORD TEXT)"), 0);
        ASSERT_GE(database->Execute("INSERT INTO SECRETS VALUES ('hidden')"), 0);
        pages = std::make_unique<FormsPages>(*database, formsservice::DemoTables());
    }

    // The reply block of a page and the bytes after it.
    RefPtr<CExtendDataSection> Call(const std::string &page, CExtendDataSection *block, std::string *tail = nullptr,
                                    const std::string &sent = std::string())
    {
        const formsservice::PageAnswer answer = pages->Answer(page, RequestBytes(block) + sent);
        EXPECT_EQ(answer.status, 200) << page;
        if (tail != nullptr)
            *tail = answer.body.substr(formsprotocol::RequestBlockSize(answer.body));
        return formsprotocol::ParseRequestBlock(answer.body);
    }
    RefPtr<CExtendDataSection> WithSql(const std::string &sql)
    {
        RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
        block->AddStringItem(DataItem::SQL, sql.c_str());
        return block;
    }
    std::string Error(CExtendDataSection *reply) { return reply->GetString(DataItem::errorMessage); }
    // With the value the client read when there is one.
    RefPtr<CExtendDataSection> Update(const std::string &condition, const std::string &field, const std::string &value,
                                      const char *read = nullptr)
    {
        RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
        block->AddStringItem(DataItem::dataDictionaryID, "DD_BOOKS");
        CExtendDataSection *entry =
            block->AddSection(DataItem::FieldValueSection)->AddSection(DataItem::FieldValueSection);
        entry->AddStringItem(DataItem::fieldName, field.c_str());
        entry->AddCharItem(DataItem::parameterType, 2);
        entry->AddStringItem(DataItem::fieldValue, value.c_str());
        if (read != nullptr)
            entry->AddStringItem(DataItem::oldValue, read);
        block->AddSection(DataItem::FilterSection)->AddStringItem(DataItem::stringData, condition.c_str());
        return Call("system/Form/UpdateForm.aspx", block.Get());
    }

    std::unique_ptr<formsservice::FormsDatabase> database;
    std::unique_ptr<FormsPages> pages;
};

TEST_F(FormsPagesTest, ClientStatementsReachOnlyTheServedTables)
{
    const struct
    {
        const char *sql;
        bool allowed;
    } cases[] = {
        {"SELECT TITLE FROM BOOKS WHERE RUID='B01'", true},
        {"SELECT WORD FROM SECRETS", false},
        {"SELECT name FROM sqlite_master", false},
        {"DROP TABLE BOOKS", false},
        {"ATTACH DATABASE '/tmp/x.db' AS x", false},
        {"PRAGMA writable_schema=1", false},
        {"SELECT 1; DELETE FROM BOOKS", false},
    };
    for (const auto &entry : cases)
    {
        const RefPtr<CExtendDataSection> reply = Call("system/DataSource/ExecuteScalar.aspx", WithSql(entry.sql).Get());
        EXPECT_EQ(Error(reply.Get()).empty(), entry.allowed) << entry.sql << ": " << Error(reply.Get());
    }
    EXPECT_EQ(database->Scalar("SELECT COUNT(*) FROM BOOKS"), std::to_string(formsservice::kDemoRowCount));
    const RefPtr<CExtendDataSection> title =
        Call("system/DataSource/ExecuteScalar.aspx", WithSql("SELECT TITLE FROM BOOKS WHERE RUID='B01'").Get());
    EXPECT_EQ(title->GetString(DataItem::returnValue), "红楼梦");
}

TEST_F(FormsPagesTest, ClientStatementsAreRowQueriesAndChangesWithTheFunctionsFormsUse)
{
    const std::filesystem::path copy = std::filesystem::path(testing::TempDir()) / "forms-vacuum-copy.db";
    std::filesystem::remove(copy);
    const struct
    {
        std::string sql;
        const char *message; // part of the refusal; null: allowed
    } cases[] = {
        {"VACUUM INTO '" + copy.string() + "'", "只能执行查询、插入、修改和删除语句"},
        {" /* x */ vacuum", "只能执行查询、插入、修改和删除语句"},
        {"SELECT fts3_tokenizer('simple')", "不允许使用函数 fts3_tokenizer"},
        {"SELECT zeroblob(1000000000)", "不允许使用函数 zeroblob"},
        {"SELECT printf('%.*c', 1000000000, 'x')", "不允许使用函数 printf"},
        {"SELECT TITLE FROM BOOKS WHERE RUID=(SELECT load_extension('x'))", "不允许使用函数 load_extension"},
        {"SELECT COUNT(*), MAX(TITLE), upper(substr(RUID, 1, 2)), ifnull(NULL, 1) FROM BOOKS", nullptr},
        {"-- note\nWITH b AS (SELECT TITLE FROM BOOKS) SELECT count(*) FROM b", nullptr},
    };
    for (const auto &entry : cases)
    {
        const RefPtr<CExtendDataSection> reply =
            Call("system/DataSource/SelectRecordSet.aspx", WithSql(entry.sql).Get());
        if (entry.message == nullptr)
            EXPECT_EQ(Error(reply.Get()), "") << entry.sql;
        else
            EXPECT_NE(Error(reply.Get()).find(entry.message), std::string::npos)
                << entry.sql << ": " << Error(reply.Get());
    }
    EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST_F(FormsPagesTest, StatementsOfATransactionAllHappenOrNone)
{
    RefPtr<CExtendDataSection> block = WithSql("UPDATE BOOKS SET TITLE='一' WHERE RUID='B01'");
    block->AddStringItem(DataItem::SQL, "UPDATE SECRETS SET WORD='x'");
    const RefPtr<CExtendDataSection> reply = Call("system/DataSource/ExecTrans.aspx", block.Get());
    EXPECT_FALSE(Error(reply.Get()).empty());
    EXPECT_EQ(database->Scalar("SELECT TITLE FROM BOOKS WHERE RUID='B01'"), platform::ToUtf8("红楼梦"));
}

TEST_F(FormsPagesTest, TheGridPageAnswersOnePageAndTheTotal)
{
    RefPtr<CExtendDataSection> block = WithSql("SELECT RUID,TITLE FROM BOOKS ORDER BY RUID");
    CExtendDataSection *paging = block->AddSection(72402);
    paging->AddInt4Item(52403, 2);
    paging->AddInt4Item(DataItem::recordCount, 10);
    std::string tail;
    const RefPtr<CExtendDataSection> reply = Call("system/DataSource/GetDataGridCtrlResult.aspx", block.Get(), &tail);
    int total = 0;
    reply->GetInt(DataItem::recordCount, total, 0);
    EXPECT_EQ(total, formsservice::kDemoRowCount);
    // The third page holds the last four rows; their texts go out in GBK.
    const std::string expected = formsprotocol::RecordStream(
        {{"RUID", 'C'}, {"TITLE", 'C'}},
        {{"B21", "平凡的世界"}, {"B22", "活着"}, {"B23", "白鹿原"}, {"B24", "长恨歌"}});
    EXPECT_EQ(tail, expected);
}

TEST_F(FormsPagesTest, AnUpdateWritesBoundValuesToTheRecordNamedByItsKey)
{
    const RefPtr<CExtendDataSection> saved = Update("RUID='B02'", "TITLE", "西游记'); DROP TABLE BOOKS; --", "西游记");
    EXPECT_TRUE(Error(saved.Get()).empty()) << Error(saved.Get());
    EXPECT_EQ(database->Scalar("SELECT TITLE FROM BOOKS WHERE RUID='B02'"),
              platform::ToUtf8("西游记'); DROP TABLE BOOKS; --"));
    EXPECT_EQ(database->Scalar("SELECT TITLE FROM BOOKS WHERE RUID='B01'"), platform::ToUtf8("红楼梦"));

    const struct
    {
        const char *condition;
        const char *field;
    } refused[] = {
        {"RUID='B02' OR 1=1", "TITLE"},
        {"TITLE LIKE '%'", "TITLE"},
        {"", "TITLE"},
        {"NOSUCH='x'", "TITLE"},
        {"RUID='B02'", "NOSUCH"},
        {"RUID='B99'", "TITLE"},
    };
    for (const auto &entry : refused)
        EXPECT_FALSE(Error(Update(entry.condition, entry.field, "x", "").Get()).empty()) << entry.condition;
    EXPECT_EQ(database->Scalar("SELECT COUNT(*) FROM BOOKS WHERE TITLE='x'"), "0");
}

// A changed field that comes with the value the client read is written only while the record still holds
// that value (or already this one): what someone else saved since is never overwritten, other fields merge.
TEST_F(FormsPagesTest, AnUpdateOfAFieldSomeoneChangedSinceItWasReadIsRefused)
{
    const std::string changed = "这条记录在您读取之后已被别人修改；请刷新后再改";
    const struct
    {
        const char *condition;
        const char *field;
        const char *read;
        const char *value;
        std::string error;
    } saves[] = {
        {"RUID='B02'", "TITLE", "西游记", "西游记（一）", ""},
        {"RUID='B02'", "TITLE", "西游记", "西游记（二）", changed},
        {"RUID='B02'", "TITLE", "西游记", "西游记（一）", ""},
        {"RUID='B02'", "AUTHOR", "吴承恩", "吴承恩（明）", ""},
        {"RUID='B02'", "PUBLISHED", "1592-01-01 00:00:00", "1593-01-01", ""},
        {"RUID='B02'", "PUBLISHED", "1592-01-01", "1594-01-01", changed},
        {"RUID='B02'", "AVAILABLE", "1.0", "0", ""},
        {"RUID='B99'", "TITLE", "无", "x", "这条记录已经不在了，可能已被别人删除"},
    };
    for (const auto &save : saves)
        EXPECT_EQ(Error(Update(save.condition, save.field, save.value, save.read).Get()), save.error)
            << save.field << " " << save.value;
    EXPECT_EQ(database->Scalar("SELECT TITLE || '|' || AUTHOR || '|' || PUBLISHED || '|' || AVAILABLE FROM BOOKS "
                               "WHERE RUID='B02'"),
              platform::ToUtf8("西游记（一）|吴承恩（明）|1593-01-01|0"));
}

TEST_F(FormsPagesTest, AnAddedRecordWithoutKeyGetsOneAndADeleteNeedsTheKey)
{
    RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
    block->AddStringItem(DataItem::dataDictionaryID, "DD_BOOKS");
    CExtendDataSection *values = block->AddSection(DataItem::FieldValueSection);
    for (const auto &[name, value] : {std::pair{"RUID", ""}, std::pair{"TITLE", "狂人日记"}, std::pair{"AVAILABLE", "1"}})
    {
        CExtendDataSection *entry = values->AddSection(DataItem::FieldValueSection);
        entry->AddStringItem(DataItem::fieldName, name);
        entry->AddStringItem(DataItem::fieldValue, value);
    }
    const RefPtr<CExtendDataSection> reply = Call("system/Form/AddForm.aspx", block.Get());
    ASSERT_TRUE(Error(reply.Get()).empty()) << Error(reply.Get());
    std::string ruid;
    reply->GetStringByPath(ruid, DataItem::FieldValueSection, DataItem::fieldValue);
    ASSERT_FALSE(ruid.empty());
    EXPECT_EQ(database->Scalar("SELECT TITLE FROM BOOKS WHERE RUID=?", {ruid}), platform::ToUtf8("狂人日记"));

    RefPtr<CExtendDataSection> removal = formsprotocol::NewReply();
    removal->AddStringItem(DataItem::dataDictionaryID, "DD_BOOKS");
    removal->AddSection(DataItem::FilterSection)->AddStringItem(DataItem::stringData, "1=1");
    EXPECT_FALSE(Error(Call("system/Form/DeleteForm.aspx", removal.Get()).Get()).empty());
    const RefPtr<CExtendData> filter = AdoptRef(removal->FindChild(DataItem::FilterSection));
    filter->SetString(DataItem::stringData, "RUID='" + ruid + "'");
    EXPECT_TRUE(Error(Call("system/Form/DeleteForm.aspx", removal.Get()).Get()).empty());
    EXPECT_EQ(database->Scalar("SELECT COUNT(*) FROM BOOKS"), std::to_string(formsservice::kDemoRowCount));
}

TEST_F(FormsPagesTest, AShowSwitchDefinitionMapsOneTextEitherWayThroughItsLookupTable)
{
    const auto ask = [&](const char *table, bool toDisplay, const std::string &text) {
        RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
        CExtendDataSection *definition = block->AddSection(DataItem::ShowSwitchSection);
        definition->AddCharItem(DataItem::ssType, 'R');
        definition->AddStringItem(DataItem::relationTable, table);
        definition->AddStringItem(DataItem::bindingField, "CODE");
        definition->AddStringItem(DataItem::displayField, "NAME");
        block->AddBoolItem(DataItem::boolData, toDisplay ? 1 : 0);
        block->AddStringItem(DataItem::stringData, text.c_str());
        const RefPtr<CExtendDataSection> reply = Call("system/DataSource/ShowSwitch.aspx", block.Get());
        return Error(reply.Get()).empty() ? reply->GetString(DataItem::stringData) : std::string("<error>");
    };
    EXPECT_EQ(ask("CATEGORIES", true, "C3"), "当代小说");
    EXPECT_EQ(ask("CATEGORIES", false, "散文"), "C4");
    EXPECT_EQ(ask("CATEGORIES", true, "C9"), "");
    EXPECT_EQ(ask("SECRETS", true, "hidden"), "<error>");
}
} // namespace

TEST_F(FormsPagesTest, SavingAnAttachmentReplacesItsFileListAndANewOneGetsAnID)
{
    const auto files = [&](const std::string &attachRUID) {
        return database
            ->Scalar("SELECT GROUP_CONCAT(FILERUID, ',') FROM (SELECT FILERUID FROM SYSTEM_ATTACH2FILE3 "
                     "WHERE ATTACHRUID=? ORDER BY FILERUID)",
                     {attachRUID})
            .value_or("");
    };
    ASSERT_EQ(files("AT-B01"), "F-B01");
    RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
    block->AddStringItem(DataItem::RUID, "AT-B01");
    block->AddSection(22004)->AddStringItem(DataItem::stringData, "F-B01,F-B02");
    RefPtr<CExtendDataSection> reply = Call("system/DataSource/SaveAttachContent.aspx", block.Get());
    EXPECT_TRUE(Error(reply.Get()).empty());
    EXPECT_EQ(reply->GetString(DataItem::RUID), "AT-B01");
    EXPECT_EQ(files("AT-B01"), "F-B01,F-B02");

    // An emptied list leaves the attachment without files; one without an id gets a new one.
    block = formsprotocol::NewReply();
    block->AddStringItem(DataItem::RUID, "AT-B01");
    EXPECT_EQ(Call("system/DataSource/SaveAttachContent.aspx", block.Get())->GetString(DataItem::RUID), "AT-B01");
    EXPECT_EQ(files("AT-B01"), "");
    block = formsprotocol::NewReply();
    block->AddSection(22004)->AddStringItem(DataItem::stringData, "F-B03");
    const std::string made = Call("system/DataSource/SaveAttachContent.aspx", block.Get())->GetString(DataItem::RUID);
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(files(made), "F-B03");
}

// A file about to be added gets its row, counted by no attachment until one is saved with it, and a place
// below the files folder named by its new RUID; the name the client gives is only shown. What cannot be a
// file's name or size is refused and stores nothing.
TEST_F(FormsPagesTest, AFileToAddGetsItsRowAndAPlaceOfItsOwnBelowTheFilesFolder)
{
    const auto prepare = [&](const std::string &name, int size) {
        RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
        block->AddInt4Item(DataItem::fileSize, size);
        block->AddStringItem(DataItem::fileName, name.c_str());
        return Call("system/DataSource/PreUploadAttachFile.aspx", block.Get());
    };
    const auto value = [&](const std::string &sql, const std::string &ruid) {
        return database->Scalar(sql, {ruid}).value_or("<none>");
    };
    const std::string files = database->Scalar("SELECT COUNT(*) FROM SYSTEM_FILE3").value_or("");
    // This file's texts are compiled as GBK, the clients' code page.
    const RefPtr<CExtendDataSection> reply = prepare("新封面.png", 321);
    ASSERT_TRUE(Error(reply.Get()).empty()) << Error(reply.Get());
    const std::string ruid = reply->GetString(DataItem::RUID);
    ASSERT_FALSE(ruid.empty());
    EXPECT_EQ(reply->GetString(DataItem::URL), "files/attach/" + ruid + ".png");
    std::string name;
    ASSERT_TRUE(platform::AnsiToUtf8("新封面.png", name));
    EXPECT_EQ(value("SELECT FILENAME FROM SYSTEM_FILE3 WHERE RUID=?", ruid), name);
    EXPECT_EQ(value("SELECT FILETYPE || '/' || FILESIZE || '/' || REFCOUNT FROM SYSTEM_FILE3 WHERE RUID=?", ruid),
              "PNG/321/0");
    EXPECT_EQ(value("SELECT LOCATION FROM SYSTEM_FILE3 WHERE RUID=?", ruid), reply->GetString(DataItem::URL));
    // Two files of one name are two files.
    EXPECT_NE(prepare("新封面.png", 321)->GetString(DataItem::URL), reply->GetString(DataItem::URL));
    // A name without a plain extension goes without one.
    EXPECT_EQ(prepare("说明", 1)->GetString(DataItem::URL).rfind("files/attach/", 0), 0u);
    EXPECT_EQ(prepare("a.p<n>g", 1)->GetString(DataItem::URL).find('<'), std::string::npos);

    const std::string before = database->Scalar("SELECT COUNT(*) FROM SYSTEM_FILE3").value_or("");
    EXPECT_EQ(before, std::to_string(std::stoi(files) + 4));
    const struct
    {
        std::string name;
        int size;
    } refused[] = {{"a.png", -1}, {"", 1},     {"../a.png", 1}, {"a\\b.png", 1},
                   {"..", 1},     {"a\nb", 1}, {"\x81", 1},     {std::string(201, 'a'), 1}};
    for (const auto &one : refused)
        EXPECT_FALSE(Error(prepare(one.name, one.size).Get()).empty()) << one.name;
    EXPECT_EQ(database->Scalar("SELECT COUNT(*) FROM SYSTEM_FILE3").value_or(""), before);

    // Saved with an attachment, the file is counted by it.
    RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
    block->AddStringItem(DataItem::RUID, "AT-B01");
    block->AddSection(22004)->AddStringItem(DataItem::stringData, ("F-B01," + ruid).c_str());
    EXPECT_TRUE(Error(Call("system/DataSource/SaveAttachContent.aspx", block.Get()).Get()).empty());
    EXPECT_EQ(value("SELECT REFCOUNT FROM SYSTEM_FILE3 WHERE RUID=?", ruid), "1");
}

// A rich-text box's content: stored under its RUID or a new one, and sent back as it was (GBK both ways).
TEST_F(FormsPagesTest, HypertextIsStoredAnewAtEachSaveAndSentBackAsItCame)
{
    // The pictures a content shows must be stored.
    for (const char *picture : {"P1", "P2"})
        ASSERT_EQ(database->Execute("INSERT INTO SYSTEM_IMAGE3 (RUID, IMAGEKIND, CONTENT) VALUES (?, 'png', '')",
                                    {std::string(picture)}),
                  1);
    const auto save = [&](const std::string &ruid, const std::string &content, int claimed) {
        RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
        if (!ruid.empty())
            block->AddStringItem(DataItem::RUID, ruid.c_str());
        block->AddInt4Item(DataItem::fileSize, claimed);
        block->AddSection(71004)->AddStringItem(DataItem::stringData, "P1,P2");
        return Call("system/DataSource/SaveHtmlContent.aspx", block.Get(), nullptr, content);
    };
    const auto download = [&](const std::string &ruid, std::string &content) {
        RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
        block->AddStringItem(DataItem::htmlRUID, ruid.c_str());
        return Call("system/DataSource/DownloadHtmlContent.aspx", block.Get(), &content);
    };
    // This file's texts are compiled as GBK, the clients' code page.
    const std::string first = "<p><b>红楼梦</b>的简介</p>";
    std::string firstUtf8;
    ASSERT_TRUE(platform::AnsiToUtf8(first, firstUtf8));
    RefPtr<CExtendDataSection> reply = save("", first, static_cast<int>(first.size()));
    ASSERT_TRUE(Error(reply.Get()).empty()) << Error(reply.Get());
    const std::string ruid = reply->GetString(DataItem::htmlRUID);
    ASSERT_FALSE(ruid.empty());
    EXPECT_EQ(database->Scalar("SELECT CONTENT FROM SYSTEM_HTML3 WHERE RUID=?", {ruid}).value_or(""), firstUtf8);
    EXPECT_EQ(database->Scalar("SELECT IMAGERUIDS FROM SYSTEM_HTML3 WHERE RUID=?", {ruid}).value_or(""), "P1,P2");
    std::string content;
    ASSERT_TRUE(Error(download(ruid, content).Get()).empty());
    EXPECT_EQ(content, first);

    // Saved again, it is stored anew: a stored content never changes. The one it read, which no record
    // names yet, was this box's own earlier save and goes.
    const std::string second = "<p>x</p>";
    const std::string again = save(ruid, second, 8)->GetString(DataItem::htmlRUID);
    EXPECT_NE(again, ruid);
    EXPECT_EQ(database->Scalar("SELECT COUNT(*) FROM SYSTEM_HTML3").value_or(""), "1");
    download(again, content);
    EXPECT_EQ(content, second);

    // An empty box that has no record stores nothing; what cannot be right is refused and stores nothing.
    reply = save("", "", 0);
    EXPECT_TRUE(Error(reply.Get()).empty());
    EXPECT_EQ(reply->GetString(DataItem::htmlRUID), "");
    struct Refused
    {
        std::string content;
        int claimed;
    };
    for (const Refused &refused : {Refused{"<p>y</p>", 3}, Refused{"<p>y</p>", -1}, Refused{"\x81", 1}})
        EXPECT_FALSE(Error(save(again, refused.content, refused.claimed).Get()).empty()) << refused.content;
    EXPECT_EQ(database->Scalar("SELECT COUNT(*) FROM SYSTEM_HTML3").value_or(""), "1");
    download(again, content);
    EXPECT_EQ(content, second);
    EXPECT_FALSE(Error(download("NO-SUCH", content).Get()).empty());

    // A RUID the service never gave, or one whose content went, is refused: it stores nothing.
    for (const std::string &gone : {std::string("CLIENT-MADE"), ruid})
        EXPECT_FALSE(Error(save(gone, second, 8).Get()).empty()) << gone;
    EXPECT_EQ(database->Scalar("SELECT COUNT(*) FROM SYSTEM_HTML3").value_or(""), "1");

    // Whatever a client sends, the service keeps only the markup people write.
    const std::string hostile = "<p onclick=\"x()\">t<img src=x onerror=alert(1)><script>y()</script></p>";
    reply = save(again, hostile, static_cast<int>(hostile.size()));
    ASSERT_TRUE(Error(reply.Get()).empty());
    EXPECT_EQ(database->Scalar("SELECT CONTENT FROM SYSTEM_HTML3 WHERE RUID=?", {reply->GetString(DataItem::htmlRUID)})
                  .value_or(""),
              "<p>t</p>");
}

// A record's introduction is its own: a save that gives the record another one (a second window, a second
// save that made a new content) takes the one it replaces out in the same commit, with the pictures only it
// showed; a content another record still names, or one the update did not replace, stays.
TEST_F(FormsPagesTest, AnIntroductionReplacedOnItsRecordLeavesNothingBehind)
{
    const auto save = [&](const std::string &content, const std::string &pictures) {
        RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
        block->AddInt4Item(DataItem::fileSize, static_cast<int>(content.size()));
        block->AddSection(71004)->AddStringItem(DataItem::stringData, pictures.c_str());
        const RefPtr<CExtendDataSection> reply =
            Call("system/DataSource/SaveHtmlContent.aspx", block.Get(), nullptr, content);
        EXPECT_TRUE(Error(reply.Get()).empty()) << Error(reply.Get());
        return reply->GetString(DataItem::htmlRUID);
    };
    for (const char *picture : {"P1", "P2", "P3"})
        ASSERT_EQ(database->Execute("INSERT INTO SYSTEM_IMAGE3 (RUID, IMAGEKIND, CONTENT) VALUES (?, 'png', '')",
                                    {std::string(picture)}),
                  1);
    const auto count = [&](const std::string &sql) { return database->Scalar(sql).value_or("<none>"); };
    const auto pictures = [&] {
        return count("SELECT GROUP_CONCAT(RUID) FROM (SELECT RUID FROM SYSTEM_IMAGE3 ORDER BY RUID)");
    };

    const std::string first = save("<p>first</p>", "P1,P2");
    ASSERT_TRUE(Error(Update("RUID='B01'", "INTRORUID", first, "").Get()).empty());
    // Another record shows the same picture P2 through an introduction of its own.
    const std::string other = save("<p>other</p>", "P2");
    ASSERT_TRUE(Error(Update("RUID='B02'", "INTRORUID", other, "").Get()).empty());

    const std::string second = save("<p>second</p>", "P3");
    ASSERT_NE(second, first);
    ASSERT_TRUE(Error(Update("RUID='B01'", "INTRORUID", second, first.c_str()).Get()).empty());
    EXPECT_EQ(count("SELECT INTRORUID FROM BOOKS WHERE RUID='B01'"), second);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSTEM_HTML3 WHERE RUID NOT IN (SELECT INTRORUID FROM BOOKS WHERE "
                    "INTRORUID IS NOT NULL)"),
              "0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSTEM_HTML3"), "2");
    EXPECT_EQ(pictures(), "P2,P3") << "P1 was shown by the replaced introduction only";

    // A refused update replaces nothing and removes nothing the record names; the content it brought goes.
    const std::string refused = save("<p>refused</p>", "");
    EXPECT_FALSE(Error(Update("RUID='B01'", "INTRORUID", refused, first.c_str()).Get()).empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSTEM_HTML3 WHERE RUID='" + second + "'"), "1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSTEM_HTML3 WHERE RUID='" + refused + "'"), "0");
    // A content two records name stays while one of them still names it.
    const std::string third = save("<p>third</p>", "");
    ASSERT_TRUE(Error(Update("RUID='B03'", "INTRORUID", other, "").Get()).empty());
    ASSERT_TRUE(Error(Update("RUID='B02'", "INTRORUID", third, other.c_str()).Get()).empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSTEM_HTML3 WHERE RUID='" + other + "'"), "1");
    EXPECT_EQ(pictures(), "P2,P3");
    // Emptied, the record names no introduction and its last one goes.
    ASSERT_TRUE(Error(Update("RUID='B01'", "INTRORUID", "", second.c_str()).Get()).empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSTEM_HTML3 WHERE RUID='" + second + "'"), "0");
    EXPECT_EQ(pictures(), "P2");
}

// Pictures of one upload are kept all or none, under RUIDs the service makes (never over a stored picture
// whose RUID a client names), and sent back with an image type only when their bytes are a picture, which
// the browser is told not to guess otherwise. Bytes holding markup are no picture to keep.
TEST_F(FormsPagesTest, PicturesAreKeptAllOrNoneAndSentWithTheTypeTheirBytesShow)
{
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
    const std::string gif = "GIF89a....";
    const std::string text = "plain text";
    struct Sent
    {
        std::string bytes;
        int claimed;
        std::string ruid;
    };
    const auto upload = [&](const std::vector<Sent> &pictures, std::string extra = {}) {
        RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
        std::string bytes;
        for (const Sent &picture : pictures)
        {
            CExtendDataSection *file = block->AddSection(DataItem::GeneralSection);
            file->AddStringItem(DataItem::fileName, "../../etc/x.png");
            file->AddInt4Item(DataItem::fileSize, picture.claimed);
            if (!picture.ruid.empty())
                file->AddStringItem(DataItem::RUID, picture.ruid.c_str());
            bytes += picture.bytes;
        }
        return Call("system/DataSource/UploadImage.aspx", block.Get(), nullptr, bytes + extra);
    };
    const auto ids = [](CExtendDataSection *reply) {
        CExtendDataArray items;
        reply->CollectChildren(DataItem::fileRUID, items);
        std::vector<std::string> texts;
        for (const RefPtr<CExtendData> &item : items)
            texts.push_back(item->AsText());
        return texts;
    };
    const auto download = [&](const std::string &query) {
        return pages->Answer("system/DataSource/DownLoadImage.aspx", "", query);
    };

    RefPtr<CExtendDataSection> reply = upload({{png, 12, ""}, {gif, 10, ""}, {text, 10, ""}});
    ASSERT_TRUE(Error(reply.Get()).empty()) << Error(reply.Get());
    const std::vector<std::string> made = ids(reply.Get());
    ASSERT_EQ(made.size(), 3u);
    const struct
    {
        std::string ruid;
        std::string bytes;
        const char *type;
    } served[] = {{made[0], png, "image/png"}, {made[1], gif, "image/gif"}, {made[2], text, "application/octet-stream"}};
    for (const auto &one : served)
    {
        const formsservice::PageAnswer answer = download("RUID=" + one.ruid);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, one.bytes);
        EXPECT_EQ(answer.contentType, one.type);
        EXPECT_EQ(answer.headers,
                  (std::vector<std::pair<std::string, std::string>>{{"X-Content-Type-Options", "nosniff"}}));
    }
    // A stored picture's RUID replaces nothing: the upload gets a RUID of its own, and so does any other.
    const std::vector<std::string> again = ids(upload({{gif, 10, made[0]}}).Get());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again[0], made[0]);
    EXPECT_EQ(download("RUID=" + made[0]).contentType, "image/png");
    EXPECT_EQ(download("RUID=" + made[0]).body, png);
    EXPECT_NE(ids(upload({{gif, 10, "MINE"}}).Get()), std::vector<std::string>{"MINE"});
    EXPECT_EQ(database->Scalar("SELECT COUNT(*) FROM SYSTEM_IMAGE3").value_or(""), "5");

    // Refused requests keep nothing, not even their pictures that were right.
    const std::string large(4 * 1024 * 1024 + 1, 'x');
    const std::string pageAfterPicture = png + "<HTML><body onload=alert(1)>";
    const std::string svg = "<svg onload=x>";
    const struct
    {
        const char *what;
        std::vector<Sent> pictures;
        std::string extra;
    } refused[] = {
        {"none", {}, ""},
        {"claims more", {{png, 12, ""}, {gif, 11, ""}}, ""},
        {"claims less", {{png, 12, ""}, {gif, 9, ""}}, ""},
        {"bytes after", {{png, 12, ""}}, "x"},
        {"empty", {{png, 12, ""}, {"", 0, ""}}, ""},
        {"negative", {{"", -1, ""}}, ""},
        {"too large", {{png, 12, ""}, {large, static_cast<int>(large.size()), ""}}, ""},
        {"page after a picture",
         {{gif, 10, ""}, {pageAfterPicture, static_cast<int>(pageAfterPicture.size()), ""}},
         ""},
        {"svg", {{svg, static_cast<int>(svg.size()), ""}}, ""},
    };
    for (const auto &one : refused)
    {
        reply = upload(one.pictures, one.extra);
        EXPECT_FALSE(Error(reply.Get()).empty()) << one.what;
        EXPECT_TRUE(ids(reply.Get()).empty()) << one.what;
    }
    EXPECT_EQ(database->Scalar("SELECT COUNT(*) FROM SYSTEM_IMAGE3").value_or(""), "5");
    for (const std::string query : {"RUID=NO-SUCH", "", "RUID=", "RUID=x'%20OR%201=1--"})
        EXPECT_EQ(download(query).status, 404) << query;
}

TEST_F(FormsPagesTest, ADatabaseOfAnEarlierDemonstrationGetsThePictureTableAndKeepsItsRecords)
{
    ASSERT_GE(database->Execute("DROP TABLE SYSTEM_IMAGE3"), 0);
    ASSERT_EQ(database->Execute("UPDATE BOOKS SET TITLE='kept' WHERE RUID='B01'"), 1);
    std::string error;
    ASSERT_TRUE(formsservice::PrepareDemoDatabase(*database, error)) << error;
    EXPECT_EQ(database->Scalar("SELECT COUNT(*) FROM SYSTEM_IMAGE3").value_or("<none>"), "0");
    EXPECT_EQ(database->Scalar("SELECT TITLE FROM BOOKS WHERE RUID='B01'").value_or("<none>"), "kept");
}
