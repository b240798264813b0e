// The book grid of the forms host on a real desktop: what the user types with the X keyboard into the
// cell the X pointer clicked reaches the database.

#include "forms-host/FormsHostWindow.h"
#include "tests/FormsHost/desktop/DesktopJourney.h"

#include <QSignalSpy>
#include <QTest>

namespace
{
using journey::DesktopJourney;

class GridDesktopJourneyTest : public DesktopJourney
{
};

TEST_F(GridDesktopJourneyTest, ATitleTypedOnTheDesktopIsSaved)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    window->activateWindow();
    ClickElementOnScreen(*window, QStringLiteral("document.getElementById('details').rows[2].cells[1]"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Js(*window, QStringLiteral("document.activeElement && document.activeElement.id")) == "edTitle"; },
        3000));
    PressKeys("ctrl+a");
    TypeText("Journey to the West");
    ShootScreen("desktop-grid-typed");
    QSignalSpy saved(window.get(), &FormsHostWindow::signal_rowSaved);
    PressTool(*window, QStringLiteral("保存"));
    ASSERT_EQ(saved.count(), 1);
    EXPECT_TRUE(saved.at(0).at(0).toBool()) << saved.at(0).at(1).toString().toStdString();
    EXPECT_EQ(Title("B02"), "Journey to the West");
    EXPECT_EQ(Title("B01"), QStringLiteral("红楼梦").toStdString());
}
} // namespace
