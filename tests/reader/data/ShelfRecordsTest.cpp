// Finding a book's record and the shelf's order: a book is found by its own values only, books of equal
// times keep one order however they were stored, and the sort mode lives in the file.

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

TEST_F(ShelfRecordsTest, BooksOfEqualTimesKeepOneOrderHoweverTheyWereStored)
{
    const QList<QDomNamedNodeMap> unread{
        book({{"bookid", "k1"}, {"addtime", "2024-05-01 10:00:00"}}),
        book({{"bookid", "k2"}, {"addtime", "2024-05-01 10:00:00"}}),
        book({{"bookid", "k3"}, {"addtime", "2024-05-01 10:00:00"}}),
        book({{"bookid", "k10"}, {"addtime", "2024-05-01 10:00:00"}}),
        book({{"bookid", "k4"}, {"addtime", "2024-04-01 10:00:00"}}),
    };
    QList<QDomNamedNodeMap> reversed;
    for (const QDomNamedNodeMap &each : unread)
        reversed.prepend(each);
    // Never read: the ids in their order in the reading orders; the oldest-first orders are the others
    // read backwards.
    const struct
    {
        int mode;
        QStringList expected;
    } cases[] = {
        {0, {"k1", "k2", "k3", "k4", "k10"}},
        {1, {"k10", "k4", "k3", "k2", "k1"}},
        {2, {"k1", "k2", "k3", "k10", "k4"}},
        {3, {"k4", "k10", "k3", "k2", "k1"}},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(reread(unread, c.mode).bookKeys(), c.expected) << "mode " << c.mode;
        EXPECT_EQ(reread(reversed, c.mode).bookKeys(), c.expected) << "mode " << c.mode;
        // Written by a shelf that read it, and read again, the order stays.
        DefaultShelf again = reread(reversed, c.mode);
        again.setAttribute(again.bookAt(0), "classify", "A");
        ASSERT_EQ(again.save(), 0);
        DefaultShelf third;
        third.setFileName(workFile("book.xml"));
        ASSERT_EQ(third.load(), 0);
        EXPECT_EQ(third.bookKeys(), c.expected) << "mode " << c.mode;
    }
}

TEST_F(ShelfRecordsTest, TheSortModeIsStoredInTheFileAndReadBack)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        DefaultShelf shelf = reread({book({{"bookid", "1"}})}, mode);
        EXPECT_EQ(shelf.sortMode(), mode);
        QFile file(workFile("book.xml"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains(QStringLiteral("<sort mode=\"%1\"/>").arg(mode).toLatin1()));
    }
    // A mode the shelf cannot show reads as the first.
    QFile file(workFile("book.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    bytes.replace("<sort mode=\"3\"/>", "<sort mode=\"9\"/>");
    file.resize(0);
    file.write(bytes);
    file.close();
    DefaultShelf odd;
    odd.setFileName(workFile("book.xml"));
    ASSERT_EQ(odd.load(), 0);
    EXPECT_EQ(odd.sortMode(), 0);
}

} // namespace
