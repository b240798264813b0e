// A member changes the shelf on another machine: coming back to this machine's window brings the change
// onto its shelf, without a new login.

#include "reader/shell/ShelfController.h"
#include "tests/reader/journeys/JourneyTest.h"

#include <gtest/gtest.h>

namespace
{

class ShelfRefreshJourneyTest : public readertest::JourneyTest
{
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        startService({qvbfBook("r1", QStringLiteral("山中夜读"))});
    }
};

TEST_F(ShelfRefreshJourneyTest, ComingBackToTheWindowShowsWhatAnotherMachineShelved)
{
    MainWindow &window = enterMachine("machine");
    ASSERT_EQ(window.shelf().bookCount(), 0);
    // What another machine does: the book goes onto the member's shelf at the service.
    window.shelfScreen().controller().requestBookEdit(
        ShelfRequests::bookMoves(QString(), QStringLiteral("书架"), {"r1"}));
    window.requests().waitForRequests();
    QApplication::processEvents();
    ASSERT_EQ(window.shelf().bookCount(), 0);

    // The member turns to another program and comes back; a window of the reader's own does not count.
    QWidget own;
    own.show();
    QApplication::setActiveWindow(&own);
    QApplication::processEvents();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    window.requests().waitForRequests();
    QApplication::processEvents();
    EXPECT_EQ(window.shelf().bookCount(), 0);
    QApplication::setActiveWindow(nullptr);
    QApplication::processEvents();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    EXPECT_TRUE(waitUntil([&] {
        window.requests().waitForRequests();
        return window.shelf().bookCount() == 1;
    }));
    EXPECT_FALSE(entryRect(window, "r1").isNull());
}

} // namespace
