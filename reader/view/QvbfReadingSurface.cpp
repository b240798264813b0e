/*
 * Turns the reader's general requests (select, underline, turn a page, jump, change the layout)
 * into work on the reflowed page columns. The methods keep no state of their own: they read and
 * write the ReadWidget behind m_view and its helpers. The selection's point, text and flags sit in
 * ReadingBubble, where selectOnPage leaves them for later underline, colour and note calls, so a
 * selection has to come first. Changes to marks go to the note or bookmark document, and many
 * paths end in loadPageView so that the pages are built from the changed state.
 */
#include "reader/view/QvbfReadingSurface.h"

#include "reader/data/DomDocument.h"
#include "reader/view/Catalog.h"
#include "reader/view/FontSelector.h"
#include "reader/view/MarkList.h"
#include "reader/view/MyWebView.h"
#include "reader/view/OutlineNote.h"
#include "reader/view/PageNavigation.h"
#include "reader/view/PageScript.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingBookmarks.h"
#include "reader/view/ReadingBubble.h"
#include "reader/view/ReadingPageMode.h"
#include "reader/view/ReadingSearch.h"
#include "reader/view/ReadingStyles.h"
#include "reader/view/ReflowPageColumns.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebFrame>

#include <algorithm>

namespace
{

void runPageScript(MyWebView *view, const QString &script)
{
    // Without an active page view the script is dropped silently; callers need not check for one.
    if (view)
        view->page()->mainFrame()->evaluateJavaScript(script);
}

} // namespace

const BookDocument *QvbfReadingSurface::book() const
{
    return m_view.laidOutBook();
}

void QvbfReadingSurface::select(const QString &text, QPoint point, bool paragraphStart, QObject *page)
{
    Q_UNUSED(paragraphStart);
    // The cast gives null for a null page or an object of another type; selectOnPage then goes on
    // with the page view that was active before.
    selectOnPage(point.x(), point.y(), text, qobject_cast<MyWebView *>(page));
}

std::optional<QString> QvbfReadingSurface::copiedText(const QString &selected, bool paragraphStart) const
{
    Q_UNUSED(paragraphStart);
    // The result holds a value even for an empty selection, because the page's text is taken as it
    // is.
    return selected;
}

void QvbfReadingSurface::underlineSelection()
{
    ReadWidget &reader = m_view;
    // The bubble's flag decides the direction: over an existing underline this call removes it,
    // otherwise it adds one from the page's selection.
    if (reader.bubble()->isUnderlined())
    {
        // Has to be set before hitNote, which removes the record under the point while this flag
        // is set and otherwise just opens the bubble there. hitNote clears it after a removal and
        // when it hits nothing.
        reader.readingBubble()->m_deletePending = true;
        const QPoint point = reader.readingBubble()->m_selectionPoint;
        const QString key = hitNote(point.x(), point.y(), reader.columns().activePageView(), QString(), false);
        // An empty key means that no underline lay under the point, so the page has no line object
        // to remove.
        if (!key.isEmpty())
            runPageScript(reader.columns().activePageView(),
                          pagescript::call(QStringLiteral("deleteLineObject"), {key}));
    }
    else
    {
        // The default colour is a fallback: with false as the last argument, a colour remembered
        // in m_noteColor takes its place. A note goes along just while one is being submitted.
        addUnderline(reader.columns().activePageView(),
                     reader.readingBubble()->m_submittingNote ? reader.readingBubble()->m_submittedNote : QString(),
                     qvbfmarks::kDefaultNoteColor, false);
    }
    // During a submission the reload is left out here, as submitNote ends with one of its own
    // after it has reset the bubble.
    if (!reader.readingBubble()->m_submittingNote)
        reader.columns().loadPageView();
}

