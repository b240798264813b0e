// The frame windows of a page's window, by index: their count, each frame's own document, and indexes
// the page has no frame for.

#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"

#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

// Loads a page with two iframes and reads them through the window wrappers. The window is attached
// to the page's main frame and fills the frames collection; each item of that gives a window,
// whose document's title tells which frame it is. Indexes outside the range and a collection bound
// to no window must answer -1.
TEST(FramesCollectionTest, ThePagesFramesByIndex)
{
    htmlwndtest::LoopbackPages pages;
    pages.AddPage("/shelf.htm",
                  "<html><body><iframe src='/a.htm'></iframe><iframe src='/b.htm'></iframe></body></html>");
    pages.AddPage("/a.htm", "<html><head><title>书目</title></head><body>甲</body></html>");
    pages.AddPage("/b.htm", "<html><head><title>详情</title></head><body>乙</body></html>");
    CHtmlWnd host;
    ASSERT_EQ(host.Create(QRect(0, 0, 400, 300)), 0);
    host.Navigate2(pages.Url("/shelf.htm"));
    QWebFrame *main = host.GetPage()->mainFrame();
    // A child frame can exist before its document has loaded, so the titles are awaited as well as
    // the count. This also fixes the order that the index checks rely on: frame 0 is /a.htm and
    // frame 1 is /b.htm.
    ASSERT_TRUE(htmlwndtest::WaitFor([&] {
        const QList<QWebFrame *> frames = main->childFrames();
        return frames.size() == 2 && frames[0]->title() == QStringLiteral("书目") &&
               frames[1]->title() == QStringLiteral("详情");
    }));
    CHtmlWindow window;
    ASSERT_EQ(window.AttachFrame(main), 0);
    CHtmlFramesCollection frames;
    ASSERT_EQ(window.GetFrames(frames), 0);
    int count = 0;
    ASSERT_EQ(frames.GetLength(count), 0);
    EXPECT_EQ(count, 2);
    const char *titles[] = {"书目", "详情"};
    for (int index = 0; index < 2; ++index)
    {
        CHtmlWindow frame;
        ASSERT_EQ(frames.Item(index, frame), 0) << index;
        CHtmlDocument document;
        std::string title;
        ASSERT_EQ(frame.GetDocument(document), 0);
        ASSERT_EQ(document.GetTitle(title), 0);
        EXPECT_EQ(title, titles[index]);
    }
    // No frame there: -1, and the wrapper keeps the window it had.
    CHtmlWindow kept;
    ASSERT_EQ(frames.Item(0, kept), 0);
    for (int index : {2, -1, 1000})
        EXPECT_EQ(frames.Item(index, kept), -1) << index;
    CHtmlDocument document;
    std::string title;
    ASSERT_EQ(kept.GetDocument(document), 0);
    ASSERT_EQ(document.GetTitle(title), 0);
    EXPECT_EQ(title, "书目");
    CHtmlFramesCollection unbound;
    EXPECT_EQ(unbound.GetLength(count), -1);
    EXPECT_EQ(unbound.Item(0, kept), -1);
}
