// Progress overlays over a page shown in a browser host window: the percentage reads "45%", the overlays
// lie over their elements and follow them when the host window moves; texts may be set from any thread.

#include "BaseLib/GeneralCtrl/ProgressThread.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Loads a small page from a loopback server into a host window and starts the progress overlays
// over two of its elements. The overlays are windows in screen coordinates, so the test compares
// their geometry with the elements' screen rectangles, before and after the host moves. Texts can
// be set before a document is known, but showing needs SetDocument first, from which the host
// window is also found.
const char *const kPage = R"(<html><body style="margin:20px;font-size:14px">
<p>正在导入读者记录</p>
<div id="StatusText" style="width:260px;height:20px;border:1px solid #999"></div><br>
<div id="EmpName" style="width:60px;height:20px;border:1px solid #999"></div>
</body></html>)";

class ProgressThreadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        pages.AddPage("/format/release/format1/progress.htm", kPage);
        host.SetSystemAddress(QUrl(QString::fromStdString("http://" + pages.Host() + "/")));
        ASSERT_EQ(host.Create(QRect(100, 100, 400, 200)), 0);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        // The spy has to exist before the navigation starts, or a quick load could finish unseen
        // and the wait would run out.
        QSignalSpy finished(host.GetPage(), &QWebPage::loadFinished);
        host.Navigate2(pages.Url("/format/release/format1/progress.htm"));
        ASSERT_TRUE(finished.wait(10000));
        // The document may not be available at the moment loading ends, so it is asked for until
        // the host gives it.
        ASSERT_TRUE(htmlwndtest::WaitFor([&] { return host.GetDocument(*document) == 0; }));
    }
    QRect ElementRect(const char *id)
    {
        CHtmlElement element;
        HtmlRect rect;
        if (document->GetElementByID(id, element) != 0 || element.GetScreenRect(rect) != 0)
            return QRect();
        // QRect takes its bottom right corner as the last pixel inside, while right and bottom
        // here lie one past it. Left 120 and right 182 give the corner 181 and a width of 62. An
        // element that is not found gives an empty rectangle.
        return QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
    }

    // Declared before the host, so the pages are still being served while the window is destroyed.
    htmlwndtest::LoopbackPages pages;
    CHtmlWnd host;
    RefPtr<CHtmlDocument> document = MakeRef<CHtmlDocument>();
};
} // namespace

TEST_F(ProgressThreadTest, OverlaysShowTheTextsOverTheirElementsAndFollowTheHost)
{
    std::unique_ptr<CProgressThread> progress = StartProgressThread();
    // Without a page nothing shows.
    progress->Show(1);
    EXPECT_FALSE(progress->GetPercentWnd()->isVisible());
    EXPECT_EQ(progress->GetPercentWnd()->Reposition(), -1);

    // Texts set from another thread.
    std::thread worker([&] {
        progress->SetPercent(45);
        progress->SetStatusText("正在导入第 45 条记录");
    });
    // Joining first makes sure both texts are set before the main thread reads one.
    worker.join();
    EXPECT_EQ(progress->GetPercentWnd()->GetDisplayText(), "45%");

    progress->SetDocument(document.Get());
    EXPECT_EQ(progress->GetHostWindow(), &host);
    progress->Show(1);
    EXPECT_TRUE(progress->GetPercentWnd()->isVisible());
    EXPECT_EQ(progress->GetPercentWnd()->geometry(), ElementRect("EmpName"));
    EXPECT_EQ(progress->GetStatusWnd()->geometry(), ElementRect("StatusText"));

    host.move(160, 140);
    // The element's rectangle is read again at each try, because it moves together with the host.
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return progress->GetPercentWnd()->geometry() == ElementRect("EmpName"); }));
    EXPECT_EQ(progress->GetStatusWnd()->geometry(), ElementRect("StatusText"));

    // What a user sees: the host with both overlays over it.
    QTest::qWait(50);
    QImage shot = host.grab().toImage();
    QPainter painter(&shot);
    // A grab of the host does not contain the overlays, as they are separate windows. Each is
    // painted at its offset from the host: an overlay at (180, 200) over a host at (160, 140) goes
    // to (20, 60).
    for (CProgressWnd *overlay : {progress->GetStatusWnd(), progress->GetPercentWnd()})
        painter.drawImage(overlay->geometry().topLeft() - host.geometry().topLeft(), overlay->grab().toImage());
    painter.end();
    ASSERT_TRUE(shot.save(htmlwndtest::ScreenshotPath("progress-overlay.png")));

    progress->Show(0);
    EXPECT_FALSE(progress->GetPercentWnd()->isVisible());
    EXPECT_FALSE(progress->GetStatusWnd()->isVisible());
}
