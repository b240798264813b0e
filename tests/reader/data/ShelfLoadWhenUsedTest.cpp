/*
 * Checks a shelf whose load is put off until it is first used. A test saves a file, has it read
 * ahead, names it to a new shelf and calls loadWhenUsed, in that order. From then on
 * firstBooksRead has a value for as long as the shelf waits, and the tests use that to tell
 * whether a call ended the waiting. Categories can be asked for without ending it, while calls
 * that need the books finish the load first and must see each book once.
 */
#include "reader/data/DefaultShelf.h"
#include "reader/data/Json.h"
#include "reader/data/ShelfFileWriter.h"

#include "tests/reader/data/DataTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

// Has to stay below ten: the reading times are built with a fixed 0 before the day, so index 5
// gives 2021-01-06. It is even, so that each of the two categories gets three books.
constexpr int kBooks = 6;

// The ids of the books a shelf file holds, in file order.
QStringList idsOnDisk(const QString &path)
{
    // A background save may still be on its way, so it is brought to the disk before the file is
    // read.
    ShelfFileWriter::instance().flush(path);
    DefaultShelf reread;
    reread.setSortMode(-1);
    reread.setFileName(path);
    EXPECT_EQ(reread.load(), 0);
    return reread.bookKeys();
}

// Sorts as text, where b10 would come before b2. The comparison with allIds, which counts upwards,
// therefore holds for up to ten ids.
QStringList sorted(QStringList ids)
{
    ids.sort();
    return ids;
}

QStringList allIds(int count)
{
    QStringList ids;
    for (int index = 0; index < count; ++index)
        ids.append(QStringLiteral("b%1").arg(index));
    return ids;
}

class ShelfLoadWhenUsedTest : public datatest::DataTest
{
protected:
    QString path() { return workFile("book.xml"); }

    // A file of books b0 to b5 of user u1, each read later than the one before, in categories 甲 (even)
    // and 乙 (odd), read ahead.
    void writeShelfReadAhead(bool readAhead = true)
    {
        DefaultShelf written;
        // The file holds b0 first, the oldest reading. A shelf in its starting mode shows b5
        // first, so file order and shown order are exact opposites and a test can tell them apart.
        written.setSortMode(-1);
        written.setFileName(path());
        written.createClassify("甲");
        written.createClassify("乙");
        for (int index = 0; index < kBooks; ++index)
            written.addBook(makeAttributeMap({{"bookid", QStringLiteral("b%1").arg(index)},
                                              {"userid", "u1"},
                                              {"classify", index % 2 == 0 ? "甲" : "乙"},
                                              {"readtime", QStringLiteral("2021-01-0%1 10:00:00").arg(index + 1)}}),
                            QStringLiteral("b%1").arg(index));
        ASSERT_EQ(written.save(), 0);
        if (readAhead)
            DefaultShelf::readAhead(path());
    }

    // A shelf of that file whose load waits for its first use.
    void makeWaiting(DefaultShelf &shelf)
    {
        // The name must be set before loadWhenUsed, which looks for a read-ahead of that path.
        // Without one the shelf loads at once and the check below stops the helper.
        shelf.setFileName(path());
        shelf.loadWhenUsed();
        ASSERT_TRUE(shelf.firstBooksRead().has_value()) << "the shelf does not wait";
    }
};

struct WaitingCase
{
    const char *name;
    // Uses a shelf that waits for its load and checks that the use saw every book once.
    std::function<void(DefaultShelf &shelf, const QString &path)> use;
};

// The fixture is already a test class, so the parameter comes in through WithParamInterface and
// not through TestWithParam, which would bring a second test base.
class ShelfWaitingUseTest : public ShelfLoadWhenUsedTest, public ::testing::WithParamInterface<WaitingCase>
{
};

} // namespace

TEST_P(ShelfWaitingUseTest, TheFirstUseOfAWaitingShelfSeesEveryBookOnce)
{
    writeShelfReadAhead();
    DefaultShelf shelf;
    makeWaiting(shelf);
    GetParam().use(shelf, path());
    // An empty value shows that the use finished the load. A use that answered from the first
    // books alone would leave the shelf waiting.
    EXPECT_FALSE(shelf.firstBooksRead().has_value()) << "still waiting after its use";
}

