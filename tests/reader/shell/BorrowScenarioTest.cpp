// The loan of a book end to end against the stand-in service: borrowing, the download of the lent
// book with progress on its tile, renewal, return, reservation and recommendation through the offer
// box, with what the service received.
#include "reader/data/DomDocument.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/DownloadsController.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/OffersController.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ReasonPrompt.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/view/ShelfList.h"
#include "tests/reader/data/DataTestSupport.h"
#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/support/ServiceLibraryFixture.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace
{

class BorrowScenarioTest : public readertest::ShellServiceTest
{
protected:
    void startLibrary(bool lendable)
    {
        // Part n is n-dependent in both length and letter: part 1 is 30001 times 'b', part 9 is
        // 30009 times 'j'. A part that is cut, swapped or saved under the wrong number therefore
        // fails the byte comparison.
        for (int part = 1; part <= 9; ++part)
            m_parts.append(QByteArray(30000 + part, static_cast<char>('a' + part)));
        QList<testsupport::ServiceBook> books;
        books.append({"b1", QStringLiteral("三体"), 0, QByteArray(90000, 'm'), m_parts, false, lendable, {}});
        startService(books);
    }

    // The record is looked up again at each call, so a check made after a wait sees what the shelf
    // holds at that moment.
    QDomNamedNodeMap record(MainWindow &window)
    {
        return window.shelf().findBook("userid", window.account().userId(), "bookid", "b1");
    }
    // Three steps in this order: the values go into the shelf's record, the shelf is saved, and
    // the book in hand is rebuilt from the record just changed. Without the last step the lending
    // code would work from a book in hand that lacks the new values.
    void setRecord(MainWindow &window, const QMap<QString, QString> &values)
    {
        window.shelf().setAttributes(record(window), values);
        window.shelf().save();
        window.bookInHand().setRecord(ShelfBook::fromAttributes(record(window)));
    }
    // The requests the service received on a path that ends with the name, in order.
    QList<QJsonObject> requests(const QString &name) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &line : m_service.LoggedRequests())
            if (line.value("path").toString().endsWith("/" + name))
                found.append(line);
        return found;
    }
    // Splits a form body at '&' and compares the text before the first '='. All that follows the
    // first '=' is the value, so "a=b=c" yields "b=c" for the key a. Percent escapes are decoded,
    // which lets tests compare Chinese text directly. A missing key gives an empty string, the
    // same as an empty value.
    QString formValue(const QJsonObject &line, const QString &key) const
    {
        for (const QString &pair : line.value("body").toString().split('&'))
            if (pair.section('=', 0, 0) == key)
                return QUrl::fromPercentEncoding(pair.section('=', 1).toUtf8());
        return {};
    }
    // Waits until the log holds at least count requests of that name. The log is cumulative, so a
    // second request of the same name has to be awaited with count 2; with 1 the wait would end at
    // once on the earlier one.
    bool answered(MainWindow &window, const QString &name, int count = 1)
    {
        return waitUntil([&] {
            window.requests().waitForRequests();
            // Lets signals and events queued by an answer reach the window before the log is
            // counted.
            QApplication::processEvents();
            return requests(name).size() >= count;
        });
    }

    QList<QByteArray> m_parts;
};

