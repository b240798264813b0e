// Turning the paged view's pages: the toolbar's buttons and page box, pages chosen in the reading view,
// the page the service last saw, and one or two pages a row.
#include "reader/view/PdfPageView.h"

#include "reader/view/MyScrollArea.h"
#include "reader/view/Page.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ToolBar.h"

#include <QScrollBar>

#include <algorithm>

// Pages count from zero here. An index outside the book is ignored without a message, so callers
// that want to tell the reader must check first, as goToPageNumber() does. m_currentPage is not
// set here, unlike in the home, previous and next slots.
void PdfPageView::scrollToPage(int page)
{
    if (!m_scrollArea || page > m_totalPages - 1 || page < 0)
        return;
    int y = pageOffset(page);
    if (y == -1)
    {
        if (m_toolBar)
            m_toolBar->setPageText(QStringLiteral("1"));
        y = 0;
    }
    m_scrollArea->verticalScrollBar()->setValue(y);
    if (m_reader)
        m_reader->setPosition(QString::number(page));
}

void PdfPageView::showPageBox(int pageIndex, const QRectF &box)
{
    if (!m_scrollArea || pageIndex < 0 || pageIndex >= m_pages.size())
        return;
    const int top = pageOffset(pageIndex);
    if (top < 0)
        return;
    const int boxTop = qRound(m_pages[pageIndex]->viewRect(box).top());
    const int viewport = m_scrollArea->viewport()->height();
    // The box is placed a third of the way down the viewport so that some text before it stays
    // visible. With a viewport 900 high, a box 500 below the page's top scrolls to top + 200; one
    // at 200 would give -100, which is held at 0 so the view never starts above the page.
    m_scrollArea->verticalScrollBar()->setValue(top + std::max(0, boxTop - viewport / 3));
    // The page of the hit stays the one read, though the next page's top may show below it.
    m_currentPage = pageIndex;
    if (m_reader)
        m_reader->setPosition(QString::number(pageIndex));
}

void PdfPageView::scrollToOffset(int y)
{
    if (m_scrollArea && y >= 0)
        m_scrollArea->verticalScrollBar()->setValue(y);
}

// The service's page arrives before or after the pages are made; whichever comes last asks. The
// question is asked once per opening, and not when the book already shows that page.
void PdfPageView::offerServerPage()
{
    if (!m_reader || m_reader->reflows() || !m_scrollArea || m_pages.isEmpty())
        return;
    // Text that is empty or not a number becomes 0 and fails the range test below, so a missing
    // position needs no check of its own.
    const int page = m_reader->serverPosition().toInt();
    const QString place = m_reader->serverPlace();
    if (page < 1 || page > m_totalPages)
        return;
    // Cleared before the question is put, so a further call finds nothing to ask, whatever the
    // reader answers. The service counts pages from one and m_currentPage from zero, hence the - 1
    // below.
    m_reader->setServerPosition(QString(), QString());
    if (page - 1 == m_currentPage)
        return;
    const QString question =
        QStringLiteral("您的帐号在") + place + QStringLiteral("进行过阅读，是否跳转到上次阅读位置？");
    if (m_reader->messageBox(QMessageBox::Information, QStringLiteral("提示"), question, true))
        goToPageNumber(page);
}

void PdfPageView::goToPageNumber(int number)
{
    // Only a number that is too large gets a message. In a book of 300 pages, 300 goes to index
    // 299 and 301 is refused, while 0 becomes -1 and is dropped by scrollToPage().
    if (number > m_totalPages)
    {
        inform(QStringLiteral("提示"), QStringLiteral("您输入的页码已超出书籍最大页码。"));
        return;
    }
    scrollToPage(number - 1);
}

void PdfPageView::goToPageIndex(int pageIndex)
{
    if (pageIndex >= 0 && pageIndex < m_pages.size())
        scrollToPage(pageIndex);
}

void PdfPageView::on_home_slot()
{
    if (!m_scrollArea)
        return;
    // Both must hold: if the bar is at the top while another page is current, the slot still
    // resets the page and the stored position.
    if (m_scrollArea->verticalScrollBar()->value() == 0 && m_currentPage == 0)
    {
        inform(QStringLiteral("首页"), QStringLiteral("已经到第一页！"));
        return;
    }
    m_scrollArea->verticalScrollBar()->setValue(0);
    m_currentPage = 0;
    if (m_reader)
        m_reader->setPosition(QStringLiteral("0"));
}

void PdfPageView::on_previous_slot()
{
    if (!m_scrollArea)
        return;
    if (m_currentPage - 1 < 0)
    {
        inform(QStringLiteral("首页"), QStringLiteral("已经到第一页！"));
        return;
    }
    // A double row steps back two pages, so 4 goes to 2; page 1 is a case of its own because two
    // back would be -1.
    const int target = m_currentPage == 1 ? 0 : m_currentPage - (isDouble() ? 2 : 1);
    m_scrollArea->verticalScrollBar()->setValue(target == 0 ? 0 : pageOffset(target));
    // Set after the bar has moved: loadVisiblePages() also writes m_currentPage, and the chosen
    // target must have the last word if the move runs it.
    m_currentPage = target;
    if (m_reader)
        m_reader->setPosition(QString::number(target));
}

void PdfPageView::on_next_slot()
{
    if (!m_scrollArea)
        return;
    const int target = m_currentPage + (isDouble() ? 2 : 1);
    // With 10 pages in double view, a step from 8 aims at 10, past the last index 9, so nothing
    // moves.
    if (target > m_totalPages - 1)
    {
        if (isLastPageOfBook(m_currentPage) || target > m_pages.size() - 1)
            inform(QStringLiteral("尾页"), QStringLiteral("已经到最后一页！"));
        return;
    }
    const int y = pageOffset(target);
    m_scrollArea->verticalScrollBar()->setValue(y);
    m_currentPage = target;
    if (m_reader)
        m_reader->setPosition(QString::number(target));
}

void PdfPageView::on_end_slot()
{
    // With no pages this passes -1, which scrollToPage() ignores.
    scrollToPage(m_totalPages - 1);
}

void PdfPageView::on_page_slot(int page)
{
    goToPageNumber(page);
}

void PdfPageView::switchDouble(bool doublePage, bool fillsScreen)
{
    if (!m_reader || m_reader->reflows())
        return;
    // While this is set, on_wheel_slot() ignores scrolling, so bar movements during the new layout
    // do not change the current page or the stored position. It must be cleared before
    // scrollToPage() below, whose scroll does count.
    m_relayoutPending = true;
    const int current = m_currentPage;
    m_reader->hidePanels();
    m_reader->setDoublePage(doublePage, fillsScreen);
    relayoutPages();
    m_relayoutPending = false;
    // A double row begins at an even index, so page 7 opens the row at 6.
    scrollToPage(doublePage ? current - current % 2 : current);
    // Called directly because a scroll bar set to the value it already has emits no change, and
    // the newly laid out pages would get no content.
    loadVisiblePages(m_scrollArea ? m_scrollArea->verticalScrollBar()->value() : 0);
}
