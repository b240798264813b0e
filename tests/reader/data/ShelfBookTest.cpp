/*
 * Checks how a shelf book is turned into the named attributes of a stored record and back.
 * distinctBook() fills the text fields with different values; attributes() lists them in the order
 * they are written, and fromAttributes() builds a book from them, in full or only in part.
 * Comparing whole books then shows a field that was lost, swapped or read needlessly. The last
 * test takes the same path through DefaultShelf and a file.
 */
#include "reader/data/DefaultShelf.h"
#include "reader/data/ShelfBook.h"

#include "tests/reader/data/DataTestSupport.h"

#include <gtest/gtest.h>

namespace
{

// A book whose every text field holds its own value, so a field read from the wrong attribute shows.
ShelfBook distinctBook(bool local)
{
    ShelfBook book;
    // Counts up through the list below, so classify gets "值1", filePath "值2" and so on. A new text
    // field of ShelfBook has to be added to the list: left out, it would be empty on both sides of
    // a comparison, and losing it would go unnoticed.
    int next = 0;
    for (QString *field :
         {&book.classify,     &book.filePath,   &book.cover,          &book.name,        &book.addTime,
          &book.readProgress, &book.doublePage, &book.sideShow,       &book.position,    &book.theme,
          &book.fontInfo,     &book.userId,     &book.readTime,       &book.author,      &book.publisher,
          &book.fileSize,     &book.download,   &book.downloadUrl,    &book.watermark,   &book.totalPageCount,
          &book.readEnableHour, &book.renewEnable, &book.showFreePda, &book.qvbfFlag,    &book.fileType,
          &book.readEnable,   &book.bookId,     &book.fullBook,       &book.complete,    &book.part,
          &book.downloadAll,  &book.downProgress, &book.bookmarkTime, &book.returned,    &book.returnTime})
        *field = QStringLiteral("值%1").arg(++next);
    book.local = local;
    return book;
}

// Keeps the order of the attributes, so the joined names check the sequence as well as the
// selection.
QStringList namesOf(const QList<QPair<QString, QString>> &attributes)
{
    QStringList names;
    for (const auto &attribute : attributes)
        names.append(attribute.first);
    return names;
}

class ShelfBookTest : public datatest::DataTest
{
};

// The attribute names aren't always the field names: name is stored as "booknameori" and cover as
// "bookcover". The order is checked on the list, and the values by reading the book back and
// comparing it whole.
TEST_F(ShelfBookTest, ServiceBookKeepsEveryAttributeInTheShelfOrder)
{
    const ShelfBook book = distinctBook(false);
    const auto attributes = book.attributes();
    EXPECT_EQ(namesOf(attributes).join(' '),
              "classify filepath bookcover booknameori addtime readprogress doublepage sideshow local position theme "
              "fontinfo userid downloadURL watermark totalpagecount readEnableHour renewenable showfreepda qvbfflag "
              "filetype readtime author publisher readenable filesize bookid fullbook complete part download "
              "downloadall downprogress bookmarktime returned returntime");
    EXPECT_EQ(ShelfBook::fromAttributes(makeAttributeMap(attributes)), book);
}

TEST_F(ShelfBookTest, LocalImportHasTheShortList)
{
    // The book has values in fields that a local import doesn't store, bookId among them. The
    // shorter list drops them, so the book read back can't equal this one and is checked field by
    // field; its bookId must come out empty.
    ShelfBook book = distinctBook(true);
    const auto attributes = book.attributes();
    EXPECT_EQ(namesOf(attributes).join(' '),
              "classify filepath bookcover booknameori addtime readprogress doublepage sideshow local position theme "
              "fontinfo userid readtime author publisher filesize download");
    const ShelfBook read = ShelfBook::fromAttributes(makeAttributeMap(attributes));
    EXPECT_TRUE(read.local);
    EXPECT_EQ(read.filePath, book.filePath);
    EXPECT_EQ(read.download, book.download);
    EXPECT_TRUE(read.bookId.isEmpty());
}

TEST_F(ShelfBookTest, PartialReadsTakeOnlyWhatTheyNeed)
{
    const ShelfBook book = distinctBook(false);
    const ShelfBook read = ShelfBook::fromAttributes(makeAttributeMap(book.attributes()), ShelfBook::Read::Listing);
    // Only the fields a listing needs are set. As whole books are compared, a partial read that
    // takes one field too many fails just like one that misses a field.
    ShelfBook expected;
    expected.userId = book.userId;
    expected.readEnable = book.readEnable;
    expected.name = book.name;
    expected.author = book.author;
    expected.filePath = book.filePath;
    expected.bookId = book.bookId;
    expected.qvbfFlag = book.qvbfFlag;
    expected.fileType = book.fileType;
    EXPECT_EQ(read, expected);
    // A filter needs less than a listing: user, readEnable, name and author remain.
    expected.filePath.clear();
    expected.bookId.clear();
    expected.qvbfFlag.clear();
    expected.fileType.clear();
    EXPECT_EQ(ShelfBook::fromAttributes(makeAttributeMap(book.attributes()), ShelfBook::Read::Filter), expected);
    // A listing also reads the local flag, which the comparisons above can't show because that
    // book isn't local.
    EXPECT_TRUE(ShelfBook::fromAttributes(makeAttributeMap({{"local", "true"}}), ShelfBook::Read::Listing).local);
}

// Every attribute a record is written with lands in its own field, as a read of the stored record
// would put it there; a name the shelf keeps no field for changes nothing.
TEST_F(ShelfBookTest, AttributesSetByNameLandWhereAReadPutsThem)
{
    // Both forms are tried because their attribute lists differ. For a local book, the fields
    // outside the short list keep their defaults on both sides, so whole books can still be
    // compared.
    for (bool local : {false, true})
    {
        const ShelfBook source = distinctBook(local);
        ShelfBook book;
        for (const auto &attribute : source.attributes())
            EXPECT_TRUE(book.setAttribute(attribute.first, attribute.second)) << attribute.first.toStdString();
        const ShelfBook read = ShelfBook::fromAttributes(makeAttributeMap(source.attributes()));
        EXPECT_EQ(book, read) << local;
        // An unknown name is reported by false, and the comparison after it shows that the book
        // stayed as it was.
        EXPECT_FALSE(book.setAttribute(QStringLiteral("nosuchattribute"), QStringLiteral("x")));
        EXPECT_EQ(book, read);
    }
}

TEST_F(ShelfBookTest, StatesReadFromTheirTexts)
{
    struct Case
    {
        QString readEnable, complete, progress;
        bool withdrawn, readable, finished;
        int percent;
    };
    // Withdrawn and readable aren't opposites: an empty readEnable is neither, and so is "TRUE",
    // because only the lower-case "true" and "false" count. Likewise "yes" doesn't mean finished.
    // Progress that is empty or not a number, such as "x", gives 0 percent.
    const Case cases[] = {
        {"", "", "", false, false, false, 0},
        {"false", "false", "12", true, false, false, 12},
        {"true", "true", "100", false, true, true, 100},
        {"TRUE", "yes", "x", false, false, false, 0},
    };
    for (const Case &test : cases)
    {
        ShelfBook book;
        book.readEnable = test.readEnable;
        book.complete = test.complete;
        book.readProgress = test.progress;
        EXPECT_EQ(book.isWithdrawn(), test.withdrawn) << test.readEnable.toStdString();
        EXPECT_EQ(book.isReadable(), test.readable) << test.readEnable.toStdString();
        EXPECT_EQ(book.isFinished(), test.finished) << test.complete.toStdString();
        EXPECT_EQ(book.readPercent(), test.percent) << test.progress.toStdString();
    }
}

TEST_F(ShelfBookTest, ReadsBackWhatTheShelfFileStored)
{
    const ShelfBook service = distinctBook(false);
    ShelfBook local = distinctBook(true);
    // The short list has no bookid, and the book is added below with an empty id to match.
    local.bookId.clear();
    {
        // The writing shelf lives only in this block, so the books checked below come from another
        // object that loads them by file name.
        DefaultShelf shelf;
        shelf.setFileName(workFile("book.xml"));
        shelf.addBook(makeAttributeMap(service.attributes()), service.bookId);
        shelf.addBook(makeAttributeMap(local.attributes()), QString());
        ASSERT_EQ(shelf.save(), 0);
    }
    DefaultShelf read;
    read.setFileName(workFile("book.xml"));
    ASSERT_EQ(read.load(), 0);
    ASSERT_EQ(read.bookCount(), 2);
    QList<ShelfBook> books{ShelfBook::fromAttributes(read.bookAt(0)), ShelfBook::fromAttributes(read.bookAt(1))};
    // Both carry no times, so the stored order may turn over.
    if (books[0].local)
        std::swap(books[0], books[1]);
    // The service book must come back whole. The local one is compared by single fields, since the
    // values outside its short list were never stored.
    EXPECT_EQ(books[0], service);
    EXPECT_TRUE(books[1].local);
    EXPECT_EQ(books[1].name, local.name);
    EXPECT_EQ(books[1].fileSize, local.fileSize);
}

} // namespace
