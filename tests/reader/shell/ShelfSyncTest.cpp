/*
 * Feeds made-up service answers to ShelfSync and checks both the outcome it reports and the shelf
 * it leaves behind. The first three tests write a shelf file by hand, load it, apply an answer and
 * then load the file again, so their shelf checks see what the merge saved rather than what the
 * object holds in memory. The file in the current data folder is the state that ties these steps
 * together. The last test compares two routes to the same screen: a preview built from the answer
 * alone, and a full merge followed by a sort.
 */
#include "reader/data/DefaultShelf.h"
#include "reader/data/Json.h"
#include "reader/shell/ShelfSync.h"
#include "tests/reader/data/DataTestSupport.h"
#include "tests/reader/support/ReaderTest.h"

#include <QFile>

#include <gtest/gtest.h>

namespace
{

// The helpers share one file, path(), so writeShelf has to run before loaded(), which expects load
// to return 0.
class ShelfSyncTest : public readertest::ReaderTest
{
protected:
    // A shelf file as written by hand (no "version" unless asked): u1's books 1 (in A) and 2, u1's
    // import, and u2's book 2.
    void writeShelf(bool withVersion)
    {
        // The leading space belongs to the value: without a version the root tag closes up to a
        // plain bookshelf tag, with one it reads as an ordinary attribute.
        const QString version = withVersion ? QStringLiteral(" version=\"1.8.2\"") : QString();
        const QString xml = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<bookshelf%1><classifies><classify name=\"A\" time=\"2020-01-01 "
            "00:00:00\"/></classifies><books>"
            "<book bookid=\"1\" userid=\"u1\" local=\"false\" classify=\"A\" filepath=\"/x/1.ebk\" addtime=\"2020-01-01 "
            "00:00:00\">1</book>"
            "<book bookid=\"2\" userid=\"u1\" local=\"false\" classify=\"未分类\" filepath=\"/x/2.ebk\">2</book>"
            "<book userid=\"u1\" local=\"true\" classify=\"未分类\" filepath=\"/x/mine.pdf\">1001</book>"
            "<book bookid=\"2\" userid=\"u2\" local=\"false\" classify=\"未分类\" filepath=\"/y/2.ebk\">2</book>"
            "</books></bookshelf>")
                                .arg(version);
        // The file is closed, and so flushed, when it goes out of scope at the end of the helper;
        // a loaded() after the call reads the whole text. A failed ASSERT here leaves just this
        // helper, not the test.
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(xml.toUtf8());
    }
    QString path() const { return DataFolder::current().bookShelfFile(); }
    // Each call reads the file into a new shelf. The check is an EXPECT because an ASSERT can't be
    // used in a function that returns a value.
    DefaultShelf loaded()
    {
        DefaultShelf shelf;
        shelf.setFileName(path());
        EXPECT_EQ(shelf.load(), 0);
        return shelf;
    }
    // Two rc values are nested here: the outer one is 1 for a good answer, the inner one is the
    // number of books. An empty list thus gives rc 1 outside, rc 0 inside and an empty dolist.
    static QByteArray answer(const QVariantList &books)
    {
        return serializeJson(QVariantMap{
            {"rc", 1},
            {"out", QVariantList{QVariantMap{{"value", QVariantMap{{"rc", books.size()}, {"dolist", books}}}}}}});
    }
    // The time is written with slashes, while the shelf stores dashes, so the merge has to convert
    // it. An empty className stands for a book without a category.
    static QVariantMap listed(const QString &id, const QString &className, int fileType = 0)
    {
        return {{"bookId", id},      {"time", "2021/03/05 10:00:00"}, {"fileType", fileType}, {"filesize", "1.00MB"},
                {"title", "书" + id}, {"cover", "http://h/c.jpg"},    {"className", className}, {"author", "作者"},
                {"press", "出版社"}};
    }
};

