// The user closes the grid's window through the window manager while the sort dialog it opened is still
// up: the dialog goes with the window, nothing it would have done happens (no reload of the grid), and no
// window of the program is left, so the program ends as it does after its last window.

#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "forms-host/FormsHostWindow.h"
#include "tests/FormsHost/desktop/DesktopJourney.h"
#include "tests/support/XDesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

namespace
{
using journey::DesktopJourney;
using testsupport::XDesktop;

class PageDialogCloseDesktopJourneyTest : public DesktopJourney
{
};

TEST_F(PageDialogCloseDesktopJourneyTest, ClosingTheWindowEndsItsSortDialogAndLeavesNoWindow)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    const std::string title = window->windowTitle().toStdString();
    int mark = 0;
    bool closeAsked = false;
    int asks = 0;
    QElapsedTimer sinceAsked;
    // The window manager's close of the grid's window, behind the dialog.
    const auto askClose = [&] {
        ++asks;
        sinceAsked.start();
        return XDesktop::Xdotool({"search", "--onlyvisible", "--name", "^" + title + "$", "windowactivate", "--sync"}) &&
               XDesktop::Xdotool({"key", "--clearmodifiers", "alt+F4"});
    };
    Every20ms([&] {
        CHtmlWnd *dialog = ShownPage(QStringLiteral("system_order_wnd.htm"), true);
        if (asks > 0)
        {
            // A close lost on a busy desktop is asked again; should the dialog never go, it is shut here so the
            // test fails on its checks instead of waiting inside the dialog for ever.
            if (!window->isVisible() || dialog == nullptr)
                return true;
            if (sinceAsked.elapsed() < 1000)
                return false;
            if (asks < 10)
                closeAsked = askClose() || closeAsked;
            else
                dialog->close();
            return false;
        }
        if (dialog == nullptr)
        {
            PickMenuEntry(QStringLiteral("排序"), QStringLiteral("desktop-close-sort-menu"));
            return false;
        }
        if (RunIn(*dialog, QStringLiteral("document.getElementById('primaryField').options.length")).toInt() < 2)
            return false;
        ShootScreen("desktop-close-with-sort-dialog");
        mark = Requests().size();
        closeAsked = askClose();
        return false;
    });
    OpenContextMenu(*window, QStringLiteral("document.getElementById('colTitle')"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return closeAsked && !window->isVisible(); }, 30000))
        << "the window was not closed";
    QTest::qWait(500);
    ShootScreen("desktop-closed-with-sort-dialog");
    EXPECT_EQ(ShownPage(QStringLiteral("system_order_wnd.htm"), false), nullptr) << "the sort dialog stayed";
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible())
            << widget->metaObject()->className() << " " << widget->windowTitle().toStdString();
    for (const QString &line : Requests().mid(mark))
        EXPECT_FALSE(line.contains(QStringLiteral("GetDataGridCtrlResult")))
            << "the grid was loaded again: " << line.toStdString();
}
} // namespace