void QvbfReadingSurface::colourSelection(const QString &colour, const QString &note)
{
    Q_UNUSED(note);
    // With true the picked colour beats the remembered one. It is remembered afterwards, so a
    // later plain underline takes it too: after "#FF0000" is picked here, underlineSelection draws
    // in "#FF0000" and not in the default "#6BC468".
    addUnderline(m_view.columns().activePageView(), QString(), colour, true);
    m_view.readingBubble()->m_noteColor = colour;
    m_view.columns().loadPageView();
}

QPoint QvbfReadingSurface::bubbleOrigin() const
{
    return m_view.readingBubble()->m_selectionPoint;
}

bool QvbfReadingSurface::knowsBubbleNote() const
{
    // Icons are compared by their note text, not by key, so the bubble counts as known as soon as
    // one icon carries the same text.
    const QString shown = m_view.bubble()->text();
    const QList<ReadingNotes::NoteIcon> &icons = m_view.notes()->icons();
    return std::any_of(icons.cbegin(), icons.cend(),
                       [&](const ReadingNotes::NoteIcon &icon) { return icon.note == shown; });
}

void QvbfReadingSurface::submitNote(const QString &text)
{
    ReadWidget &reader = m_view;
    // An underline that exists already gets the text through hitNote; a fresh selection has to be
    // underlined first, which the bubble starts.
    if (reader.readingBubble()->m_modifying || reader.bubble()->isUnderlined())
    {
        // hitNote also accepts underlines away from the point when their content equals the
        // selected text. Emptying that text first keeps a stale selection from matching, which
        // leaves the point to decide.
        reader.readingBubble()->m_selectedText.clear();
        hitNote(reader.readingBubble()->m_selectionPoint.x(), reader.readingBubble()->m_selectionPoint.y(),
                reader.columns().activePageView(), text, true);
        reader.bubble()->hide();
        reader.readingBubble()->m_modifying = false;
    }
    else
    {
        reader.readingBubble()->underline();
    }
    reader.bubble()->setUnderlined(true);
    reader.bubble()->setText(QString());
    reader.columns().loadPageView();
}

void QvbfReadingSurface::deleteBubbleNote()
{
    ReadWidget &reader = m_view;
    ReadingNotes &notes = *reader.notes();
    const QList<QDomNamedNodeMap> &records = notes.reread();
    for (int row = 0; row < records.size(); ++row)
        if (attributeValue(records[row], QStringLiteral("START")) == reader.bubble()->noteId())
        {
            // Leaves at once, because the removal may change the list that the loop runs over.
            notes.remove(row);
            return;
        }
}

void QvbfReadingSurface::goToRecord(bool bookmarks, const QString &key)
{
    Q_UNUSED(bookmarks);
    // The key "12_34" becomes the parts "12" and "34"; an empty key gives an empty list, since
    // empty parts are skipped.
    m_view.goToPosition(key.split(QLatin1Char('_'), Qt::SkipEmptyParts));
}

void QvbfReadingSurface::deleteBookmark(const QDomNamedNodeMap &record)
{
    ReadWidget &reader = m_view;
    emit reader.signal_uncheckToolBar();
    const QString ruid = attributeValue(record, QStringLiteral("RUID"));
    // The signal goes out for a record that has a RUID; the local removal below goes by position
    // and does not depend on it.
    if (!ruid.isEmpty())
        emit reader.signal_deleteMark(ruid.toUtf8());
    const QStringList parts = attributeValue(record, QStringLiteral("POSITION")).split(QLatin1Char('_'));
    // A position such as "5_120" gives paragraph 5 and character 120. With any other number of
    // parts the document stays untouched, but the list is still refilled.
    if (parts.size() == 2)
    {
        BookMark &bookmarks = reader.marks().bookmarkDocument();
        bookmarks.removeRecordAt(reader.bookId(), reader.userId(), parts[0].toInt(), parts[1].toInt(),
                                 QStringLiteral("POSITION"), -1);
        bookmarks.save();
    }
    if (!reader.bookmarks())
        return;
    // The list is refilled before the columns are updated, so that they do not show the bookmark
    // just removed. The second column takes part in double page mode only.
    reader.bookmarks()->refillAfterDelete();
    reader.bookmarks()->showOnPage(0);
    if (reader.isDoublePage())
        reader.bookmarks()->showOnPage(1);
}

