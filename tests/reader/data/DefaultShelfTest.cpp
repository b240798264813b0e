/*
 * Exercises the book shelf and its XML file in GBK: books as attribute maps in a fixed order, a
 * key for each position, a list of categories with their times, and an index from category to book
 * positions. Most tests fill a shelf, let it write the file and load that file into a second
 * shelf. Sort mode -1 matters there, because it keeps the stored order, while other modes may
 * reorder on load and hide what was written. Some calls change just the memory and others save as
 * well, and the tests check which.
 */
#include "reader/data/DefaultShelf.h"

#include "tests/reader/data/DataTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QFile>
#include <QTextCodec>

using datatest::attributesOf;

namespace
{

// Lets a test write a book as a braced list of pairs. Attributes left out are absent, as with an
// imported book that has no bookid.
QDomNamedNodeMap book(const QList<QPair<QString, QString>> &attributes)
{
    return makeAttributeMap(attributes);
}

// Names in shelf order, so one comparison checks both which books are there and how they are
// sorted.
QStringList namesOf(const DefaultShelf &shelf)
{
    QStringList names;
    for (int position = 0; position < shelf.bookCount(); ++position)
        names.append(attributeValue(shelf.bookAt(position), "bookname"));
    return names;
}

class DefaultShelfTest : public datatest::DataTest
{
protected:
    // A shelf on a file of the work folder, saved with the given books (stored in this order) and loaded
    // again in the sort mode.
    DefaultShelf savedShelf(const QList<QDomNamedNodeMap> &books, int sortMode = 0)
    {
        DefaultShelf shelf;
        shelf.setFileName(workFile("book.xml"));
        for (const QDomNamedNodeMap &each : books)
            shelf.addBook(each, attributeValue(each, "bookid"));
        // Set before the save so that the file holds the books in the order given and the later
        // load does the sorting.
        shelf.setSortMode(-1);
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and do
        // not compile in a function that returns one.
        EXPECT_EQ(shelf.save(), 0);
        DefaultShelf loaded;
        // The mode has to be set before the load, which sorts by it.
        loaded.setSortMode(sortMode);
        loaded.setFileName(workFile("book.xml"));
        EXPECT_EQ(loaded.load(), 0);
        return loaded;
    }
};

} // namespace

TEST_F(DefaultShelfTest, LoadsAHandWrittenGbkShelfWithEveryAttribute)
{
    DefaultShelf shelf;
    shelf.setFileName(datatest::fixturePath("book.xml"));
    ASSERT_EQ(shelf.load(), 0);

    EXPECT_EQ(shelf.version(), "1.8.2");
    ASSERT_EQ(shelf.classifyCount(), 2);
    // A category is a pair of its name and a time.
    EXPECT_EQ(shelf.classifies()[0], DefaultShelf::Classify("小说", "2020-05-01 08:00:00"));
    EXPECT_EQ(shelf.classifies()[1], DefaultShelf::Classify("历史 & 传记", "2021-01-02 03:04:05"));

    // The element without attributes is skipped; newest reading first, an empty time last.
    ASSERT_EQ(shelf.bookCount(), 3);
    // The imported book has an empty bookid, yet it needs a key; it was numbered 1001 on load.
    EXPECT_EQ(shelf.bookKeys(), QStringList({"1001", "9001", "9002"}));
    EXPECT_EQ(attributesOf(shelf.bookAt(0)), (QMap<QString, QString>{{"bookid", ""},
                                                                     {"userid", ""},
                                                                     {"local", "true"},
                                                                     {"filepath", "/home/读者/书/史记.pdf"},
                                                                     {"bookname", "史记"},
                                                                     {"classify", "历史 & 传记"},
                                                                     {"readtime", "2022-01-01 00:00:00"},
                                                                     {"addtime", "2020-02-01 09:00:00"}}));
    // The reading time keeps its slashes. They are understood for sorting but not rewritten in the
    // attribute.
    EXPECT_EQ(attributesOf(shelf.bookAt(1)), (QMap<QString, QString>{{"bookid", "9001"},
                                                                     {"userid", "u01"},
                                                                     {"bookname", "红楼梦"},
                                                                     {"author", "曹雪芹"},
                                                                     {"classify", "小说"},
                                                                     {"readtime", "2021/03/04 10:00:00"},
                                                                     {"addtime", "2020-01-01 09:00:00"},
                                                                     {"download", "1"},
                                                                     {"downprogress", "100"}}));
    EXPECT_EQ(attributeValue(shelf.bookAt(2), "bookname"), "<三国> \"演义\"");
    // The index holds positions on the sorted shelf, not book ids.
    EXPECT_EQ(shelf.booksOfClassify("小说"), QVector<int>({1, 2}));
    EXPECT_EQ(shelf.booksOfClassify("历史 & 传记"), QVector<int>({0}));
    EXPECT_TRUE(shelf.booksOfClassify("未分类").isEmpty());
}

