// A control's popup belongs to the window of the control's page: the window is its transient parent and
// has the focus back when the popup's loop ends. Quitting the program during the loop leaves the popup
// as it is and answers -1.

#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlDOM/PopupHtmlWnd.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace ctrltest;

namespace
{
class PopupOwnerTest : public ControlPageTest
{
protected:
    void SetUp() override
    {
        LoadPage("<html><body><input id='shelf' value='书架'></body></html>");
        card = CreateAs(ControlFormat("shelf", 20).Get());
        ASSERT_TRUE(card);
    }
    void TearDown() override
    {
        if (card)
            card->DetachAllEvents();
        ControlPageTest::TearDown();
    }
    RefPtr<CHtmlCtrl> card;
};
} // namespace

TEST_F(PopupOwnerTest, ThePagesWindowIsTheParentAndHasTheFocusBack)
{
    ShowPage(QRect(0, 0, 400, 300));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    CPopupHtmlWnd popup;
    ASSERT_EQ(popup.Create(card.Get(), QRect(40, 40, 200, 120)), 0);
    EXPECT_EQ(popup.GetOwnerWindow(), view.get());
    QWindow *transientParent = nullptr;
    QTimer::singleShot(100, [&] {
        transientParent = popup.windowHandle() != nullptr ? popup.windowHandle()->transientParent() : nullptr;
        popup.activateWindow();
        (void)QTest::qWaitForWindowActive(&popup, 2000);
        QTest::keyClick(popup.GetView(), Qt::Key_Escape);
    });
    QTimer::singleShot(10000, &popup, [&] { popup.EndPopupLoop(-99); });
    EXPECT_EQ(popup.TrackPopup(true), 0);
    EXPECT_EQ(transientParent, view->windowHandle());
    EXPECT_FALSE(popup.isVisible());
    EXPECT_TRUE(htmlwndtest::WaitFor([&] { return QApplication::activeWindow() == view.get(); }, 3000));
}

TEST_F(PopupOwnerTest, QuittingDuringTheLoopAnswersMinusOneAndLeavesThePopupShown)
{
    CPopupHtmlWnd popup;
    ASSERT_EQ(popup.Create(card.Get(), QRect(40, 40, 200, 120)), 0);
    int result = 0;
    bool shownAfter = false;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(100, qApp, &QCoreApplication::quit);
        result = popup.TrackPopup(true);
        shownAfter = popup.isVisible();
    });
    QTimer::singleShot(10000, &popup, [&] { popup.EndPopupLoop(-99); });
    // The program's own loop: quitting ends it too, and its end readies the program for later loops.
    QCoreApplication::exec();
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(shownAfter);
    popup.hide();
}