bool QvbfReadingSurface::removeNoteRecord(const QDomNamedNodeMap &record)
{
    const QStringList parts = attributeValue(record, QStringLiteral("START")).split(QLatin1Char('_'));
    // False means that START was malformed and nothing was tried. True does not promise that a
    // matching record was found.
    if (parts.size() != 2)
        return false;
    BookMark &notes = m_view.marks().noteDocument();
    notes.removeRecordAt(m_view.bookId(), m_view.userId(), parts[0].toInt(), parts[1].toInt(), QStringLiteral("START"),
                         -1);
    notes.save();
    return true;
}

void QvbfReadingSurface::redrawMarks()
{
    m_view.columns().loadPageView();
}

void QvbfReadingSurface::reloadPages()
{
    m_view.columns().loadPageView();
}

bool QvbfReadingSurface::showsServerPosition(int paragraph, int character) const
{
    const ReadWidget &reader = m_view;
    const int current = reader.currentPage();
    if (current >= reader.pageStarts().size())
        return false;
    const QPair<int, int> start = reader.pageStarts()[current];
    // The page reaches from its own start up to the start of the next one. With starts (3, 10) and
    // (5, 40), the positions 3_10, 4_0 and 5_39 are on the page, while 3_9 and 5_40 are not.
    if (current < reader.pageCount() - 2 && current + 1 < reader.pageStarts().size())
    {
        const QPair<int, int> next = reader.pageStarts()[current + 1];
        return (start.first < paragraph && paragraph < next.first) ||
               (paragraph == start.first && character >= start.second) ||
               (paragraph == next.first && character < next.second);
    }
    // The last page has no following start, so everything from its own start onwards belongs to
    // it.
    if (current == reader.pageCount() - 1 && reader.pageCount() > 1)
        return paragraph > start.first || (paragraph == start.first && character >= start.second);
    return false;
}

void QvbfReadingSurface::offerLastPosition(bool marksChanged)
{
    ReadWidget &reader = m_view;
    if (marksChanged)
        reader.columns().loadPageView();
    // There is nothing to ask when no local position is known, when both positions agree or when
    // the place of the other reading has no name.
    if (reader.position().isEmpty() || reader.serverPosition() == reader.position() || reader.serverPlace().isEmpty())
        return;
    const QStringList parts = reader.serverPosition().split('_', Qt::SkipEmptyParts);
    // A position with -1 in either part leads to no question; it falls through to the reload and
    // is cleared.
    if (parts.size() == 2 && parts[0] != QStringLiteral("-1") && parts[1] != QStringLiteral("-1"))
    {
        const int paragraph = parts[0].toInt();
        if (showsServerPosition(paragraph, parts[1].toInt()))
            return;
        emit reader.signal_closeMessageBoxes();
        const QString question = QStringLiteral("您的帐号在") + reader.serverPlace() +
                                 QStringLiteral("进行过阅读，是否跳转到上次阅读位置？");
        if (reader.messageBox(QMessageBox::Information, QStringLiteral("提示"), question, true))
        {
            // The position is stored by paragraph because page numbers depend on the layout; the
            // page is looked up in the present one. It must be set before goToPage, which takes no
            // argument.
            reader.setCurrentPage(reader.pageOfParagraph(paragraph));
            reader.goToPage();
            reader.clearServerPosition();
            return;
        }
    }
    reader.columns().loadPageView();
    // Cleared after a refusal as well as after a jump, so that the offer is not repeated for the
    // same position.
    reader.clearServerPosition();
}

