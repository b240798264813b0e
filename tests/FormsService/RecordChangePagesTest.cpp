// The form pages' changes over SQLite and PostgreSQL alike: every change says what it read and replaces
// only that; a record's introduction changes only through its record's own save, so that of two windows
// editing one introduction the second is told; a deleted record takes its introduction and the pictures
// only that showed with it.

#include "BaseLib/Core/DataDictionary.h"
#include "Platform/CodePage.h"
#include "service/forms/DemoForms.h"
#include "tests/FormsService/DemoPagesTest.h"
#include "tests/FormsService/PageCalls.h"
#include "tests/FormsService/TestDatabases.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
// This file's texts are compiled as GBK, the clients' code page.
const std::string kChangedSinceRead = "这条记录在您读取之后已被别人修改；请刷新后再改";
const std::string kReadNotSaid = "这次修改没有带上读取时的值，不能确认不会覆盖别人的修改；请刷新后再改";
const std::string kContentChangedSinceRead = "这段内容在您读取之后已被别人修改或删除；请刷新后再改";

class RecordChangePagesTest : public DemoPagesTest
{
protected:
    std::string Count(const std::string &table) { return Scalar("SELECT COUNT(*) FROM " + table); }
    // The content stored under a RUID, in the clients' GBK.
    std::string Content(const std::string &ruid)
    {
        return platform::FromUtf8(Scalar("SELECT CONTENT FROM SYSTEM_HTML3 WHERE RUID=?", {ruid}).c_str());
    }
    // The stored pictures' RUIDs in order, joined by ",".
    std::string PictureList()
    {
        formsservice::QueryResult result;
        EXPECT_TRUE(database->Query("SELECT RUID FROM SYSTEM_IMAGE3 ORDER BY RUID", {}, result));
        std::string joined;
        for (const formsprotocol::FieldValues &row : result.rows)
            joined += (joined.empty() ? "" : ",") + row.front().value_or("");
        return joined;
    }
    // A content saved by a form that read the given RUID; the RUID it is stored under.
    std::string Saved(const std::string &read, const std::string &content, const std::string &pictures = {})
    {
        const RefPtr<CExtendDataSection> reply = calls->SaveContent(read, content, pictures);
        EXPECT_EQ(PageCalls::Error(reply.Get()), "");
        return reply->GetString(DataItem::htmlRUID);
    }

};

TEST_P(RecordChangePagesTest, AChangeThatDoesNotSayWhatItReadIsRefused)
{
    const struct
    {
        const char *field;
        const char *value;
        const char *read; // null: the request does not say
        std::string error;
    } saves[] = {
        {"TITLE", "西游释厄传", nullptr, kReadNotSaid},
        {"AVAILABLE", "0", nullptr, kReadNotSaid},
        // What the record holds already replaces nothing: the key a form always sends along is such a field.
        {"RUID", "B02", nullptr, ""},
        {"TITLE", "西游记", nullptr, ""},
        {"TITLE", "西游释厄传", "西游记", ""},
    };
    for (const auto &save : saves)
        EXPECT_EQ(PageCalls::Error(calls->Update("RUID='B02'", save.field, save.value, save.read).Get()), save.error)
            << save.field << " " << save.value;
    EXPECT_EQ(Scalar("SELECT TITLE FROM BOOKS WHERE RUID='B02'"), platform::ToUtf8("西游释厄传"));
    EXPECT_EQ(Scalar("SELECT AVAILABLE FROM BOOKS WHERE RUID='B02'"), "1");

    // The introduction a refused change brought goes again: nothing names it.
    const std::string brought = Saved("", "<p>简介</p>");
    EXPECT_EQ(PageCalls::Error(calls->Update("RUID='B02'", "INTRORUID", brought).Get()), kReadNotSaid);
    EXPECT_EQ(Count("SYSTEM_HTML3"), "0");
    EXPECT_EQ(Scalar("SELECT COALESCE(INTRORUID, '') FROM BOOKS WHERE RUID='B02'"), "");
}

// Each window saves its text as a new content and then its record naming it in place of the one it read:
// the first record save wins, the second is refused and leaves nothing behind, and a window that saves
// again over the content it read, now replaced, is refused before anything is stored.
TEST_P(RecordChangePagesTest, OfTwoWindowsSavingOneIntroductionTheSecondIsToldNotSaved)
{
    const std::string read = Saved("", "<p>原来的简介</p>");
    ASSERT_EQ(PageCalls::Error(calls->Update("RUID='B01'", "INTRORUID", read, "").Get()), "");

    const std::string first = Saved(read, "<p>第一个窗口</p>");
    const std::string second = Saved(read, "<p>第二个窗口</p>");
    ASSERT_NE(first, read);
    ASSERT_NE(second, first);
    EXPECT_EQ(Content(read), "<p>原来的简介</p>") << "a save never changes a stored content";
    EXPECT_EQ(PageCalls::Error(calls->Update("RUID='B01'", "INTRORUID", first, read.c_str()).Get()), "");
    EXPECT_EQ(PageCalls::Error(calls->Update("RUID='B01'", "INTRORUID", second, read.c_str()).Get()),
              kChangedSinceRead);

    EXPECT_EQ(Scalar("SELECT INTRORUID FROM BOOKS WHERE RUID='B01'"), first);
    EXPECT_EQ(Content(first), "<p>第一个窗口</p>");
    EXPECT_EQ(Count("SYSTEM_HTML3"), "1") << "neither the replaced introduction nor the refused one stays";

    const RefPtr<CExtendDataSection> late = calls->SaveContent(read, "<p>第二个窗口，再存一次</p>");
    EXPECT_EQ(PageCalls::Error(late.Get()), kContentChangedSinceRead);
    EXPECT_EQ(Count("SYSTEM_HTML3"), "1");
    EXPECT_EQ(Content(first), "<p>第一个窗口</p>");
}

