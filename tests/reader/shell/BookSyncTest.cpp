/*
 * Checks how BookSync asks the service about a book and what it does with the answer. Its host is
 * a set of lambdas that store request bodies in one list and effects, as short texts, in another,
 * so tests can compare the order of effects as well as their presence. A test usually calls sync
 * for a book and then answered with a built reply; without a pending sync the answer goes to the
 * current book.
 */
#include "reader/shell/BookSync.h"
#include "tests/reader/support/ReaderTest.h"

#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace
{

class BookSyncTest : public readertest::ReaderTest
{
protected:
    // The lambdas capture the fixture and read its flags when called, so a test may change them
    // after this call. The returned object must not outlive the fixture.
    BookSync make()
    {
        BookSync::Host host;
        host.send = [this](const QByteArray &body) { sent.append(body); };
        host.currentBookId = [] { return QStringLiteral("current"); };
        host.isWithdrawnBoxOpen = [this] { return boxOpen; };
        host.endOpening = [this] { calls.append("endOpening"); };
        host.setAttribute = [this](const QString &bookId, const QString &name, const QString &value) {
            calls.append(bookId + ':' + name + '=' + value);
        };
        // The id is ignored: the flag and the path describe whichever book is asked for. An empty
        // optional stands for a book that is not on the shelf.
        host.shelfPath = [this](const QString &) -> std::optional<QString> {
            if (onShelf)
                return path;
            return std::nullopt;
        };
        host.deleteBook = [this](const QString &path, const QString &bookId) { calls.append("delete " + path + ' ' + bookId); };
        host.reloadShelf = [this] { calls.append("reload"); };
        host.openRequested = [this] { return openRequested; };
        host.startDownload = [this] { calls.append("download"); };
        return BookSync(std::move(host));
    }

    // Wraps the three flags the way the service nests them: a list under out, whose element holds
    // them under value.
    static ServiceAnswer answer(int status, bool onSale, bool bought, bool finished)
    {
        const QVariantMap value{{"sjflag", onSale}, {"ifbuy", bought}, {"iffinish", finished}};
        ServiceAnswer reply;
        reply.status = status;
        reply.values = QVariantMap{{"out", QVariantList{QVariantMap{{"value", value}}}}};
        return reply;
    }

    QList<QByteArray> sent;
    QStringList calls;
    bool boxOpen = false;
    bool onShelf = true;
    // True by default, which keeps the download step out of the expected calls in the tests that
    // do not concern it.
    bool openRequested = true;
    QString path = QStringLiteral("/books/b1");
};

TEST_F(BookSyncTest, EachBookIsSyncedOnceUntilForgotten)
{
    BookSync sync = make();
    sync.sync("b1");
    // Sends nothing, because b1 was already asked about. Forgetting it allows a second request and
    // forgetting all a third, which gives the three counted at the end.
    sync.sync("b1");
    EXPECT_EQ(sent.size(), 1);
    EXPECT_EQ(sync.bookId(), "b1");
    sync.forget({"b1"});
    sync.sync("b1");
    sync.forgetAll();
    sync.sync("b1");
    EXPECT_EQ(sent.size(), 3);
}

TEST_F(BookSyncTest, TheAnswerMarksTheBookOrOffersItsDeletion)
{
    struct Case
    {
        const char *name;
        int status;
        bool onSale, bought, boxOpen, onShelf;
        int button; // answer to the deletion prompt, -1: none expected
        QStringList calls;
    };
    // Status 0 and 1 are both accepted, while 2 changes nothing. Being on sale or bought is enough
    // to keep a book readable. A withdrawn book prompts unless the withdrawn box is already open.
    // Button 0 deletes it, but without a shelf path there is nothing to delete, so the last case
    // ends like a kept book.
    const QList<Case> cases{
        {"failed", 2, false, false, false, true, -1, {}},
        {"on sale", 1, true, false, false, true, -1, {"b1:complete=true", "b1:readenable=true"}},
        {"bought", 0, false, true, false, true, -1, {"b1:complete=true", "b1:readenable=true"}},
        {"withdrawn, opener told", 1, false, false, true, true, -1, {"b1:readenable=false", "endOpening"}},
        {"withdrawn, deleted", 1, false, false, false, true, 0, {"delete /books/b1 b1", "endOpening"}},
        {"withdrawn, kept", 1, false, false, false, true, 1, {"b1:readenable=false", "reload", "endOpening"}},
        {"withdrawn, not shelved", 1, false, false, false, false, 0, {"b1:readenable=false", "reload", "endOpening"}},
    };
    for (const Case &c : cases)
    {
        calls.clear();
        prompter().clear();
        boxOpen = c.boxOpen;
        onShelf = c.onShelf;
        if (c.button >= 0)
            prompter().answer(c.button);
        // A new object for each case has no memory of b1, so the sync below is not skipped as a
        // repeat.
        BookSync sync = make();
        sync.sync("b1");
        sync.answered(answer(c.status, c.onSale, c.bought, true));
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(prompter().texts().size(), c.button >= 0 ? 1 : 0) << c.name;
        // The pending book is cleared after a failed answer too, so a later answer is not credited
        // to it.
        EXPECT_TRUE(sync.bookId().isEmpty()) << c.name;
    }
}

TEST_F(BookSyncTest, AReadableBookWhoseOpeningWasNotHandedOnIsDownloadedWhenItsFileIsMissing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString present = folder.filePath("b1.qvbf");
    QFile file(present);
    // Opening for writing creates an empty file, which is enough because only its presence matters
    // here.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Case
    {
        const char *name;
        bool openRequested;
        QString path;
        bool onSale;
        bool downloads;
    };
    // A download needs all three conditions: the opening was not handed on, the file is missing
    // and the book is readable. The cases other than the third each break one of them.
    const QList<Case> cases{
        {"opening handed on, file missing", true, folder.filePath("gone.qvbf"), true, false},
        {"not handed on, file there", false, present, true, false},
        {"not handed on, file missing", false, folder.filePath("gone.qvbf"), true, true},
        {"withdrawn, file missing", false, folder.filePath("gone.qvbf"), false, false},
    };
    for (const Case &c : cases)
    {
        calls.clear();
        prompter().clear();
        // A withdrawn book brings up the deletion prompt, which needs an answer. Button 1 keeps
        // the book.
        if (!c.onSale)
            prompter().answer(1);
        openRequested = c.openRequested;
        path = c.path;
        BookSync sync = make();
        sync.sync("b1");
        sync.answered(answer(1, c.onSale, false, false));
        // Looks for the one entry instead of comparing the whole list, since the attribute changes
        // are logged there too.
        EXPECT_EQ(calls.contains("download"), c.downloads) << c.name << ": " << calls.join('|').toStdString();
    }
}

TEST_F(BookSyncTest, AnAnswerWithoutAPendingSyncIsForTheCurrentBook)
{
    BookSync sync = make();
    // No sync came first, so the id comes from the host's currentBookId. The unfinished flag is
    // written out as complete=false, not left unset.
    sync.answered(answer(1, true, false, false));
    EXPECT_EQ(calls, (QStringList{"current:complete=false", "current:readenable=true"}));
}

} // namespace
