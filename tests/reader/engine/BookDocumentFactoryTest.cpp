/*
 * Checks how the factory turns a path, a book id and loaded parts into the right kind of book
 * document. formatOf() and pagingOf() decide from strings alone, so their cases use paths to files
 * that need not exist. open() and openPaged() then work on books written to the work folder, and
 * answer a null pointer when the source does not suffice. A container needs its parts loaded
 * beforehand, and a Qvbf book needs a library set to its file.
 */
#include "reader/engine/BookDocumentFactory.h"

#include "reader/engine/EbookLibrary.h"
#include "reader/engine/PdfBookDocument.h"
#include "reader/engine/QvbfBookDocument.h"
#include "tests/reader/support/FolvexFixtures.h"
#include "tests/reader/support/ReaderTest.h"

#include <QFile>

#include <gtest/gtest.h>

namespace
{

class BookDocumentFactoryTest : public readertest::ReaderTest
{
protected:
    QString workFile(const char *name) const { return QString::fromStdString(WorkPath(name)); }

    // Each call writes over the same example.pdf. The bytes are read into an array of their own,
    // so the result of an earlier call stays valid.
    QByteArray examplePdf(int pageCount)
    {
        const QString path = readertest::writeExamplePdf(workFile("example.pdf"), pageCount);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
};

struct FormatCase
{
    const char *path;
    BookDocumentFactory::Format expected;
};

} // namespace

TEST_F(BookDocumentFactoryTest, TheFormatIsReadOffThePath)
{
    // The suffix counts in either case, and a path without a suffix is taken for a Qvbf book.
    const FormatCase cases[] = {
        {"/books/a.pdf", BookDocumentFactory::Format::Pdf},       {"/books/A.PDF", BookDocumentFactory::Format::Pdf},
        {"/books/a.ebk", BookDocumentFactory::Format::Container}, {"/books/a.qvbf", BookDocumentFactory::Format::Qvbf},
        {"/books/a", BookDocumentFactory::Format::Qvbf},
    };
    for (const FormatCase &c : cases)
        EXPECT_EQ(BookDocumentFactory::formatOf(QString::fromUtf8(c.path)), c.expected) << c.path;
}

namespace
{

// The expected paging for one path and id; an empty id stands for a book without one.
struct PagingCase
{
    const char *path;
    const char *bookId;
    bool onWebPage;
    bool reflows;
    bool fromParts;
};

} // namespace

TEST_F(BookDocumentFactoryTest, HowABookIsReadFollowsItsPathAndId)
{
    // At most one flag is set in a row, and fixed pages from a single file set none. The epub
    // folder leads to the web page for the row that has an id and no PDF suffix.
    const PagingCase cases[] = {
        {"/books/a.pdf", "", false, false, false},      {"/books/a.EBK", "", false, false, true},
        {"/books/a", "", false, true, false},           {"/books/epub/a", "42", true, false, false},
        {"/books/epub/a.pdf", "", false, false, false},
    };
    for (const PagingCase &c : cases)
    {
        const BookPaging paging = BookDocumentFactory::pagingOf(QString::fromUtf8(c.path), QString::fromUtf8(c.bookId));
        EXPECT_EQ(paging.onWebPage, c.onWebPage) << c.path;
        EXPECT_EQ(paging.reflows, c.reflows) << c.path;
        EXPECT_EQ(paging.fromParts, c.fromParts) << c.path;
    }
}

TEST_F(BookDocumentFactoryTest, APdfFileOpensAsFixedPages)
{
    BookSource source;
    source.path = readertest::writeExamplePdf(workFile("book.pdf"), 3);
    ASSERT_FALSE(source.path.isEmpty());
    std::unique_ptr<BookDocument> book = BookDocumentFactory::open(source);
    ASSERT_NE(book, nullptr);
    EXPECT_FALSE(book->reflows());
    EXPECT_EQ(book->pageCount(), 3);

    QString error;
    // The source is used again with only its path changed. A failed open must fill the error text
    // as well as return null.
    source.path = workFile("missing.pdf");
    EXPECT_EQ(BookDocumentFactory::open(source, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(BookDocumentFactoryTest, AContainerOpensFromItsLoadedPartsInOrder)
{
    // These arrays own the bytes, while the parts below hold only pointers into them. They are
    // declared before the book so that they outlive it.
    const QByteArray first = examplePdf(2);
    const QByteArray second = examplePdf(3);
    BookSource source;
    source.path = workFile("book.ebk");
    QString error;
    // Without loaded parts a container is refused. Its file is never written in this test, so the
    // later success rests on the buffers alone.
    EXPECT_EQ(BookDocumentFactory::open(source, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());

    source.parts.count = 2;
    source.parts.buffers = {first.constData(), second.constData()};
    source.parts.lengths = {first.size(), second.size()};
    std::unique_ptr<PdfBookDocument> book = BookDocumentFactory::openPaged(source);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->partCount(), 2);
    EXPECT_EQ(book->pageCount(), 5);
    // The first part supplies pages 0 and 1, so page 2 is page 0 of part 1, and the total is 2 + 3
    // = 5.
    EXPECT_EQ(book->partOfPage(2), qMakePair(1, 0));
    EXPECT_EQ(book->bookPath(), source.path);
}

TEST_F(BookDocumentFactoryTest, AQvbfBookOpensThroughTheLibraryAndReflows)
{
    BookSource source;
    source.path = workFile("book.qvbf");
    source.bookId = QStringLiteral("1001");
    ASSERT_TRUE(readertest::makeSyntheticBook(source.path, 20));
    QString error;
    EXPECT_EQ(BookDocumentFactory::open(source, &error), nullptr) << "no library";
    EXPECT_FALSE(error.isEmpty());
    // openPaged() yields only fixed-page books, so it has nothing to return for this format.
    EXPECT_EQ(BookDocumentFactory::openPaged(source), nullptr);

    // Declared before the book that uses it, so it is destroyed after it.
    EbookLibrary library;
    library.setFilePath(source.path);
    source.library = &library;
    std::unique_ptr<BookDocument> book = BookDocumentFactory::open(source);
    ASSERT_NE(book, nullptr);
    EXPECT_TRUE(book->reflows());
    // The number of pages depends on the page size, so the book is laid out for 600 by 800 before
    // its count is asked for.
    EXPECT_GT(static_cast<QvbfBookDocument *>(book.get())->layOut(source.bookId, 600, 800), 0);
    EXPECT_GT(book->pageCount(), 0);

    EbookLibrary broken;
    const QString junk = workFile("junk.qvbf");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a book");
    file.close();
    broken.setFilePath(junk);
    source.path = junk;
    source.library = &broken;
    // The error still holds the text of the first failure, so only the null result tells anything
    // here.
    EXPECT_EQ(BookDocumentFactory::open(source, &error), nullptr);
}
