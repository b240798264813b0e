#include "reader/view/QvbfReadingSurface.h"

#include "reader/data/DomDocument.h"
#include "reader/engine/QvbfBookDocument.h"
#include "reader/view/Catalog.h"
#include "reader/view/FontSelector.h"
#include "reader/view/MarkList.h"
#include "reader/view/MyWebView.h"
#include "reader/view/OutlineNote.h"
#include "reader/view/PageNavigation.h"
#include "reader/view/PageScript.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingStyles.h"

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
    if (view)
        view->page()->mainFrame()->evaluateJavaScript(script);
}

} // namespace

const BookDocument *QvbfReadingSurface::book() const
{
    return m_view.m_qvbfBook.get();
}

void QvbfReadingSurface::select(const QString &text, QPoint point, bool paragraphStart, QObject *page)
{
    Q_UNUSED(paragraphStart);
    m_view.onQvbfSelection(point.x(), point.y(), text, qobject_cast<MyWebView *>(page));
}

std::optional<QString> QvbfReadingSurface::copiedText(const QString &selected, bool paragraphStart) const
{
    Q_UNUSED(paragraphStart);
    return selected;
}

void QvbfReadingSurface::underlineSelection()
{
    ReadWidget &view = m_view;
    if (view.m_bubble->isUnderlined())
    {
        view.m_deletePending = true;
        const QPoint point = view.m_selectionPoint;
        const QString key = view.hitNote(point.x(), point.y(), view.m_activeView, QString(), false);
        if (!key.isEmpty())
            runPageScript(view.m_activeView, pagescript::call(QStringLiteral("deleteLineObject"), {key}));
    }
    else
    {
        view.addUnderline(view.m_activeView, view.m_submittingNote ? view.m_submittedNote : QString(),
                          qvbfmarks::kDefaultNoteColor, false);
    }
    if (!view.m_submittingNote)
        view.loadPageView();
}

void QvbfReadingSurface::colourSelection(const QString &colour, const QString &note)
{
    Q_UNUSED(note);
    m_view.addUnderline(m_view.m_activeView, QString(), colour, true);
    m_view.m_noteColor = colour;
    m_view.loadPageView();
}

QPoint QvbfReadingSurface::bubbleOrigin() const
{
    return m_view.m_selectionPoint;
}

bool QvbfReadingSurface::knowsBubbleNote() const
{
    const QString shown = m_view.m_bubble->text();
    return std::any_of(m_view.m_noteIcons.cbegin(), m_view.m_noteIcons.cend(),
                       [&](const ReadWidget::NoteIconInfo &icon) { return icon.note == shown; });
}

void QvbfReadingSurface::submitNote(const QString &text)
{
    ReadWidget &view = m_view;
    if (view.m_modifying || view.m_bubble->isUnderlined())
    {
        view.m_selectedText.clear();
        view.hitNote(view.m_selectionPoint.x(), view.m_selectionPoint.y(), view.m_activeView, text, true);
        view.m_bubble->hide();
        view.m_modifying = false;
    }
    else
    {
        view.on_underline_slot();
    }
    view.m_bubble->setUnderlined(true);
    view.m_bubble->setText(QString());
    view.loadPageView();
}

void QvbfReadingSurface::deleteBubbleNote()
{
    ReadWidget &view = m_view;
    view.fillMarkList(view.m_pageNotes, view.m_noteList, false, false);
    for (int row = 0; row < view.m_pageNotes.size(); ++row)
        if (attributeValue(view.m_pageNotes[row], QStringLiteral("START")) == view.m_bubble->noteId())
        {
            view.on_note_itemDelete_slot(row);
            return;
        }
}

void QvbfReadingSurface::goToRecord(bool bookmarks, const QString &key)
{
    Q_UNUSED(bookmarks);
    m_view.goToPosition(key.split(QLatin1Char('_'), Qt::SkipEmptyParts));
}

void QvbfReadingSurface::deleteBookmark(const QDomNamedNodeMap &record)
{
    ReadWidget &view = m_view;
    emit view.signal_uncheckToolBar();
    const QString ruid = attributeValue(record, QStringLiteral("RUID"));
    if (!ruid.isEmpty())
        emit view.signal_deleteMark(ruid.toUtf8());
    const QStringList parts = attributeValue(record, QStringLiteral("POSITION")).split(QLatin1Char('_'));
    if (parts.size() == 2)
    {
        BookMark &bookmarks = view.m_marks.bookmarkDocument();
        bookmarks.removeRecordAt(view.m_bookId, view.m_userId, parts[0].toInt(), parts[1].toInt(),
                                 QStringLiteral("POSITION"), -1);
        bookmarks.save();
    }
    view.fillMarkList(view.m_bookmarkRecords, view.m_bookmarkList, true, true);
    if (view.m_bookmarkList->count() == 0)
        view.m_bookmarkList->hide();
    view.applyBookmarkToPage(0);
    if (view.m_doublePage)
        view.applyBookmarkToPage(1);
}

bool QvbfReadingSurface::removeNoteRecord(const QDomNamedNodeMap &record)
{
    const QStringList parts = attributeValue(record, QStringLiteral("START")).split(QLatin1Char('_'));
    if (parts.size() != 2)
        return false;
    BookMark &notes = m_view.m_marks.noteDocument();
    notes.removeRecordAt(m_view.m_bookId, m_view.m_userId, parts[0].toInt(), parts[1].toInt(),
                         QStringLiteral("START"), -1);
    notes.save();
    return true;
}

void QvbfReadingSurface::redrawMarks()
{
    m_view.loadPageView();
}

void QvbfReadingSurface::reloadPages()
{
    m_view.loadPageView();
}

