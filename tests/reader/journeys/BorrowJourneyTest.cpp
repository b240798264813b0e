// A book that must be borrowed: the tile says so, the loan is taken, the book comes down and is read,
// the loan is renewed and, when the book leaves the shelf, returned; the service holds each step. A loan
// that ended keeps the book closed, says so, and offers its renewal where the service allows one.

#include "reader/shell/BookLending.h"
#include "reader/shell/BookOpener.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/OffersController.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfController.h"
#include "reader/view/ShelfList.h"
#include "tests/reader/journeys/JourneyTest.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

namespace
{

const QString kBookId = QStringLiteral("l4");

class BorrowJourneyTest : public readertest::JourneyTest
{
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        const testsupport::ServiceBook book = qvbfBook(kBookId, QStringLiteral("山中夜读"), false);
        ASSERT_FALSE(book.content.isEmpty());
        startService({book});
    }

    QJsonObject loan() const { return serviceUser().value("loans").toObject().value(kBookId).toObject(); }

    // Borrowed as the offer box confirms it; true once the lent book is down.
    bool borrow(MainWindow &window)
    {
        prompter().answer(0);
        window.bookInHand().setRecord(readertest::bookRecord({{"bookid", kBookId}}));
        window.lending().offers().offerAction(QStringLiteral("是否借阅？"), QStringLiteral("借阅"), 3);
        return waitUntil(
            [&] {
                window.requests().waitForRequests();
                return window.lending().flow().state().idle &&
                       attributeValue(recordOf(window, kBookId), "download") == "1";
            },
            60000);
    }

    // The service's clock moves past the loan's end: the stand-in is stopped, its loan changed, started again.
    void endLoan(bool renewable)
    {
        const int port = m_service.Port();
        m_service.Stop();
        QFile file(m_dataFolder + "/state.json");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        QJsonObject users = state.value("users").toObject();
        QJsonObject user = users.value("u1").toObject();
        QJsonObject loans = user.value("loans").toObject();
        QJsonObject ended = loans.value(kBookId).toObject();
        ended.insert("expire", static_cast<double>(QDateTime::currentSecsSinceEpoch() - 2 * 3600));
        ended.insert("renewed", !renewable);
        loans.insert(kBookId, ended);
        user.insert("loans", loans);
        users.insert("u1", user);
        state.insert("users", users);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(state).toJson());
        file.close();
        testsupport::PlatformServiceProcess::Options options{m_dataFolder, QString(), -1, port};
        QString output;
        ASSERT_TRUE(m_service.Start(options, &output)) << output.toStdString();
    }
};

TEST_F(BorrowJourneyTest, BorrowReadRenewAndReturn)
{
    MainWindow &window = enterMachine("machine");
    ASSERT_TRUE(shelveBooks(window, {kBookId}));

    // Not lent yet: the tile's click is refused with the service's word.
    clickTile(window, kBookId);
    ASSERT_TRUE(waitUntil([&] {
        window.requests().waitForRequests();
        return prompter().texts().contains(QStringLiteral("该书未借阅，请先借阅"));
    }));
    EXPECT_TRUE(loan().isEmpty());

    // The loan, confirmed as the offer asks; the lent book comes down as its QVBF file.
    prompter().answer(0);
    window.bookInHand().setRecord(readertest::bookRecord({{"bookid", kBookId}}));
    window.lending().offers().offerAction(QStringLiteral("是否借阅？"), QStringLiteral("借阅"), 3);
    ASSERT_TRUE(waitUntil(
        [&] {
            window.requests().waitForRequests();
            return window.lending().flow().state().idle && attributeValue(recordOf(window, kBookId), "download") == "1";
        },
        60000));
    EXPECT_FALSE(loan().isEmpty());
    EXPECT_TRUE(attributeValue(recordOf(window, kBookId), "filepath").endsWith(kBookId + ".qvbf"));

    // Read: open from the tile and turn a page.
    ReadWidget *view = openQvbf(window, kBookId);
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(window.readingSide().toolBar()->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->currentPage() == 1; }));

    // Renewal: once, and the record knows the new hours.
    const double expiry = loan().value("expire").toDouble();
    window.bookInHand().setRecord(readertest::bookRecord({{"bookid", kBookId}}));
    window.readingSide().editBook(QStringLiteral("Renew"));
    ASSERT_TRUE(waitUntil([&] {
        window.requests().waitForRequests();
        return prompter().texts().contains(QStringLiteral("续借成功"));
    }));
    EXPECT_GT(loan().value("expire").toDouble(), expiry);
    EXPECT_EQ(attributeValue(recordOf(window, kBookId), "renewenable"), "false");
    ASSERT_TRUE(leaveBook(window));

    // Return: the book leaves the shelf through its tile's menu and the loan ends.
    const QRect place = entryRect(window, kBookId);
    ASSERT_FALSE(place.isNull());
    prompter().answer(0); // 确定要删除该书籍？
    readertest::clickShelfEntry(window, place, Qt::RightButton);
    QMenu *menu = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if ((menu = qobject_cast<QMenu *>(widget)) && menu->isVisible())
                    return true;
            return false;
        },
        5000));
    QAction *remove = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("删除图书"))
            remove = action;
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(remove).center());
    ASSERT_TRUE(waitUntil([&] {
        window.requests().waitForRequests();
        QApplication::processEvents();
        return requestsTo("EBookReturn").size() == 1;
    }));
    EXPECT_TRUE(waitUntil([&] { return loan().isEmpty(); }));
    EXPECT_TRUE(recordOf(window, kBookId).isEmpty());
}