TEST_F(BorrowScenarioTest, BorrowDownloadRenewAndReturn)
{
    startLibrary(true);
    MainWindow &window = loggedInWithShelfBook("b1");
    // The progress of 35 is not used until the end of the test, where the return reports it as
    // 0.35.
    setRecord(window, {{"totalpagecount", "20"}, {"readprogress", "35"}});
    // The switch to the list view comes first because the progress below is read from the book's
    // tile there.
    window.shelfScreen().list()->viewSwitch()->click();
    ASSERT_TRUE(window.shelfScreen().page()->shownBook(false, "b1").has_value());

    // "借阅": the question is confirmed, the service lends the book and the lent parts come down.
    prompter().answer(0);
    window.lending().offers().offerAction(QStringLiteral("是否借阅？"), QStringLiteral("借阅"), 3);
    ASSERT_TRUE(answered(window, "EditEBook"));
    // The borrow request is a form body, read field by field with formValue().
    const QJsonObject borrow = requests("EditEBook").first();
    EXPECT_EQ(formValue(borrow, "Condition"), "Borrow");
    EXPECT_EQ(formValue(borrow, "BookId"), "b1");
    // The log shows the session id as asterisks, so this proves that the field was sent, not which
    // value it had.
    EXPECT_EQ(borrow.value("body").toString().contains("SessionId=***"), true);
    // The shelf may be shown again during the download: progress is read from the book's entry of the moment.
    QList<int> progress;
    // Connected after the borrow request is in the log, so early signals may be missed. The test
    // therefore asks further down just for some progress, not for a certain number of steps.
    QObject::connect(&window.lending().downloads(), &DownloadsController::progressed, &window, [&] {
        if (const std::optional<ShelfEntry> current = window.shelfScreen().page()->shownBook(false, "b1"))
            progress.append(current->downloadProgressValue());
    });
    // Idle before the start counts for nothing: the book's record says when every part arrived.
    ASSERT_TRUE(waitUntil(
        [&] {
            return attributeValue(record(window), "downloadall") == "true" && window.lending().flow().state().idle &&
                   !window.lending().flow().state().downloading;
        },
        60000));
    // Each lent part must lie in the book's folder under its own number; m_parts counts from 0,
    // the file names from 1.
    const QString folder = window.account().bookFolder("b1");
    for (int part = 1; part <= 9; ++part)
        EXPECT_EQ(datatest::fileBytes(folder + "/b1.ebk.part" + QString::number(part)), m_parts.at(part - 1)) << part;
    QStringList files;
    // File downloads are told apart from the other calls by their path. Nine of them means one
    // request for each part and none for the main file, and the first must already ask for part 1.
    for (const QJsonObject &line : m_service.LoggedRequests())
        if (line.value("path").toString().startsWith("/files/"))
            files.append(line.value("query").toString());
    ASSERT_EQ(files.size(), 9) << files.join('\n').toStdString();
    EXPECT_TRUE(files.first().contains("part=part&partindex=1")) << files.first().toStdString();
    EXPECT_TRUE(files.first().contains("bookid=b1"));
    EXPECT_EQ(attributeValue(record(window), "returned"), "false");
    // The loan as the borrow answer gave it, or as the expiry times tell it a moment later.
    EXPECT_GE(attributeValue(record(window), "readEnableHour").toInt(), 719);
    EXPECT_EQ(attributeValue(record(window), "download"), "1");
    EXPECT_EQ(attributeValue(record(window), "downloadall"), "true");
    EXPECT_FALSE(progress.isEmpty());

    // Renewal: the loan is extended once.
    window.bookInHand().setRecord(ShelfBook::fromAttributes(record(window)));
    window.readingSide().editBook("Renew");
    // Two, because the borrow request already stands in the log under the same name.
    ASSERT_TRUE(answered(window, "EditEBook", 2));
    ASSERT_TRUE(waitUntil([&] { return prompter().texts().contains(QStringLiteral("续借成功")); }));
    // The loan was at least 719 hours before the renewal, so a value above 720 shows a real
    // extension. The record also turns renewenable off, which is what rules out a second renewal.
    EXPECT_GT(attributeValue(record(window), "readEnableHour").toInt(), 720);
    EXPECT_EQ(attributeValue(record(window), "renewenable"), "false");

    // Return: the service learns how far the reader got.
    window.lending().returnBooks({attributeValue(record(window), "filepath")});
    // Unlike the calls before it, the return carries a JSON body with a list of books, so it is
    // parsed as JSON rather than with formValue().
    ASSERT_TRUE(answered(window, "EBookReturn"));
    const QJsonObject returned =
        QJsonDocument::fromJson(requests("EBookReturn").first().value("body").toString().toUtf8()).object();
    const QJsonObject entry = returned.value("ReturnInfoList").toArray().first().toObject();
    EXPECT_EQ(entry.value("BookID").toString(), "b1");
    EXPECT_EQ(entry.value("PercentAge").toString(), "0.35");
}

// With a book that cannot be lent, the borrow request goes out first and is followed by the offer
// box. The choice made there sends a second EditEBook request, so the reservation is the entry at
// index 1.
TEST_F(BorrowScenarioTest, AReservationThroughTheOfferBox)
{
    startLibrary(false);
    MainWindow &window = loggedInWithShelfBook("b1");
    setRecord(window, {{"totalpagecount", "20"}});
    // Answers are queued before the action and used up in order: the first confirms the borrowing,
    // the second picks the entry in the offer box.
    prompter().answer(0); // 借阅
    prompter().answer(0); // 预约, the only offer
    window.lending().offers().offerAction(QStringLiteral("是否借阅？"), QStringLiteral("借阅"), 3);
    ASSERT_TRUE(answered(window, "EditEBook", 2));
    ASSERT_TRUE(waitUntil([&] { return prompter().texts().contains(QStringLiteral("预约成功")); }));
    EXPECT_EQ(formValue(requests("EditEBook").at(1), "Condition"), "Reservation");
    // A reservation gives no right to the file, so no download may be running, while the offer box
    // stays armed.
    EXPECT_TRUE(window.lending().offers().isOfferBoxArmed());
    EXPECT_FALSE(window.lending().flow().state().downloading);
}

// Action 4 opens a form instead of a question, so no answer is queued and both texts are empty.
// The test fills in the phone number alone; the reason checked below is the one the form sends
// when nobody changes it.
TEST_F(BorrowScenarioTest, ARecommendationThroughItsForm)
{
    startLibrary(false);
    MainWindow &window = loggedInWithShelfBook("b1");
    setRecord(window, {{"totalpagecount", "20"}});
    window.lending().offers().offerAction(QString(), QString(), 4);
    ReasonPrompt *prompt = window.lending().offers().reasonPrompt();
    ASSERT_TRUE(prompt->isVisible());
    prompt->phoneField()->setText("13900139000");
    prompt->submitButton()->click();
    // Checked before any waiting: the form closes on the click itself, not on the service's
    // answer.
    EXPECT_FALSE(prompt->isVisible());
    ASSERT_TRUE(answered(window, "AddPersonal"));
    const QJsonObject line = requests("AddPersonal").first();
    EXPECT_EQ(formValue(line, "Content"), QStringLiteral("学习需要"));
    EXPECT_EQ(formValue(line, "Condition"), "EBookRecommend");
    EXPECT_EQ(formValue(line, "RDPhone"), "13900139000");
    EXPECT_EQ(formValue(line, "BookId"), "b1");
    ASSERT_TRUE(waitUntil([&] { return prompter().texts().contains(QStringLiteral("荐购成功")); }));
}

} // namespace
