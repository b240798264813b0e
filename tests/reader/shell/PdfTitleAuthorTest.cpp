/*
 * Writes small PDF books with chosen titles and authors, reads both back through
 * readPdfTitleAuthor and compares them as UTF-8 text. A text file with a .pdf name and a path with
 * no file behind it must both give an empty title and author.
 */
#include "reader/shell/PdfTitleAuthor.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/support/PdfBookWriter.h"

#include <QFile>

#include <gtest/gtest.h>

namespace
{

class PdfTitleAuthorTest : public readertest::ReaderTest
{
protected:
    QString written(const std::string &title, const std::string &author)
    {
        pdfbook::Book book = pdfbook::ExampleBook(1);
        book.title = title;
        book.author = author;
        const QString path = QString::fromStdString(WorkPath("book-" + std::to_string(++m_count) + ".pdf"));
        std::string error;
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(pdfbook::WriteBook(book, QFile::encodeName(path).toStdString(), error)) << error;
        return path;
    }
    // Raised before use, so one test writes book-1.pdf, book-2.pdf and so on, and no case reads
    // another's file.
    int m_count = 0;
};

TEST_F(PdfTitleAuthorTest, TheDocumentsOwnTitleAndAuthorAreRead)
{
    const struct
    {
        std::string title, author;
        // White space is tidied on reading: "  Spaced   Title " comes back as "Spaced Title".
        const char *readTitle, *readAuthor;
    } cases[] = {
        {"数学讲义", "张三", "数学讲义", "张三"},
        {"Linear Algebra", "", "Linear Algebra", ""},
        {"  Spaced   Title ", "A. Author", "Spaced Title", "A. Author"},
        {"", "", "", ""},
    };
    for (const auto &each : cases)
    {
        const PdfTitleAuthor info = readPdfTitleAuthor(written(each.title, each.author));
        EXPECT_EQ(info.title, QString::fromUtf8(each.readTitle)) << each.title;
        EXPECT_EQ(info.author, QString::fromUtf8(each.readAuthor)) << each.title;
    }
}

TEST_F(PdfTitleAuthorTest, AFileThatIsNoPdfStatesNothing)
{
    const QString path = QString::fromStdString(WorkPath("plain.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a PDF at all");
    file.close();
    for (const QString &name : {path, path + ".missing"})
    {
        const PdfTitleAuthor info = readPdfTitleAuthor(name);
        EXPECT_TRUE(info.title.isEmpty());
        EXPECT_TRUE(info.author.isEmpty());
    }
}

} // namespace