TEST_F(DefaultShelfTest, OwnSaveWritesGbkAndLoadsBackEqual)
{
    DefaultShelf original;
    original.setFileName(datatest::fixturePath("book.xml"));
    ASSERT_EQ(original.load(), 0);
    // Works on a copy, so that the save does not write over the fixture.
    ASSERT_TRUE(datatest::writeBytes(workFile("book.xml"), datatest::fileBytes(datatest::fixturePath("book.xml"))));
    DefaultShelf saved;
    saved.setFileName(workFile("book.xml"));
    ASSERT_EQ(saved.load(), 0);
    ASSERT_EQ(saved.save(), 0);

    const QByteArray written = datatest::fileBytes(workFile("book.xml"));
    EXPECT_TRUE(written.startsWith(
        "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<bookshelf version=\"1.8.2\">\n    <classifies>"));
    EXPECT_TRUE(written.contains(QTextCodec::codecForName("GBK")->fromUnicode("红楼梦")));
    // The GBK bytes alone would not rule out that the name was also written somewhere as UTF-8.
    EXPECT_FALSE(written.contains(QString("红楼梦").toUtf8()));

    DefaultShelf copy;
    copy.setFileName(workFile("book.xml"));
    ASSERT_EQ(copy.load(), 0);
    // Compared with the shelf read from the fixture, so the copy has been through two loads and a
    // save.
    EXPECT_EQ(copy.classifies(), original.classifies());
    EXPECT_EQ(copy.bookKeys(), original.bookKeys());
    ASSERT_EQ(copy.bookCount(), original.bookCount());
    for (int position = 0; position < copy.bookCount(); ++position)
        EXPECT_EQ(attributesOf(copy.bookAt(position)), attributesOf(original.bookAt(position)));
}

TEST_F(DefaultShelfTest, AnEmptyShelfWritesItsFrame)
{
    DefaultShelf shelf;
    shelf.setFileName(workFile("book.xml"));
    ASSERT_EQ(shelf.save(), 0);
    // The whole file is compared byte for byte: the version is there although nothing was loaded,
    // and both lists are written even when empty.
    EXPECT_EQ(datatest::fileBytes(workFile("book.xml")), QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?>\n"
                                                                    "<bookshelf version=\"1.8.2\">\n"
                                                                    "    <classifies/>\n"
                                                                    "    <books/>\n"
                                                                    "</bookshelf>\n"));
}

TEST_F(DefaultShelfTest, TheUnclassifiedCategoryIsWrittenButNotReadBack)
{
    DefaultShelf shelf;
    shelf.setFileName(workFile("book.xml"));
    EXPECT_TRUE(shelf.createClassify("未分类"));
    EXPECT_TRUE(shelf.createClassify("诗"));
    // A name that exists already is refused and not added twice.
    EXPECT_FALSE(shelf.createClassify("诗"));
    ASSERT_EQ(shelf.save(), 0);
    EXPECT_TRUE(
        datatest::fileBytes(workFile("book.xml")).contains(QTextCodec::codecForName("GBK")->fromUnicode("未分类")));
    // The load replaces the categories in memory: two were held and written, and one comes back.
    ASSERT_EQ(shelf.load(), 0);
    ASSERT_EQ(shelf.classifyCount(), 1);
    EXPECT_EQ(shelf.classifyName(0), "诗");
    // An index behind the last category gives an empty name.
    EXPECT_EQ(shelf.classifyName(1), "");
}

// A sort mode and the book names in the order it should produce.
struct SortCase
{
    int mode;
    QStringList expected;
};

void PrintTo(const SortCase &sortCase, std::ostream *out)
{
    *out << "mode " << sortCase.mode;
}

// Takes savedShelf() from the plain fixture and the mode from the parameter.
class DefaultShelfSortTest : public DefaultShelfTest, public testing::WithParamInterface<SortCase>
{
};

