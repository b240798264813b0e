/*
 * Checks how a shelf file is read, written and read again. The fixture tests save through one
 * DefaultShelf, in the foreground or in the background, and read the same path through a fresh
 * one, so that a result comes from the file and not from memory. The reader tests give bytes
 * straight to readShelfXml and compare a read in one pass with a read in pieces, down to the
 * attributes of single books. Background saves go through the one ShelfFileWriter, so a test waits
 * for them with a load or a flush before it judges the file.
 */
#include "reader/data/DefaultShelf.h"
#include "reader/data/ShelfFileReader.h"
#include "reader/data/ShelfFileWriter.h"

#include "tests/reader/data/DataTestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTextCodec>

namespace
{

QDomNamedNodeMap book(const QString &bookId, const QString &name, const QString &userId = "u1")
{
    return makeAttributeMap({{"bookid", bookId}, {"userid", userId}, {"bookname", name}});
}

// The names come by position, so a comparison with this list checks the order of the shelf as well
// as its books.
QStringList namesOf(const DefaultShelf &shelf)
{
    QStringList names;
    for (int position = 0; position < shelf.bookCount(); ++position)
        names.append(attributeValue(shelf.bookAt(position), "bookname"));
    return names;
}

// The tests of this fixture work on the one path below. Shelves made in the same test therefore
// act as several writers and readers of one file.
class ShelfFileTest : public datatest::DataTest
{
protected:
    QString path() { return workFile("book.xml"); }

    // A shelf of the work folder's file holding the named books, unsorted.
    DefaultShelf shelfWith(const QStringList &names)
    {
        DefaultShelf shelf;
        // Mode -1 leaves the books in the order they were added. A new shelf starts in mode 0,
        // which sorts by reading time.
        shelf.setSortMode(-1);
        shelf.setFileName(path());
        // The number serves as the bookid attribute and as the key: two names give 9000 and 9001.
        // Starting that high keeps them apart from the ids 0 to 199 that the race test adds to the
        // same shelf.
        for (int index = 0; index < names.size(); ++index)
            shelf.addBook(book(QString::number(9000 + index), names[index]), QString::number(9000 + index));
        return shelf;
    }

    // Reads the file through a new shelf, which holds nothing that could stand in for the file.
    // The load waits for a background save of this path that is still under way, so callers need
    // no flush first.
    QStringList namesOnDisk()
    {
        DefaultShelf reread;
        // Without this the names would come sorted by reading time and would not show the order in
        // the file.
        reread.setSortMode(-1);
        reread.setFileName(path());
        // EXPECT and not ASSERT, as the fatal macros return without a value and do not compile in
        // a function that returns a list.
        EXPECT_EQ(reread.load(), 0);
        return namesOf(reread);
    }
};

} // namespace

struct BrokenShelfCase
{
    const char *name;
    QByteArray bytes;
};

class BrokenShelfTest : public ::testing::TestWithParam<BrokenShelfCase>
{
};

// A file is accepted whole or not at all. The CutShort case holds one complete book before the
// cut, and even that book must not reach the content.
TEST_P(BrokenShelfTest, BytesThatAreNotAWholeDocumentDoNotRead)
{
    ShelfContent content;
    EXPECT_FALSE(readShelfXml(GetParam().bytes, DefaultShelf::kUnclassified, content));
    EXPECT_EQ(content.books.size(), 0);
}

// The name of a case becomes part of the test's name, so it has to be unique and may hold no
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenShelfTest,
    ::testing::Values(BrokenShelfCase{"Empty", ""},
                      BrokenShelfCase{"CutShort", "<bookshelf><books><book bookid=\"1\">1</book><book"},
                      BrokenShelfCase{"UnclosedRoot", "<bookshelf><books></books>"},
                      BrokenShelfCase{"SecondRoot", "<bookshelf/><bookshelf/>"},
                      BrokenShelfCase{"GarbageAfterTheRoot", "<bookshelf/>trailing"},
                      BrokenShelfCase{"BadEntity",
                                      "<bookshelf><books><book a=\"&nope;\">1</book></books></bookshelf>"}),
    [](const ::testing::TestParamInfo<BrokenShelfCase> &info) { return std::string(info.param.name); });

