// The page columns of a QVBF book: page views over the page template, pagination with the template's
// measures, and one page's HTML fetched, given inline pictures and put into the template.

#include "reader/data/Json.h"
#include "reader/engine/EbookLibrary.h"
#include "reader/common/UiText.h"
#include "reader/view/Catalog.h"
#include "reader/view/MyWebPage.h"
#include "reader/view/MyWebView.h"
#include "reader/view/PageNavigation.h"
#include "reader/view/PageScript.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingBookmarks.h"
#include "reader/view/ReadingPageMode.h"
#include "reader/view/ReadingSearch.h"
#include "reader/view/ReadingSurface.h"
#include "reader/view/ReadingStyles.h"

#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebFrame>

namespace
{

// Names of dynamic properties. The first marks a frame that has been given its page, the second a
// right-hand view whose template was ready too early. A new view has neither, which reads as
// false.
const char *const kInjected = "pageInjected";
const char *const kWaiting = "waitingForLeftPage";

// measureFont fills its values by index, so this order must match the order in which they are
// assigned there.
const char *const kMeasures[] = {"LineHeight", "EnglishHeight", "EnglishWidth", "ChineseHeight", "ChineseWidth"};

} // namespace

// Makes a view and enters it in its column, but loads nothing. It has no parent yet: loadPageView
// adds it to the column's layout, which gives it one.
void ReadWidget::createPageView(int column)
{
    auto *view = new MyWebView;
    view->webPage()->setHomeUrl(QUrl(m_templateAddress));
    view->installEventFilter(this);
    view->setContentsMargins(0, 10, 0, 0);
    view->settings()->setDefaultTextEncoding(QStringLiteral("utf-8"));
    view->setMaximumWidth(850);
    // A page is laid out to fit the view's box, so there is nothing to scroll to; the wheel is
    // passed on to turn pages instead.
    view->page()->mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    view->page()->mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    // Connected before loadPageView starts the load, so the end of that load cannot be missed.
    connect(view, &QWebView::loadFinished, this, &ReadWidget::on_finishLoad_slot);
    connect(view, &MyWebView::signal_wheelPage, this, &ReadWidget::on_wheelPage_slot);
    connect(view, &MyWebView::signal_selection, this, &ReadWidget::on_selection_slot);
    connect(view, &MyWebView::signal_grapPic, this, &ReadWidget::on_grapPic_slot);
    connect(view, &MyWebView::signal_savePic, this, &ReadWidget::on_savePic_slot);
    m_columns[static_cast<size_t>(column)].view = view;
}

int ReadWidget::columnOfView(const MyWebView *view) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (view && m_columns[i].view == view)
            return static_cast<int>(i);
    return -1;
}

QWebFrame *ReadWidget::frameOf(int column) const
{
    MyWebView *view = m_columns[static_cast<size_t>(column)].view;
    return view ? view->page()->mainFrame() : nullptr;
}

// Deletes the views at once, so pointers to them must be dropped here: the active view first, then
// the entry in the column.
void ReadWidget::removePageViews()
{
    m_activeView = nullptr;
    if (!m_pageArea)
        return;
    // Goes through the page area and not the columns, so a view that no column holds any more is
    // removed too.
    for (MyWebView *view : m_pageArea->findChildren<MyWebView *>())
    {
        // Cut off before the deletion, so that signals and events sent while the view is torn down
        // do not reach this object.
        view->disconnect(this);
        view->removeEventFilter(this);
        const int column = columnOfView(view);
        if (column >= 0)
            m_columns[static_cast<size_t>(column)].view = nullptr;
        delete view;
    }
}

void ReadWidget::arrangeColumns(bool doublePage)
{
    if (doublePage)
    {
        // The inner margins of 10 and 10 leave 20 between the columns; the outer ones, 20 on the
        // left and 51 on the right, are those of a single page.
        m_columns[0].layout->setContentsMargins(20, 40, 10, 40);
        m_columns[1].layout->setContentsMargins(10, 40, 51, 40);
    }
    else
    {
        for (Column &column : m_columns)
            if (column.layout)
                column.layout->setContentsMargins(20, 40, 51, 40);
        if (m_columns[1].view)
            m_columns[1].view->hide();
    }
    // The right-hand header appears only with two columns. The left one is not touched here.
    const Column &right = m_columns[1];
    for (QWidget *part : {static_cast<QWidget *>(right.title), static_cast<QWidget *>(right.markButton),
                          static_cast<QWidget *>(right.separator)})
        if (part)
            part->setVisible(doublePage);
}

