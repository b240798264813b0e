// Finding a book's record and the shelf's order: a book is found by its own values only, books of equal
// times keep their stored order, and the sort mode is the shelf's own, not the file's.

#include "reader/data/DefaultShelf.h"
#include "reader/data/ShelfOrder.h"

#include "tests/reader/data/DataTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

namespace
{

QDomNamedNodeMap book(const QList<QPair<QString, QString>> &attributes)
{
    return makeAttributeMap(attributes);
}

class ShelfRecordsTest : public datatest::DataTest
{
protected:
    // A shelf saved with the books in this stored order and the sort mode, then read by a new shelf.
    DefaultShelf reread(const QList<QDomNamedNodeMap> &books, int sortMode)
    {
        {
            DefaultShelf shelf;
            shelf.setFileName(workFile("book.xml"));
            for (const QDomNamedNodeMap &each : books)
                shelf.addBook(each, attributeValue(each, "bookid"));
            shelf.setSortMode(sortMode);
            EXPECT_EQ(shelf.save(), 0);
        }
        DefaultShelf loaded;
        loaded.setFileName(workFile("book.xml"));
        EXPECT_EQ(loaded.load(), 0);
        return loaded;
    }
};

TEST_F(ShelfRecordsTest, ABookIsFoundByItsOwnValuesAndAnEmptyValueFindsNothing)
{
    DefaultShelf shelf;
    // The imported book comes first, as it does once it sorts first.
    shelf.addBook(book({{"local", "true"}, {"userid", ""}, {"filepath", "/a.pdf"}, {"readprogress", "20"}}), "");
    shelf.addBook(book({{"local", "true"}, {"userid", "u1"}, {"filepath", "/b.pdf"}}), "");
    shelf.addBook(book({{"bookid", "7"}, {"userid", "u1"}, {"filepath", "/7.qvbf"}}), "7");

    EXPECT_EQ(attributeValue(shelf.findBook("bookid", "7", "userid", "u1"), "filepath"), "/7.qvbf");
    EXPECT_EQ(attributeValue(shelf.findBookById("u1", "7"), "filepath"), "/7.qvbf");
    EXPECT_TRUE(shelf.findBookById("u1", "8").isEmpty());
    EXPECT_TRUE(shelf.findBookById("u1", "").isEmpty());
    EXPECT_TRUE(shelf.findBookById("", "7").isEmpty());
    EXPECT_TRUE(shelf.findBook("userid", "u1", "filepath", "").isEmpty());
    EXPECT_EQ(shelf.indexOfBook("u1", ""), -1);
    // An imported book without an owner is every user's, found by its path.
    EXPECT_EQ(attributeValue(shelf.findBook("userid", "u2", "filepath", "/a.pdf"), "readprogress"), "20");
    EXPECT_TRUE(shelf.findBook("userid", "u2", "filepath", "/b.pdf").isEmpty());

    EXPECT_FALSE(shelf.setBookAttributes("u1", "8", {{"readEnableHour", "5"}}));
    EXPECT_TRUE(shelf.setBookAttributes("u1", "7", {{"readEnableHour", "5"}}));
    EXPECT_EQ(attributeValue(shelf.bookAt(2), "readEnableHour"), "5");
    EXPECT_TRUE(shelf.bookAt(0).namedItem("readEnableHour").isNull());
}

TEST_F(ShelfRecordsTest, BooksOfEqualTimesComeInStoredOrderNewestFirstAndReversedOldestFirst)
{
    // Stored in an order that is not the order of the ids.
    const QList<QPair<QString, QString>> stored{{"k2", "2024-05-01 10:00:00"},
                                                {"k10", "2024-05-01 10:00:00"},
                                                {"c", "2024/05/01 09:00:00"},
                                                {"d", ""},
                                                {"k1", "2024-05-01 10:00:00"}};
    const struct
    {
        int mode;
        QStringList expected;
    } cases[] = {
        {0, {"k2", "k10", "k1", "c", "d"}}, {1, {"d", "c", "k1", "k10", "k2"}}, {2, {"k2", "k10", "k1", "c", "d"}},
        {3, {"d", "c", "k1", "k10", "k2"}}, {7, {"k2", "k10", "c", "d", "k1"}},
    };
    for (const auto &c : cases)
    {
        QList<QDomNamedNodeMap> books;
        QStringList keys;
        for (const auto &[key, time] : stored)
        {
            books.append(book({{"bookid", key}, {c.mode < 2 ? "readtime" : "addtime", time}}));
            keys.append(key);
        }
        sortShelfBooks(books, keys, c.mode);
        EXPECT_EQ(keys, c.expected) << "mode " << c.mode;
        // Sorted again as the shelf sorts a list it has sorted before, the order stays.
        sortShelfBooks(books, keys, c.mode, c.mode == 1 || c.mode == 3);
        EXPECT_EQ(keys, c.expected) << "again, mode " << c.mode;
    }
}

TEST_F(ShelfRecordsTest, TheSortModeIsTheShelfsOwnAndNotInTheFile)
{
    DefaultShelf shelf = reread({book({{"bookid", "1"}, {"addtime", "2024-05-01 10:00:00"}}),
                                 book({{"bookid", "2"}, {"addtime", "2024-05-02 10:00:00"}})},
                                3);
    // A new shelf sorts by reading time, whatever the shelf that wrote the file showed.
    EXPECT_EQ(shelf.sortMode(), 0);
    QFile file(workFile("book.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    EXPECT_FALSE(bytes.contains("<sort"));
    EXPECT_TRUE(bytes.indexOf("<classifies") < bytes.indexOf("<books>"));
    // Written in the order shown (oldest addition first), the file is read in that order.
    EXPECT_EQ(shelf.bookKeys(), QStringList({"1", "2"}));

    // A file written with a sort element still loads; the element is passed over.
    bytes.replace("<classifies", "<sort mode=\"2\"/>\n    <classifies");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    DefaultShelf older;
    older.setFileName(workFile("book.xml"));
    ASSERT_EQ(older.load(), 0);
    EXPECT_EQ(older.sortMode(), 0);
    EXPECT_EQ(older.bookKeys(), QStringList({"1", "2"}));

    // A shelf keeps the mode it was given through a new load.
    older.setSortMode(2);
    ASSERT_EQ(older.load(), 0);
    EXPECT_EQ(older.sortMode(), 2);
    EXPECT_EQ(older.bookKeys(), QStringList({"2", "1"}));
}

} // namespace
