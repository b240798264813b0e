// Where the host window navigates: a frame of its page by name, the page itself, or a new window for the
// new-window flag and for a name no frame has. And the popup's ready-made event callback that hides it
// only for an event without a source element.

#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "BaseLib/HtmlDOM/PopupHtmlWnd.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"

#include <QApplication>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

namespace
{
using htmlwndtest::LoopbackPages;
using htmlwndtest::WaitFor;

class NavigateTargetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_pages.AddPage("/shelf.htm", "<html><body><h3>书架</h3><iframe name='side' src='/blank.htm'></iframe>"
                                      "</body></html>");
        m_pages.AddPage("/blank.htm", "<html><body>空</body></html>");
        m_pages.AddPage("/book.htm", "<html><body>图书详情</body></html>");
    }
    static QString Text(QWebFrame *frame) { return frame->toPlainText(); }
    static std::vector<CHtmlWnd *> OpenedWindows(const CHtmlWnd &besides)
    {
        std::vector<CHtmlWnd *> found;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<CHtmlWnd *>(widget); window != nullptr && window != &besides &&
                                                                 window->isVisible() &&
                                                                 window->testAttribute(Qt::WA_DeleteOnClose))
                found.push_back(window);
        return found;
    }
    LoopbackPages m_pages;
};
} // namespace

TEST_F(NavigateTargetTest, AFrameByNameThePageItselfOrANewWindow)
{
    struct Case
    {
        int flags;
        const char *target;
        bool inFrame;
        bool inNewWindow;
    };
    const Case cases[] = {{0, "side", true, false},
                          {0, "", false, false},
                          {0, "_self", false, false},
                          {0, "nosuchframe", false, true},
                          {CHtmlWnd::kNavOpenInNewWindow, "", false, true}};
    for (const Case &entry : cases)
    {
        CHtmlWnd window;
        ASSERT_EQ(window.Create(QRect(0, 0, 420, 300)), 0);
        window.Navigate2(m_pages.Url("/shelf.htm"));
        QWebFrame *main = window.GetPage()->mainFrame();
        ASSERT_TRUE(WaitFor(
            [&] { return main->childFrames().size() == 1 && Text(main->childFrames()[0]) == QStringLiteral("空"); }));
        window.Navigate2(m_pages.Url("/book.htm"), entry.flags, entry.target);
        const bool arrived = WaitFor(
            [&] {
                if (entry.inNewWindow)
                    return !OpenedWindows(window).empty() &&
                           Text(OpenedWindows(window)[0]->GetPage()->mainFrame()).contains(QStringLiteral("图书详情"));
                if (entry.inFrame)
                    return Text(main->childFrames()[0]).contains(QStringLiteral("图书详情"));
                return Text(main).contains(QStringLiteral("图书详情"));
            },
            10000);
        EXPECT_TRUE(arrived) << entry.target << " " << entry.flags;
        EXPECT_EQ(Text(main).contains(QStringLiteral("书架")), entry.inFrame || entry.inNewWindow) << entry.target;
        for (CHtmlWnd *opened : OpenedWindows(window))
            opened->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(NavigateTargetTest, APopupHidesOnAnEventOnlyWithoutASourceElement)
{
    m_pages.AddPage("/menu.htm", "<html><body><button id='open'>打开</button></body></html>");
    CPopupHtmlWnd popup;
    ASSERT_EQ(popup.Create(nullptr, QRect(20, 20, 200, 120)), 0);
    QSignalSpy finished(popup.GetPage(), &QWebPage::loadFinished);
    popup.Navigate2(m_pages.Url("/menu.htm"));
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_EQ(popup.AttachEventCallbackByID("open", "onclick", &CPopupHtmlWnd::HideOnEvent, &popup), 0);
    popup.show();
    popup.GetPage()->mainFrame()->evaluateJavaScript(QStringLiteral("document.getElementById('open').click();"));
    EXPECT_TRUE(popup.isVisible());
    CHtmlEventObj noEvent;
    CPopupHtmlWnd::HideOnEvent(&noEvent, &popup);
    EXPECT_FALSE(popup.isVisible());
}