// A key is all the text below its book, child elements included: 12 followed by 34 in the nested
// element gives 1234. The elements that do not count as books of the list are mixed in on purpose.
TEST(ShelfFileReaderTest, ReadsTheKeysFromTheTextOfTheBookAndItsChildren)
{
    const QByteArray bytes = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n"
                             "<bookshelf version=\"1.8.2\"><other><book a=\"x\">0</book></other>"
                             "<classifies><classify name=\"A\" time=\"t\"><x/></classify></classifies>"
                             "<books><book a=\"1\">12<i>34</i></book><book>7</book><book b=\"&amp;\"/></books>"
                             "</bookshelf>";
    ShelfContent content;
    ASSERT_TRUE(readShelfXml(bytes, DefaultShelf::kUnclassified, content));
    EXPECT_EQ(content.version, "1.8.2");
    EXPECT_EQ(content.classifies, (QList<QPair<QString, QString>>{{"A", "t"}}));
    // Four book elements are in the bytes and two are kept. The one inside the other element is
    // not in the list of books, and the one with the text 7 has no attributes.
    ASSERT_EQ(content.books.size(), 2);
    // The last book has no text and gets an empty key instead of none, so keys and books stay in
    // step by index.
    EXPECT_EQ(content.keys, QStringList({"1234", ""}));
    EXPECT_EQ(attributeValue(content.books[1], "b"), "&");
}

// The attributes change in order, number and name from book to book, so a value carried over from
// the book before would show. The second book has a and b swapped and no c, and the third brings a
// new d.
TEST(ShelfFileReaderTest, EachBookKeepsItsOwnAttributesWhateverTheirOrderAndNumber)
{
    const QByteArray bytes = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n"
                             "<bookshelf version=\"1.8.2\"><books>"
                             "<book a=\"1\" b=\"2\" c=\"3\">k1</book>"
                             "<book b=\"4\" a=\"5\">k2</book>"
                             "<book c=\"6\" d=\"7\" a=\"8\" b=\"9\">k3</book>"
                             "<book a=\"\">k4</book>"
                             "</books></bookshelf>";
    ShelfContent content;
    ASSERT_TRUE(readShelfXml(bytes, DefaultShelf::kUnclassified, content, 1));
    ASSERT_EQ(content.books.size(), 4);
    // The maps are ordered by name, so the order of the attributes in the file plays no part. An
    // attribute with an empty value, as in the fourth book, still counts as present.
    const QList<QMap<QString, QString>> expected{{{"a", "1"}, {"b", "2"}, {"c", "3"}},
                                                 {{"a", "5"}, {"b", "4"}},
                                                 {{"a", "8"}, {"b", "9"}, {"c", "6"}, {"d", "7"}},
                                                 {{"a", ""}}};
    for (int index = 0; index < expected.size(); ++index)
        EXPECT_EQ(datatest::attributesOf(content.books[index]), expected[index]) << index;
    EXPECT_EQ(content.keys, QStringList({"k1", "k2", "k3", "k4"}));
}

TEST_F(ShelfFileTest, AFileThatHoldsTheShelfIsNotReadAgainButAChangedOneIs)
{
    DefaultShelf shelf = shelfWith({"甲", "乙"});
    ASSERT_EQ(shelf.save(), 0);
    // Comparing two QDomNamedNodeMap objects asks whether they share the same underlying map, not
    // whether their contents match. A second read would build new nodes and make the comparison
    // false, even for identical bytes.
    const QDomNamedNodeMap first = shelf.bookAt(0);
    ASSERT_EQ(shelf.load(), 0);
    EXPECT_TRUE(shelf.bookAt(0) == first) << "the unchanged file was read again";

    // Another writer replaces the file: the next load reads it.
    DefaultShelf other = shelfWith({"丙"});
    ASSERT_EQ(other.save(), 0);
    ASSERT_EQ(shelf.load(), 0);
    EXPECT_EQ(namesOf(shelf), QStringList({"丙"}));

    // A change in memory that was never saved is dropped by a load, as the file is what counts.
    shelf.setAttribute(shelf.bookAt(0), "bookname", "丁");
    // The file is as it was at the last load, but the shelf is not. The load has to notice its own
    // changed attribute too, or the unsaved name would stay.
    ASSERT_EQ(shelf.load(), 0);
    EXPECT_EQ(namesOf(shelf), QStringList({"丙"}));
}

