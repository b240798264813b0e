// Where the reader is in the laid-out book and the page commands that move it, the toolbar's text size,
// page mode and search handed to their features, and the offer of the position read elsewhere.

#include "reader/engine/EbookLibrary.h"
#include "reader/view/MyWebView.h"
#include "reader/view/PageNavigation.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingFontsAndThemes.h"
#include "reader/view/ReadingPageMode.h"
#include "reader/view/ReadingSearch.h"
#include "reader/view/ReadingSurface.h"
#include "reader/view/ReflowPageColumns.h"
#include "reader/view/SearchList.h"

// Keeps the page index and page count of the laid-out book and moves the reader through it. Page
// commands and the wheel go to m_surface, while a page number is judged here by PageNavigation and
// then carried out by goToPage, which adds the reading time, clears the page markers, stores the
// progress and loads the page view. m_currentPage counts from 0, but signal_page reports from 1.
// m_position, a paragraph and a character joined as text, holds the place across layouts:
// on_reload_slot renews it when the page no longer holds it, and layOutBook turns it back into a
// page.
void ReadWidget::goToPage()
{
    addReadingTime();
    m_columns->clearPageMarkers();
    // Without pages there is no progress to work out, and the stored one is left alone.
    if (m_pageCount > 0)
        setReadProgress(PageNavigation(m_currentPage, m_pageCount, isDoublePage()).progress());
    m_columns->loadPageView();
}

// Takes an index from 0 and does not check its range, so the caller must pass a page that exists.
// Index 4 is announced as page 5.
void ReadWidget::turnTo(int page)
{
    m_currentPage = page;
    goToPage();
    emit signal_page(m_currentPage + 1);
}

void ReadWidget::showNavigationMessage(int outcome)
{
    // The cast checks nothing: the number must come from a PageNavigation::Outcome, as it does in
    // on_page_slot.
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

// Only a number beyond the end is answered with a message; any other outcome that is not a move
// leaves the page as it is without a word. Unlike turnTo, this does not emit signal_page itself.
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

// Needs exactly two parts and uses only the first, as a paragraph number: "12" and "40" open the
// page of paragraph 12. Text that is no number counts as paragraph 0. The page view is loaded
// directly, so neither reading time nor progress is stored here as in goToPage.
void ReadWidget::goToPosition(const QStringList &parts)
{
    if (parts.size() != 2)
        return;
    // A page past the end is brought back to the last one: with 10 pages, 12 becomes 9.
    m_currentPage = qMin(pageOfParagraph(parts[0].toInt()), m_pageCount - 1);
    m_columns->loadPageView();
}

// Fails without a book, when the book reports -1 paragraphs after the layout, or when no page came
// out. In the -1 case m_pageCount still has the count of the layout before.
bool ReadWidget::layOutBook(QSize box, const QList<BookDocument::TextMeasures> &presets)
{
    if (!m_book)
        return false;
    const int pageCount = m_book->layOut(m_bookId, box.width(), box.height(), presets);
    m_paragraphCount = m_book->paragraphCount();
    if (m_paragraphCount == -1)
        return false;
    m_pageCount = pageCount;
    if (m_pageCount <= 0)
        return false;
    // A page index means nothing in a new layout, so the page is looked up again from the saved
    // place. With no saved place the index stays as it was.
    if (!m_position.isEmpty())
        m_currentPage = pagehtml::pageOfPosition(pageStarts(), m_position);
    return true;
}

BookPlace ReadWidget::placeOfPage(int page) const
{
    BookPlace place = m_book ? m_book->placeOfPage(page) : BookPlace();
    // A negative paragraph means that no place was found. The start of the book stands in for it,
    // so callers can build a position string without a test of their own.
    if (place.paragraph < 0)
    {
        place.paragraph = 0;
        place.character = 0;
    }
    return place;
}

bool ReadWidget::showsPosition() const
{
    // The reader's place stays while the page shown holds it, through new layouts and redraws alike, so
    // that switching columns back and forth does not creep back a page each time.
    return !m_position.isEmpty() && pagehtml::pageOfPosition(pageStarts(), m_position) == m_currentPage;
}

const pagehtml::PageStarts &ReadWidget::pageStarts() const
{
    // The method returns a reference, so the empty list must outlive the call.
    static const pagehtml::PageStarts none;
    return m_book ? m_book->pageStarts() : none;
}

void ReadWidget::on_reload_slot()
{
    // With no view in the first column no page is open, and there is nothing to lay out again.
    if (m_columns->pageView(0))
    {
        // The new layout opens where the reader is, also on a page turned to and not yet shown.
        if (!showsPosition() && m_currentPage < pageStarts().size())
        {
            const BookPlace start = placeOfPage(m_currentPage);
            // Paragraph 12 and character 40 become "12_40", the form that pageOfPosition is given.
            m_position = QStringLiteral("%1_%2").arg(start.paragraph).arg(start.character);
        }
        m_columns->layOutPagesAgain();
    }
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
    // The flag is copied and cleared before the offer, so a request set while the offer runs is
    // kept for the next time.
    const bool marksChanged = m_reloadMarks;
    m_reloadMarks = false;
    m_surface->offerLastPosition(marksChanged);
}