// Stored order A, B, C, D, E: A and B read at the same time, C with "/" in its date (the same day as D
// in "-" form, one hour later), E never read.
TEST_P(DefaultShelfSortTest, OrdersByTimeWithTheRulesForEqualSlashedAndEmptyTimes)
{
    const DefaultShelf shelf = savedShelf(
        {
            book({{"bookid", "1"},
                  {"bookname", "A"},
                  {"readtime", "2021-01-01 10:00:00"},
                  {"addtime", "2020-01-05 00:00:00"}}),
            book({{"bookid", "2"},
                  {"bookname", "B"},
                  {"readtime", "2021-01-01 10:00:00"},
                  {"addtime", "2020-01-04 00:00:00"}}),
            book({{"bookid", "3"},
                  {"bookname", "C"},
                  {"readtime", "2020/06/12 11:00:00"},
                  {"addtime", "2020-01-03 00:00:00"}}),
            book({{"bookid", "4"},
                  {"bookname", "D"},
                  {"readtime", "2020-06-12 10:00:00"},
                  {"addtime", "2020-01-02 00:00:00"}}),
            book({{"bookid", "5"}, {"bookname", "E"}, {"readtime", ""}, {"addtime", "2020-01-01 00:00:00"}}),
        },
        GetParam().mode);
    EXPECT_EQ(namesOf(shelf), GetParam().expected);
    QStringList keys;
    // The books were stored with ids that follow their letters, so the expected keys come from the
    // names: C is 'C' - 'A' + 1 = 3. This shows that the keys move along with the books.
    for (const QString &name : GetParam().expected)
        keys.append(QString::number(name[0].unicode() - 'A' + 1));
    EXPECT_EQ(shelf.bookKeys(), keys);
}

// Modes 0 and 1 go by reading time, newest and oldest first, and 2 and 3 do the same by adding
// time, which falls from A to E. The equal pair A and B turns round in mode 1, so that result is
// the full reverse of mode 0. Mode 7 is expected to give the stored order.
INSTANTIATE_TEST_SUITE_P(Modes, DefaultShelfSortTest,
                         testing::Values(SortCase{0, {"A", "B", "C", "D", "E"}}, SortCase{1, {"E", "D", "C", "B", "A"}},
                                         SortCase{2, {"A", "B", "C", "D", "E"}}, SortCase{3, {"E", "D", "C", "B", "A"}},
                                         SortCase{7, {"A", "B", "C", "D", "E"}}));

TEST_F(DefaultShelfTest, SettingTheSortModeReordersAndSaves)
{
    DefaultShelf shelf = savedShelf({book({{"bookid", "1"}, {"bookname", "old"}, {"addtime", "2020-01-01 00:00:00"}}),
                                     book({{"bookid", "2"}, {"bookname", "new"}, {"addtime", "2021-01-01 00:00:00"}})},
                                    -1);
    // Reorders and writes the file in one call; there is no save() before the file is read again.
    shelf.setSortMode(2);
    EXPECT_EQ(namesOf(shelf), QStringList({"new", "old"}));
    EXPECT_EQ(shelf.sortMode(), 2);
    DefaultShelf reread;
    // Without this the load would sort by itself, and the check could not tell what order the file
    // has.
    reread.setSortMode(-1);
    reread.setFileName(workFile("book.xml"));
    ASSERT_EQ(reread.load(), 0);
    EXPECT_EQ(namesOf(reread), QStringList({"new", "old"}));
}