TEST_F(ShelfSyncTest, NewChangedMovedAndRemovedBooksMerge)
{
    writeShelf(true);
    DefaultShelf shelf = loaded();
    ShelfSync sync(shelf, "/prog", "u1");
    // The list holds one case per entry: a known book in another category, a new book without a
    // category, an id that would climb out of the book folder, a category with a slash, and a new
    // book of file type 2. Book 2 is left out, which is what removes it for u1.
    const ShelfSyncOutcome outcome = sync.apply(answer({listed("1", "B"), listed("5", "", 1), listed("../x", "C"),
                                                        listed("6", "a/b"), listed("7", QStringLiteral("书架"), 2)}));
    ASSERT_EQ(outcome.kind, ShelfSyncOutcome::Kind::Merged);
    EXPECT_EQ(outcome.listedIds, QStringList({"1", "5", "7"}));
    EXPECT_EQ(outcome.skipped, QStringList({"../x", "6"}));
    EXPECT_TRUE(outcome.moves.isEmpty());

    DefaultShelf result = loaded();
    EXPECT_EQ(result.bookCount(), 5); // 1, 5, 7, the import and u2's book 2; u1's book 2 is gone
    EXPECT_EQ(result.indexOfBook("u1", "2"), -1);
    EXPECT_GE(result.indexOfBook("u2", "2"), 0);
    EXPECT_GE(result.indexOfLocalFile("/x/mine.pdf"), 0);
    // A move changes the category alone; the path stays, as the book's file is still where it was.
    const QDomNamedNodeMap moved = result.bookAt(result.indexOfBook("u1", "1"));
    EXPECT_EQ(attributeValue(moved, "classify"), "B");
    EXPECT_EQ(attributeValue(moved, "filepath"), "/x/1.ebk");
    const QDomNamedNodeMap added = result.bookAt(result.indexOfBook("u1", "5"));
    // The path is built as program folder, books, user, id and then id plus ending: file type 1
    // gives .qvbf.prev and qvbfflag true, file type 2 gives .epub for book 7 below.
    EXPECT_EQ(attributeValue(added, "filepath"), "/prog/books/u1/5/5.qvbf.prev");
    EXPECT_EQ(attributeValue(added, "addtime"), "2021-03-05 10:00:00");
    EXPECT_EQ(attributeValue(added, "classify"), QStringLiteral("未分类"));
    EXPECT_EQ(attributeValue(added, "qvbfflag"), "true");
    EXPECT_EQ(attributeValue(added, "download"), "0");
    EXPECT_EQ(attributeValue(added, "publisher"), QStringLiteral("出版社"));
    EXPECT_EQ(attributeValue(result.bookAt(result.indexOfBook("u1", "7")), "filepath"), "/prog/books/u1/7/7.epub");
    // A new category from the service gets an entry of its own, but 未分类 is just a value on the
    // books and must not appear in the category list.
    int position = -1;
    EXPECT_TRUE(result.indexOfClassify("B", position));
    EXPECT_FALSE(result.indexOfClassify(QStringLiteral("未分类"), position));
}

// Runs the same disagreement twice over one file. The order matters: the first merge starts from a
// file without a version and saves one, and that version is what switches the rule for the second.
TEST_F(ShelfSyncTest, KeepLocalCategorySwitchBothWays)
{
    writeShelf(false);
    {
        DefaultShelf shelf = loaded();
        ShelfSync sync(shelf, "/prog", "u1");
        // Book 1 is in A locally while the service lists it under 书架, its name for no category: A
        // stays and one move from 书架 to A is reported. Book 2 has no category on either side, so
        // it adds no move.
        const ShelfSyncOutcome outcome = sync.apply(answer({listed("1", QStringLiteral("书架")), listed("2", "")}));
        EXPECT_EQ(attributeValue(loaded().bookAt(loaded().indexOfBook("u1", "1")), "classify"), "A");
        ASSERT_EQ(outcome.moves.size(), 1);
        EXPECT_EQ(outcome.moves[0].toMap(),
                  (QVariantMap{{"oldBookShelfClassName", QStringLiteral("书架")}, {"newBookShelfClassName", "A"}, {"bookId", "1"}}));
        EXPECT_TRUE(outcome.suppressMoveTip);
    }
    // Saved by the merge, the file now has a version: the service's "no category" wins.
    DefaultShelf shelf = loaded();
    // Without a version the second merge would keep A again and the checks below would test the
    // wrong rule.
    ASSERT_FALSE(shelf.version().isEmpty());
    ShelfSync sync(shelf, "/prog", "u1");
    const ShelfSyncOutcome outcome = sync.apply(answer({listed("1", QStringLiteral("书架"))}));
    EXPECT_EQ(attributeValue(loaded().bookAt(loaded().indexOfBook("u1", "1")), "classify"), QStringLiteral("未分类"));
    EXPECT_TRUE(outcome.moves.isEmpty());
    EXPECT_FALSE(outcome.suppressMoveTip);
}

