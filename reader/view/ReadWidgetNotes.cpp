// The bubble's commands (copy, underline, colours, a note written, changed or deleted), carried out by
// the reading surface, and a shown QVBF page's underlines and note icons drawn from the note records.

#include "reader/data/Json.h"
#include "reader/view/MarkList.h"
#include "reader/view/MyWebView.h"
#include "reader/view/OutlineNote.h"
#include "reader/view/PageNoteRecords.h"
#include "reader/view/PageScript.h"
#include "reader/view/PdfMarkHost.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingSurface.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWebFrame>

using namespace pagenotes;

void ReadWidget::on_copy_slot()
{
    m_bubble->hide();
    const std::optional<QString> text = m_surface->copiedText(m_selectedText, m_paragraphStart);
    if (!text)
        return;
    QApplication::clipboard()->setText(*text);
    showToast(QStringLiteral("文本已复制"));
}

void ReadWidget::on_underline_slot()
{
    if (m_bubble->isVisible())
        m_bubble->hide();
    m_surface->underlineSelection();
}

void ReadWidget::applyColor(const QString &color, const QString &note)
{
    m_bubble->hide();
    m_surface->colourSelection(color, note);
}

void ReadWidget::underlineWithCurrentColor(const QString &note)
{
    applyColor(m_noteColor.isEmpty() ? qvbfmarks::kDefaultNoteColor : m_noteColor, note);
}

void ReadWidget::on_green_slot()
{
    applyColor(QStringLiteral("#6BC468"), QString());
}

void ReadWidget::on_yellow_slot()
{
    applyColor(QStringLiteral("#F3A200"), QString());
}

void ReadWidget::on_pink_slot()
{
    applyColor(QStringLiteral("#D74D1E"), QString());
}

void ReadWidget::on_blue_slot()
{
    applyColor(QStringLiteral("#41A1D0"), QString());
}

void ReadWidget::on_purple_slot()
{
    applyColor(QStringLiteral("#7B589E"), QString());
}

void ReadWidget::on_addnote_slot()
{
    m_bubble->setText(QString());
    m_modifying = false;
    const QPoint origin = m_surface->bubbleOrigin();
    const QPoint point = mapToPageArea(origin);
    const int arrow = bubbleArrow(origin, 2);
    m_bubble->setMode(2, arrow);
    placeBubble(arrow, point.x(), point.y(), 446, 194, 28, 15);
    m_bubble->show();
    m_bubble->raise();
    m_bubble->focusEditor();
}

void ReadWidget::on_text_slot(QString text)
{
    m_submittingNote = true;
    m_submittedNote = text;
    m_surface->submitNote(text);
    m_submittingNote = false;
    m_submittedNote.clear();
}

void ReadWidget::on_canceltext_slot()
{
    m_surface->reloadPages();
}

void ReadWidget::on_modify_slot()
{
    if (!m_surface->knowsBubbleNote())
        return;
    m_modifying = true;
    const QPoint origin = m_surface->bubbleOrigin();
    const int arrow = bubbleArrow(origin, 2);
    m_bubble->setMode(2, arrow);
    const QPoint point = mapToPageArea(origin);
    placeBubble(arrow, point.x(), point.y(), 446, 194, 28, 15);
    m_bubble->show();
    m_bubble->raise();
}

void ReadWidget::on_delete_slot()
{
    m_surface->deleteBubbleNote();
}

void ReadWidget::applyNotesToPage(QWebFrame *frame, int column)
{
    if (!frame)
        return;
    auto *view = qobject_cast<MyWebView *>(frame->page() ? frame->page()->view() : nullptr);
    m_pageNotes = m_marks.readRecords(false);
    const int page = m_currentPage + column;
    if (page < 0 || page >= m_pageStarts.size())
        return;
    const QPair<int, int> pageStart = m_pageStarts[page];
    for (const QDomNamedNodeMap &record : m_pageNotes)
    {
        const QPair<int, int> start = positionParts(attributeValue(record, kStart));
        const QPair<int, int> end = positionParts(attributeValue(record, kEnd));
        const std::optional<qvbfmarks::TextSpan> shown = qvbfmarks::clipToPage(
            {start.first, start.second, end.first, end.second}, pageStart, m_pageEndParagraph, m_pageEndLength);
        if (shown)
            highlightRecord(view, *shown, record);
    }
    placeNoteIcons(m_pageNotes, frame);
}

void ReadWidget::highlightRecord(MyWebView *view, const qvbfmarks::TextSpan &span, const QDomNamedNodeMap &record)
{
    const QVariantMap form = ReadingMarks::pageScriptForm(record, span.startParagraph, span.startCharacter,
                                                          span.endParagraph, span.endCharacter, fontClass());
    evaluate(view, pagescript::call(QStringLiteral("highlight"), {form}));
}

void ReadWidget::placeNoteIcons(const QList<QDomNamedNodeMap> &notes, QWebFrame *frame)
{
    const QList<qvbfmarks::NoteRect> rects =
        qvbfmarks::parseNoteRects(frame->evaluateJavaScript(QStringLiteral("getNoteRect()")).toString());
    for (const qvbfmarks::NoteRect &rect : rects)
    {
        const int keyParagraph = rect.key.split(QLatin1Char('_')).value(0).toInt();
        for (const QDomNamedNodeMap &record : notes)
        {
            const QString start = attributeValue(record, kStart);
            const QString end = attributeValue(record, kEnd);
            const QString note = attributeValue(record, kNote);
            if (start != rect.key || !start.contains('_') || !end.contains('_') || note.isEmpty() ||
                positionParts(end).first < keyParagraph)
                continue;
            addNoteIcon(rect, note, attributeValue(record, kColor), frame);
            break;
        }
    }
}

bool ReadWidget::rememberNoteIcon(const NoteIconInfo &entry)
{
    for (NoteIconInfo &known : m_noteIcons)
    {
        if (known.key != entry.key)
            continue;
        if (m_modifying)
        {
            known.note = entry.note;
            return true;
        }
        return known.top == entry.top && known.left == entry.left && known.bottom == entry.bottom &&
               known.right == entry.right && known.height == entry.height;
    }
    return false;
}

void ReadWidget::addNoteIcon(const qvbfmarks::NoteRect &rect, const QString &note, const QString &color,
                             QWebFrame *frame)
{
    const NoteIconInfo entry{rect.top, rect.left, rect.bottom, rect.right, rect.height, note, rect.key};
    if (!rememberNoteIcon(entry))
        m_noteIcons.append(entry);
    QWidget *view = frame && frame->page() ? frame->page()->view() : nullptr;
    if (!view)
        return;
    auto *icon = new QLabel(view);
    icon->setStyleSheet(
        QStringLiteral("border-image:url(:/read/Resources/read/note_%1.png)").arg(QString(color).remove('#')));
    icon->setFixedSize(13, 13);
    icon->move(qvbfmarks::noteIconPosition(rect.right, rect.bottom, rect.height));
    icon->show();
    m_noteIconLabels.append(icon);
}

void ReadWidget::clearNoteIcons()
{
    m_noteIcons.clear();
    m_noteIconLabels.clear();
}