TEST_F(DefaultShelfTest, ASortIsWrittenLaterByItsOwnShelfOnlyAndNeverOverAnotherWrite)
{
    // One date has slashes, and 30 February does not exist, so the sort has to cope with both.
    DefaultShelf shelf = savedShelf(
        {book({{"bookid", "1"}, {"bookname", "old"}, {"classify", "A"}, {"addtime", "2020/01/01 00:00:00"}}),
         book({{"bookid", "2"}, {"bookname", "bad"}, {"classify", "B"}, {"addtime", "2021-02-30 00:00:00"}}),
         book({{"bookid", "3"}, {"bookname", "new"}, {"classify", "A"}, {"addtime", "2021-01-01 00:00:00"}})},
        -1);
    shelf.createClassify("A");
    shelf.createClassify("B");
    ASSERT_EQ(shelf.save(), 0);
    const QByteArray before = datatest::fileBytes(workFile("book.xml"));

    // Unlike setSortMode, this changes the order in memory and just marks it as unsaved.
    shelf.sortBy(2);
    // A date that does not exist sorts as the oldest; the category index follows the new positions.
    EXPECT_EQ(namesOf(shelf), QStringList({"new", "old", "bad"}));
    // The books of category A now stand at 0 and 1. Before the sort they were at 0 and 2.
    EXPECT_EQ(shelf.booksOfClassify("A"), QVector<int>({0, 1}));
    EXPECT_EQ(shelf.booksOfClassify("B"), QVector<int>({2}));
    EXPECT_TRUE(shelf.hasUnsavedOrder());
    EXPECT_EQ(datatest::fileBytes(workFile("book.xml")), before);

    // A copy does not own the order.
    DefaultShelf copy = shelf;
    EXPECT_FALSE(copy.hasUnsavedOrder());
    // Having nothing to write counts as success, so the result is 0 and the file stays as it was.
    EXPECT_EQ(copy.saveOrder(), 0);
    EXPECT_EQ(datatest::fileBytes(workFile("book.xml")), before);

    ASSERT_EQ(shelf.saveOrder(), 0);
    EXPECT_FALSE(shelf.hasUnsavedOrder());
    DefaultShelf reread;
    reread.setSortMode(-1);
    reread.setFileName(workFile("book.xml"));
    ASSERT_EQ(reread.load(), 0);
    EXPECT_EQ(namesOf(reread), QStringList({"new", "old", "bad"}));

    // Another writer's file is kept: the order is not written over it.
    shelf.sortBy(3);
    // The new category makes the file differ from what the first shelf knows, while that shelf
    // still has an order waiting.
    reread.createClassify("C");
    ASSERT_EQ(reread.save(), 0);
    const QByteArray written = datatest::fileBytes(workFile("book.xml"));
    EXPECT_EQ(shelf.saveOrder(), 0);
    // The waiting order is given up, not kept for a later try, and the call still reports success.
    EXPECT_FALSE(shelf.hasUnsavedOrder());
    EXPECT_EQ(datatest::fileBytes(workFile("book.xml")), written);
}

// The keys of the imported books on the shelf, the keys of the platform books, and the key the
// next imported book should get.
struct NumberingCase
{
    QStringList localKeys;
    QStringList otherKeys;
    QString expected;
};

void PrintTo(const NumberingCase &numberingCase, std::ostream *out)
{
    *out << "imported " << numberingCase.localKeys.join(' ').toStdString() << " others "
         << numberingCase.otherKeys.join(' ').toStdString();
}

class DefaultShelfNumberingTest : public testing::TestWithParam<NumberingCase>
{
};

TEST_P(DefaultShelfNumberingTest, NumbersAnImportedBookWithAFreeKey)
{
    DefaultShelf shelf;
    // Imported books are marked by local and carry a path in place of an id.
    for (const QString &key : GetParam().localKeys)
        shelf.addBook(book({{"local", "true"}, {"filepath", "/books/" + key}}), key);
    for (const QString &key : GetParam().otherKeys)
        shelf.addBook(book({{"bookid", key}, {"userid", "u"}}), key);
    // The empty key asks the shelf to number the book. It is added at the end, so its key is the
    // last one.
    shelf.addBook(book({{"local", "true"}, {"filepath", "/books/new"}}), QString());
    const QString key = shelf.bookKeys().last();
    EXPECT_EQ(key, GetParam().expected);
    EXPECT_FALSE(GetParam().localKeys.contains(key));
}

// Numbering starts at 1001 and fills gaps: 1001, 1003 and 1004 leave 1002. Keys of platform books
// do not count, so 1001 or 1003 may be given out although such a book has it. A repeated key still
// counts as two books, so 1001, 1001 and 1005 give 1003 and not 1002.
INSTANTIATE_TEST_SUITE_P(Keys, DefaultShelfNumberingTest,
                         testing::Values(NumberingCase{{}, {}, "1001"}, NumberingCase{{}, {"1001", "7"}, "1001"},
                                         NumberingCase{{"1001", "1002"}, {}, "1003"},
                                         NumberingCase{{"1002", "1001"}, {"1003"}, "1003"},
                                         NumberingCase{{"1001", "1003", "1004"}, {}, "1002"},
                                         NumberingCase{{"1001", "1001", "1005"}, {}, "1003"},
                                         NumberingCase{{"1001", "1002", "1005", "1007"}, {}, "1003"}));