// A record that goes takes along the introduction it named, unless another record names it too, and the
// pictures no remaining introduction shows; all in the deletion's own commit.
TEST_P(RecordChangePagesTest, ADeletedRecordTakesItsIntroductionAndPicturesNoOtherRecordNames)
{
    for (const char *picture : {"P1", "P2", "P3"})
        ASSERT_EQ(database->Execute("INSERT INTO SYSTEM_IMAGE3 (RUID, IMAGEKIND, CONTENT) VALUES (?, 'png', '')",
                                    {std::string(picture)}),
                  1);
    const std::string own = Saved("", "<p>红楼梦</p>", "P1,P2");
    const std::string shared = Saved("", "<p>合集</p>", "P2,P3");
    for (const auto &[book, content] : {std::pair{"B01", own}, std::pair{"B02", shared}, std::pair{"B03", shared}})
        ASSERT_EQ(PageCalls::Error(calls->Update(std::string("RUID='") + book + "'", "INTRORUID", content, "").Get()),
                  "");

    ASSERT_EQ(PageCalls::Error(calls->Delete("RUID='B01'").Get()), "");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM SYSTEM_HTML3 WHERE RUID=?", {own}), "0");
    EXPECT_EQ(PictureList(), "P2,P3") << "P2 is still shown by the other introduction";

    ASSERT_EQ(PageCalls::Error(calls->Delete("RUID='B02'").Get()), "");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM SYSTEM_HTML3 WHERE RUID=?", {shared}), "1") << "B03 still names it";
    EXPECT_EQ(PictureList(), "P2,P3");

    ASSERT_EQ(PageCalls::Error(calls->Delete("RUID='B03'").Get()), "");
    EXPECT_EQ(Count("SYSTEM_HTML3"), "0");
    EXPECT_EQ(PictureList(), "");
    EXPECT_EQ(Count("BOOKS"), std::to_string(formsservice::kDemoRowCount - 3));
}

// One client deletes a record while another saves an introduction showing that record's picture: whichever
// comes first, a save that is answered as stored shows only pictures that are kept.
TEST_P(RecordChangePagesTest, AnIntroductionSavedWhileItsPictureIsDeletedNeverNamesAGonePicture)
{
    const std::string kPictureGone =
        "这段内容里的图像已经不在了（可能随别的记录一起被删除了），没有保存；请重新插入图像后再存";
    int refused = 0;
    for (int round = 0; round < 30; ++round)
    {
        const std::string picture = "P" + std::to_string(round);
        const std::string record = "R" + std::to_string(round);
        ASSERT_EQ(database->Execute("INSERT INTO SYSTEM_IMAGE3 (RUID, IMAGEKIND, CONTENT) VALUES (?, 'png', '')",
                                    {picture}),
                  1);
        const std::string own = Saved("", "<p>原来的简介</p>", picture);
        ASSERT_EQ(database->Execute("INSERT INTO BOOKS (RUID, TITLE, INTRORUID) VALUES (?, 'x', ?)", {record, own}), 1);

        std::thread deleting([&] {
            PageCalls client(*pages);
            EXPECT_EQ(PageCalls::Error(client.Delete("RUID='" + record + "'").Get()), "");
        });
        PageCalls saver(*pages);
        // Every other round the save lets the deletion go first, so both orders come up.
        if (round % 2 == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const RefPtr<CExtendDataSection> reply = saver.SaveContent("", "<p>另一本书的简介</p>", picture);
        deleting.join();

        const bool pictureKept = Scalar("SELECT COUNT(*) FROM SYSTEM_IMAGE3 WHERE RUID=?", {picture}) == "1";
        if (PageCalls::Error(reply.Get()).empty())
            EXPECT_TRUE(pictureKept) << "round " << round << ": the saved introduction shows a picture that is gone";
        else
        {
            EXPECT_EQ(PageCalls::Error(reply.Get()), kPictureGone) << "round " << round;
            EXPECT_FALSE(pictureKept) << "round " << round;
            ++refused;
        }
    }
    // Every stored introduction's pictures are kept.
    formsservice::QueryResult contents;
    ASSERT_TRUE(database->Query("SELECT IMAGERUIDS FROM SYSTEM_HTML3", {}, contents));
    for (const formsprotocol::FieldValues &row : contents.rows)
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM SYSTEM_IMAGE3 WHERE RUID=?", {row.front().value_or("")}), "1");
    RecordProperty("saves_after_their_pictures_deletion", refused);
}

INSTANTIATE_TEST_SUITE_P(Databases, RecordChangePagesTest, testing::Values("sqlite", "postgres"),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });
} // namespace
