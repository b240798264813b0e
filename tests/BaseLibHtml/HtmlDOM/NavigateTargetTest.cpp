// Where the host window navigates: a frame of its page by name, the page itself, or a new window for the
// new-window flag and for a name no frame has, which the window then answers to until it closes; a
// navigation without history replaces the current entry. And the popup's ready-made event callback that
// hides it only for an event without a source element.

#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "BaseLib/HtmlDOM/PopupHtmlWnd.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebHistory>
#include <QWebPage>

#include <gtest/gtest.h>

namespace
{
using htmlwndtest::LoopbackPages;
using htmlwndtest::WaitFor;

// Serves the pages the navigation tests share. The shelf page holds a frame named "side" that
// starts on the blank page, and the book page is the usual destination, so the text found in a
// frame tells which page it shows. The static helpers find and close the windows that a navigation
// has opened.
class NavigateTargetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_pages.AddPage("/shelf.htm", "<html><body><h3>书架</h3><iframe name='side' src='/blank.htm'></iframe>"
                                      "</body></html>");
        m_pages.AddPage("/blank.htm", "<html><body>空</body></html>");
        m_pages.AddPage("/book.htm", "<html><body>图书详情</body></html>");
        m_pages.AddPage("/first.htm", "<html><body>第一页</body></html>");
    }
    static QString Text(QWebFrame *frame) { return frame->toPlainText(); }
    // Windows a navigation opened are told from those a test holds itself by the delete-on-close
    // attribute, and the given window is left out in any case. Visibility counts because close()
    // hides a window before it is deleted, so a closed one drops out of the list at once.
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
    static std::vector<CHtmlWnd *> OpenedWindowsNamed(const CHtmlWnd &besides, const QString &name)
    {
        std::vector<CHtmlWnd *> named;
        // The name a window answers to is read from the main frame of its page.
        for (CHtmlWnd *window : OpenedWindows(besides))
            if (window->GetPage()->mainFrame()->frameName() == name)
                named.push_back(window);
        return named;
    }
    static void CloseOpenedWindows(const CHtmlWnd &besides)
    {
        // The loop runs over a list made before the first window closes, so closing does not
        // disturb it. Handling the pending events afterwards lets the effects of closing happen
        // before a test goes on to count windows again.
        for (CHtmlWnd *opened : OpenedWindows(besides))
            opened->close();
        QCoreApplication::processEvents();
    }
    LoopbackPages m_pages;
};
} // namespace

TEST_F(NavigateTargetTest, AFrameByNameThePageItselfOrANewWindow)
{
    // With both flags false the page itself is expected to be replaced.
    struct Case
    {
        int flags;
        const char *target;
        bool inFrame;
        bool inNewWindow;
    };
    // An empty name and "_self" both mean the page itself. "nosuchframe" matches no frame of the
    // shelf page and so opens a window, as the new-window flag does without any name.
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
        // The frame must exist and show its own page first: until then the name "side" could find
        // nothing, and a late load of the blank page could overwrite the book.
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
        // The shelf's heading stays in the main frame just when the book went elsewhere. This
        // catches a navigation that reaches the right place but replaces the page as well.
        EXPECT_EQ(Text(main).contains(QStringLiteral("书架")), entry.inFrame || entry.inNewWindow) << entry.target;
        // Windows left open here would be counted as newly opened in the next case.
        CloseOpenedWindows(window);
    }
}

TEST_F(NavigateTargetTest, WithoutHistoryTheNewPageReplacesTheCurrentEntry)
{
    // The entries count is taken after the third navigation and before going back; afterBack is
    // the text expected after one step back, looked for in the frame if backInFrame is set and in
    // the main page otherwise.
    struct Case
    {
        int flags;
        const char *target;
        int entries;
        bool backInFrame;
        QString afterBack;
    };
    // The first page and the shelf make two entries. A plain navigation adds a third, in the page
    // or in the frame, and one step back undoes just that: the shelf returns, or the frame shows
    // its blank page again. Without history the book takes over the shelf's entry, so the count
    // stays 2 and one step back leads to the first page, even when the book was shown in the
    // frame.
    const Case cases[] = {{0, "", 3, false, QStringLiteral("书架")},
                          {CHtmlWnd::kNavNoHistory, "", 2, false, QStringLiteral("第一页")},
                          {0, "side", 3, true, QStringLiteral("空")},
                          {CHtmlWnd::kNavNoHistory, "side", 2, false, QStringLiteral("第一页")}};
    for (const Case &entry : cases)
    {
        CHtmlWnd window;
        ASSERT_EQ(window.Create(QRect(0, 0, 420, 300)), 0);
        QWebFrame *main = window.GetPage()->mainFrame();
        QWebHistory *history = window.GetPage()->history();
        window.Navigate2(m_pages.Url("/first.htm"));
        // The first page has to be shown before the shelf is asked for, so that it has an entry of
        // its own to go back to.
        ASSERT_TRUE(WaitFor([&] { return Text(main).contains(QStringLiteral("第一页")); }));
        window.Navigate2(m_pages.Url("/shelf.htm"));
        ASSERT_TRUE(WaitFor(
            [&] { return main->childFrames().size() == 1 && Text(main->childFrames()[0]) == QStringLiteral("空"); }));
        window.Navigate2(m_pages.Url("/book.htm"), entry.flags, entry.target);
        // Tests the first character of the target, so an empty name selects the main frame.
        QWebFrame *navigated = *entry.target != 0 ? main->childFrames()[0] : main;
        ASSERT_TRUE(WaitFor([&] { return Text(navigated).contains(QStringLiteral("图书详情")); }));
        EXPECT_TRUE(WaitFor([&] { return history->count() == entry.entries; }, 3000))
            << entry.flags << entry.target << " " << history->count();
        history->back();
        EXPECT_TRUE(WaitFor(
            [&] {
                // The frame is looked up again at each poll, because going back can replace the
                // page and its frames; while there is none, the main frame is read instead of
                // indexing an empty list.
                QWebFrame *shown = entry.backInFrame && !main->childFrames().empty() ? main->childFrames()[0] : main;
                return Text(shown).contains(entry.afterBack);
            },
            10000))
            << entry.flags << entry.target << " " << Text(main).toStdString();
        // After one step back from three entries the first page is still behind; from two entries
        // nothing is. In these cases that is the same as whether the flags were 0.
        EXPECT_EQ(history->canGoBack(), entry.flags == 0) << entry.flags << entry.target;
    }
}