TEST_F(DefaultShelfTest, RemovingABookDropsItsPositionFromTheCategoryIndexOnly)
{
    QList<QDomNamedNodeMap> books;
    // Puts category a at positions 0, 2 and 5, so a book is removed from the middle of the list
    // with another one behind it.
    const QStringList classifies = {"a", "b", "a", "b", "b", "a"};
    for (int index = 0; index < classifies.size(); ++index)
        books.append(book({{"bookid", QString::number(index)},
                           {"bookname", QString::number(index)},
                           {"classify", classifies[index]}}));
    DefaultShelf shelf;
    shelf.setFileName(workFile("book.xml"));
    shelf.createClassify("a");
    shelf.createClassify("b");
    for (const QDomNamedNodeMap &each : books)
        shelf.addBook(each, attributeValue(each, "bookid"));
    shelf.setSortMode(-1);
    // There was no call to save(), so the calls above must have written the file for this load to
    // succeed.
    ASSERT_EQ(shelf.load(), 0);
    EXPECT_EQ(shelf.booksOfClassify("a"), QVector<int>({0, 2, 5}));

    shelf.removeBookAt(2);
    // Only the removed position is dropped. The index still says 5 for the last book although that
    // book now stands at 4, as the next check shows, so the positions hold again only after the
    // load below.
    EXPECT_EQ(shelf.booksOfClassify("a"), QVector<int>({0, 5}));
    EXPECT_EQ(attributeValue(shelf.bookAt(4), "bookname"), "5");
    EXPECT_EQ(shelf.bookKeys(), QStringList({"0", "1", "3", "4", "5"}));

    // A position behind the end is ignored.
    shelf.removeBookAt(9);
    EXPECT_EQ(shelf.bookCount(), 5);
    ASSERT_EQ(shelf.load(), 0);
    // The load builds the index anew, and the last book of the category is now listed at 4.
    EXPECT_EQ(shelf.booksOfClassify("a"), QVector<int>({0, 4}));
}

TEST_F(DefaultShelfTest, FindsAndRemovesBooksByTheirPairs)
{
    DefaultShelf shelf;
    shelf.setFileName(workFile("book.xml"));
    // Two users hold the same book id, and the imported book between them has neither an id nor a
    // user.
    shelf.addBook(book({{"bookid", "9"}, {"userid", "u1"}, {"bookname", "platform"}}), "9");
    shelf.addBook(book({{"local", "true"}, {"userid", ""}, {"filepath", "/a.pdf"}, {"bookname", "imported"}}), "");
    shelf.addBook(book({{"bookid", "9"}, {"userid", "u2"}, {"bookname", "other user"}}), "9");

    // The arguments are two pairs of name and value, and both must match: the id 9 alone would
    // find the book of u1 first.
    EXPECT_EQ(attributeValue(shelf.findBook("userid", "u2", "bookid", "9"), "bookname"), "other user");
    // An imported book has no user, so it matches on the path alone.
    EXPECT_EQ(attributeValue(shelf.findBook("userid", "u1", "filepath", "/a.pdf"), "bookname"), "imported");
    EXPECT_TRUE(shelf.findBook("userid", "u3", "bookid", "9").isEmpty());
    EXPECT_EQ(shelf.indexOfBook("u2", "9"), 2);
    EXPECT_EQ(shelf.indexOfBook("u3", "9"), -1);
    EXPECT_EQ(shelf.indexOfLocalFile("/a.pdf"), 1);
    // The imported book counts for u1 as well, since it belongs to no user.
    EXPECT_EQ(shelf.countUserBooks("u1"), 2);
    EXPECT_EQ(shelf.visibleBooks(), QList<int>({0, 1}));

    shelf.removeBook("userid", "u2", "bookid", "9");
    EXPECT_EQ(shelf.bookCount(), 2);
    // The book is gone already, so the second removal must leave the others alone.
    shelf.removeBook("userid", "u2", "bookid", "9");
    EXPECT_EQ(shelf.bookCount(), 2);
    // Positions on either side of the valid range give an empty map.
    EXPECT_TRUE(shelf.bookAt(-1).isEmpty());
    EXPECT_TRUE(shelf.bookAt(2).isEmpty());

    // No key is passed here, so it is taken from the bookid.
    shelf.insertBook(book({{"bookid", "12"}, {"userid", "u1"}}), 0);
    EXPECT_EQ(shelf.bookKeys(), QStringList({"12", "9", "1001"}));
    // The file holds them as the shelf shows them.
    DefaultShelf reread;
    reread.setSortMode(-1);
    reread.setFileName(workFile("book.xml"));
    ASSERT_EQ(reread.load(), 0);
    EXPECT_EQ(reread.bookKeys(), QStringList({"12", "9", "1001"}));
}