INSTANTIATE_TEST_SUITE_P(
    Uses, ShelfWaitingUseTest,
    ::testing::Values(
        WaitingCase{"Count", [](DefaultShelf &shelf, const QString &) { EXPECT_EQ(shelf.countUserBooks("u1"), kBooks); }},
        WaitingCase{"BookCount", [](DefaultShelf &shelf, const QString &) { EXPECT_EQ(shelf.bookCount(), kBooks); }},
        WaitingCase{"Keys",
                    [](DefaultShelf &shelf, const QString &) { EXPECT_EQ(sorted(shelf.bookKeys()), allIds(kBooks)); }},
        WaitingCase{"FindTheLastBookOfTheFile",
                    [](DefaultShelf &shelf, const QString &) {
                        EXPECT_FALSE(shelf.findBook("userid", "u1", "bookid", "b5").isEmpty());
                        // b0 is last in the shown order, at position 5, although it is first in
                        // the file. Both lookups thus depend on the whole list being there and
                        // sorted.
                        EXPECT_EQ(shelf.indexOfBook("u1", "b0"), kBooks - 1);
                    }},
        WaitingCase{"BookAt",
                    [](DefaultShelf &shelf, const QString &) { EXPECT_EQ(attributeValue(shelf.bookAt(0), "bookid"), "b5"); }},
        WaitingCase{"CategoryBooks",
                    [](DefaultShelf &shelf, const QString &) { EXPECT_EQ(shelf.booksOfClassify("甲").size(), 3); }},
        WaitingCase{"Sort",
                    [](DefaultShelf &shelf, const QString &) {
                        // Sorting oldest first has to act on the full list. If the load came in
                        // afterwards with its own order, b5 would be first, and if it were added
                        // twice the count would be 12.
                        shelf.sortBy(1);
                        EXPECT_EQ(attributeValue(shelf.bookAt(0), "bookid"), "b0");
                        EXPECT_EQ(shelf.bookCount(), kBooks);
                    }},
        WaitingCase{"Save",
                    [](DefaultShelf &shelf, const QString &path) {
                        ASSERT_EQ(shelf.save(), 0);
                        EXPECT_EQ(sorted(idsOnDisk(path)), allIds(kBooks));
                    }},
        WaitingCase{"SaveInBackground",
                    [](DefaultShelf &shelf, const QString &path) {
                        // The load has to be finished before the write is posted, or the file
                        // would be replaced by a shelf without its books.
                        shelf.saveInBackground();
                        EXPECT_EQ(sorted(idsOnDisk(path)), allIds(kBooks));
                    }},
        WaitingCase{"AddAndSave",
                    [](DefaultShelf &shelf, const QString &path) {
                        // The new book is added while the others are still to come. Seven ids in
                        // the file show that the load neither dropped it nor was skipped because
                        // of it.
                        shelf.addBook(makeAttributeMap({{"bookid", "b6"}, {"userid", "u1"}}), "b6");
                        ASSERT_EQ(shelf.save(), 0);
                        EXPECT_EQ(sorted(idsOnDisk(path)), allIds(kBooks + 1));
                    }},
        WaitingCase{"MergeTheServicesList",
                    [](DefaultShelf &shelf, const QString &path) {
                        QStringList listed;
                        for (const QString &id : allIds(kBooks - 1))
                            listed.append(serializeJson(QVariantMap{{"bookId", id}}));
                        // The list names b0 to b4, so b5 is the one removed. No save is called
                        // here, and the file must still hold five books afterwards, so the removal
                        // writes it itself.
                        shelf.removeMissingBooks({{"shelf", listed}}, "u1");
                        EXPECT_EQ(sorted(idsOnDisk(path)), allIds(kBooks - 1));
                    }},
        WaitingCase{"NewCategory",
                    [](DefaultShelf &shelf, const QString &) {
                        // 乙 is already in the file and is refused, while 丙 is new and accepted.
                        // The count then shows that the books came in as well.
                        EXPECT_FALSE(shelf.createClassify("乙"));
                        EXPECT_TRUE(shelf.createClassify("丙"));
                        EXPECT_EQ(shelf.bookCount(), kBooks);
                    }}),
    [](const ::testing::TestParamInfo<WaitingCase> &info) { return std::string(info.param.name); });