TEST_F(ShelfSyncTest, BadAnswersChangeNothingAndAnEmptyListEmptiesTheUsersServiceBooks)
{
    writeShelf(true);
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Comparing raw bytes after the four bad answers also catches a save that keeps the books but
    // writes them differently.
    const QByteArray before = file.readAll();
    file.close();
    DefaultShelf shelf = loaded();
    ShelfSync sync(shelf, "/prog", "u1");
    // Text cut off in the middle and valid JSON with an array as its root both count as
    // unparsable; an object is then told apart by its rc, -1 being ignored and 0 meaning no list.
    EXPECT_EQ(sync.apply("{\"rc\":1,\"out\":[{\"value\":").kind, ShelfSyncOutcome::Kind::Unparsable);
    EXPECT_EQ(sync.apply("[1,2]").kind, ShelfSyncOutcome::Kind::Unparsable);
    EXPECT_EQ(sync.apply("{\"rc\":-1,\"out\":[]}").kind, ShelfSyncOutcome::Kind::Ignored);
    EXPECT_EQ(sync.apply("{\"rc\":0,\"out\":[]}").kind, ShelfSyncOutcome::Kind::NoList);
    EXPECT_EQ(datatest::writtenFileBytes(path()), before);

    // A good answer with no books is an instruction, unlike the bad ones: of the four books in the
    // file, u1's 1 and 2 go.
    const ShelfSyncOutcome empty = sync.apply(answer({}));
    EXPECT_TRUE(empty.emptyShelf);
    const DefaultShelf result = loaded();
    EXPECT_EQ(result.bookCount(), 2); // the import and u2's book
}

// A shelf with no books yet shows the first screen of the list before the list merges: the same books,
// in the same order and with the same records as the merged shelf's first screen, in every sort.
TEST_F(ShelfSyncTest, TheFirstScreenOfANewShelfIsTheMergedShelfsFirstScreen)
{
    QVariantList books;
    for (int index = 0; index < 150; ++index)
    {
        // The product is taken before the remainder, and 7 shares no factor with 150, so the ids
        // are 150 different numbers from 5000 down to 4851 in mixed order: 5000, 4993, and at
        // index 22 4996. Every third book has no category.
        QVariantMap book = listed(QString::number(5000 - index * 7 % 150), index % 3 ? "C" : "");
        // Nine dates for 150 books leave many books with equal times, so both routes must also
        // agree on the order of ties.
        book["time"] = QStringLiteral("2021/03/%1 10:00:00").arg(1 + index % 9, 2, 10, QChar('0'));
        books.append(book);
    }
    const QVariantMap root = parseJson(answer(books)).toMap();
    for (int mode = 0; mode < 4; ++mode)
    {
        DefaultShelf preview;
        ShelfSync sync(preview, "/prog", "u1");
        const ShelfContent first = sync.firstScreen(root, mode, 100);
        EXPECT_EQ(preview.bookCount(), 0) << "nothing is stored";
        ASSERT_EQ(first.books.size(), 100);

        // Removing the file left by the previous mode makes each merge start from no shelf at all.
        QFile::remove(path());
        DefaultShelf shelf;
        shelf.setFileName(path());
        shelf.sortBy(mode);
        ShelfSync merge(shelf, "/prog", "u1");
        ASSERT_EQ(merge.apply(root).kind, ShelfSyncOutcome::Kind::Merged);
        // Sorted again because the books came in after the first call.
        shelf.sortBy(mode);
        EXPECT_EQ(first.keys, shelf.bookKeys().mid(0, 100)) << "mode " << mode;
        // Samples positions 0, 33, 66 and 99, which include both ends of the screen.
        for (int position = 0; position < 100; position += 33)
            for (const char *name : {"filepath", "classify", "addtime", "booknameori", "qvbfflag"})
                EXPECT_EQ(attributeValue(first.books[position], name), attributeValue(shelf.bookAt(position), name))
                    << name;
        EXPECT_EQ(first.classifies.size(), 1);
    }
    // A list no longer than the screen merges as it is.
    DefaultShelf shelf;
    EXPECT_TRUE(ShelfSync(shelf, "/prog", "u1").firstScreen(root, 0, 150).books.isEmpty());
}

} // namespace
