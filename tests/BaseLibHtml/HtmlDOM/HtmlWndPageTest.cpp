// The browser host window's own page services: element events bound by id (a member handler of a page
// object or a function), the page's status line shown by a frame window around it, silent windows that
// answer the page's message boxes themselves, and pages compiled into the program.

#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"

#include <QImage>
#include <QMainWindow>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

namespace
{
using htmlwndtest::LoopbackPages;
using htmlwndtest::WaitFor;

// Runs real pages in CHtmlWnd and checks what reaches the C++ side and what the window answers by
// itself. ClickCounter is the page object whose member function serves as event handler; it keeps
// the last event's type and extra object for the test to read. The fixture serves pages over
// loopback: Show creates the window, navigates and waits for the load, and after that Run executes
// script in the main frame. Script that touches the document must therefore come after a
// successful Show.
class ClickCounter : public CHtmlBase
{
public:
    void OnClick(CHtmlEventObj *event, CBase *extra)
    {
        ++clicks;
        std::string type;
        if (event != nullptr)
            event->GetType(type);
        lastType = type;
        lastExtra = extra;
    }
    int clicks = 0;
    std::string lastType;
    CBase *lastExtra = nullptr;
};

class HtmlWndPageTest : public testing::Test
{
protected:
    // Create has to come first, because the spy needs the window's page. The spy in turn is set up
    // before the navigation so that the signal cannot be missed. A timeout of ten seconds and a
    // load that reports failure both give false.
    bool Show(CHtmlWnd &window, const std::string &path, const std::string &html)
    {
        m_pages.AddPage(path, html);
        if (window.Create(QRect(0, 0, 420, 200)) != 0)
            return false;
        QSignalSpy finished(window.GetPage(), &QWebPage::loadFinished);
        window.Navigate2(m_pages.Url(path));
        return finished.wait(10000) && finished.takeFirst().value(0).toBool();
    }
    QVariant Run(CHtmlWnd &window, const QString &script)
    {
        return window.GetPage()->mainFrame()->evaluateJavaScript(script);
    }

    LoopbackPages m_pages;
};
} // namespace

TEST_F(HtmlWndPageTest, ElementEventsBoundByIdReachTheirHandlerOrFunction)
{
    CHtmlWnd window;
    ASSERT_TRUE(Show(window, "/events.htm",
                     "<html><body><button id='borrow'>借阅</button><span id='note'>说明</span></body></html>"));
    auto counter = MakeRef<ClickCounter>();
    auto extra = MakeRef<CBase>();
    std::int32_t binding = 0;
    // The cast turns a pointer to a ClickCounter member into the base class's handler type. That
    // is valid only because the object passed along with it really is a ClickCounter.
    ASSERT_EQ(window.AttachEventHandlerByID("borrow", "onclick", counter.Get(),
                                            static_cast<CHtmlBase::HtmlEventHandler>(&ClickCounter::OnClick),
                                            extra.Get(), &binding),
              0);
    EXPECT_NE(binding, 0);
    // A lambda without captures can use a static, and only such a lambda converts to a plain
    // function pointer. The reset covers repeated runs in one process, since the static keeps its
    // value.
    static int calls = 0;
    calls = 0;
    int data = 0;
    ASSERT_EQ(window.AttachEventCallbackByID(
                  "note", "onclick", [](CHtmlEventObj *, void *word) { ++*static_cast<int *>(word), ++calls; }, &data),
              0);
    // click() runs its listeners before it returns, so the counts can be checked at once without
    // waiting.
    Run(window, QStringLiteral("document.getElementById('borrow').click(); document.getElementById('note').click();"
                               "document.getElementById('note').click();"));
    EXPECT_EQ(counter->clicks, 1);
    // The event is bound as "onclick" but reports its type without the "on".
    EXPECT_EQ(counter->lastType, "click");
    EXPECT_EQ(counter->lastExtra, extra.Get());
    // The function counts through the pointer it was given and through the static, so two clicks
    // must show in both places.
    EXPECT_EQ(data, 2);
    EXPECT_EQ(calls, 2);

    // Missing elements and an empty wrapper are refused.
    EXPECT_EQ(window.AttachEventHandlerByID("missing", "onclick", counter.Get(),
                                            static_cast<CHtmlBase::HtmlEventHandler>(&ClickCounter::OnClick), nullptr),
              -1);
    EXPECT_EQ(window.AttachEventCallbackByID("missing", "onclick", [](CHtmlEventObj *, void *) {}, nullptr), -1);
    // This window refuses an unbound element with -1, where a plain CHtmlBase answers 0.
    CHtmlElement unbound;
    EXPECT_EQ(window.AttachEventCallback(unbound, "onclick", [](CHtmlEventObj *, void *) {}, nullptr), -1);
    // Without Create there is no page to search, so even an id used above fails.
    CHtmlWnd notCreated;
    EXPECT_EQ(notCreated.AttachEventCallbackByID("note", "onclick", [](CHtmlEventObj *, void *) {}, nullptr), -1);
}

