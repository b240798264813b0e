// Page commands, the toolbar's text size, page mode and search handed to their features, and the offer of
// the position read elsewhere.

#include "reader/engine/EbookLibrary.h"
#include "reader/view/MyWebView.h"
#include "reader/view/PageNavigation.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingFontsAndThemes.h"
#include "reader/view/ReadingPageMode.h"
#include "reader/view/ReadingSearch.h"
#include "reader/view/ReadingSurface.h"
#include "reader/view/SearchList.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

void ReadWidget::goToPage()
{
    addReadingTime();
    const int columns = m_pageMode->columns();
    for (int i = 0; i < columns; ++i)
    {
        Column &column = m_columns[static_cast<size_t>(i)];
        if (!column.view)
            continue;
        for (QLabel *marker : column.view->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            if (QString::fromLatin1(marker->metaObject()->className()) == QLatin1String("QLabel"))
                marker->deleteLater();
        for (QWidget *part : {static_cast<QWidget *>(column.title), static_cast<QWidget *>(column.separator),
                              static_cast<QWidget *>(column.markButton)})
            if (part && part->isHidden())
                part->show();
    }
    if (m_pageCount > 0)
        setReadProgress(PageNavigation(m_currentPage, m_pageCount, isDoublePage()).progress());
    loadPageView();
}

void ReadWidget::turnTo(int page)
{
    m_currentPage = page;
    goToPage();
    emit signal_page(m_currentPage + 1);
}

void ReadWidget::showNavigationMessage(int outcome)
{
    const auto kind = static_cast<PageNavigation::Outcome>(outcome);
    messageBox(QMessageBox::Information, PageNavigation::messageTitle(kind), PageNavigation::messageText(kind));
}

void ReadWidget::on_home_slot()
{
    hideBubbleAndToast();
    m_surface->turnPage(ReadingSurface::PageCommand::Home);
}

void ReadWidget::on_previous_slot()
{
    m_surface->turnPage(ReadingSurface::PageCommand::Previous);
}

void ReadWidget::on_next_slot()
{
    m_surface->turnPage(ReadingSurface::PageCommand::Next);
}

void ReadWidget::on_end_slot()
{
    hideBubbleAndToast();
    m_surface->turnPage(ReadingSurface::PageCommand::End);
}

void ReadWidget::on_page_slot(int page)
{
    const PageNavigation::Turn turn = PageNavigation(m_currentPage, m_pageCount, isDoublePage()).number(page);
    if (turn.outcome == PageNavigation::Outcome::BeyondEnd)
    {
        showNavigationMessage(static_cast<int>(turn.outcome));
        return;
    }
    if (turn.outcome != PageNavigation::Outcome::Moved)
        return;
    m_currentPage = turn.page;
    goToPage();
}

void ReadWidget::on_wheelPage_slot(int delta)
{
    m_surface->wheel(delta);
}

void ReadWidget::goToPosition(const QStringList &parts)
{
    if (parts.size() != 2)
        return;
    m_currentPage = qMin(pageOfParagraph(parts[0].toInt()), m_pageCount - 1);
    loadPageView();
}

void ReadWidget::on_font_slot(QRect buttonGeometry)
{
    m_fontsAndThemes->togglePanel(buttonGeometry);
}

void ReadWidget::setTheme(const QString &themeClass)
{
    m_fontsAndThemes->setTheme(themeClass);
}

QString ReadWidget::theme() const
{
    return m_fontsAndThemes->theme();
}

QString ReadWidget::fontClass() const
{
    return m_fontsAndThemes->fontClass();
}

void ReadWidget::setFontClass(const QString &fontClass)
{
    m_fontsAndThemes->setFontClass(fontClass);
}

int ReadWidget::fontSize() const
{
    return m_fontsAndThemes->size();
}

CFontSelector *ReadWidget::fontSelector() const
{
    return m_fontsAndThemes->selector();
}

bool ReadWidget::isDoublePage() const
{
    return m_pageMode->isDouble();
}

void ReadWidget::setDoublePage(bool on, bool update)
{
    m_pageMode->restore(on, update);
}

void ReadWidget::on_switchDouble_slot(bool on)
{
    m_pageMode->switchTo(on);
}

void ReadWidget::on_search_slot(QString keyword)
{
    if (m_search)
        m_search->search(keyword);
}

CSearchList *ReadWidget::searchList() const
{
    return m_search ? m_search->list() : nullptr;
}

bool ReadWidget::isSearchMode() const
{
    return m_search && m_search->isSearchMode();
}

void ReadWidget::offerLastPosition()
{
    m_marksSynced = false;
    m_marks.bookmarkDocument().load();
    m_marks.noteDocument().load();
    const bool marksChanged = m_reloadMarks;
    m_reloadMarks = false;
    m_surface->offerLastPosition(marksChanged);
}