TEST_F(ShelfFileTest, ABackgroundSaveWritesTheSameBytesAsASaveAndALoadWaitsForIt)
{
    // The names hold characters that XML must escape and one outside the basic plane, which takes
    // two QChars. Both ways of saving have to write them alike.
    DefaultShelf shelf = shelfWith({"红楼梦", "<三国> \"演义\" & 𠀀"});
    shelf.createClassify("小说");
    ASSERT_EQ(shelf.save(), 0);
    const QByteArray saved = datatest::fileBytes(path());
    // With the file gone, only the background save can bring it back, so the comparison below
    // cannot pass on the bytes of the first save.
    ASSERT_TRUE(QFile::remove(path()));

    shelf.saveInBackground();
    // This load comes straight after the save was posted. If it did not wait, it would find no
    // file or half of one. It also makes the raw read of the bytes on the next line sound.
    EXPECT_EQ(namesOnDisk(), QStringList({"红楼梦", "<三国> \"演义\" & 𠀀"}));
    EXPECT_EQ(datatest::fileBytes(path()), saved);
}

TEST_F(ShelfFileTest, SavesOfOneFileNeverRaceAndTheLastOneWins)
{
    // Each round leaves a write of 201 books behind and destroys its shelf at once, so the write
    // must not depend on the shelf still being there.
    for (int round = 0; round < 20; ++round)
    {
        DefaultShelf shelf = shelfWith({QStringLiteral("第%1轮").arg(round)});
        for (int book = 0; book < 200; ++book)
            shelf.addBook(makeAttributeMap({{"bookid", QString::number(book)}, {"round", QString::number(round)}}), {});
        shelf.saveInBackground();
    }
    DefaultShelf last = shelfWith({"最后"});
    // The foreground save must come after the posted writes for the same path. If one of them
    // landed later, the file would show 201 books of some round instead of the single last one.
    ASSERT_EQ(last.save(), 0);
    EXPECT_EQ(namesOnDisk(), QStringList({"最后"}));

    // A background save posted after a save is written after it.
    DefaultShelf later = shelfWith({"之后"});
    later.saveInBackground();
    ShelfFileWriter::instance().flushAll();
    EXPECT_EQ(namesOnDisk(), QStringList({"之后"}));
}

TEST_F(ShelfFileTest, AShelfThatSavedInTheBackgroundKnowsItsFileAfterwards)
{
    DefaultShelf shelf = shelfWith({"甲"});
    shelf.saveInBackground();
    const QDomNamedNodeMap first = shelf.bookAt(0);
    // Its own write still waiting or done: the shelf in memory is the file.
    ASSERT_EQ(shelf.load(), 0);
    // The same map as before shows that the shelf took its own posted write as the state of the
    // file and did not read it back. The check is repeated after the flush, when the write is
    // surely done.
    EXPECT_TRUE(shelf.bookAt(0) == first);
    ShelfFileWriter::instance().flushAll();
    ASSERT_EQ(shelf.load(), 0);
    EXPECT_TRUE(shelf.bookAt(0) == first);

    // A later write by another shelf is read.
    DefaultShelf other = shelfWith({"乙"});
    other.saveInBackground();
    // A write posted by another shelf counts as a change of the file even if it has not reached
    // the disk when the load begins.
    ASSERT_EQ(shelf.load(), 0);
    EXPECT_EQ(namesOf(shelf), QStringList({"乙"}));
}