void QvbfReadingSurface::turnPage(PageCommand command)
{
    ReadWidget &reader = m_view;
    const PageNavigation navigation(reader.currentPage(), reader.pageCount(), reader.isDoublePage());
    PageNavigation::Turn turn;
    switch (command)
    {
    case PageCommand::Home:
        turn = navigation.home();
        break;
    case PageCommand::Previous:
        turn = navigation.previous();
        break;
    case PageCommand::Next:
        turn = navigation.next();
        break;
    case PageCommand::End:
        turn = navigation.end();
        break;
    }
    // The first page is the one limit reported here; any other outcome without a move leaves the
    // page as it is, with no message.
    if (turn.outcome == PageNavigation::Outcome::AtFirstPage)
        reader.showNavigationMessage(static_cast<int>(turn.outcome));
    else if (turn.outcome == PageNavigation::Outcome::Moved)
        reader.turnTo(turn.page);
}

void QvbfReadingSurface::wheel(int delta)
{
    // The bubble belongs to a point on the page that is about to go, so it is hidden before the
    // turn.
    m_view.hideBubbleAndToast();
    // A delta of -120 turns forwards and +120 backwards; a delta of 0 counts as forwards.
    if (delta <= 0)
        m_view.on_next_slot();
    else
        m_view.on_previous_slot();
}

void QvbfReadingSurface::goToContentsEntry(const Contents::CONTENTS &entry)
{
    // Text that is no number becomes 0 and leads to the page of paragraph 0; an entry beyond the
    // paragraph count is ignored.
    const int paragraph = entry.paraix.toInt();
    if (paragraph > m_view.paragraphCount())
        return;
    m_view.turnTo(m_view.pageOfParagraph(paragraph));
}

void QvbfReadingSurface::goToSearchResult()
{
    // Search mode is switched on before the reload, so that the pages are loaded with it in force.
    m_view.search()->setSearchMode(true);
    m_view.columns().loadPageView();
}

void QvbfReadingSurface::markCatalogPlace(class Catalog &catalog) const
{
    catalog.markPlace(m_view.placeOfPage(m_view.currentPage()).paragraph, true);
}

void QvbfReadingSurface::searchFoundNothing()
{
    m_view.columns().loadPageView();
}

void QvbfReadingSurface::changeTextSize(int index)
{
    ReadWidget &reader = m_view;
    const QString fontClass = readingstyles::fontClassOfIndex(index);
    // An index without a font class keeps the present class, yet the pages are laid out again all
    // the same.
    if (!fontClass.isEmpty())
        reader.setFontClass(fontClass);
    if (QWebFrame *frame = reader.columns().frameOf(0))
        frame->evaluateJavaScript(pagescript::call(QStringLiteral("book.setFontSize"), {reader.fontClass()}));
    reader.columns().layOutPagesAgain();
    // The old page index means nothing in the new layout, so the paragraph is the anchor:
    // paragraph 40 may move from page 12 to page 15 in larger type. The lookup therefore has to
    // follow the layout.
    reader.setCurrentPage(reader.pageOfParagraph(reader.currentParagraph()));
}

bool QvbfReadingSurface::applyPageMode(bool doublePage)
{
    ReadWidget &reader = m_view;
    reader.columns().arrangeColumns(doublePage);
    if (doublePage)
    {
        // The side bar is hidden without touching the remembered choice, which the single page
        // branch uses to bring it back. A checked toggle stands for a hidden side bar.
        reader.setSideBarVisible(false);
        reader.setSideToggleChecked(true);
    }
    else
    {
        reader.columns().removePageViews();
        reader.setSideBarVisible(reader.sideBarShown());
        reader.setSideToggleChecked(!reader.sideBarShown());
    }
    return true;
}

void QvbfReadingSurface::showSideBar()
{
    ReadWidget &reader = m_view;
    // Two page columns and the side bar do not fit side by side: the side bar brings back one column.
    if (reader.isDoublePage())
        reader.pageMode()->switchTo(false);
    // Comes after the mode switch, because applyPageMode sets the side bar from the remembered
    // choice, which may still be hidden.
    reader.setSideBarVisible(true);
    reader.rememberSideBarShown(true);
    // The side bar takes width from the pages, so their breaks have to be worked out anew.
    reader.columns().requestRepagination();
}
