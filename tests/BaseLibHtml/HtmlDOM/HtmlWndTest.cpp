// The browser host window: a two-frame page served over loopback whose control format names a parser
// component of the registry; page events reach the parser, the window is found by its "hWnd" number,
// finished jobs come back to it, and it goes away at once while a reply is still outstanding.

#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "BaseLib/Core/Automation.h"
#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/Core/ComponentRegistry.h"
#include "BaseLib/Core/DesktopInfo.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/HtmlDOM/AsyncPageJob.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"
#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"
#include "BaseLib/HtmlDOM/PageHostObject.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackFormats.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"
#include "tests/support/FakePageParser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

#include <condition_variable>

namespace
{
using htmlwndtest::LoopbackPages;
using htmlwndtest::WaitFor;

// Follows a host window from its control format to the parser and on to its end. The fixture
// serves a frameset page and two formats and registers one fake parser in the global component
// registry; Show hands over the format URL, creates the window and loads the page. Tests then read
// the event counts on that shared parser. Two tests hold back a server reply, delete the window
// meanwhile and only then let the reply go. The last test follows the windows that a page opens.
constexpr automation::Guid kParserClass{0x5A1E0002, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
// The same identifier as kParserClass in text form. The two must stay equal, because the format
// names the class by this text while the registration uses the binary value.
constexpr char kParserClassText[] = "5A1E0002-0000-4000-8000-000000000002";
// This is the well-known identifier of COM's IDispatch interface.
constexpr char kDispatchText[] = "00020400-0000-0000-C000-000000000046";

// The class text is a parameter so that a format can also be built with a text that is too short
// to be an identifier.
RefPtr<CExtendDataSection> Format(const std::string &classID)
{
    auto format = MakeRef<CExtendDataSection>();
    format->SetID(20015);
    CExtendDataSection *parser = format->AddSection(25004);
    parser->AddInt4Item(5058, 7);
    parser->AddStringItem(5072, classID.c_str());
    parser->AddStringItem(5073, kDispatchText);
    return format;
}

class Requester : public CHtmlBase
{
public:
    // The callback gets the requester as a CBase pointer. The cast holds because the jobs in these
    // tests pass a Requester together with this function.
    static void Done(CBase *requester, CServerPageJob *) { ++static_cast<Requester *>(requester)->completions; }
    int completions = 0;
};

class HtmlWndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The frameset and its two frames are three documents, which is where the count of 3 in
        // the tests below comes from.
        m_pages.AddPage("/format/release/format1/page.htm",
                        "<html><head><title>两个框架</title></head><frameset cols='50%,50%'>"
                        "<frame src='left.htm'><frame src='right.htm'></frameset></html>");
        m_pages.AddPage("/format/release/format1/left.htm",
                        "<html><body style='background:#dfe'><h3>左边的框架</h3><p>书目列表</p></body></html>");
        m_pages.AddPage("/format/release/format1/right.htm",
                        "<html><body style='background:#fed'><h3>右边的框架</h3><p>借阅记录</p></body></html>");
        AddFormat(m_pages, "/format/release/format2/F1.xml", Format(kParserClassText).Get());
        AddFormat(m_pages, "/format/release/format2/F2.xml", Format("5A1E0002-00").Get());
        // The registry is global, so TearDown has to remove the entry again; otherwise the class
        // would stay registered for later tests.
        testsupport::FakeParserComponent::Register(automation::GuidToText(kParserClass), m_parser.Get());
    }
    void TearDown() override { automation::ComponentRegistry::Global().Unregister(automation::GuidToText(kParserClass)); }

    // The format URL is set before the window is created and the page loaded. False stands for a
    // failed creation, a load that reports failure or no load within ten seconds.
    bool Show(CHtmlWnd &window, const std::string &format)
    {
        window.SetFormatURL(m_pages.Url(format));
        if (window.Create(QRect(0, 0, 640, 360)) != 0)
            return false;
        window.show();
        QSignalSpy finished(window.GetPage(), &QWebPage::loadFinished);
        window.Navigate2(m_pages.Url("/format/release/format1/page.htm"));
        return finished.wait(10000) && finished.takeFirst().value(0).toBool();
    }