TEST_F(BorrowJourneyTest, AnEndedLoanKeepsTheBookClosedAndSaysSo)
{
    MainWindow &window = enterMachine("machine");
    ASSERT_TRUE(shelveBooks(window, {kBookId}));
    ASSERT_TRUE(borrow(window));
    const QString hours = attributeValue(recordOf(window, kBookId), "readEnableHour");
    ASSERT_GT(hours.toInt(), 0) << hours.toStdString();

    // The loan ends on the service; the shelf learns it when it next asks about its books, as after a login.
    endLoan(false);
    emit window.shelfScreen().controller().signal_shelfInfoWanted();
    ASSERT_TRUE(waitUntil([&] {
        window.requests().waitForRequests();
        QApplication::processEvents();
        return attributeValue(recordOf(window, kBookId), "readEnableHour").toInt() < 0;
    })) << attributeValue(recordOf(window, kBookId), "readEnableHour").toStdString();
    DefaultShelf stored;
    stored.setFileName(window.shelf().fileName());
    ASSERT_EQ(stored.load(), 0);
    EXPECT_LT(attributeValue(stored.findBookById("u1", kBookId), "readEnableHour").toInt(), 0);

    // The tile opens nothing and tells why.
    prompter().clear();
    clickTile(window, kBookId);
    ASSERT_TRUE(waitUntil([&] {
        return prompter().texts().contains(QStringLiteral("该书借阅已到期，不能继续阅读，请重新借阅。"));
    })) << prompter().texts().join('|').toStdString();
    window.requests().waitForRequests();
    QApplication::processEvents();
    EXPECT_EQ(window.readingSide().readWidget(), nullptr);
}

TEST_F(BorrowJourneyTest, AnEndedRenewableLoanIsRenewedFromItsTile)
{
    MainWindow &window = enterMachine("machine");
    ASSERT_TRUE(shelveBooks(window, {kBookId}));
    ASSERT_TRUE(borrow(window));
    endLoan(true);
    // The record as the expiry answer of an ended, renewable loan leaves it.
    window.shelf().setBookAttributes("u1", kBookId, {{"readEnableHour", "-2"}, {"renewenable", "true"}});
    window.shelf().save();
    const double expiry = loan().value("expire").toDouble();

    prompter().clear();
    prompter().answer(0); // 该书借阅已到期，是否续借？ "续借"
    clickTile(window, kBookId);
    ASSERT_TRUE(waitUntil([&] {
        window.requests().waitForRequests();
        return prompter().texts().contains(QStringLiteral("续借成功"));
    })) << prompter().texts().join('|').toStdString();
    EXPECT_TRUE(prompter().texts().contains(QStringLiteral("该书借阅已到期，是否续借？")));
    EXPECT_GT(loan().value("expire").toDouble(), expiry);
    EXPECT_EQ(attributeValue(recordOf(window, kBookId), "renewenable"), "false");
    EXPECT_EQ(window.readingSide().readWidget(), nullptr);
}

// The loan ends while its book is open: the reader asks after it while reading, the book closes and the
// reader is told why; the shelf keeps the loan's end.
TEST_F(BorrowJourneyTest, AnOpenBookWhoseLoanEndsClosesAndSaysSo)
{
    MainWindow &window = enterMachine("machine");
    ASSERT_TRUE(shelveBooks(window, {kBookId}));
    ASSERT_TRUE(borrow(window));
    // The open book's loan is asked after every so often; here often enough for a test.
    window.readingSide().opener().setLoanCheckInterval(200);
    ReadWidget *view = openQvbf(window, kBookId);
    ASSERT_NE(view, nullptr);

    endLoan(false);
    prompter().clear();
    ASSERT_TRUE(waitUntil([&] {
        window.requests().waitForRequests();
        QApplication::processEvents();
        return window.readingSide().readWidget() == nullptr;
    })) << attributeValue(recordOf(window, kBookId), "readEnableHour").toStdString();
    EXPECT_TRUE(prompter().texts().contains(QStringLiteral("该书借阅已到期，不能继续阅读，请重新借阅。")))
        << prompter().texts().join('|').toStdString();
    DefaultShelf stored;
    stored.setFileName(window.shelf().fileName());
    ASSERT_EQ(stored.load(), 0);
    EXPECT_LT(attributeValue(stored.findBookById("u1", kBookId), "readEnableHour").toInt(), 0);
}

} // namespace
