#include "reader/data/DomDocument.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/view/PdfPageView.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ShelfList.h"
#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/reader/support/FolvexFixtures.h"
#include "tests/reader/support/MainWindowFixture.h"
#include "tests/support/ServiceLibraryFixture.h"
#include "tests/support/TestPdf.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace
{

// Books opened with the stand-in service: the position is asked for when a book opens, leaving it sends the
// reading record and the last page, and a book the library withdrew is offered for deletion.
class ReadingReportServiceTest : public readertest::ShellServiceTest
{
protected:
    // Makes a PDF with the given number of pages and converts it into the container at path,
    // creating that directory first. It returns void because the ASSERT macros leave the function
    // with a plain return.
    static void writeContainer(const QString &pdf, const QString &path, int pages)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string bytes = testsupport::MakeTextPdf(pages);
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        // Closed before the conversion, so that buffered bytes are on disk when the converter
        // reads the file by name.
        file.close();
        ASSERT_EQ(readertest::convertPdfToContainer(pdf, path), 1);
    }
};

TEST_F(ReadingReportServiceTest, LeavingABookSendsItsReadingRecordAndPage)
{
    // A fatal failure inside startService would only leave that function; the wrapper ends the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(startService({{"b1", QStringLiteral("三体"), 0, "container", {}, true, true, {}}}));

    auto session = readySession();
    login(*session, testsupport::kServiceUser, testsupport::kServicePassword);
    ASSERT_TRUE(waitUntil([&] { return session->mainWindow().isVisible(); }));
    MainWindow &window = session->mainWindow();
    // The sync that follows the login has to be over first, or its answer could arrive in the
    // middle of the edit below and change the shelf again.
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("fxapi/SyncShlef").isEmpty(); }));
    window.requests().waitForRequests();
    // The edit is sent and awaited before a second sync is asked for, so the answer to that sync
    // can already hold b1. The local shelf then reaches the one book the test waits for.
    window.shelfScreen().controller().requestBookEdit(
        ShelfRequests::bookMoves(QString(), QStringLiteral("书架"), {"b1"}));
    window.requests().waitForRequests();
    window.readingSide().bookRequests().requestShelfSync();
    ASSERT_TRUE(waitUntil([&] { return window.shelf().bookCount() == 1; }));
    window.requests().waitForRequests();
    // Runs the signals and deferred work still queued after the last answer, so the record looked
    // up next is settled.
    QApplication::processEvents();

    // The book's file is on disk, as after its download.
    const QDomNamedNodeMap record = window.shelf().findBook("userid", "u1", "bookid", "b1");
    const QString path = attributeValue(record, "filepath");
    ASSERT_TRUE(path.endsWith(".ebk", Qt::CaseInsensitive)) << path.toStdString();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString pdf = QString::fromStdString(WorkPath("b1.pdf"));
    {
        // The block limits the life of the file object: its destructor closes and flushes the PDF
        // before the conversion below opens it.
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string bytes = testsupport::MakeTextPdf(5);
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    ASSERT_EQ(readertest::convertPdfToContainer(pdf, path), 1);
    // The page count matches the five pages generated above and comes back as sumpage in the
    // reading record. The reload after the save lets the shown entry pick up both attributes.
    window.shelf().setAttributes(record, {{"totalpagecount", "5"}, {"download", "1"}});
    window.shelf().save();
    window.shelfScreen().reload(QString());
    QApplication::processEvents();
    // Drops the prompts of login and sync, so a failed wait below prints only what opening the
    // book brought up.
    prompter().clear();

    const std::optional<ShelfEntry> item = readertest::shelfEntryOf(window, path);
    ASSERT_TRUE(item.has_value());
    window.readingSide().openBook(*item);
    // Opening goes on after openBook returns. The widget is tested first, so the PDF view is not
    // touched before there is a reading widget; the pages must also be loaded before one can be
    // turned to.
    ASSERT_TRUE(waitUntil([&] { return window.readingSide().readWidget() && !window.readingSide().pdfView()->pages().isEmpty(); }))
        << prompter().texts().join('|').toStdString();
    // The position the service knows is asked for when the book opens.
    EXPECT_TRUE(waitUntil([&] { return !requestsTo("api/ImgReadingPosition").isEmpty(); }));
    window.requests().waitForRequests();
    QApplication::processEvents();

    // Page 3 counted from 1. The same page is expected as nowpage 2 in the record, PageNo=3 in the
    // page report and position 2 on the shelf.
    window.readingSide().pdfView()->goToPageNumber(3);
    QApplication::processEvents();
    // Leaving the book is what sends the record and the last page; the wait below watches for the
    // record.
    window.readingSide().backToShelf();
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("api/AddOffReadBook").isEmpty(); }));
    window.requests().waitForRequests();

    // The record travels as a JSON body, unlike the page report, whose body is searched as plain
    // text further down.
    const QJsonObject sent =
        QJsonDocument::fromJson(requestsTo("api/AddOffReadBook").last().value("body").toString().toUtf8()).object();
    EXPECT_EQ(sent.value("userid").toString(), "u1");
    EXPECT_TRUE(sent.contains("version"));
    EXPECT_TRUE(sent.contains("networktype"));
    EXPECT_EQ(sent.value("empname").toString(), "");
    const QJsonArray list = sent.value("offlinereadlist").toArray();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first().toObject().value("bookid").toString(), "b1");
    // Counted from 0: page 3 is index 2, while sumpage remains the full count of 5.
    EXPECT_EQ(list.first().toObject().value("nowpage").toString(), QString::number(2));
    EXPECT_EQ(list.first().toObject().value("sumpage").toString(), "5");
    EXPECT_EQ(list.first().toObject().value("lsflag").toString(), "false");

    // The page report counts from 1.
    bool pageReported = false;
    // The question at opening and the report at leaving go to the same path, so all requests are
    // searched and one match is enough.
    for (const QJsonObject &request : requestsTo("api/ImgReadingPosition"))
        pageReported |= request.value("body").toString().contains("PageNo=3");
    EXPECT_TRUE(pageReported);
    EXPECT_EQ(attributeValue(window.shelf().findBook("userid", "u1", "bookid", "b1"), "position"), "2");
}