    LoopbackPages m_pages;
    RefPtr<testsupport::FakePageParser> m_parser = MakeRef<testsupport::FakePageParser>();
};
} // namespace

TEST_F(HtmlWndTest, FormatNamesTheParserThatHearsThePageEvents)
{
    CHtmlWnd window;
    ASSERT_TRUE(Show(window, "/format/release/format2/F1.xml"));
    // The registry gives out the fixture's own parser, so events can be read from m_parser
    // directly.
    ASSERT_EQ(window.GetParser(), m_parser.Get());
    ASSERT_TRUE(m_parser->ctrlFormat);
    // The frames finish on their own, so the count is awaited instead of being read right after
    // Show.
    EXPECT_TRUE(WaitFor([&] { return m_parser->Count("OnDocumentComplete") == 3; }));
    // Three documents complete but only one OnInit arrives, so initialisation belongs to the page
    // and not to each frame.
    EXPECT_EQ(m_parser->Count("OnInit"), 1);
    EXPECT_GE(m_parser->Count("OnNavigateComplete"), 1);
    EXPECT_EQ(m_parser->displayed, 1);
    EXPECT_EQ(m_parser->lastTitle, "两个框架");
    EXPECT_EQ(m_parser->hostWindow, window.GetHandle());

    CHtmlDocument document;
    CHtmlElement root;
    ASSERT_EQ(window.GetDocument(document), 0);
    ASSERT_EQ(document.GetDocumentElement(root), 0);
    std::string number;
    // The window writes its number onto the root element as an attribute, and FromHandleText turns
    // that text back into the window.
    ASSERT_EQ(root.GetAttributeValue("hWnd", number), 0);
    EXPECT_EQ(CHtmlWnd::FromHandleText(number), &window);
    // One more digit makes a number that belongs to no window, and the lookup answers null.
    EXPECT_EQ(CHtmlWnd::FromHandleText(number + "0"), nullptr);
    // A frameset page gets no host element; the host stays with the window.
    EXPECT_EQ(CPageHostObject::FromDocument(document), nullptr);
    EXPECT_NE(window.GetPageHost(), nullptr);

    const QImage shot = window.grab().toImage();
    ASSERT_TRUE(shot.save(htmlwndtest::ScreenshotPath("html_wnd_frames.png")));
}

TEST_F(HtmlWndTest, EveryDocumentReportsAndNoInitWhenNotOnlyTheTopCounts)
{
    CHtmlWnd window;
    // The callback is a plain function pointer and cannot capture, so the count lives in a static
    // that is reset for each run.
    static int documents = 0;
    documents = 0;
    // With 0 as last argument the callback hears all three documents and the parser gets no
    // OnInit, unlike the one OnInit of the test above. The callback is set before Show so that it
    // misses no document.
    window.SetDocumentCompleteCallback([](CHtmlWnd *, const std::string &, void *) { ++documents; }, nullptr, 0);
    ASSERT_TRUE(Show(window, "/format/release/format2/F1.xml"));
    EXPECT_TRUE(WaitFor([&] { return documents == 3; }));
    EXPECT_EQ(m_parser->Count("OnInit"), 0);
    EXPECT_EQ(m_parser->Count("OnDocumentComplete"), 3);
}

TEST_F(HtmlWndTest, AShortComponentNameGivesNoParserAndThePageStillShows)
{
    CHtmlWnd window;
    // F2 names the class "5A1E0002-00", which is cut off and cannot name the registered component.
    // The page load must succeed all the same.
    ASSERT_TRUE(Show(window, "/format/release/format2/F2.xml"));
    EXPECT_EQ(window.GetParser(), nullptr);
    EXPECT_TRUE(m_parser->events.empty());
    CHtmlDocument document;
    std::string title;
    ASSERT_EQ(window.GetDocument(document), 0);
    document.GetTitle(title);
    EXPECT_EQ(title, "两个框架");
}