TEST_F(DefaultShelfTest, CopiesShareTheBooksAttributesButNotTheLists)
{
    DefaultShelf shelf;
    shelf.addBook(book({{"bookid", "1"}, {"bookname", "before"}}), "1");
    // QDomNamedNodeMap shares its data between copies, so both shelves refer to the same
    // attributes while each has a list of its own.
    DefaultShelf copy = shelf;
    copy.setAttribute(copy.bookAt(0), "bookname", "after");
    copy.setAttributes(copy.bookAt(0), {{"readtime", "2021-01-01 00:00:00"}, {"bookname", "latest"}});
    EXPECT_EQ(attributeValue(shelf.bookAt(0), "bookname"), "latest");
    EXPECT_EQ(attributeValue(shelf.bookAt(0), "readtime"), "2021-01-01 00:00:00");
    // The book began with two attributes. The reading time is new, and the name was replaced, not
    // added again.
    EXPECT_EQ(shelf.bookAt(0).count(), 3);
    copy.addBook(book({{"bookid", "2"}}), "2");
    EXPECT_EQ(shelf.bookCount(), 1);
}

TEST_F(DefaultShelfTest, RenamesRemovesAndMergesCategories)
{
    DefaultShelf shelf;
    shelf.createClassify("a");
    shelf.createClassify("b");
    int position = 0;
    // The position comes back through the second argument, which becomes -1 when the category is
    // unknown.
    EXPECT_TRUE(shelf.indexOfClassify("b", position));
    EXPECT_EQ(position, 1);
    EXPECT_FALSE(shelf.indexOfClassify("z", position));
    EXPECT_EQ(position, -1);

    // Keeping its own name is allowed, while the next line is refused because another category has
    // that name.
    EXPECT_TRUE(shelf.renameClassifyAt(1, "b"));
    EXPECT_FALSE(shelf.renameClassifyAt(0, "b"));
    EXPECT_TRUE(shelf.renameClassify("a", "c"));
    EXPECT_FALSE(shelf.renameClassify("", "d"));
    EXPECT_FALSE(shelf.renameClassify("zz", "d"));
    EXPECT_EQ(shelf.classifyName(0), "c");
    // An empty new name removes the category, which leaves just b.
    EXPECT_TRUE(shelf.renameClassifyAt(0, ""));
    EXPECT_EQ(shelf.classifyCount(), 1);

    // The unclassified category is not taken over. The count of two at the end, b and n, depends
    // on it.
    shelf.mergeClassify("未分类", "2030-01-01 00:00:00");
    shelf.mergeClassify("n", "2020-01-01 00:00:00");
    // The category exists with a later time, and the later one wins, so 2019 changes nothing and
    // 2022 below replaces it.
    shelf.mergeClassify("n", "2019-01-01 00:00:00");
    EXPECT_EQ(shelf.classifies().last(), DefaultShelf::Classify("n", "2020-01-01 00:00:00"));
    shelf.mergeClassify("n", "2022-02-02 00:00:00");
    EXPECT_EQ(shelf.classifies().last(), DefaultShelf::Classify("n", "2022-02-02 00:00:00"));
    EXPECT_EQ(shelf.classifyCount(), 2);
}

