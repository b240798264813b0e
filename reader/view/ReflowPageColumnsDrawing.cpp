// Drawing the laid-out book into the page columns: once a page view's template has loaded, the book is
// laid out with the template's text measures where a layout is due, and the column's page is fetched
// from the book, given its pictures inline and put into the template.

#include "reader/common/UiText.h"
#include "reader/data/Json.h"
#include "reader/engine/EbookLibrary.h"
#include "reader/view/Catalog.h"
#include "reader/view/MyWebView.h"
#include "reader/view/PageHtml.h"
#include "reader/view/PageNavigation.h"
#include "reader/view/PageScript.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingBookmarks.h"
#include "reader/view/ReadingSearch.h"
#include "reader/view/ReadingStyles.h"
#include "reader/view/ReflowPageColumns.h"

#include <QFrame>
#include <QLabel>
#include <QWebFrame>

namespace
{

// Set on the frame itself, so the mark goes when loadPageView replaces the page view.
const char *const kInjected = "pageInjected";
const char *const kWaiting = "waitingForLeftPage";

// In the order in which measureFont reads them into its values array; the two must change
// together.
const char *const kMeasures[] = {"LineHeight", "EnglishHeight", "EnglishWidth", "ChineseHeight", "ChineseWidth"};

} // namespace

// Runs for each page view whose load has finished. The order matters: init prepares the template,
// a due layout measures text in it, the page is put in, and only then do the title, notes and
// bookmarks follow. The left page comes first and calls this again for a right-hand view that was
// waiting.
void ReflowPageColumns::fillPageView(MyWebView *view)
{
    const int column = columnOfView(view);
    if (column < 0)
        return;
    QWebFrame *frame = view->page()->mainFrame();
    const int second = column == 0 ? 0 : 1;
    // The load that putting the page in caused (in either column) is not a new template.
    if (frame->property(kInjected).toBool() || !m_view.document())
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
    const QVariantMap options{{QStringLiteral("noteColor"), QStringLiteral("#6BC468")},
                              {QStringLiteral("notes"), QVariantList()},
                              {QStringLiteral("fontSize"), m_view.fontClass()},
                              {QStringLiteral("theme"), m_view.theme()},
                              {QStringLiteral("html"), QString()},
                              {QStringLiteral("width"), QString::number(width)},
                              {QStringLiteral("height"), QString::number(height)}};
    const QString init = pagescript::call(QStringLiteral("init"), {options});
    // When init does not return true the template is loaded again, and its loadFinished leads back
    // here.
    if (!frame->evaluateJavaScript(init).toBool())
    {
        view->reload();
        return;
    }
    // One layout serves both columns: the flag is cleared by whichever view comes first, so the
    // other draws from the same pages. It is cleared before the attempt, so a failed layout is not
    // repeated until requestRepagination. The box is kept for relayoutAfterResize to compare with.
    if (m_repaginate)
    {
        m_repaginate = false;
        m_laidOutBox = box;
        if (!paginate(frame, width, height))
        {
            m_view.messageBox(QMessageBox::Information, QStringLiteral("错误"), QStringLiteral("书籍无法打开"));
            return;
        }
        emit m_view.signal_totalPage(m_view.pageCount());
    }
    if (!showPageHtml(frame, second))
        return;
    // Read after showPageHtml, which may have moved the current page back into the book. With
    // current page 6 the right-hand column takes the place of page 7.
    const BookPlace start = m_view.placeOfPage(m_view.currentPage() + second);
    m_view.setCurrentParagraph(start.paragraph);
    // The position is paragraph and character, such as 12_40, and always that of the left page.
    if (second == 0 && !m_view.showsPosition())
        m_view.setPosition(QStringLiteral("%1_%2").arg(start.paragraph).arg(start.character));
    // A right-hand page that a new layout brought back gets its header back too.
    for (QWidget *part : headerParts(m_columns[index(column)]))
        if (part && part->isHidden())
            part->show();
    showChapterTitle(column, start.paragraph);
    if (m_view.notes())
        m_view.notes()->applyToPage(frame, second);
    if (m_view.bookmarks())
        m_view.bookmarks()->showOnPage(second);
    // The first page shown after opening or a new layout counts as read too, as any page turned to.
    if (second == 0)
        m_view.setReadProgress(
            PageNavigation(m_view.currentPage(), m_view.pageCount(), m_view.isDoublePage()).progress());
    // Pages count from 0 inside and from 1 in the signal. The right-hand column sends the left
    // page's number too, while signal_pageShown names the column.
    emit m_view.signal_page(m_view.currentPage() + 1);
    emit m_view.signal_pageShown(column);
    // The mark is cleared before the call, and with second at 1 the inner call cannot get here
    // again.
    MyWebView *right = m_columns[1].view;
    if (second == 0 && m_view.isDoublePage() && right && right->property(kWaiting).toBool())
    {
        right->setProperty(kWaiting, false);
        fillPageView(right);
    }
}

// The title may be as wide as the rule less 120, so 730 under a rule of the full 850. Nothing is
// set without a title label or a catalog.
void ReflowPageColumns::showChapterTitle(int column, int paragraph)
{
    const Column &shown = m_columns[index(column)];
    if (!shown.title || !m_view.catalog())
        return;
    const int room = (shown.separator ? shown.separator->width() : shown.view->width()) - 120;
    shown.title->setText(makeFont(16, pagehtml::chapterTitle(m_view.catalog()->entries(), paragraph), room));
}