TEST_F(ShelfFileTest, ASortLeftUnsavedAfterABackgroundSaveIsWrittenByItsShelf)
{
    DefaultShelf shelf = shelfWith({"甲", "乙"});
    shelf.setAttribute(shelf.bookAt(0), "readtime", "2020-01-01 00:00:00");
    shelf.setAttribute(shelf.bookAt(1), "readtime", "2021-01-01 00:00:00");
    shelf.saveInBackground();
    // Mode 0 puts the latest reading first, so 乙 of 2021 moves ahead of 甲 of 2020. The background
    // save was posted before this, with the books in the order they were added, so the new order
    // is in memory only until saveOrder writes it.
    shelf.sortBy(0);
    ASSERT_TRUE(shelf.hasUnsavedOrder());
    ASSERT_EQ(shelf.saveOrder(), 0);
    EXPECT_EQ(namesOnDisk(), QStringList({"乙", "甲"}));
}

TEST_F(ShelfFileTest, TheShelfReadAheadIsTakenByTheFirstLoadUnlessTheFileChanged)
{
    ASSERT_EQ(shelfWith({"甲", "乙"}).save(), 0);
    // The read-ahead belongs to the path and not to a shelf. It is started before the shelf that
    // will take it exists.
    DefaultShelf::readAhead(path());
    DefaultShelf shelf;
    shelf.setSortMode(-1);
    shelf.setFileName(path());
    ASSERT_EQ(shelf.load(), 0);
    EXPECT_EQ(namesOf(shelf), QStringList({"甲", "乙"}));

    DefaultShelf::readAhead(path());
    // The read-ahead above was started on the file with two books, and this save replaces it. A
    // load that took the books read ahead without comparing them with the file would show 甲 and 乙.
    ASSERT_EQ(shelfWith({"丙"}).save(), 0);
    DefaultShelf changed;
    changed.setSortMode(-1);
    changed.setFileName(path());
    ASSERT_EQ(changed.load(), 0);
    EXPECT_EQ(namesOf(changed), QStringList({"丙"}));
}

TEST_F(ShelfFileTest, ADamagedFileReadAheadIsStillKeptByTheLoad)
{
    ASSERT_TRUE(datatest::writeBytes(path(), "<bookshelf><books>"));
    DefaultShelf::readAhead(path());
    DefaultShelf shelf;
    shelf.setFileName(path());
    // The fault is reported by the load, as it would be without a read-ahead, and the load also
    // leaves exactly one entry with the damaged file's name prefix.
    EXPECT_EQ(shelf.load(), -1);
    EXPECT_EQ(datatest::entriesStartingWith(work(), "book.xml.damaged-").size(), 1);
}

namespace
{

// The bytes of a shelf file of 3,000 books in one category besides their own.
QByteArray largeShelfBytes()
{
    DefaultShelf shelf;
    // The books stay in the order of their index, so a test can aim at a place in the file by
    // number, such as book 1500 for the middle.
    shelf.setSortMode(-1);
    for (int index = 0; index < 3000; ++index)
        shelf.addBook(makeAttributeMap({{"bookid", QString::number(index)},
                                        {"bookname", QStringLiteral("第%1本书 <书> & \"引号\" 𠀀").arg(index)},
                                        {"classify", QStringLiteral("分类%1").arg(index % 5)}}),
                      QString::number(index));
    shelf.createClassify("分类1");
    // The folder is deleted when this object goes out of scope, so the bytes are read before the
    // function returns.
    QTemporaryDir folder;
    shelf.setFileName(folder.filePath("book.xml"));
    EXPECT_EQ(shelf.save(), 0);
    return datatest::fileBytes(folder.filePath("book.xml"));
}

} // namespace

