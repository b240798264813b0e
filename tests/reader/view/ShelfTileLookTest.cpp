/*
 * Checks how a shelf record and its surroundings become the look of a tile: state, status text,
 * progress bar, button text and finished badge. Each table row fills a ShelfBook and a
 * ShelfLookContext, passes both to shelfTileLook and compares the result field by field. The name
 * of the row is printed with a failure, since all rows run through the same lines.
 */
#include "reader/view/ShelfTileLook.h"

#include <gtest/gtest.h>

namespace
{

// One table row: the record's texts first, then the context flags, then the expected look. Rows
// are filled by position, so a new field must go into every row at the same place.
struct LookCase
{
    const char *name;
    QString download, downProgress, readEnable, fileType, complete;
    bool listView, guest, downloading;
    int state;
    QString status;
    bool bar;
    int percent;
    QString action;
    bool badge;
};

TEST(ShelfTileLookTest, StateTextsBarAndButtonFollowTheRecord)
{
    // Neighbouring rows differ in little, to show what decides. Download "-1" with progress "37"
    // is paused, but without progress it falls back to state 0. A withdrawn book gives -2 although
    // its download is "1". The cover view has no button text in any row, and the guest loses the
    // badge that the same record otherwise shows.
    const LookCase cases[] = {
        {"read cover", "1", "", "true", "0", "true", false, false, false, 1, "已读:", true, 40, "", true},
        {"read row", "1", "", "true", "0", "false", true, false, false, 1, "阅读进度:", true, 40, "开始阅读", false},
        {"guest sees no badge", "1", "", "true", "0", "true", false, true, false, 1, "已读:", true, 40, "", false},
        {"not downloaded", "0", "", "true", "0", "", true, false, false, 0, "未下载", false, 0, "开始下载", false},
        {"online book", "0", "", "true", "2", "", true, false, false, 0, "在线阅读", false, 0, "开始阅读", false},
        {"paused cover", "-1", "37", "true", "0", "", false, false, false, -1, "已暂停", false, 37, "", false},
        {"paused row", "-1", "37", "true", "0", "", true, false, false, -1, "下载进度:", true, 37, "继续下载", false},
        {"interrupted, kept nothing", "-1", "", "true", "0", "", true, false, false, 0, "未下载", false, 0, "开始下载",
         false},
        {"withdrawn", "1", "", "false", "0", "", true, false, false, -2, "已下架", false, 0, "", false},
        {"downloading cover", "0", "", "true", "0", "", false, false, true, 0, "下载中", false, 55, "", false},
        {"downloading row", "0", "", "true", "0", "", true, false, true, 0, "下载进度:", true, 55, "暂停下载", false},
    };
    for (const LookCase &test : cases)
    {
        ShelfBook book;
        book.filePath = "/b/1.ebk";
        // The flag follows from the file type, so the rows need no column for it; only type "0"
        // gives "false".
        book.qvbfFlag = test.fileType == "0" ? "false" : "true";
        book.fileType = test.fileType;
        book.download = test.download;
        book.downProgress = test.downProgress;
        book.readEnable = test.readEnable;
        book.complete = test.complete;
        // The saved reading progress is 40 and the running download stands at 55, so the percent
        // in a result tells which source it came from; a paused row shows its own 37.
        book.readProgress = "40";
        ShelfLookContext context;
        context.listView = test.listView;
        context.guest = test.guest;
        context.downloading = test.downloading;
        context.downloadPercent = 55;
        const ShelfTileLook look = shelfTileLook(book, context);
        EXPECT_EQ(look.state, test.state) << test.name;
        EXPECT_EQ(look.status, test.status) << test.name;
        EXPECT_EQ(look.bar, test.bar) << test.name;
        // Percent is compared only where it matters: with a bar, during a download, or when
        // paused. The two paused or downloading covers have no bar but must still carry 37 and 55.
        if (test.bar || test.downloading || test.state == -1)
        {
            EXPECT_EQ(look.percent, test.percent) << test.name;
        }
        EXPECT_EQ(look.action, test.action) << test.name;
        EXPECT_EQ(look.finishedBadge, test.badge) << test.name;
    }
}

} // namespace