TEST_F(NavigateTargetTest, AWindowOpenedForANameTakesTheNameUntilItCloses)
{
    const QString name = QStringLiteral("reader");
    CHtmlWnd window;
    ASSERT_EQ(window.Create(QRect(0, 0, 420, 300)), 0);
    window.Navigate2(m_pages.Url("/shelf.htm"));
    // The shelf page has no frame of this name, so the navigation opens a window and gives it the
    // name.
    window.Navigate2(m_pages.Url("/book.htm"), 0, "reader");
    ASSERT_TRUE(WaitFor([&] {
        const auto named = OpenedWindowsNamed(window, name);
        return named.size() == 1 && Text(named[0]->GetPage()->mainFrame()).contains(QStringLiteral("图书详情"));
    }));
    // A guarded pointer, since the window is deleted once it closes and the pointer then becomes
    // null instead of dangling.
    QPointer<CHtmlWnd> reader = OpenedWindowsNamed(window, name)[0];

    // The same name again, from this window or another one: that window shows the page, no new one opens.
    CHtmlWnd other;
    ASSERT_EQ(other.Create(QRect(0, 0, 420, 300)), 0);
    // The second navigation comes from another window, so the name has to be known across windows
    // and not just to the one that first used it.
    const std::pair<CHtmlWnd *, const char *> again[] = {{&window, "/first.htm"}, {&other, "/blank.htm"}};
    for (const auto &[from, path] : again)
    {
        from->Navigate2(m_pages.Url(path), 0, "reader");
        // The address is compared instead of the text, which shows that the window already open
        // did the loading.
        EXPECT_TRUE(WaitFor([&] {
            return m_pages.Url(path) == reader->GetPage()->mainFrame()->url().toString().toStdString();
        })) << path;
        EXPECT_EQ(OpenedWindows(window).size(), 1u) << path;
    }
    // Loading other pages must not cost the window its name, or the next navigation by it would
    // open a second one.
    EXPECT_EQ(reader->GetPage()->mainFrame()->frameName(), name);

    // "_blank" opens another window, named by nothing.
    window.Navigate2(m_pages.Url("/book.htm"), 0, "_blank");
    // Two windows now: the named one and the new one. The check that follows finds the name on one
    // of them still, so the new window did not take it.
    EXPECT_TRUE(WaitFor([&] { return OpenedWindows(window).size() == 2; }));
    EXPECT_EQ(OpenedWindowsNamed(window, name).size(), 1u);

    // Closed, the window takes its name with it: the next navigation by the name opens a new one.
    reader->close();
    window.Navigate2(m_pages.Url("/book.htm"), 0, "reader");
    EXPECT_TRUE(WaitFor([&] {
        const auto named = OpenedWindowsNamed(window, name);
        // The old pointer may be null by now or still hold the hidden window; in both cases the
        // visible window of that name has to be a different one.
        return named.size() == 1 && named[0] != reader.data() &&
               Text(named[0]->GetPage()->mainFrame()).contains(QStringLiteral("图书详情"));
    }));
    CloseOpenedWindows(window);
}

TEST_F(NavigateTargetTest, APopupHidesOnAnEventOnlyWithoutASourceElement)
{
    m_pages.AddPage("/menu.htm", "<html><body><button id='open'>打开</button></body></html>");
    CPopupHtmlWnd popup;
    ASSERT_EQ(popup.Create(nullptr, QRect(20, 20, 200, 120)), 0);
    QSignalSpy finished(popup.GetPage(), &QWebPage::loadFinished);
    popup.Navigate2(m_pages.Url("/menu.htm"));
    ASSERT_TRUE(finished.wait(10000));
    // The popup itself is passed as the callback's context, which is how the static function knows
    // what to hide.
    ASSERT_EQ(popup.AttachEventCallbackByID("open", "onclick", &CPopupHtmlWnd::HideOnEvent, &popup), 0);
    popup.show();
    // A click made by script runs its handlers before the call returns, so visibility can be
    // checked right away. This event has the button as its source element, and the popup stays.
    popup.GetPage()->mainFrame()->evaluateJavaScript(QStringLiteral("document.getElementById('open').click();"));
    EXPECT_TRUE(popup.isVisible());
    // An event object made on its own has no source element, so the same callback, called
    // directly, hides the popup.
    CHtmlEventObj noEvent;
    CPopupHtmlWnd::HideOnEvent(&noEvent, &popup);
    EXPECT_FALSE(popup.isVisible());
}
