// The paged view on its own, over a reading view and a toolbar without a main window: what it reports
// while opening a book, the pages it makes, the page box's limit and letting the book go.

#include "reader/view/MyScrollArea.h"
#include "reader/view/Page.h"
#include "reader/view/PdfPageView.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ToolBar.h"
#include "tests/reader/engine/PdfFixtures.h"
#include "reader/view/PdfAreaGeometry.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

class PdfPageViewTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        readertest::ReaderTest::SetUp();
        m_path = QString::fromStdString(WorkPath("book.pdf"));
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(pdffixtures::exampleBook(5)));
        file.close();
        m_reader.setPaging(BookDocumentFactory::pagingOf(m_path));
        ASSERT_TRUE(m_reader.openBook(m_path, nullptr));
        m_reader.resize(1200, 800);
        m_reader.show();
        m_view.create(&m_reader, &m_toolBar);
    }

    QString m_path;
    ReadWidget m_reader{QString(), QStringLiteral("book")};
    CToolBar m_toolBar;
    PdfPageView m_view{nullptr};
};

TEST_F(PdfPageViewTest, APlainFileBecomesOnePageLabelPerPageInTheReadingViewsColumn)
{
    QSignalSpy loaded(&m_view, &PdfPageView::signal_loadFinished);
    m_view.openFile(m_path);
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_TRUE(loaded.at(0).at(0).toBool());
    ASSERT_NE(m_view.document(), nullptr);
    EXPECT_EQ(m_view.document()->pageCount(), 5);
    EXPECT_EQ(m_view.pages().size(), 5);
    EXPECT_EQ(m_view.totalPages(), 5);
    ASSERT_NE(m_view.scrollArea(), nullptr);
    EXPECT_TRUE(m_reader.isAncestorOf(m_view.scrollArea()));
    EXPECT_TRUE(m_view.pages().first()->hasContent());
    QApplication::processEvents();

    m_view.goToPageNumber(6);
    EXPECT_EQ(prompter().texts(), QStringList{QStringLiteral("您输入的页码已超出书籍最大页码。")});
    EXPECT_EQ(m_view.markLabel(QString(), 0), QStringLiteral("封面"));
    EXPECT_EQ(m_view.markLabel(QString(), 2), QStringLiteral("第3页"));

    m_view.release();
    EXPECT_EQ(m_view.document(), nullptr);
    EXPECT_TRUE(m_view.pages().isEmpty());
    EXPECT_EQ(m_view.scrollArea(), nullptr);
    EXPECT_EQ(m_view.pendingPageImages(), 0);
}

// A narrower area (the search hits opened beside the pages) fits the pages to it, so no horizontal scroll
// bar hides their right edge; a wider one gives them their size back.
TEST_F(PdfPageViewTest, PagesFitTheAreaAgainWhenItNarrowsAndWidens)
{
    m_view.openFile(m_path);
    QApplication::processEvents();
    ASSERT_NE(m_view.scrollArea(), nullptr);
    const int fitted = m_view.pages().first()->width();
    ASSERT_GT(fitted, 300);
    QWidget *viewport = m_view.scrollArea()->viewport();
    ASSERT_LE(fitted, viewport->width());

    m_view.scrollArea()->setFixedWidth(fitted - 120);
    QApplication::processEvents();
    EXPECT_LE(m_view.pages().first()->width(), viewport->width() - 2 * pdfarea::kMargin);
    EXPECT_EQ(m_view.scrollArea()->horizontalScrollBar()->maximum(), 0);
    EXPECT_FALSE(readertest::saveScreenshot(m_reader, "pdf-pages-narrowed").isEmpty());

    m_view.scrollArea()->setMinimumWidth(0);
    m_view.scrollArea()->setMaximumWidth(QWIDGETSIZE_MAX);
    m_reader.resize(1300, 800);
    QApplication::processEvents();
    EXPECT_EQ(m_view.pages().first()->width(), fitted);
}

TEST_F(PdfPageViewTest, AFileThatDoesNotOpenIsReportedAndMakesNoPages)
{
    QSignalSpy loaded(&m_view, &PdfPageView::signal_loadFinished);
    m_view.openFile(QString::fromStdString(WorkPath("missing.pdf")));
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_FALSE(loaded.at(0).at(0).toBool());
    EXPECT_EQ(m_view.document(), nullptr);
    EXPECT_TRUE(m_view.pages().isEmpty());
}

// A page whose shading would take the engine minutes to draw, the first in view: the window's own timer
// keeps firing while the book opens, and the page says it cannot be shown.
TEST_F(PdfPageViewTest, APageTheEngineCouldNotDrawSoonNeverHoldsTheWindow)
{
    const QString path = QString::fromStdString(WorkPath("shaded.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(testsupport::MakeMeshShadingPdf(4, 1000)));
    file.close();

    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    QTimer::singleShot(50, &m_view, [&] { m_view.openFile(path); });
    QEventLoop loop;
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    clock.start();
    ticker.start();
    loop.exec();
    ticker.stop();

    ASSERT_EQ(m_view.pages().size(), 1);
    EXPECT_LT(longestGap, 1000);
    const Page *page = m_view.pages().first();
    EXPECT_FALSE(page->hasContent());
    EXPECT_EQ(page->text(), Page::damagedPageText());
    EXPECT_FALSE(readertest::saveScreenshot(m_reader, "pdf-page-beyond-limits").isEmpty());
}

} // namespace
