/*
 * Runs the popup shown at selected text or at an existing note, and passes its actions on to the
 * view's reading surface. A new note goes from the editor through submitNote to the surface. If
 * the note could not be written to disk, m_unsavedNoteKey is set, the editor reopens with the
 * text, and the next confirmation retries the save instead of submitting again. The popup is
 * placed in the page area's coordinates, although its arrow is chosen from the unmapped point.
 */
#include "reader/view/ReadingBubble.h"

#include "reader/data/DomDocument.h"
#include "reader/data/ReadingMarks.h"
#include "reader/view/MyWebView.h"
#include "reader/view/OutlineNote.h"
#include "reader/view/PdfMarkHost.h"
#include "reader/view/QvbfMarkRules.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingSurface.h"
#include "reader/view/ReflowPageColumns.h"

#include <QApplication>
#include <QClipboard>

ReadingBubble::ReadingBubble(ReadWidget &view) : QObject(&view), m_view(view)
{
    m_bubble = new OutlineNote(&view);
    m_bubble->hide();
    connect(m_bubble, &OutlineNote::signal_copy, this, &ReadingBubble::copy);
    connect(m_bubble, &OutlineNote::signal_underline, this, &ReadingBubble::underline);
    connect(m_bubble, &OutlineNote::signal_note, this, &ReadingBubble::openNoteEditor);
    const std::pair<void (OutlineNote::*)(), const char *> colours[] = {
        {&OutlineNote::signal_green, "#6BC468"},  {&OutlineNote::signal_blue, "#41A1D0"},
        {&OutlineNote::signal_pink, "#D74D1E"},   {&OutlineNote::signal_purple, "#7B589E"},
        {&OutlineNote::signal_yellow, "#F3A200"},
    };
    // Each colour signal applies its colour without a note. The string is captured by value
    // because the lambda outlives the loop.
    for (const auto &colour : colours)
    {
        const QString value = QString::fromLatin1(colour.second);
        connect(m_bubble, colour.first, this, [this, value] { applyColor(value, QString()); });
    }
    connect(m_bubble, &OutlineNote::signal_ok, this, &ReadingBubble::submitNote);
    connect(m_bubble, &OutlineNote::signal_cancel, this, &ReadingBubble::cancelNote);
    connect(m_bubble, &OutlineNote::signal_modify, this, &ReadingBubble::modifyNote);
    connect(m_bubble, &OutlineNote::signal_delete, this, &ReadingBubble::deleteNote);
}

bool ReadingBubble::isVisible() const
{
    return m_bubble->isVisible();
}

void ReadingBubble::hide()
{
    if (m_bubble->isVisible())
        m_bubble->hide();
}

void ReadingBubble::select(const QString &text, QPoint point, bool paragraphStart, QObject *page)
{
    m_view.hidePanels();
    m_view.surface().select(text, point, paragraphStart, page);
}

void ReadingBubble::copy()
{
    m_bubble->hide();
    // No text means there is nothing to copy: the clipboard keeps its content and no toast
    // appears.
    const std::optional<QString> text = m_view.surface().copiedText(m_selectedText, m_paragraphStart);
    if (!text)
        return;
    QApplication::clipboard()->setText(*text);
    m_view.showToast(QStringLiteral("文本已复制"));
}

void ReadingBubble::underline()
{
    if (m_bubble->isVisible())
        m_bubble->hide();
    m_view.surface().underlineSelection();
}

void ReadingBubble::applyColor(const QString &color, const QString &note)
{
    m_bubble->hide();
    m_view.surface().colourSelection(color, note);
}

void ReadingBubble::underlineWithCurrentColor(const QString &note)
{
    // Until a note colour is set, the default one is used.
    applyColor(m_noteColor.isEmpty() ? qvbfmarks::kDefaultNoteColor : m_noteColor, note);
}

void ReadingBubble::openNoteEditor()
{
    m_modifying = false;
    showNoteEditor(QString());
}

// The arrow direction comes from the original point and the position from the mapped one, because
// arrowFor measures a web page's right edge in that page's own coordinates. Focus is set last,
// once the editor is visible.
void ReadingBubble::showNoteEditor(const QString &text)
{
    m_bubble->setText(text);
    const QPoint origin = m_view.surface().bubbleOrigin();
    const QPoint point = mapToPageArea(origin);
    const int arrow = arrowFor(origin, 2);
    m_bubble->setMode(2, arrow);
    place(arrow, point.x(), point.y(), 446, 194, 28, 15);
    m_bubble->show();
    m_bubble->raise();
    m_bubble->focusEditor();
}

// A key left by a failed save sends the text straight to the retry. Otherwise the two submission
// fields hold the state just for the length of the surface's call, and a key that is set
// afterwards means the save failed during it.
void ReadingBubble::submitNote(const QString &text)
{
    if (!m_unsavedNoteKey.isEmpty())
    {
        retryUnsavedNote(text);
        return;
    }
    m_submittingNote = true;
    m_submittedNote = text;
    m_view.surface().submitNote(text);
    m_submittingNote = false;
    m_submittedNote.clear();
    if (!m_unsavedNoteKey.isEmpty())
        keepUnsavedNote(text);
}

