/*
 * Runs one search at a time on a worker thread and brings the hits back to the view's thread by a
 * queued signal. search() either shows the hits it already has or starts the thread, showResults()
 * fills the list, and choose() sets the page and the chosen hit before the surface goes there. The
 * list and the side bar share one place, so showing one hides the other.
 */
#include "reader/view/ReadingSearch.h"

#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingSurface.h"
#include "reader/view/SearchList.h"

#include <QEvent>

ReadingSearch::ReadingSearch(ReadWidget &view) : QObject(&view), m_view(view)
{
    m_list = new CSearchList(&view);
    m_list->setStyleSheet(QStringLiteral("background:#fafafa"));
    connect(m_list, &CSearchList::signal_itemClicked, this, &ReadingSearch::choose);
    m_list->hide();
    m_list->installEventFilter(this);
}

ReadingSearch::~ReadingSearch()
{
    // The thread is a member, and Qt does not allow a QThread to be destroyed while it runs.
    m_thread.wait();
    if (m_list)
        m_list->removeEventFilter(this);
}

void ReadingSearch::waitForSearch()
{
    m_thread.wait();
}

bool ReadingSearch::eventFilter(QObject *watched, QEvent *event)
{
    // HideToParent comes when the list itself is hidden, not when the window around it goes. The
    // flag keeps a side bar that was closed before the search from being opened.
    if (watched == m_list && event->type() == QEvent::HideToParent && m_sideBarBeforeSearch)
    {
        m_sideBarBeforeSearch = false;
        if (QWidget *side = m_view.sideBar())
            side->show();
    }
    return QObject::eventFilter(watched, event);
}

void ReadingSearch::showList()
{
    QWidget *side = m_view.sideBar();
    if (side && side->isVisible())
    {
        m_sideBarBeforeSearch = true;
        side->hide();
    }
    m_list->show();
}

void ReadingSearch::search(const QString &keyword)
{
    m_view.uncheckToolBar();
    m_view.hidePanels();
    if (keyword.isEmpty())
    {
        m_keyword.clear();
        m_searchMode = false;
        m_list->hide();
        m_view.messageBox(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("请输入检索词！"));
        return;
    }
    // The same word again only shows the old hits. A search without hits clears the keyword, so
    // repeating that word searches anew.
    if (keyword == m_keyword && !m_stale)
    {
        showList();
        return;
    }
    m_stale = false;
    m_keyword = keyword;
    if (!m_thread.isRunning())
    {
        if (const BookDocument *shown = m_view.book())
            m_thread.setBookSearch(*shown, keyword);
        else
            m_thread.setPdfSearch({}, keyword, 0, m_view.pdfZoom());
        m_view.surface().searchStarted();
    }
    // A queued connection copies its arguments between threads, which needs the list type
    // registered by name.
    qRegisterMetaType<QList<SEARCHINFO>>("QList<SEARCHINFO>");
    connect(&m_thread, &CFindTextThread::signal_searchList, this, &ReadingSearch::showResults, Qt::QueuedConnection);
    if (!m_thread.isRunning())
        m_thread.start(QThread::InheritPriority);
}

void ReadingSearch::showResults(QList<SEARCHINFO> results)
{
    // Each search connects again; without this, the next results would arrive twice.
    disconnect(&m_thread, nullptr, this, nullptr);
    if (results.isEmpty())
    {
        m_searchMode = false;
        m_view.messageBox(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("未检索到关键字"));
        m_view.surface().searchFoundNothing();
        m_list->clearItems();
        m_keyword.clear();
        return;
    }
    emit m_view.signal_searching(false);
    m_results = results;
    m_list->clearItems();
    m_list->setTitle(QStringLiteral("共%1条搜索结果").arg(results.size()));
    for (const SEARCHINFO &result : results)
        m_list->addItem(result.text, result.offset, m_keyword.size());
    showList();
}

void ReadingSearch::choose(int index)
{
    // The list closes even for an index that matches no hit.
    m_list->hide();
    if (index < 0 || index >= m_results.size())
        return;
    m_view.setCurrentPage(m_results[index].page);
    m_chosenHit = index;
    m_view.surface().goToSearchResult();
}