TEST_F(HtmlWndTest, FinishedJobsComeBackAndAClosedWindowDoesNotWaitForAReply)
{
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // The handler holds its reply until the flag is set. The flag is tested in the wait itself, so
    // a wake-up without a release does not let the reply out early. Mutex, condition and flag are
    // declared before the server and so outlive it.
    testsupport::LoopbackHttpServer slow([&](const testsupport::HttpRequest &) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
        return testsupport::LoopbackHttpServer::Answer(500, "", "");
    });
    auto requester = MakeRef<Requester>();
    requester->SetParser(m_parser.Get());
    // The window is created with new because the test has to choose the moment of its destruction.
    auto *window = new CHtmlWnd();
    window->SetParser(m_parser.Get());
    ASSERT_EQ(window->Create(QRect(0, 0, 200, 100)), 0);

    // A job whose window is there comes back to it.
    auto quick = MakeRef<CServerPageJob>(nullptr, "", nullptr, requester.Get(), &Requester::Done, nullptr);
    ASSERT_EQ(m_parser->CreateAsyncDataThread(&RunServerPageJob, quick.Get()), 0);
    // The test gives up its own reference, so from here on the job lives only by the references
    // others hold.
    quick = nullptr;
    ASSERT_TRUE(WaitFor([&] { return requester->completions == 1; }));

    auto client = MakeRef<CServerClient>();
    auto waiting =
        MakeRef<CServerPageJob>(client.Get(), slow.Url("/page"), nullptr, requester.Get(), &Requester::Done, nullptr);
    ASSERT_EQ(m_parser->CreateAsyncDataThread(&RunServerPageJob, waiting.Get()), 0);
    waiting = nullptr;
    // Only when the request has reached the server is the job truly waiting for a reply; deleting
    // the window earlier would not test that case.
    ASSERT_TRUE(WaitFor([&] { return !slow.Requests().empty(); }));
    QElapsedTimer timer;
    timer.start();
    delete window;
    // The server cannot answer before the flag is set further down, so a destructor that waited
    // for the job would not return within this second.
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(m_parser->shutdowns, 1);
    {
        // The flag is changed under the mutex that the waiting handler uses, so the handler cannot
        // miss the change between its test and its sleep.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    const std::int32_t before = requester->AddRef() - 1;
    requester->Release();
    // The job ends and is let go without reaching its requester.
    EXPECT_TRUE(WaitFor([&] {
        // AddRef returns the new count, so one less is the count without this probe; the Release
        // that follows restores it. A drop means that the job has let go of its requester.
        const std::int32_t count = requester->AddRef() - 1;
        requester->Release();
        return count < before;
    }));
    // The count still stands at 1 from the quick job: the second job ended after the window had
    // gone and did not call Done.
    EXPECT_EQ(requester->completions, 1);
}