// Replaces the views with new ones that load the empty template. The page itself comes later, when
// loadFinished leads to fillPageView.
void ReadWidget::loadPageView()
{
    // Must be forgotten with the old views: a new frame could get the address of a deleted one,
    // and injectPageHtml would take it for already filled.
    m_injectedFrame = nullptr;
    m_injected = false;
    if (m_notes)
        m_notes->clearIcons();
    removePageViews();
    const int columns = m_pageMode->columns();
    for (int i = 0; i < columns; ++i)
    {
        Column &column = m_columns[static_cast<size_t>(i)];
        if (!column.layout)
            continue;
        // Sets column.view, which the next two lines use.
        createPageView(i);
        column.layout->addWidget(column.view, 1);
        // The two loads may finish in either order; fillPageView makes an early right-hand view
        // wait.
        column.view->load(QUrl(m_templateAddress));
    }
}

void ReadWidget::setPageHeadersVisible(bool visible)
{
    const int columns = m_pageMode->columns();
    for (int i = 0; i < columns; ++i)
    {
        Column &column = m_columns[static_cast<size_t>(i)];
        for (QWidget *part : {static_cast<QWidget *>(column.title), static_cast<QWidget *>(column.markButton),
                              static_cast<QWidget *>(column.separator)})
            if (part)
                part->setVisible(visible);
    }
}

void ReadWidget::on_finishLoad_slot(bool ok)
{
    // The page views are the view's own: it fills them itself, and only for a book it lays out.
    if (ok && reflows())
        fillPageView(qobject_cast<MyWebView *>(sender()));
}

// Turns a loaded template into a page: the template's init, a new layout if one was asked for, the
// page's HTML, then header, notes, bookmark and signals. The order matters, since the layout
// measures the template that init has set up, and the HTML depends on the layout.
void ReadWidget::fillPageView(MyWebView *view)
{
    const int column = columnOfView(view);
    if (column < 0)
        return;
    QWebFrame *frame = view->page()->mainFrame();
    // Doubles as an offset from m_currentPage: with page 6 on the left, the right-hand column
    // shows page 7.
    const int second = column == 0 ? 0 : 1;
    // The load that putting the page in caused (in either column) is not a new template.
    if (frame->property(kInjected).toBool() || !m_document)
        return;
    if (second && m_pageHtml.isEmpty())
    {
        // The right-hand template was ready before the left-hand page: it follows that page.
        view->setProperty(kWaiting, true);
        return;
    }

    const QSize box = pageBox(view);
    const int width = box.width();
    const int height = box.height();
    // The HTML and the notes are left empty here; injectPageHtml and applyToPage bring them in
    // later.
    const QVariantMap options{{QStringLiteral("noteColor"), QStringLiteral("#6BC468")},
                              {QStringLiteral("notes"), QVariantList()},
                              {QStringLiteral("fontSize"), fontClass()},
                              {QStringLiteral("theme"), theme()},
                              {QStringLiteral("html"), QString()},
                              {QStringLiteral("width"), QString::number(width)},
                              {QStringLiteral("height"), QString::number(height)}};
    const QString init = pagescript::call(QStringLiteral("init"), {options});
    if (!frame->evaluateJavaScript(init).toBool())
    {
        // The reload ends in loadFinished again and so in another call of this method, which tries
        // init once more.
        view->reload();
        return;
    }
    if (m_repaginate)
    {
        // Cleared before the layout, so the other column does not repeat it and a failed one is
        // not tried again with each load.
        m_repaginate = false;
        // relayoutAfterResize compares against this box to tell whether a resize needs a new
        // layout.
        m_laidOutBox = box;
        if (!paginate(frame, width, height))
        {
            messageBox(QMessageBox::Information, QStringLiteral("错误"), QStringLiteral("书籍无法打开"));
            return;
        }
        emit signal_totalPage(m_pageCount);
    }
    if (!showPageHtml(frame, second))
        return;
    const BookPlace start = placeOfPage(m_currentPage + second);
    m_currentParagraph = start.paragraph;
    // Only the left-hand page sets the reader's place, and only when the place kept so far is not
    // on it.
    if (second == 0 && !showsPosition())
        m_position = QStringLiteral("%1_%2").arg(start.paragraph).arg(start.character);
    Column &shown = m_columns[static_cast<size_t>(column)];
    // A right-hand page that a new layout brought back gets its header back too.
    for (QWidget *part : {static_cast<QWidget *>(shown.title), static_cast<QWidget *>(shown.markButton),
                          static_cast<QWidget *>(shown.separator)})
        if (part && part->isHidden())
            part->show();
    if (shown.title && catalog())
    {
        // The title gets the separator's width less 120: a separator of 600 leaves 480.
        const int room = (shown.separator ? shown.separator->width() : view->width()) - 120;
        shown.title->setText(makeFont(16, chapterTitle(catalog()->entries(), start.paragraph), room));
    }
    if (m_notes)
        m_notes->applyToPage(frame, second);
    if (m_bookmarks)
        m_bookmarks->showOnPage(second);
    // The first page shown after opening or a new layout counts as read too, as any page turned to.
    if (second == 0)
        setReadProgress(PageNavigation(m_currentPage, m_pageCount, isDoublePage()).progress());
    // Both columns report the left-hand page, since m_currentPage does not change for the right
    // one.
    emit signal_page(m_currentPage + 1);
    emit signal_pageShown(column);
    MyWebView *right = m_columns[1].view;
    if (second == 0 && isDoublePage() && right && right->property(kWaiting).toBool())
    {
        // Cleared before the call, so the view is filled once. If the left page's HTML came out
        // empty, the call sets the mark again and the view goes on waiting.
        right->setProperty(kWaiting, false);
        fillPageView(right);
    }
}