TEST_F(ReadingReportServiceTest, ABookTheServiceWithdrewIsOfferedForDeletion)
{
    // Started without books, so the service knows nothing of the book called "gone" that the shelf
    // gets below.
    startService();
    auto session = readySession();
    login(*session, testsupport::kServiceUser, testsupport::kServicePassword);
    ASSERT_TRUE(waitUntil([&] { return session->mainWindow().isVisible(); }));
    MainWindow &window = session->mainWindow();
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("fxapi/SyncShlef").isEmpty(); }));
    window.requests().waitForRequests();
    QApplication::processEvents();

    // The shelf still holds a book that the library no longer has.
    const QByteArray listAnswer =
        QJsonDocument(
            QJsonObject{
                {"rc", 1},
                {"out", QJsonArray{QJsonObject{
                            {"value", QJsonObject{{"rc", 1},
                                                  {"dolist", QJsonArray{QJsonObject{{"bookId", "gone"},
                                                                                    {"time", "2021/03/05 10:00:00"},
                                                                                    {"fileType", 0},
                                                                                    {"filesize", "1.00MB"},
                                                                                    {"title", QStringLiteral("旧书")},
                                                                                    {"cover", ""},
                                                                                    {"className", ""},
                                                                                    {"author", ""},
                                                                                    {"press", ""}}}}}}}}}})
            .toJson(QJsonDocument::Compact);
    // The answer is fed in as if the service had sent it, because the service itself would not
    // list this book. Handling it as a shelf sync creates the record and its file path, which the
    // next lines rely on.
    window.requests().receiveAnswer(ServiceRequests::ShelfSync, listAnswer);
    QApplication::processEvents();
    const QString path = attributeValue(window.shelf().findBook("userid", "u1", "bookid", "gone"), "filepath");
    ASSERT_FALSE(path.isEmpty());
    // With a container at the expected path, the question below cannot come from a missing file.
    writeContainer(QString::fromStdString(WorkPath("gone.pdf")), path, 3);
    window.shelfScreen().reload(QString());
    prompter().clear();
    // Set before the book is opened, because the question comes up while waitUntil is handling
    // events. Index 0 picks the first button.
    prompter().answer(0); // "是"

    window.readingSide().openBook(readertest::shownEntryOf(window, path));
    const QString question = QStringLiteral("该图书已下架，不可再阅读，是否进行本地删除？");
    ASSERT_TRUE(waitUntil([&] { return prompter().texts().contains(question); }))
        << prompter().texts().join('|').toStdString();
    // The yes removes the record from the local shelf, which held only this book.
    EXPECT_TRUE(waitUntil([&] { return window.shelf().bookCount() == 0; }));
    window.requests().waitForRequests();
    QApplication::processEvents();
    // Counted after all requests and events have run, so a second question from a late answer
    // would be noticed.
    EXPECT_EQ(prompter().texts().count(question), 1);
    EXPECT_EQ(window.readingSide().readWidget(), nullptr);
    // Neither a reading widget nor a book in hand may remain after the deletion.
    EXPECT_TRUE(window.bookInHand().isOnShelf());
}

} // namespace