bool ReflowPageColumns::paginate(QWebFrame *frame, int width, int height)
{
    if (!m_view.laidOutBook())
        return false;
    return m_view.layOutBook(QSize(width, height), measureFonts(frame));
}

// The position in the list is the preset's level, so the order must stay.
QList<BookDocument::TextMeasures> ReflowPageColumns::measureFonts(QWebFrame *frame) const
{
    QList<BookDocument::TextMeasures> presets;
    for (int level = 0; level < EbookLibrary::kPresetCount; ++level)
        presets.append(measureFont(frame, level));
    return presets;
}

BookDocument::TextMeasures ReflowPageColumns::measureFont(QWebFrame *frame, int level) const
{
    const QString call = level < 5
                             ? pagescript::call(QStringLiteral("getTitle"), {QStringLiteral("t%1").arg(level + 1)})
                             : pagescript::call(QStringLiteral("getFont"), {m_view.fontClass()});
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

// Returns false when there is no page to draw, either because the right-hand side lies past the
// end or because the book gave an error; fillPageView then stops. The markup stays in m_pageHtml
// for the steps after it.
bool ReflowPageColumns::showPageHtml(QWebFrame *frame, int second)
{
    const int pageCount = m_view.pageCount();
    // A new layout can leave fewer pages than the current page number, so the number is corrected
    // before a page is fetched.
    if (m_view.currentPage() >= pageCount)
    {
        m_view.setCurrentPage(PageNavigation(m_view.currentPage(), pageCount, m_view.isDoublePage()).shownPage());
        if (!m_view.isDoublePage())
            m_view.setPosition(QStringLiteral("0_0"));
    }
    const int page = m_view.currentPage() + second;
    // The left page is already the last: with 9 pages and current page 8 there is no page 9. The
    // right-hand side stays blank, loses its header and takes the theme's empty page if there is
    // one.
    if (second && m_view.currentPage() >= pageCount - 1)
    {
        m_pageHtml.clear();
        for (QWidget *part : headerParts(m_columns[1]))
            if (part)
                part->hide();
        const readingstyles::Theme *theme = readingstyles::themeOfClass(m_view.theme());
        if (theme && *theme->emptyPage)
            frame->evaluateJavaScript(
                pagescript::call(QStringLiteral("book.setTheme"), {QString::fromLatin1(theme->emptyPage)}));
        return false;
    }
    const BookDocument *book = m_view.laidOutBook();
    m_pageHtml = book ? book->pageHtml(page) : QString();
    if (m_pageHtml == QStringLiteral("ERROR"))
    {
        m_view.messageBox(QMessageBox::Warning, QStringLiteral("错误"),
                          QStringLiteral("无法获得页面，请检查书籍是否完整！"));
        return false;
    }
    m_pageHtml.replace('\'', QStringLiteral("&#39;"));
    const pagehtml::PageStarts &starts = m_view.pageStarts();
    pagehtml::readPageEnd(m_pageHtml, &m_pageEndParagraph, &m_pageEndLength);
    // The last run's length is only that line's; underlines need where the page leaves the paragraph.
    if (m_pageEndLength > 0)
    {
        // Where the count starts depends on whether the page begins in the paragraph it ends in. A
        // page starting at 12, 40 and ending in paragraph 12 counts from 40; if it ends in
        // paragraph 14 it counts from 0.
        const bool startsInIt = page < starts.size() && starts[page].first == m_pageEndParagraph;
        m_pageEndLength =
            pagehtml::paragraphEndOnPage(m_pageHtml, m_pageEndParagraph, startsInIt ? starts[page].second : 0);
    }
    m_view.restartPageTimer();
    // The pictures must be in m_pageHtml before injectPageHtml copies it into the template. The
    // scripts below come last, because setHtml replaces the document they act on.
    inlineImages(0);
    injectPageHtml(frame);
    if (page < starts.size())
    {
        const QPair<int, int> start = starts[page];
        frame->evaluateJavaScript(pagescript::call(QStringLiteral("book.setPageStart"), {start.first, start.second}));
    }
    if (m_view.isSearchMode())
        frame->evaluateJavaScript(pagescript::call(QStringLiteral("searchMode"), {m_view.search()->keyword()}));
    return true;
}

void ReflowPageColumns::inlineImages(int from)
{
    const BookDocument *book = m_view.laidOutBook();
    if (!book)
        return;
    pagehtml::inlineImages(
        m_pageHtml, from, [book](int index) { return book->imageData(index); }, book->laidOutSize());
}

// Splices the page into the template as it stands after init and loads the result into the same
// frame. A frame just filled is not filled again until loadPageView resets the state.
void ReflowPageColumns::injectPageHtml(QWebFrame *frame)
{
    m_splicedPage = pagehtml::splicePage(frame->toHtml().toUtf8(), m_pageHtml);
    if (m_splicedPage.isEmpty() || (m_injected && frame == m_injectedFrame))
        return;
    m_injectedFrame = frame;
    m_injected = true;
    // Set before setHtml, whose own loadFinished would otherwise make fillPageView treat the page
    // as a fresh template.
    frame->setProperty(kInjected, true);
    frame->setHtml(QString::fromUtf8(m_splicedPage), QUrl(m_templateAddress));
}