void ReadingBubble::keepUnsavedNote(const QString &text)
{
    m_view.messageBox(QMessageBox::Warning, QStringLiteral("提示"),
                      QStringLiteral("笔记未能保存：磁盘空间不足或文件无法写入。笔记仍在编辑框中，"
                                     "腾出空间后请再点“确定”。"));
    showNoteEditor(text);
}

// Remembers which note still waits to be written, by its start and end. An empty start clears the
// state.
void ReadingBubble::keepNoteUntilSaved(const QString &start, const QString &end)
{
    m_unsavedNoteKey = start;
    m_unsavedNoteEnd = end;
}

void ReadingBubble::retryUnsavedNote(const QString &text)
{
    ReadingMarks &marks = m_view.marks();
    BookMark &notes = marks.noteDocument();
    // The record waits in the document in memory; only a changed text is written into it first.
    for (const QDomNamedNodeMap &record : notes.takeRecords(marks.bookId(), marks.userId(), true))
        if (attributeValue(record, QStringLiteral("START")) == m_unsavedNoteKey &&
            (m_unsavedNoteEnd.isEmpty() || attributeValue(record, QStringLiteral("END")) == m_unsavedNoteEnd) &&
            attributeValue(record, QStringLiteral("NOTE")) != text)
            replaceAttribute(record, QStringLiteral("NOTE"), text);
    // A result other than 0 is a failure. The key then stays set, so the next confirmation comes
    // back here and no second note is created.
    if (notes.save() != 0)
    {
        keepUnsavedNote(text);
        return;
    }
    // Forget the key before anything else, so that the next note is submitted as a new one.
    keepNoteUntilSaved(QString());
    m_bubble->hide();
    m_bubble->setText(QString());
    m_view.surface().redrawMarks();
}

void ReadingBubble::cancelNote()
{
    keepNoteUntilSaved(QString());
    m_view.surface().reloadPages();
}

// Reopens the popup as an editor for the note it belongs to, and does nothing if the surface
// doesn't know that note. Unlike showNoteEditor it leaves the popup's text untouched.
void ReadingBubble::modifyNote()
{
    if (!m_view.surface().knowsBubbleNote())
        return;
    m_modifying = true;
    const QPoint origin = m_view.surface().bubbleOrigin();
    const int arrow = arrowFor(origin, 2);
    m_bubble->setMode(2, arrow);
    const QPoint point = mapToPageArea(origin);
    place(arrow, point.x(), point.y(), 446, 194, 28, 15);
    m_bubble->show();
    m_bubble->raise();
}

void ReadingBubble::deleteNote()
{
    m_view.surface().deleteBubbleNote();
}

// A point from a web page is relative to that view and is moved into its parent's coordinates.
// Without an active web view the point is used as it stands.
QPoint ReadingBubble::mapToPageArea(QPoint point) const
{
    const MyWebView *active = m_view.columns().activePageView();
    return active ? active->mapToParent(point) : point;
}

int ReadingBubble::arrowFor(QPoint point, int mode) const
{
    int x = point.x();
    int rightEdge = 0;
    if (const MyWebView *active = m_view.columns().activePageView())
    {
        rightEdge = active->width() - 1;
    }
    else
    {
        const PdfMarkHost *pdfMarks = m_view.pdfMarkHost();
        if (pdfMarks && pdfMarks->pageAreaRect().isValid())
            rightEdge = pdfMarks->pageAreaRect().right();
        else
            rightEdge = m_view.pageArea() ? m_view.pageArea()->geometry().right() : m_view.width() - 1;
        // Near the right edge the arrow is chosen as if the point lay further left: with an edge
        // at 800, x = 780 gives 808 > 800 and becomes 750, while 772 stays. Only the arrow is
        // affected, as callers place the popup with their own point.
        if (x + 28 > rightEdge)
            x = rightEdge - 50;
    }
    return qvbfmarks::bubbleArrow(x, point.y(), mode, rightEdge);
}

void ReadingBubble::place(int arrow, int x, int y, int width, int height, int arrowOffset, int gap)
{
    m_bubble->move(
        qvbfmarks::bubblePosition(arrow, x, y, width, height, arrowOffset, gap, m_view.widthLeftOfPageArea()));
}

// Shows the popup for an existing mark. Mode 1 is laid out as 437 by 140 and any other mode as 317
// by 111; the size must suit the mode, since the position is calculated from it.
void ReadingBubble::showAt(QPoint point, int mode, const QString &key)
{
    m_bubble->setNoteId(key);
    m_bubble->setUnderlined(true);
    const int arrow = arrowFor(point, mode);
    m_bubble->setMode(mode, arrow);
    const QPoint mapped = mapToPageArea(point);
    if (mode == 1)
        place(arrow, mapped.x(), mapped.y(), 437, 140, 28, 15);
    else
        place(arrow, mapped.x(), mapped.y(), 317, 111, 28, 15);
    m_bubble->show();
    m_bubble->raise();
}
