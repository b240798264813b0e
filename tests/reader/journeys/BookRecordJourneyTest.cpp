// Each book's record keeps its own values: an imported PDF read to 20% and then a service book downloaded
// leaves the PDF's place and category where they were and gives the downloaded book its loan values;
// a book the shelf list brought in downloads its own file, not the one of the book fetched before it.

#include "reader/view/ShelfBookModel.h"
#include "tests/reader/journeys/JourneyTest.h"
#include "tests/support/PdfBookWriter.h"

#include <QDir>

#include <gtest/gtest.h>

namespace
{

class BookRecordJourneyTest : public readertest::JourneyTest
{
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        const testsupport::ServiceBook first = qvbfBook("s3005", QStringLiteral("山中夜读"));
        testsupport::ServiceBook second = first;
        second.bookId = "q1006";
        second.title = QStringLiteral("夜雨集");
        startService({first, second});
    }

    // A five-page PDF imported through "导入"; the path the shelf keeps it at.
    QString importPdf(MainWindow &window)
    {
        const QString folder = QString::fromStdString(WorkPath("documents"));
        QDir().mkpath(folder);
        pdfbook::Book book = pdfbook::ExampleBook(5);
        book.title = "Field notes";
        std::string error;
        const QString path = folder + "/notes.pdf";
        EXPECT_TRUE(pdfbook::WriteBook(book, QFile::encodeName(path).toStdString(), error)) << error;
        QPushButton *import = buttonWithText<QPushButton>(window.shelfScreen().list(), QStringLiteral("导入"));
        EXPECT_NE(import, nullptr);
        if (!import)
            return QString();
        prompter().answerFile(path);
        QTest::mouseClick(import, Qt::LeftButton);
        window.requests().waitForRequests();
        QApplication::processEvents();
        const ShelfBookModel *books = window.shelfScreen().list()->model();
        for (int row = 0; row < books->rowCount(); ++row)
            if (books->bookAt(row).local)
                return books->bookAt(row).filePath;
        return QString();
    }

    static QDomNamedNodeMap importedRecord(MainWindow &window, const QString &path)
    {
        return window.shelf().findBook("userid", window.account().userId(), "filepath", path);
    }

    // The book.xml the reader wrote, read afresh.
    static DefaultShelf storedShelf(MainWindow &window)
    {
        DefaultShelf stored;
        stored.setFileName(window.shelf().fileName());
        EXPECT_EQ(stored.load(), 0);
        return stored;
    }
};

TEST_F(BookRecordJourneyTest, ADownloadLeavesTheImportedBooksPlaceAndCategoryAndGetsItsOwnLoanValues)
{
    MainWindow &window = enterMachine("machine");
    ASSERT_TRUE(shelveBooks(window, {"s3005"}));
    const QString path = importPdf(window);
    ASSERT_FALSE(importedRecord(window, path).isEmpty());
    // Its record as reading the first of its five pages and leaving it leaves it.
    window.shelf().setAttributes(importedRecord(window, path), {{"position", "1"}, {"readprogress", "20"}});
    ASSERT_EQ(window.shelf().save(), 0);
    const QString progress = attributeValue(importedRecord(window, path), "readprogress");
    const QString position = attributeValue(importedRecord(window, path), "position");
    const QString category = attributeValue(importedRecord(window, path), "classify");
    ASSERT_EQ(progress, "20");

    ASSERT_TRUE(download(window, "s3005"));
    ASSERT_TRUE(waitUntil([&] { return !attributeValue(recordOf(window, "s3005"), "readEnableHour").isEmpty(); }));
    window.requests().waitForRequests();
    QApplication::processEvents();
    ASSERT_EQ(window.shelf().save(), 0);

    const DefaultShelf stored = storedShelf(window);
    const QString user = window.account().userId();
    const QDomNamedNodeMap imported = stored.findBook("userid", user, "filepath", path);
    ASSERT_FALSE(imported.isEmpty());
    EXPECT_EQ(attributeValue(imported, "readprogress"), progress);
    EXPECT_EQ(attributeValue(imported, "position"), position);
    EXPECT_EQ(attributeValue(imported, "classify"), category);
    for (const char *loanValue : {"readEnableHour", "renewenable", "fullbook"})
        EXPECT_TRUE(imported.namedItem(loanValue).isNull()) << loanValue;
    // The stand-in lends free books without a loan: no hours left and no renewal.
    const QDomNamedNodeMap downloaded = stored.findBookById(user, "s3005");
    EXPECT_EQ(attributeValue(downloaded, "readEnableHour"), "-1");
    EXPECT_EQ(attributeValue(downloaded, "renewenable"), "false");
    EXPECT_EQ(attributeValue(downloaded, "download"), "1");
    EXPECT_FALSE(requestsTo("/files/s3005").isEmpty());
}

TEST_F(BookRecordJourneyTest, ABookTheShelfListBroughtInDownloadsItsOwnFile)
{
    MainWindow &window = enterMachine("machine");
    ASSERT_TRUE(shelveBooks(window, {"s3005"}));
    ASSERT_TRUE(download(window, "s3005"));
    ASSERT_TRUE(attributeValue(recordOf(window, "s3005"), "downloadURL").endsWith("/files/s3005"));

    // A second book reaches the service's shelf (as a loan on the web site does) and the reader's by the sync.
    ASSERT_TRUE(shelveBooks(window, {"s3005", "q1006"}));
    EXPECT_FALSE(attributeValue(recordOf(window, "q1006"), "downloadURL").endsWith("/files/s3005"));
    ASSERT_TRUE(download(window, "q1006"));

    const DefaultShelf stored = storedShelf(window);
    const QDomNamedNodeMap record = stored.findBookById(window.account().userId(), "q1006");
    EXPECT_TRUE(attributeValue(record, "downloadURL").endsWith("/files/q1006"))
        << attributeValue(record, "downloadURL").toStdString();
    EXPECT_EQ(attributeValue(record, "download"), "1");
    const QString file = attributeValue(record, "filepath");
    EXPECT_TRUE(file.endsWith("q1006.qvbf")) << file.toStdString();
    EXPECT_EQ(requestsTo("/files/q1006").size(), 1);
    EXPECT_EQ(requestsTo("/files/s3005").size(), 1);
}

} // namespace