TEST_F(ShelfLoadWhenUsedTest, ItsFirstBooksAreTheFilesBooksSortedAsTheShelfShowsThem)
{
    writeShelfReadAhead();
    DefaultShelf shelf;
    makeWaiting(shelf);
    // Taken before bookCount is called, as that call ends the waiting and leaves nothing to take.
    const std::optional<ShelfContent> first = shelf.firstBooksRead();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->keys, QStringList({"b5", "b4", "b3", "b2", "b1", "b0"}));
    ASSERT_EQ(shelf.bookCount(), kBooks);
    for (int position = 0; position < kBooks; ++position)
        EXPECT_TRUE(first->books[position] == shelf.bookAt(position)) << "not the shelf's own book " << position;
}

TEST_F(ShelfLoadWhenUsedTest, ItsCategoriesAnswerWithoutWaitingForTheBooks)
{
    writeShelfReadAhead();
    DefaultShelf shelf;
    makeWaiting(shelf);
    EXPECT_EQ(shelf.classifyCount(), 2);
    EXPECT_EQ(shelf.classifyName(1), "乙");
    int position = -1;
    EXPECT_TRUE(shelf.indexOfClassify("乙", position));
    EXPECT_EQ(position, 1);
    // Count, name and position of a category were all answered above, and the shelf must still be
    // waiting. Only the bookCount that follows brings in the books.
    EXPECT_TRUE(shelf.firstBooksRead().has_value()) << "the categories waited for the books";
    EXPECT_EQ(shelf.bookCount(), kBooks);
    EXPECT_EQ(shelf.classifies().size(), 2);
}

TEST_F(ShelfLoadWhenUsedTest, CopiesMadeWhileItWaitsTakeTheSameBooks)
{
    writeShelfReadAhead();
    DefaultShelf shelf;
    makeWaiting(shelf);
    // One copy is constructed and one assigned while the load is pending, so both ways have to
    // carry the waiting along. The copy is then the first to be used.
    DefaultShelf copy = shelf;
    DefaultShelf assigned;
    assigned = shelf;
    ASSERT_EQ(copy.bookCount(), kBooks);
    ASSERT_EQ(shelf.bookCount(), kBooks);
    ASSERT_EQ(assigned.bookCount(), kBooks);
    // The lists are separate but their entries share the same nodes, so an attribute set through
    // one shelf is seen through the others. Loading the file once for each shelf would break this.
    copy.setAttribute(copy.bookAt(0), "note", "x");
    EXPECT_EQ(attributeValue(shelf.bookAt(0), "note"), "x");
    EXPECT_EQ(attributeValue(assigned.bookAt(0), "note"), "x");
    // A book added to one list stays out of the others.
    copy.addBook(makeAttributeMap({{"bookid", "b6"}, {"userid", "u1"}}), "b6");
    EXPECT_EQ(shelf.bookCount(), kBooks);
}

TEST_F(ShelfLoadWhenUsedTest, WithoutAReadAheadTheShelfLoadsAtOnce)
{
    writeShelfReadAhead(false);
    DefaultShelf shelf;
    shelf.setFileName(path());
    shelf.loadWhenUsed();
    // With nothing read ahead there is nothing to wait for, so the load is done inside
    // loadWhenUsed and no first books are offered.
    EXPECT_FALSE(shelf.firstBooksRead().has_value());
    EXPECT_EQ(shelf.bookCount(), kBooks);
}

TEST_F(ShelfLoadWhenUsedTest, AWaitingShelfOfADamagedFileIsEmptyAtItsFirstUseAndTheFileIsKept)
{
    ASSERT_TRUE(datatest::writeBytes(path(), "<bookshelf><books><book bookid=\"b0\">b0</book>"));
    DefaultShelf::readAhead(path());
    DefaultShelf shelf;
    shelf.setFileName(path());
    shelf.loadWhenUsed();
    // The one book in the bytes is complete, but its list and the root are never closed. The shelf
    // therefore comes out empty and not with that single book.
    EXPECT_EQ(shelf.bookCount(), 0);
    EXPECT_EQ(datatest::entriesStartingWith(work(), "book.xml.damaged-").size(), 1);
}