// The last argument sets the number of pieces. The read with 1 is the yardstick, and the read with
// 4 must give the same version, categories, keys and books in the same order.
TEST(ShelfFileReaderTest, ALargeFileReadInPiecesGivesWhatOnePassGives)
{
    const QByteArray bytes = largeShelfBytes();
    ShelfContent whole, pieces;
    ASSERT_TRUE(readShelfXml(bytes, DefaultShelf::kUnclassified, whole, 1));
    ASSERT_TRUE(readShelfXml(bytes, DefaultShelf::kUnclassified, pieces, 4));
    // The frame, the first books and four pieces of the rest.
    EXPECT_EQ(pieces.trees.size(), 6) << "the file was not read in pieces";
    EXPECT_EQ(pieces.version, whole.version);
    EXPECT_EQ(pieces.classifies, whole.classifies);
    EXPECT_EQ(pieces.keys, whole.keys);
    ASSERT_EQ(pieces.books.size(), 3000);
    for (int index = 0; index < pieces.books.size(); ++index)
        ASSERT_EQ(datatest::attributesOf(pieces.books[index]), datatest::attributesOf(whole.books[index])) << index;

    // A fault anywhere still fails the whole file.
    for (const QByteArray &broken :
         {QByteArray(bytes).replace("bookid=\"2000\"", "bookid=\"2000"),
          QByteArray(bytes).replace("</classifies>", "</classify>"), bytes.left(bytes.size() - 20)})
    {
        ShelfContent content;
        // The faults lie in a book far down the list, in the categories before the books and in
        // the closing tags, so a piece that parses well must not hide a fault elsewhere.
        EXPECT_FALSE(readShelfXml(broken, DefaultShelf::kUnclassified, content, 4));
    }
}

// Puts the list of books in places where cutting the file at its tags could mislead the reader.
// What a single pass makes of such a file is the measure, whether it accepts the file or not.
TEST(ShelfFileReaderTest, ADamagedLargeFileReadInPiecesGivesWhatOnePassGives)
{
    const QByteArray bytes = largeShelfBytes();
    const int open = bytes.indexOf("<books>");
    const int close = bytes.lastIndexOf("</books>");
    ASSERT_GT(open, 0);
    ASSERT_GT(close, open);
    // 7 is the length of the opening tag and 8 that of the closing one. With the tags at 100 and
    // 500, the body is the 393 bytes from 107 to 499, the head ends before 100 and the tail starts
    // at 508.
    const QByteArray body = bytes.mid(open + 7, close - open - 7);
    const QByteArray head = bytes.left(open);
    const QByteArray tail = bytes.mid(close + 8);
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"the list inside another element", head + "<other><books>" + body + "</books></other>" + tail},
        {"the list inside a category",
         QByteArray(bytes).replace("</classifies>", "").replace("</books>", "</books></classifies>")},
        {"the list as the root", bytes.left(bytes.indexOf("<bookshelf")) + "<books>" + body + "</books>"},
        {"a list with attributes before it",
         head + "<books kind=\"x\"><book bookid=\"extra\">e</book></books><books>" + body + "</books>" + tail},
        {"a list with attributes after it",
         head + "<books>" + body + "</books><books kind=\"x\"><book bookid=\"extra\">e</book></books>" + tail},
        {"a nested list in the middle",
         QByteArray(bytes).replace("<book bookid=\"1500\"", "<books kind=\"n\"></books><book bookid=\"1500\"")},
        {"a book holding books", QByteArray(bytes).replace("第1500本书", "第1500本书\"><book bookid=\"x\"></book")},
        {"an instruction holding the list's tag",
         QByteArray(bytes).replace("<bookshelf", "<?note <books> ?><bookshelf")},
    };
    for (const auto &damaged : cases)
    {
        SCOPED_TRACE(damaged.name);
        ShelfContent whole, pieces;
        const bool wholeRead = readShelfXml(damaged.bytes, DefaultShelf::kUnclassified, whole, 1);
        const bool piecesRead = readShelfXml(damaged.bytes, DefaultShelf::kUnclassified, pieces, 4);
        // No case states its expected result. The outcome and the contents are compared even when
        // both reads fail, so the two ways may not differ in what a failed read leaves behind.
        EXPECT_EQ(piecesRead, wholeRead);
        EXPECT_EQ(pieces.version, whole.version);
        EXPECT_EQ(pieces.classifies, whole.classifies);
        EXPECT_EQ(pieces.keys, whole.keys);
        ASSERT_EQ(pieces.books.size(), whole.books.size());
        for (int index = 0; index < pieces.books.size(); ++index)
            ASSERT_EQ(datatest::attributesOf(pieces.books[index]), datatest::attributesOf(whole.books[index])) << index;
    }
}