bool QvbfReadingSurface::showsServerPosition(int paragraph, int character) const
{
    const ReadWidget &view = m_view;
    const int current = view.m_currentPage;
    if (current >= view.m_pageStarts.size())
        return false;
    const QPair<int, int> start = view.m_pageStarts[current];
    if (current < view.m_pageCount - 2 && current + 1 < view.m_pageStarts.size())
    {
        const QPair<int, int> next = view.m_pageStarts[current + 1];
        return (start.first < paragraph && paragraph < next.first) ||
               (paragraph == start.first && character >= start.second) ||
               (paragraph == next.first && character < next.second);
    }
    if (current == view.m_pageCount - 1 && view.m_pageCount > 1)
        return paragraph > start.first || (paragraph == start.first && character >= start.second);
    return false;
}

void QvbfReadingSurface::offerLastPosition(bool marksChanged)
{
    ReadWidget &view = m_view;
    if (marksChanged)
        view.loadPageView();
    if (view.m_position.isEmpty() || view.m_serverPosition == view.m_position || view.m_serverPlace.isEmpty())
        return;
    const QStringList parts = view.m_serverPosition.split('_', Qt::SkipEmptyParts);
    if (parts.size() == 2 && parts[0] != QStringLiteral("-1") && parts[1] != QStringLiteral("-1"))
    {
        const int paragraph = parts[0].toInt();
        if (showsServerPosition(paragraph, parts[1].toInt()))
            return;
        emit view.signal_closeMessageBoxes();
        const QString question = QStringLiteral("您的帐号在") + view.m_serverPlace +
                                 QStringLiteral("进行过阅读，是否跳转到上次阅读位置？");
        if (view.messageBox(QMessageBox::Information, QStringLiteral("提示"), question, true))
        {
            view.m_currentPage = view.pageOfParagraph(paragraph);
            view.goToPage();
            view.m_serverPosition.clear();
            view.m_serverPlace.clear();
            return;
        }
    }
    view.loadPageView();
    view.m_serverPosition.clear();
    view.m_serverPlace.clear();
}

void QvbfReadingSurface::turnPage(PageCommand command)
{
    ReadWidget &view = m_view;
    const PageNavigation navigation(view.m_currentPage, view.m_pageCount, view.m_doublePage);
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
    if (turn.outcome == PageNavigation::Outcome::AtFirstPage)
        view.showNavigationMessage(static_cast<int>(turn.outcome));
    else if (turn.outcome == PageNavigation::Outcome::Moved)
        view.turnTo(turn.page);
}

void QvbfReadingSurface::wheel(int delta)
{
    m_view.hideBubbleAndToast();
    if (delta <= 0)
        m_view.on_next_slot();
    else
        m_view.on_previous_slot();
}

void QvbfReadingSurface::goToContentsEntry(const Contents::CONTENTS &entry)
{
    const int paragraph = entry.paraix.toInt();
    if (paragraph > m_view.m_paragraphCount)
        return;
    m_view.turnTo(m_view.pageOfParagraph(paragraph));
}

void QvbfReadingSurface::goToSearchResult()
{
    m_view.m_searchMode = true;
    m_view.loadPageView();
}

void QvbfReadingSurface::markCatalogPlace(class Catalog &catalog) const
{
    catalog.markPlace(m_view.placeOfPage(m_view.m_currentPage).paragraph, true);
}

void QvbfReadingSurface::searchFoundNothing()
{
    m_view.loadPageView();
}

void QvbfReadingSurface::changeTextSize(int index)
{
    ReadWidget &view = m_view;
    const QString fontClass = readingstyles::fontClassOfIndex(index);
    if (!fontClass.isEmpty())
        view.m_fontClass = fontClass;
    if (QWebFrame *frame = view.frameOf(0))
        frame->evaluateJavaScript(pagescript::call(QStringLiteral("book.setFontSize"), {view.m_fontClass}));
    view.m_repaginate = true;
    view.loadPageView();
    view.m_currentPage = view.pageOfParagraph(view.m_currentParagraph);
}

void QvbfReadingSurface::applyPageMode(bool doublePage)
{
    ReadWidget &view = m_view;
    auto &columns = view.m_columns;
    if (doublePage)
    {
        columns[0].layout->setContentsMargins(20, 40, 10, 40);
        columns[1].layout->setContentsMargins(10, 40, 51, 40);
        view.setSideBarVisible(false);
        view.m_sideToggle->setChecked(true);
    }
    else
    {
        for (auto &column : columns)
            if (column.layout)
                column.layout->setContentsMargins(20, 40, 51, 40);
        if (columns[1].view)
            columns[1].view->hide();
        view.removePageViews();
        view.setSideBarVisible(view.m_sideBarShown);
        view.m_sideToggle->setChecked(!view.m_sideBarShown);
    }
    auto &right = columns[1];
    for (QWidget *part : {static_cast<QWidget *>(right.title), static_cast<QWidget *>(right.markButton),
                          static_cast<QWidget *>(right.separator)})
        if (part)
            part->setVisible(doublePage);
    view.m_repaginate = true;
    view.loadPageView();
}

void QvbfReadingSurface::showSideBar()
{
    ReadWidget &view = m_view;
    // Two page columns and the side bar do not fit side by side: the side bar brings back one column.
    if (view.m_doublePage)
    {
        view.m_doublePage = false;
        view.on_switchDouble_slot(false);
    }
    view.setSideBarVisible(true);
    view.m_sideBarShown = true;
    view.m_repaginate = true;
}

void QvbfReadingSurface::pageTemplateLoaded(QObject *view)
{
    m_view.fillPageView(qobject_cast<MyWebView *>(view));
}
