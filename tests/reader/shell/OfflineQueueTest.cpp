/*
 * Follows offline entries from the window into the per-user queue file and out again. The window
 * only announces an entry; an OfflineQueueController joined to it by
 * ReaderSession::connectOfflineQueue writes the file, and its batches go back to the window to be
 * sent. Entries leave the file when the batch that carried them is confirmed, and the file
 * disappears with its last entry. The tests cover the pure queue functions, the controller alone
 * and the whole chain against a server with fixed answers.
 */
#include "reader/shell/OfflineQueue.h"
#include "reader/data/Json.h"
#include "reader/shell/BorrowRequests.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/OfflineQueueController.h"
#include "reader/shell/OfflineSender.h"
#include "reader/shell/OfflineQueueFile.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/data/DataFolder.h"
#include "reader/shell/ReaderSession.h"
#include "tests/reader/data/DataTestSupport.h"
#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/reader/support/MainWindowFixture.h"

#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace
{

// All fields but the text are fixed, so two marks are equal exactly when their texts are.
QVariantMap mark(const QString &text)
{
    return {{"BookId", "b1"},    {"Color", "red"}, {"StartParam", "1"}, {"StartCharIndex", 2}, {"EndParam", "1"},
            {"EndCharIndex", 9}, {"Type", 1},      {"Text", text},      {"Note", ""}};
}

using readertest::tokenFor;

TEST(OfflineQueueContentTest, TheSameMarkUploadIsQueuedOnceAndReadingRecordsTwice)
{
    QVariantMap queue;
    // The return value tells whether the queue changed. The first call adds a and b, the second
    // adds nothing, and the third adds only c because a is already there: 2 + 0 + 1 = 3 entries.
    EXPECT_TRUE(OfflineQueue::addEntry(queue, "bookmark", QVariantList{mark("a"), mark("b")}));
    EXPECT_FALSE(OfflineQueue::addEntry(queue, "bookmark", QVariantList{mark("a"), mark("b")}));
    EXPECT_TRUE(OfflineQueue::addEntry(queue, "bookmark", QVariantList{mark("a"), mark("c")}));
    EXPECT_EQ(queue.value("bookmark").toList().size(), 3);
    const QVariantMap record{{"bookid", "b1"}, {"lengthtime", 60}};
    // Equal reading records are separate readings, so they are not merged; a single map becomes
    // one list entry.
    OfflineQueue::addEntry(queue, "offlog", record);
    OfflineQueue::addEntry(queue, "offlog", record);
    EXPECT_EQ(queue.value("offlog").toList().size(), 2);
    // A string list is spread into one entry per string and not nested as a single entry.
    OfflineQueue::addEntry(queue, "delmark", QStringList{"r1", "r2"});
    EXPECT_EQ(queue.value("delmark").toList(), (QVariantList{"r1", "r2"}));
}

TEST(OfflineQueueContentTest, CategoryOperationsGoFirstThenTheKindsByName)
{
    QVariantMap queue{{"offlog", QVariantList{1}},  {"bookmove", QVariantList{1}}, {"classopr", QVariantList{1}},
                      {"bookdel", QVariantList{1}}, {"unknown", QVariantList{1}},  {"bookmark", QVariantList{1}}};
    // By name alone classopr would come after the three book kinds. The kind "unknown" is left out
    // of the order altogether.
    EXPECT_EQ(OfflineQueue::sendingOrder(queue),
              (QStringList{"classopr", "bookdel", "bookmark", "bookmove", "offlog"}));
    EXPECT_TRUE(OfflineQueue::sendingOrder({}).isEmpty());
}

class OfflineQueueTest : public readertest::ShellServiceTest
{
};

TEST(BorrowRequestsTest, TheReturnedShareOfTheBook)
{
    // The progress is a percentage and the result a fraction: 35 / 100 gives 0.35, and 33.3333333
    // is cut to 0.333333. Empty or non-numeric progress counts as 0 and is not an error.
    const QList<QPair<QString, QString>> cases{
        {"35", "0.35"}, {"", "0"}, {"100", "1"}, {"33.3333333", "0.333333"}, {"x", "0"}};
    for (const auto &[progress, share] : cases)
        EXPECT_EQ(BorrowRequests::percentAge(progress), share) << progress.toStdString();
}

TEST_F(OfflineQueueTest, GuestsAndPublicUsersGetNoQueue)
{
    MainWindow window;
    OfflineQueueController queue;
    ReaderSession::connectOfflineQueue(window, queue);
    window.offline().keep(QVariantMap{{"bookid", "b1"}}, "offlog");
    // Without an account there is not even a file name. The user with type 3 below does get a
    // name, but nothing is written under it.
    EXPECT_TRUE(queue.queueFile().isEmpty());
    window.account().switchAccount(tokenFor("u1"));
    window.account().setLoginInfo({{"usertype", 3}, {"type", 3}});
    window.offline().keep(QVariantMap{{"bookid", "b1"}}, "offlog");
    ASSERT_FALSE(queue.queueFile().isEmpty());
    EXPECT_FALSE(QFile::exists(queue.queueFile()));
}

TEST_F(OfflineQueueTest, WhatTheWindowQueuesOfflineTheSessionsQueueWritesAsItWas)
{
    MainWindow window;
    window.account().switchAccount(tokenFor("u1"));
    const QString expected = DataFolder::current().userFolder("u1") + "/expected.dat";
    // The expected file is built from the same entries by appending them directly, in the order
    // the window will queue them, because the comparison below is of whole files.
    ASSERT_TRUE(appendOfflineEntry(expected, "classopr", ShelfRequests::classifyOperation(1, "A", "B")));
    ASSERT_TRUE(appendOfflineEntry(expected, "bookmove", ShelfRequests::bookMoves("A", "B", {"1", "2"})));

    // Without the session's queue the window writes nothing itself.
    window.readingSide().bookRequests().sendClassifyEdit(1, "A", "B");
    OfflineQueueController queue;
    queue.setAccount(tokenFor("u1"), "u1", false);
    EXPECT_FALSE(QFile::exists(queue.queueFile()));

    ReaderSession::connectOfflineQueue(window, queue);
    // The first switch came before the queue was connected; this one happens with the connection
    // in place.
    window.account().switchAccount(tokenFor("u1"));
    window.readingSide().bookRequests().sendClassifyEdit(1, "A", "B");
    window.readingSide().bookRequests().sendBookMoves("A", "B", {"1", "2"});
    const QByteArray wanted = datatest::fileBytes(expected);
    // Two empty byte arrays would compare equal, so the expected file must have content for the
    // comparison to mean anything.
    ASSERT_FALSE(wanted.isEmpty());
    EXPECT_EQ(datatest::fileBytes(queue.queueFile()), wanted);
}

TEST_F(OfflineQueueTest, WhatTheWindowsPartsQueueThroughItsRequestsReachesTheSessionsQueue)
{
    MainWindow window;
    OfflineQueueController queue;
    ReaderSession::connectOfflineQueue(window, queue);
    window.account().switchAccount(tokenFor("u1"));
    const QVariantList entries{QVariantMap{{"bookid", "b1"}, {"lendid", "l1"}}};
    const QString expected = DataFolder::current().userFolder("u1") + "/expected.dat";
    ASSERT_TRUE(appendOfflineEntry(expected, "bookdel", entries));

    // Takes the other way in, through WindowRequests instead of the offline sender, and must end
    // in the same file.
    window.requests().queueOffline("bookdel", entries);
    const QByteArray wanted = datatest::fileBytes(expected);
    ASSERT_FALSE(wanted.isEmpty());
    EXPECT_EQ(datatest::fileBytes(queue.queueFile()), wanted);
}

TEST_F(OfflineQueueTest, AnAppendedMarkUploadIsKeptEvenWhenQueuedBefore)
{
    OfflineQueueController queue;
    queue.setAccount(tokenFor("u1"), "u1", false);
    // append() skips the duplicate check that save() makes: two appends of the same mark give two
    // entries, and the save that follows adds no third.
    queue.append("bookmark", QVariantList{mark("a")});
    queue.append("bookmark", QVariantList{mark("a")});
    queue.save(QVariantList{mark("a")}, "bookmark");
    EXPECT_EQ(OfflineQueue::read(queue.queueFile()).value("bookmark").toList().size(), 2);
    OfflineQueueController guest;
    // The last argument marks the account as one without a queue, so its append writes no file.
    guest.setAccount(tokenFor("u2"), "u2", true);
    guest.append("bookmark", QVariantList{mark("a")});
    EXPECT_FALSE(QFile::exists(guest.queueFile()));
}

TEST_F(OfflineQueueTest, ConfirmedEntriesLeaveTheQueueAndARefusedOneStays)
{
    readertest::FixedAnswerServer server;
    // Code 1 confirms a batch and a negative code refuses it. The mark upload has no entry here,
    // which gives the third outcome, a request without a usable answer.
    server.answers.insert("/fxapi/BookShelfClassifyBatchEdit", R"({"rc":1,"code":1,"text":"success"})");
    server.answers.insert("/ebookapisso/api/EBookReturn", R"({"code":-1,"text":"refused"})");
    pointAt(server.baseUrl());
    MainWindow window;
    OfflineQueueController queue;
    ReaderSession::connectOfflineQueue(window, queue);
    window.account().switchAccount(tokenFor("u1"));
    // The login mode decides where bookdel goes; with "borrow" it is the EBookReturn address
    // answered above.
    window.account().setLoginInfo({{"mode", "borrow"}});
    const QVariantMap category{{"operateType", 1}, {"oldBookShelfClassName", ""}, {"newBookShelfClassName", "文学"}};
    window.offline().keep(category, "classopr");
    window.offline().keep(QVariantList{QVariantMap{{"BookID", "b1"}, {"PercentAge", "0.35"}}}, "bookdel");
    window.offline().keep(QVariantList{mark("a")}, "bookmark");
    window.offline().keep(QVariantList{mark("a")}, "bookmark");
    const QString file = queue.queueFile();
    ASSERT_TRUE(QFile::exists(file));
    // keep() merges equal marks, so the two calls above leave one entry.
    EXPECT_EQ(OfflineQueue::read(file).value("bookmark").toList().size(), 1);

    window.offline().sendKept();
    // The refusal is shown like any refused answer; the category operations were confirmed before.
    ASSERT_TRUE(waitUntil([&] { return prompter().texts().join('\n').contains("refused"); }));
    // The file is read again on each try, since the entry goes only when the answer has been
    // handled.
    ASSERT_TRUE(waitUntil([&] { return !OfflineQueue::read(file).contains("classopr"); }));
    const QVariantMap left = OfflineQueue::read(file);
    EXPECT_FALSE(left.contains("classopr"));
    EXPECT_EQ(left.value("bookdel").toList().size(), 1);
    // The mark upload found no service page and stays queued.
    EXPECT_EQ(left.value("bookmark").toList().size(), 1);
}

TEST_F(OfflineQueueTest, OnlyTheAnswerToItsOwnRequestConfirmsABatch)
{
    OfflineQueueController queue;
    queue.setAccount(tokenFor("u1"), "u1", false);
    queue.save(QVariantList{mark("a")}, "bookmark");
    QList<QByteArray> contexts;
    // The test takes the sender's place: it only notes the context of each batch and then confirms
    // or fails it by hand.
    QObject::connect(&queue, &OfflineQueueController::sendBatch,
                     [&](const QString &, const QVariantList &, const QByteArray &context) { contexts.append(context); });
    // Reads the file and not the controller's memory, so the count is what would survive a
    // restart.
    const auto queuedMarks = [&] { return OfflineQueue::read(queue.queueFile()).value("bookmark").toList().size(); };

    queue.upload();
    ASSERT_EQ(contexts.size(), 1);
    // The batch came back empty; another mark upload (without a context of its own) is confirmed.
    queue.confirm(contexts.first(), false);
    queue.confirm(QByteArray(), true);
    // A context that belongs to no batch must not fall back to the batch sent last.
    queue.confirm("offline-batch-unknown", true);
    EXPECT_EQ(queuedMarks(), 1);

    // A late confirmation of the failed batch changes nothing either; the next send's does.
    queue.upload();
    ASSERT_EQ(contexts.size(), 2);
    // Each send gets a fresh context even for the same entries; that is what makes a late answer
    // to the first batch recognisable.
    EXPECT_NE(contexts.at(0), contexts.at(1));
    queue.confirm(contexts.at(0), true);
    EXPECT_EQ(queuedMarks(), 1);
    queue.confirm(contexts.at(1), true);
    // The mark was the only entry, so confirming it removes the file instead of leaving an empty
    // queue.
    EXPECT_FALSE(QFile::exists(queue.queueFile()));
}

TEST(OfflineQueueFileTest, DroppingSentEntriesKeepsWhatWasQueuedMeanwhileAndAForeignFile)
{
    const QString file = QString::fromStdString(::testing::TempDir()) + "/offline-drop.dat";
    ASSERT_TRUE(OfflineQueue::write(file, {{"offlog", QVariantList{1, 2, 3}}, {"bookmove", QVariantList{"m"}}}));
    // Only the entries named as sent are removed: 1 and 2 go, while 3 stands for one queued during
    // the send and stays.
    ASSERT_TRUE(OfflineQueue::dropSent(file, "offlog", {1, 2}));
    EXPECT_EQ(OfflineQueue::read(file), (QVariantMap{{"offlog", QVariantList{3}}, {"bookmove", QVariantList{"m"}}}));
    ASSERT_TRUE(OfflineQueue::dropSent(file, "offlog", {3}));
    ASSERT_TRUE(OfflineQueue::dropSent(file, "bookmove", {"m"}));
    // The file outlives the emptied offlog kind and goes only with the last kind.
    EXPECT_FALSE(QFile::exists(file));

    QFile broken(file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not json");
    broken.close();
    // Content that cannot be parsed is reported as a failure and left byte for byte, never
    // replaced by an empty queue.
    EXPECT_FALSE(OfflineQueue::dropSent(file, "offlog", {1}));
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("not json"));
    QFile::remove(file);
}

} // namespace