// The box for the text is 80 narrower than the column. With two columns in an area of 1310 the
// width is (1310 - 110) / 2 - 80 = 520. From 1810 on, half the area reaches 850, the greatest
// width createPageView allows, so the view's own width is taken.
QSize ReadWidget::pageBox(const MyWebView *view) const
{
    const int width = (isDoublePage() && m_pageArea->width() < 1810) ? (m_pageArea->width() - 110) / 2 - 80
                                                                   : view->width() - 80;
    return QSize(width, view->height());
}

// Lays the book out again only if the box differs from the one last laid out, so a resize that
// leaves the text box alone costs nothing.
void ReadWidget::relayoutAfterResize()
{
    MyWebView *view = m_columns[0].view;
    // A layout already asked for takes the size the view has when its page comes.
    if (!view || !m_book || m_repaginate || m_pageCount <= 0 || pageBox(view) == m_laidOutBox)
        return;
    on_reload_slot();
}

// The frame must have run the template's init, because the fonts are measured in it. False means
// that no book, no valid paragraph count or no page came out.
bool ReadWidget::paginate(QWebFrame *frame, int width, int height)
{
    if (!m_book)
        return false;
    const int pageCount = m_book->layOut(m_bookId, width, height, measureFonts(frame));
    m_paragraphCount = m_book->paragraphCount();
    if (m_paragraphCount == -1)
        return false;
    m_pageCount = pageCount;
    if (m_pageCount <= 0)
        return false;
    // The new layout has other page limits, so the index is found again from the saved place.
    if (!m_position.isEmpty())
        m_currentPage = pagehtml::pageOfPosition(pageStarts(), m_position);
    return true;
}

BookPlace ReadWidget::placeOfPage(int page) const
{
    BookPlace place = m_book ? m_book->placeOfPage(page) : BookPlace();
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
    static const pagehtml::PageStarts none;
    return m_book ? m_book->pageStarts() : none;
}

QList<BookDocument::TextMeasures> ReadWidget::measureFonts(QWebFrame *frame) const
{
    QList<BookDocument::TextMeasures> presets;
    for (int level = 0; level < EbookLibrary::kPresetCount; ++level)
        presets.append(measureFont(frame, level));
    return presets;
}

BookDocument::TextMeasures ReadWidget::measureFont(QWebFrame *frame, int level) const
{
    // Levels 0 to 4 ask for the titles t1 to t5; higher levels ask for the font of the present
    // font class.
    const QString call = level < 5
                             ? pagescript::call(QStringLiteral("getTitle"), {QStringLiteral("t%1").arg(level + 1)})
                             : pagescript::call(QStringLiteral("getFont"), {fontClass()});
    const QVariantMap measures = parseJson(frame->evaluateJavaScript(call).toString().toUtf8()).toMap();
    int values[5] = {};
    for (int i = 0; i < 5; ++i)
        values[i] = measures.value(QString::fromLatin1(kMeasures[i])).toString().remove(QStringLiteral("px")).toInt();
    BookDocument::TextMeasures text;
    text.lineHeight = values[0];
    text.latinHeight = values[1];
    text.latinWidth = values[2];
    text.chineseHeight = values[3];
    text.chineseWidth = values[4];
    return text;
}