TEST(ShelfFileReaderTest, ALargeFilesFirstBooksAreHandedOverBeforeTheRestAndAreTheContentsOwn)
{
    const QByteArray bytes = largeShelfBytes();
    QList<ShelfContent> handed;
    ShelfContent content;
    ASSERT_TRUE(readShelfXml(bytes, DefaultShelf::kUnclassified, content, 4,
                             [&](const ShelfContent &first) { handed.append(first); }));
    ASSERT_EQ(handed.size(), 1);
    // This refers to an element of handed, so it must not be used after the list is cleared for
    // the small file.
    const ShelfContent &first = handed.first();
    EXPECT_EQ(first.version, "1.8.2");
    EXPECT_EQ(first.classifies, content.classifies);
    ASSERT_GT(first.books.size(), 100);
    ASSERT_LT(first.books.size(), 3000);
    EXPECT_EQ(first.keys, content.keys.mid(0, first.keys.size()));
    // The comparison is by shared node map again: the books handed over early have to be the very
    // ones in the final content, so that a change made through one shows in the other.
    for (int index = 0; index < first.books.size(); ++index)
        ASSERT_TRUE(first.books[index] == content.books[index]) << "not the same book " << index;

    // A small file has no first books apart: it is read in one pass.
    handed.clear();
    const QByteArray small = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n"
                             "<bookshelf version=\"1.8.2\"><books><book a=\"1\">1</book></books></bookshelf>";
    ASSERT_TRUE(readShelfXml(small, DefaultShelf::kUnclassified, content, 0,
                             [&](const ShelfContent &books) { handed.append(books); }));
    EXPECT_TRUE(handed.isEmpty());
}

TEST_F(ShelfFileTest, TheFileHoldsTheBooksAsTheShelfShowsThemInEverySort)
{
    // Stored unsorted: B and E read at the same time, D never.
    const QList<QPair<QString, QString>> books{{"A", "2020-01-01 10:00:00"},
                                               {"B", "2022-01-01 10:00:00"},
                                               {"C", "2021/01/01 10:00:00"},
                                               {"D", ""},
                                               {"E", "2022-01-01 10:00:00"}};
    // Both ways of saving must write the sorted order, although the books were added unsorted.
    for (const bool background : {false, true})
    {
        DefaultShelf shelf;
        shelf.setFileName(path());
        for (int index = 0; index < books.size(); ++index)
            shelf.addBook(makeAttributeMap({{"bookid", QString::number(index)},
                                            {"bookname", books[index].first},
                                            {"readtime", books[index].second}}),
                          QString::number(index));
        if (background)
            shelf.saveInBackground();
        else
            ASSERT_EQ(shelf.save(), 0);
        ShelfFileWriter::instance().flush(path());
        // B and E share the latest time and keep their stored order, C of 2021 follows although
        // its date is written with slashes, then A of 2020, and D without a time comes last.
        EXPECT_EQ(namesOnDisk(), QStringList({"B", "E", "C", "A", "D"})) << background;
        DefaultShelf reread;
        reread.setFileName(path());
        ASSERT_EQ(reread.load(), 0);
        EXPECT_EQ(namesOf(reread), QStringList({"B", "E", "C", "A", "D"}));
    }

    DefaultShelf sorted;
    sorted.setFileName(path());
    // The mode is set while the shelf is still empty, so the order in the file also depends on
    // books added later being sorted.
    sorted.sortBy(1);
    for (int index = 0; index < books.size(); ++index)
        sorted.addBook(makeAttributeMap({{"bookid", QString::number(index)},
                                         {"bookname", books[index].first},
                                         {"readtime", books[index].second}}),
                       QString::number(index));
    ASSERT_EQ(sorted.save(), 0);
    // Oldest reading first: the newest-first order read backwards, equal times included.
    EXPECT_EQ(namesOnDisk(), QStringList({"D", "A", "C", "E", "B"}));
}
