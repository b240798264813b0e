// Keys on a real desktop: a Return that answers the grid's question closes the question on its press, so
// its release never reaches the program. No key counts as held afterwards: typing in the grid stays in
// the cell and pages nothing.

#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "forms-host/FormsHostWindow.h"
#include "tests/FormsHost/desktop/DesktopJourney.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>

namespace
{
using journey::DesktopJourney;

class HeldKeyDesktopJourneyTest : public DesktopJourney
{
protected:
    // Clicks the title cell of the data row (from 0) on the screen; true once its edit has the focus.
    bool EditTitleOf(FormsHostWindow &window, int row)
    {
        ClickElementOnScreen(window, QStringLiteral("document.getElementById('details').rows[%1].cells[1]").arg(row + 1));
        return QTest::qWaitFor(
            [&] { return Js(window, QStringLiteral("document.activeElement && document.activeElement.id")) == "edTitle"; },
            3000);
    }
};

TEST_F(HeldKeyDesktopJourneyTest, TypingAfterAQuestionAnsweredByAReturnPressStaysInTheCell)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    window->activateWindow();
    ASSERT_TRUE(EditTitleOf(*window, 0));
    PressKeys("ctrl+a");
    TypeText("Changed");

    // 排序 in the header's menu asks about the edit first; the question takes a Return press whose release
    // never comes, then the sort dialog is cancelled.
    QString asked;
    bool picked = false;
    bool answered = false;
    bool cancelled = false;
    int looks = 0;
    Every20ms([&] {
        if (++looks > 1500)
            return true;
        if (!picked)
        {
            picked = PickMenuEntry(QStringLiteral("排序"), QStringLiteral("journey-held-key-menu"));
            return false;
        }
        if (!answered)
        {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return false;
            asked = box->text();
            answered = true;
            QTest::keyPress(box, Qt::Key_Return);
            return false;
        }
        CHtmlWnd *dialog = ShownPage(QStringLiteral("system_order_wnd.htm"), true);
        if (dialog == nullptr || RunIn(*dialog, QStringLiteral("document.readyState")).toString() != "complete")
            return false;
        cancelled = ClickIn(*dialog, QStringLiteral("document.getElementById('btnCancel')"));
        return cancelled;
    });
    OpenContextMenu(*window, QStringLiteral("document.getElementById('colTitle')"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled || looks > 1500; }, 40000));
    ASSERT_TRUE(cancelled) << "menu " << picked << " question " << answered;
    EXPECT_EQ(asked, QStringLiteral("有未保存的修改。排序前要保存它们吗？"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownPage(QStringLiteral("system_order_wnd"), true) == nullptr; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Title("B01") == "Changed"; }, 10000)) << "保存 is the Return's answer";

    // The user types a new title into the second row: every letter stays in its edit.
    window->activateWindow();
    ASSERT_TRUE(EditTitleOf(*window, 1));
    const int requestsBefore = static_cast<int>(Requests().size());
    PressKeys("ctrl+a");
    TypeText("abc");
    EXPECT_EQ(Js(*window, QStringLiteral("document.activeElement && document.activeElement.id")),
              QStringLiteral("edTitle"));
    EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('edTitle').value")), QStringLiteral("abc"));
    EXPECT_EQ(static_cast<int>(Requests().size()), requestsBefore) << Requests().join('\n').toStdString();
    ShootScreen("desktop-held-key-typed");
}
} // namespace