// Returns false when the column gets no page, and fillPageView then stops before header, marks and
// signals.
bool ReadWidget::showPageHtml(QWebFrame *frame, int second)
{
    // A new layout may have fewer pages than the index expects, so the index is first brought back
    // to a page that can be shown.
    if (m_currentPage >= m_pageCount)
    {
        m_currentPage = PageNavigation(m_currentPage, m_pageCount, isDoublePage()).shownPage();
        if (!isDoublePage())
            m_position = QStringLiteral("0_0");
    }
    // The left column already shows the last page. With 9 pages and index 8 there is no page 9 for
    // the right, so its header is hidden and the template takes the theme's look for an empty
    // page.
    if (second && m_currentPage >= m_pageCount - 1)
    {
        m_pageHtml.clear();
        Column &right = m_columns[1];
        for (QWidget *part : {static_cast<QWidget *>(right.title), static_cast<QWidget *>(right.markButton),
                              static_cast<QWidget *>(right.separator)})
            if (part)
                part->hide();
        const readingstyles::Theme *theme = readingstyles::themeOfClass(ReadWidget::theme());
        // The dereference tests for an empty name, for which no script is run.
        if (theme && *theme->emptyPage)
            frame->evaluateJavaScript(
                pagescript::call(QStringLiteral("book.setTheme"), {QString::fromLatin1(theme->emptyPage)}));
        return false;
    }
    m_pageHtml = m_book ? m_book->pageHtml(m_currentPage + second) : QString();
    // The engine reports failure as this text in place of the HTML, so it must be caught before
    // the page is used.
    if (m_pageHtml == QStringLiteral("ERROR"))
    {
        messageBox(QMessageBox::Warning, QStringLiteral("错误"), QStringLiteral("无法获得页面，请检查书籍是否完整！"));
        return false;
    }
    m_pageHtml.replace('\'', QStringLiteral("&#39;"));
    const int page = m_currentPage + second;
    const pagehtml::PageStarts &starts = pageStarts();
    pagehtml::readPageEnd(m_pageHtml, &m_pageEndParagraph, &m_pageEndLength);
    // The last run's length is only that line's; underlines need where the page leaves the paragraph.
    if (m_pageEndLength > 0)
    {
        // If the page starts at paragraph 12, character 40, and also ends in paragraph 12, the
        // count goes on from 40. If it starts in paragraph 11, paragraph 12 begins on this page
        // and the count starts at 0.
        const bool startsInIt = page < starts.size() && starts[page].first == m_pageEndParagraph;
        m_pageEndLength =
            pagehtml::paragraphEndOnPage(m_pageHtml, m_pageEndParagraph, startsInIt ? starts[page].second : 0);
    }
    // addReadingTime reads this timer, so the time of a page counts from here.
    m_pageTimer.restart();
    // Must come before injectPageHtml, which puts m_pageHtml into the template as it then stands.
    inlineImages(0);
    injectPageHtml(frame);
    if (page < starts.size())
    {
        const QPair<int, int> start = starts[page];
        // Run after the injection, since setHtml replaces the document this call is meant for.
        frame->evaluateJavaScript(pagescript::call(QStringLiteral("book.setPageStart"), {start.first, start.second}));
    }
    if (isSearchMode())
        frame->evaluateJavaScript(pagescript::call(QStringLiteral("searchMode"), {m_search->keyword()}));
    return true;
}

void ReadWidget::inlineImages(int from)
{
    const BookDocument *book = m_book.get();
    if (!book)
        return;
    pagehtml::inlineImages(
        m_pageHtml, from, [book](int index) { return book->imageData(index); }, book->laidOutSize());
}

// Puts the page between the parts of the template the frame holds now, and gives the result back
// to the frame as a whole document.
void ReadWidget::injectPageHtml(QWebFrame *frame)
{
    m_splicedPage = pagehtml::splicePage(frame->toHtml().toUtf8(), m_pageHtml);
    if (m_splicedPage.isEmpty() || (m_injected && frame == m_injectedFrame))
        return;
    m_injectedFrame = frame;
    m_injected = true;
    // Set before setHtml, because that causes another loadFinished. Without the mark fillPageView
    // would take it for a new template and fill the frame again.
    frame->setProperty(kInjected, true);
    frame->setHtml(QString::fromUtf8(m_splicedPage), QUrl(m_templateAddress));
}

// Lays nothing out itself: it saves the place, sets the flag and loads the template anew. The
// layout happens in fillPageView, when the template can be measured.
void ReadWidget::on_reload_slot()
{
    if (m_columns[0].view)
    {
        // The new layout opens where the reader is, also on a page turned to and not yet shown.
        if (!showsPosition() && m_currentPage < pageStarts().size())
        {
            const BookPlace start = placeOfPage(m_currentPage);
            m_position = QStringLiteral("%1_%2").arg(start.paragraph).arg(start.character);
        }
        m_repaginate = true;
        loadPageView();
    }
}