TEST_F(HtmlWndTest, TheLocalReadsAPageMayMakeComeFromItsDesktopsSettings)
{
    const std::string key = CDesktopInfo::LocatedDesktopsKey();
    const std::string folder = testing::TempDir() + "desktop-files";
    // The value is a list separated by semicolons. The blanks around the first folder and the
    // empty entry in the middle check that entries are trimmed and empty ones skipped, which
    // leaves two roots.
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, key, "localFileRoots", " " + folder + " ;;/nonexistent/elsewhere"), 0);
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, key, "localRegistryRoots", "HKEY_CURRENT_USER\\SOFTWARE\\TivraSoft\\Forms"), 0);
    // The policy is global. Its file roots are emptied first, so that files allowed below can only
    // come from the settings.
    CLocalAccessPolicy::Global().SetFileRoots({});
    {
        // Bringing up a window is what carries the settings into the policy. The window is gone
        // again before the checks, so the policy keeps them without it.
        CHtmlWnd window;
        ASSERT_TRUE(Show(window, "/format/release/format2/F1.xml"));
    }
    CLocalAccessPolicy &policy = CLocalAccessPolicy::Global();
    EXPECT_TRUE(policy.AllowsFile(folder + "/notes.txt"));
    EXPECT_TRUE(policy.AllowsFile("/nonexistent/elsewhere/a"));
    // A folder next to the allowed one is refused, although both lie in the same temporary
    // directory.
    EXPECT_FALSE(policy.AllowsFile(testing::TempDir() + "other/notes.txt"));
    EXPECT_TRUE(policy.AllowsRegistryKey("HKEY_CURRENT_USER", "SOFTWARE\\TivraSoft\\Forms\\Reader"));
    // A root allows the keys below it but not the key above it.
    EXPECT_FALSE(policy.AllowsRegistryKey("HKEY_CURRENT_USER", "SOFTWARE\\TivraSoft"));

    // Settings without the values allow nothing.
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, key, "localFileRoots", ""), 0);
    // Writing the settings does not change the policy by itself, so a second window is shown to
    // have them read again.
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, key, "localRegistryRoots", ""), 0);
    {
        CHtmlWnd window;
        ASSERT_TRUE(Show(window, "/format/release/format2/F1.xml"));
    }
    // The same file and key that were allowed a moment ago are refused now, so the empty values
    // replace the earlier roots and are not added to them.
    EXPECT_FALSE(policy.AllowsFile(folder + "/notes.txt"));
    EXPECT_FALSE(policy.AllowsRegistryKey("HKEY_CURRENT_USER", "SOFTWARE\\TivraSoft\\Forms\\Reader"));
}

TEST_F(HtmlWndTest, AWindowDeletedWhileItsPageLoadsHearsNothingMore)
{
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // The reply is held back so that the page is certainly still loading when the window is
    // deleted.
    testsupport::LoopbackHttpServer slow([&](const testsupport::HttpRequest &) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
        return testsupport::LoopbackHttpServer::Answer(200, "text/html", "<html><body>late</body></html>");
    });
    auto *window = new CHtmlWnd();
    window->SetParser(m_parser.Get());
    ASSERT_EQ(window->Create(QRect(0, 0, 200, 100)), 0);
    window->Navigate2(slow.Url("/page.htm"));
    // The load has to be under way on the server before the window goes; otherwise there would be
    // nothing to abort.
    ASSERT_TRUE(WaitFor([&] { return !slow.Requests().empty(); }));
    // The count is taken just before the deletion, so any event sent during or after it shows as a
    // difference.
    const int before = m_parser->Count("OnDocumentComplete");
    // The view aborts its load while the window goes; that must not reach the half-gone window.
    delete window;
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    QElapsedTimer timer;
    timer.start();
    // Events are processed for 200 ms so that a late reply or a queued signal gets its chance to
    // arrive before the count is compared.
    while (timer.elapsed() < 200)
        QCoreApplication::processEvents();
    EXPECT_EQ(m_parser->Count("OnDocumentComplete"), before);
}

namespace
{
// The host windows a window's page opened, visible.
std::vector<CHtmlWnd *> OpenedBy(const CHtmlWnd &opener)
{
    std::vector<CHtmlWnd *> found;
    // A window with a parent is still listed as top level when it is a window in its own right.
    // The parent is therefore what tells the windows opened by this page from others.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<CHtmlWnd *>(widget);
            window != nullptr && window != &opener && window->parentWidget() == &opener && window->isVisible())
            found.push_back(window);
    return found;
}

QString Address(CHtmlWnd *window)
{
    // Only the path is returned, so the comparisons do not depend on the loopback server's
    // address.
    return window->GetPage()->mainFrame()->url().path();
}
} // namespace

