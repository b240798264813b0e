/*
 * Checks what BookOpener does with a shelf book that cannot be opened right away, and when it
 * counts as busy. The tracker and the opener share the fake window's controller and book in hand,
 * and each knows the other. Tests set the file, the record and the connection, call the opener,
 * then read the window's call log, the prompts and the state of the book in hand.
 */
#include "reader/shell/BookOpener.h"
#include "reader/data/DomDocument.h"
#include "reader/data/ShelfBook.h"
#include "reader/net/ServiceRequest.h"
#include "reader/shell/ReadingTracker.h"
#include "tests/reader/shell/FakeReadingWindow.h"
#include "tests/reader/support/ReaderTest.h"

#include <QFile>

#include <gtest/gtest.h>

namespace
{

class BookOpenerTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        readertest::ReaderTest::SetUp();
        // The opener takes the tracker in its constructor, so the link in the other direction can
        // be made only once both exist.
        tracker.setOpener(&opener);
    }

    // Creates a small file so that the path exists; its content is no real book. The QFile closes
    // on return, so the bytes are written before the path is used.
    QString existingBook()
    {
        const QString path = QString::fromStdString(WorkPath("b1.ebk"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("book");
        return path;
    }

    readertest::FakeReadingWindow host;
    ReadingTracker tracker{host.trackerRoles(), host.controller, host.book};
    // Has to stay below the tracker and the host, since members are initialised in the order of
    // declaration and this one uses both.
    BookOpener opener{host.openerRoles(), host.controller, host.book, tracker};
};

// What becomes of a shelf book the opener cannot open yet: the file, its record and the connection
// decide between a message, a download and dropping a local book's record.
TEST_F(BookOpenerTest, ABookThatCannotOpenYetGetsItsMessageDownloadOrDeletion)
{
    struct Case
    {
        const char *name;
        bool fileThere;
        bool local;
        QString download;
        bool online;
        QString prompt; // empty: none
        QStringList calls;
    };
    // A missing local book leads to deletion of its record even though download is 1. A book that
    // is there but marked -1 counts as paused: the wait display is hidden either way, and the
    // connection picks the message.
    const QList<Case> cases{
        {"local book gone", false, true, "1", true,
         QStringLiteral("该书为本地图书，请检查是否删除或移动到别处，确定删除书籍信息。"), {"delete b1 record"}},
        {"not downloaded, offline", false, false, "0", false, QStringLiteral("网络连接已中断，请联网后再下载"), {}},
        {"not downloaded, online", false, false, "0", true, QString(), {"download"}},
        {"download paused", true, false, "-1", true, QStringLiteral("书籍未下载完，请点击『继续下载』！"), {"hideWait"}},
        {"download paused, offline", true, false, "-1", false, QStringLiteral("网络连接已中断，请联网后再下载"),
         {"hideWait"}},
    };
    for (const Case &c : cases)
    {
        host.calls.clear();
        prompter().clear();
        const QString path = c.fileThere ? existingBook() : QString::fromStdString(WorkPath("gone.ebk"));
        const QDomNamedNodeMap record = makeAttributeMap(
            {{"bookid", "b1"}, {"filepath", path}, {"local", c.local ? "true" : "false"}, {"download", c.download}});
        ShelfEntry entry;
        // The entry and the raw record come from the same attributes, so the two arguments of open
        // agree.
        entry.book = ShelfBook::fromAttributes(record);
        host.online = c.online;
        opener.open(entry, record);
        EXPECT_EQ(host.calls, c.calls) << c.name;
        EXPECT_EQ(prompter().texts(), c.prompt.isEmpty() ? QStringList() : QStringList{c.prompt}) << c.name;
        // The opening has ended, yet the record stays in hand, as the next check shows. A later
        // open is therefore not blocked.
        EXPECT_FALSE(host.book.isOpening()) << c.name;
        EXPECT_EQ(host.book.record().bookId, "b1") << c.name;
        EXPECT_EQ(opener.readWidget(), nullptr) << c.name;
    }
}

TEST_F(BookOpenerTest, AnotherBookBeingSyncedHoldsTheOpenBack)
{
    // The pending sync is for b2 while b1 is opened. A file that exists rules out the missing-file
    // outcomes, so the sync alone explains why nothing happens.
    host.pendingSyncBookId = "b2";
    ShelfEntry entry;
    ShelfBook &book = entry.book;
    book.filePath = existingBook();
    book.bookId = "b1";
    opener.open(entry, makeAttributeMap({{"bookid", "b1"}}));
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_TRUE(prompter().texts().isEmpty());
    // The record in hand is still the default one, so the opener stopped before taking over the
    // record it was given.
    EXPECT_TRUE(host.book.record() == ShelfBook());
    // The book stays the one being opened, so no other open starts meanwhile.
    EXPECT_EQ(host.book.openingBookId(), std::optional<QString>("b1"));
    EXPECT_TRUE(opener.isBusy(host.book.isOpening()));
}

TEST_F(BookOpenerTest, MarkDeletionsNotYetSentHoldAnOpenBack)
{
    // Passing false says that no book is being opened, so the change to busy below can come only
    // from the pending deletion.
    EXPECT_FALSE(opener.isBusy(false));
    host.controller.addPendingDeletion("r1");
    EXPECT_TRUE(opener.isBusy(false));
}

TEST_F(BookOpenerTest, TheReadingRightIsAskedOnlyOnline)
{
    opener.requestReadingRight();
    EXPECT_EQ(host.calls, QStringList{"readingRight"});
    // Cleared so that the offline call is judged alone.
    host.calls.clear();
    host.online = false;
    opener.requestReadingRight();
    EXPECT_TRUE(host.calls.isEmpty());
}

} // namespace
