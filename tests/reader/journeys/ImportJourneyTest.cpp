// A member imports a PDF through "导入": the book is titled by its file name with the author the document
// states, and the reader says where it went and shows it.

#include "reader/view/ShelfBookModel.h"
#include "tests/reader/journeys/JourneyTest.h"
#include "tests/reader/support/Screenshot.h"
#include "tests/support/PdfBookWriter.h"

#include <QDir>

#include <gtest/gtest.h>

namespace
{

// Writes small PDFs into the test's work folder, hands their paths to the scripted prompter as the
// answer to the file dialog, clicks the import button and then reads the result back from the
// shelf list's model. The answer has to be queued before the click that asks for it.
class ImportJourneyTest : public readertest::JourneyTest
{
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        // The service has to run before enterMachine, which logs in by typing into the dialog.
        startService();
    }

    QString writtenPdf(const QString &name, const std::string &title, const std::string &author)
    {
        const QString folder = QString::fromStdString(WorkPath("documents"));
        QDir().mkpath(folder);
        pdfbook::Book book = pdfbook::ExampleBook(2);
        book.title = title;
        book.author = author;
        std::string error;
        const QString path = folder + "/" + name;
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(pdfbook::WriteBook(book, QFile::encodeName(path).toStdString(), error)) << error;
        return path;
    }

    // Returns the first row with exactly this title; without one the caller gets a default
    // ShelfBook, not a failure.
    static ShelfBook shownBook(MainWindow &window, const QString &title)
    {
        const ShelfBookModel *books = window.shelfScreen().list()->model();
        for (int row = 0; row < books->rowCount(); ++row)
            if (books->bookAt(row).name == title)
                return books->bookAt(row);
        return ShelfBook();
    }
};

TEST_F(ImportJourneyTest, AnImportedPdfIsTitledByItsFileNameAndTheReaderSaysWhereItWent)
{
    MainWindow &window = enterMachine("machine");
    // The stated title differs from the file name, so finding the book as "c2003" proves which of
    // the two was used.
    const QString stated = writtenPdf("c2003.pdf", "线性代数讲义", "李明");
    const QString plain = writtenPdf("notes.pdf", "", "");
    QPushButton *import = buttonWithText<QPushButton>(window.shelfScreen().list(), QStringLiteral("导入"));
    ASSERT_NE(import, nullptr);

    // Drops what was recorded up to here, so the prompt count below covers this import alone.
    prompter().clear();
    prompter().answerFile(stated);
    QTest::mouseClick(import, Qt::LeftButton);
    window.requests().waitForRequests();
    QApplication::processEvents();
    // Fatal, since the next line indexes the first prompt.
    ASSERT_EQ(prompter().filePrompts().size(), 1);
    EXPECT_EQ(prompter().filePrompts()[0].caption, QStringLiteral("导入本地 PDF 文件"));
    const ShelfBook book = shownBook(window, QStringLiteral("c2003"));
    EXPECT_EQ(book.author, QStringLiteral("李明"));
    EXPECT_TRUE(book.local);
    EXPECT_TRUE(prompter().texts().contains(QStringLiteral("《c2003》已导入到书架")))
        << prompter().texts().join('|').toStdString();
    EXPECT_FALSE(readertest::saveScreenshot(window, "import-journey-shelf").isEmpty());

    // A document that states nothing has no author.
    prompter().answerFile(plain);
    QTest::mouseClick(import, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(shownBook(window, QStringLiteral("notes")).author, QString());
    // A book missing from the shelf would also have an empty author, so the file path shows that
    // "notes" was really found.
    EXPECT_FALSE(shownBook(window, QStringLiteral("notes")).filePath.isEmpty());
}

} // namespace