TEST_F(DefaultShelfTest, ADamagedFileIsKeptAndTheShelfInMemoryStays)
{
    DefaultShelf shelf;
    shelf.setFileName(datatest::fixturePath("book.xml"));
    ASSERT_EQ(shelf.load(), 0);
    // Ends inside the book tag, so the text cannot parse.
    const QByteArray damaged = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<bookshelf><books><book bookid=\"1\"";
    ASSERT_TRUE(datatest::writeBytes(workFile("book.xml"), damaged));
    // The copy is made while the shelf still holds its books, and then both are pointed at the
    // damaged file.
    DefaultShelf reread = shelf;
    reread.setFileName(workFile("book.xml"));
    shelf.setFileName(workFile("book.xml"));
    ASSERT_EQ(shelf.load(), -1);
    EXPECT_EQ(shelf.bookCount(), 0) << "a new file name empties the shelf";

    // A second load of the same bytes, which must not add another copy.
    ASSERT_TRUE(reread.load() == -1);
    const QStringList copies = datatest::entriesStartingWith(work(), "book.xml.damaged-");
    ASSERT_EQ(copies.size(), 1) << "the same damage is kept once";
    EXPECT_TRUE(
        todaysLog().contains(workFile("book.xml") + " does not parse; a copy was kept as " + workFile(copies[0])));
    EXPECT_EQ(datatest::fileBytes(workFile(copies[0])), damaged);
    EXPECT_EQ(datatest::fileBytes(workFile("book.xml")), damaged);

    // A failed load keeps what the shelf held; the next save replaces the damaged file.
    DefaultShelf kept;
    // Comes before the book is added, because a new file name empties the shelf.
    kept.setFileName(workFile("book.xml"));
    kept.addBook(book({{"bookid", "5"}}), "5");
    // Still fails, so adding the book has not touched the file.
    ASSERT_EQ(kept.load(), -1);
    EXPECT_EQ(kept.bookCount(), 1);
    ASSERT_EQ(kept.save(), 0);
    ASSERT_EQ(kept.load(), 0);
    EXPECT_EQ(kept.bookKeys(), QStringList({"5"}));
    EXPECT_EQ(datatest::entriesStartingWith(work(), "book.xml.damaged-").size(), 1);
}

TEST_F(DefaultShelfTest, AMissingFileLoadsNothingAndIsNotCopied)
{
    DefaultShelf shelf;
    shelf.setFileName(workFile("book.xml"));
    // Returns -1 like a damaged file, but there are no bytes to keep, and the load must not create
    // the file either.
    EXPECT_EQ(shelf.load(), -1);
    EXPECT_TRUE(datatest::entriesStartingWith(work(), "book.xml").isEmpty());
}

TEST_F(DefaultShelfTest, RemovesTheUsersPlatformBooksThatTheListsNoLongerName)
{
    DefaultShelf shelf;
    shelf.setFileName(workFile("book.xml"));
    shelf.setSortMode(-1);
    shelf.addBook(book({{"bookid", "9001"}, {"userid", "u2"}}), "9001");
    shelf.addBook(book({{"bookid", "9001"}, {"userid", "u1"}}), "9001");
    shelf.addBook(book({{"bookid", "9002"}, {"userid", "u1"}}), "9002");
    // This id has 21 digits, more than 64 bits can hold, and a double would round it, so it can
    // only be matched digit by digit.
    shelf.addBook(book({{"bookid", "123456789012345678901"}, {"userid", "u1"}}), "123456789012345678901");
    shelf.addBook(book({{"local", "true"}, {"userid", "u1"}, {"filepath", "/a.pdf"}}), "");

    // The lists hold JSON texts. 9002 is in none of them and goes; the entry that is not JSON is
    // skipped without spoiling the rest of its list.
    shelf.removeMissingBooks({{"borrowed", {"{\"bookId\":9001,\"name\":\"x\"}"}},
                              {"bought", {"{\"bookId\":123456789012345678901}", "not json"}}},
                             "u1");
    // The book of u2 stays because the call is for u1, and the imported one stays because the
    // lists cannot name it.
    EXPECT_EQ(shelf.bookKeys(), QStringList({"9001", "9001", "123456789012345678901", "1001"}));
    EXPECT_EQ(attributeValue(shelf.bookAt(1), "userid"), "u1");
    DefaultShelf reread;
    reread.setSortMode(-1);
    reread.setFileName(workFile("book.xml"));
    ASSERT_EQ(reread.load(), 0);
    EXPECT_EQ(reread.bookCount(), 4);

    // With no lists at all, the remaining platform books of u1 go. What is left is the 9001 of u2
    // and the imported book.
    shelf.removeMissingBooks(QMap<QString, QStringList>(), "u1");
    EXPECT_EQ(shelf.bookKeys(), QStringList({"9001", "1001"}));
    EXPECT_EQ(attributeValue(shelf.bookAt(0), "userid"), "u2");
}
