// A book that must be borrowed: the tile says so, the loan is taken, the book comes down and is read,
// the loan is renewed and, when the book leaves the shelf, returned; the service holds each step.

#include "reader/shell/BookLending.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/OffersController.h"
#include "reader/shell/ReadingSide.h"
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
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if ((menu = qobject_cast<QMenu *>(widget)) && menu->isVisible())
                return true;
        return false;
    }, 5000));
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

} // namespace