TEST_F(HtmlWndPageTest, AFrameWindowShowsThePagesStatusLine)
{
    QMainWindow frame;
    frame.resize(460, 260);
    // The frame is the parent and deletes the window, so the test must not do so.
    auto *window = new CHtmlWnd(&frame);
    frame.setCentralWidget(window);
    ASSERT_TRUE(Show(*window, "/status.htm", "<html><body><h3>借阅记录</h3></body></html>"));
    frame.show();
    Run(*window, QStringLiteral("window.status = '正在读取借阅记录';"));
    // The text is awaited rather than read at once, as it need not have arrived when the script
    // returns.
    ASSERT_TRUE(WaitFor([&] { return !window->GetStatusText().isEmpty(); }));
    EXPECT_EQ(window->GetStatusText(), QStringLiteral("正在读取借阅记录"));
    EXPECT_EQ(frame.statusBar()->currentMessage(), QStringLiteral("正在读取借阅记录"));
    // Let the status bar lay its text out before the picture.
    WaitFor([] { return false; }, 300);
    const QImage shot = frame.grab().toImage();
    ASSERT_TRUE(shot.save(htmlwndtest::ScreenshotPath("html_wnd_status.png")));
}

TEST_F(HtmlWndPageTest, ASilentWindowAnswersThePagesMessageBoxesItself)
{
    CHtmlWnd window;
    // Silence is set before Create here, so it has to survive the creation of the window and the
    // page load.
    window.SetSilent(true);
    ASSERT_TRUE(Show(window, "/silent.htm", "<html><body>静默</body></html>"));
    EXPECT_TRUE(window.IsSilent());
    // Without the silent answer these would wait for a user who is not there.
    EXPECT_EQ(Run(window, QStringLiteral("alert('出错了'); [confirm('继续？'), prompt('姓名', '张三')].join('|')")).toString(),
              QStringLiteral("false|"));
}

TEST_F(HtmlWndPageTest, PagesCompiledIntoTheProgram)
{
    CHtmlWnd window;
    // The window has not been created at this point, and loading by number fails.
    EXPECT_EQ(window.LoadFromResource(101), -1);
    ASSERT_EQ(window.Create(QRect(0, 0, 200, 120)), 0);
    EXPECT_EQ(window.LoadFromResource("no/such/page.htm"), -1);
    EXPECT_EQ(window.LoadFromResource(std::string()), -1);
    // Qt's widgets carry a few images of their own; one stands for a compiled-in page.
    const std::string image = "qt-project.org/styles/commonstyle/images/standardbutton-ok-16.png";
    // The spy needs the page, which is there once Create has succeeded, and must be listening
    // before the load begins.
    QSignalSpy finished(window.GetPage(), &QWebPage::loadFinished);
    ASSERT_EQ(window.LoadFromResource(image), 0);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(window.GetPage()->mainFrame()->url().toString(), QString::fromStdString("qrc:///" + image));
}