TEST_F(HtmlWndTest, APagesNewWindowsAreHostWindowsThatKnowTheirOpener)
{
    m_pages.AddPage("/format/release/format1/opener.htm",
                    "<html><head><title>借阅</title></head><body><a id='blank' href='child.htm' "
                    "target='_blank'>在新窗口打开</a></body></html>");
    m_pages.AddPage("/format/release/format1/child.htm", "<html><body><h3>新窗口</h3></body></html>");
    m_pages.AddPage("/format/release/format1/other.htm", "<html><body><h3>另一页</h3></body></html>");
    CHtmlWnd window;
    window.SetParser(m_parser.Get());
    ASSERT_EQ(window.Create(QRect(0, 0, 320, 200)), 0);
    window.show();
    QSignalSpy finished(window.GetPage(), &QWebPage::loadFinished);
    window.Navigate2(m_pages.Url("/format/release/format1/opener.htm"));
    ASSERT_TRUE(finished.wait(10000));

    // A link to a new window.
    window.GetPage()->mainFrame()->evaluateJavaScript(QStringLiteral("document.getElementById('blank').click()"));
    // The window can exist before it has its page, so both its presence and its address are
    // awaited.
    ASSERT_TRUE(WaitFor([&] {
        const auto opened = OpenedBy(window);
        return opened.size() == 1 && Address(opened[0]).endsWith(QStringLiteral("child.htm"));
    }));
    CHtmlWnd *linked = OpenedBy(window).front();
    // Script in the new window reaches the opening page through window.opener, so the two pages
    // are really linked and not merely loaded side by side.
    EXPECT_EQ(linked->GetPage()->mainFrame()->evaluateJavaScript(QStringLiteral("window.opener.document.title")),
              QStringLiteral("借阅"));
    EXPECT_TRUE(linked->grab().save(htmlwndtest::ScreenshotPath("html_wnd_new_window.png")));

    // window.open through the wrapper, with and without taking the place of the window's page.
    CHtmlWindow own;
    ASSERT_EQ(window.GetParentWindow(own), 0);
    CHtmlWindow named;
    // The new window is given the name "detail" so that the later Open can find it again.
    ASSERT_EQ(own.Open(m_pages.Url("/format/release/format1/child.htm"), "detail", "", 0, named), 0);
    CHtmlWnd *detail = nullptr;
    // The window from the link shows child.htm too, so it is left out by its pointer; the address
    // alone would not tell the two apart.
    ASSERT_TRUE(WaitFor([&] {
        for (CHtmlWnd *opened : OpenedBy(window))
            if (opened != linked && Address(opened).endsWith(QStringLiteral("child.htm")))
                detail = opened;
        return detail != nullptr;
    }));
    // The opener answered is the opening page's window; the first window has none.
    CHtmlWindow opener;
    ASSERT_EQ(named.GetOpener(opener), 0);
    CHtmlDocument openerDocument;
    ASSERT_EQ(opener.GetDocument(openerDocument), 0);
    std::string openerTitle;
    EXPECT_EQ(openerDocument.GetTitle(openerTitle), 0);
    EXPECT_EQ(openerTitle, "借阅");
    CHtmlWindow none;
    // The first window was opened by no page, so asking for its opener fails with -1.
    EXPECT_EQ(own.GetOpener(none), -1);
    CHtmlWindow again;
    // The same name with 1 as fourth argument loads the page into the existing window and takes
    // the place of the current one. The number of opened windows stays at 2, and the history
    // length of 1 shows that no entry was added.
    ASSERT_EQ(own.Open(m_pages.Url("/format/release/format1/other.htm"), "detail", "", 1, again), 0);
    ASSERT_TRUE(WaitFor([&] { return Address(detail).endsWith(QStringLiteral("other.htm")); }));
    EXPECT_EQ(OpenedBy(window).size(), 2u);
    EXPECT_EQ(detail->GetPage()->mainFrame()->evaluateJavaScript(QStringLiteral("history.length")).toInt(), 1);

    // A page that closes itself closes its window.
    detail->GetPage()->mainFrame()->evaluateJavaScript(QStringLiteral("window.close()"));
    // Of the two opened windows only the one from the link remains.
    ASSERT_TRUE(WaitFor([&] { return OpenedBy(window).size() == 1; }));
}
