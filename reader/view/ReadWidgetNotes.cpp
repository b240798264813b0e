// Underlines and notes of a QVBF book: copy, underlining and colours through the page script, notes
// written, read, changed and deleted, and the shown page's underlines and note icons drawn from the
// note records.

#include "reader/data/Json.h"
#include "reader/view/MarkList.h"
#include "reader/view/MyWebView.h"
#include "reader/view/OutlineNote.h"
#include "reader/view/PageScript.h"
#include "reader/view/PdfMarkHost.h"
#include "reader/view/ReadingSurface.h"
#include "reader/view/ReadWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWebFrame>


namespace
{

const QString kStart = QStringLiteral("START");
const QString kEnd = QStringLiteral("END");
const QString kNote = QStringLiteral("NOTE");
const QString kColor = QStringLiteral("COLOR");
const QString kContent = QStringLiteral("CONTENT");
const QString kRuid = QStringLiteral("RUID");

QVariant evaluate(MyWebView *view, const QString &script)
{
    return view ? view->page()->mainFrame()->evaluateJavaScript(script) : QVariant();
}

QPair<int, int> positionParts(const QString &position)
{
    const QStringList parts = position.split(QLatin1Char('_'));
    return {parts.value(0).toInt(), parts.value(1).toInt()};
}

} // namespace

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

bool ReadWidget::addUnderline(MyWebView *view, const QString &note, const QString &color, bool useGivenColor)
{
    QVariantMap range =
        parseJson(evaluate(view, pagescript::call(QStringLiteral("book.addLine"), {QString(), QStringLiteral("o")}))
                      .toString())
            .toMap();
    if (range.isEmpty())
        return false;
    const QString key = range.value(QStringLiteral("StartParam")).toString() + QLatin1Char('_') +
                        range.value(QStringLiteral("StartCharIndex")).toString();
    const QString colour = (m_noteColor.isEmpty() || useGivenColor) ? color : m_noteColor;
    BookMark &notes = m_marks.noteDocument();
    if (!m_selectedText.isEmpty())
    {
        range.insert(QStringLiteral("RUID"), key);
        range.insert(QStringLiteral("CreateTime"), QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss"));
        range.insert(QStringLiteral("Color"), colour);
        range.insert(QStringLiteral("Text"), m_selectedText);
        range.insert(QStringLiteral("Note"), note);
        range.insert(QStringLiteral("FontType"), m_fontClass);
        evaluate(view, pagescript::call(QStringLiteral("highlight"), {range}));
        const int startParagraph = range.value(QStringLiteral("StartParam")).toInt();
        const int startCharacter = range.value(QStringLiteral("StartCharIndex")).toInt();
        // Underlining from the same start again replaces the earlier underline.
        notes.removeRecordAt(m_bookId, m_userId, startParagraph, startCharacter, kStart, -1);
        m_marks.addNote(startParagraph, startCharacter, range.value(QStringLiteral("EndParam")).toInt(),
                        range.value(QStringLiteral("EndCharIndex")).toInt(), m_submittingNote ? note : QString(),
                        colour, QString());
        m_selectedText.clear();
    }
    else
    {
        notes.updateRecordAt(m_bookId, m_userId, key, colour, kColor, true);
        notes.save();
    }
    return true;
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

void ReadWidget::deletePdfUnderline()
{
    const QString content = m_pdfMarks ? m_pdfMarks->takeSelectedNote() : QString();
    if (content.isEmpty())
        return;
    BookMark &notes = m_marks.noteDocument();
    // The records are filed under the marks' own book id (a local book has none; the view shows its name).
    const QString ruid = notes.removeRecordBy(m_marks.bookId(), m_marks.userId(), content, kContent);
    notes.save();
    if (!ruid.isEmpty())
        emit signal_deleteMark(ruid.toUtf8());
}

bool ReadWidget::removeNoteRecordAt(const QString &key)
{
    const QStringList parts = key.split(QLatin1Char('_'));
    if (parts.size() != 2)
        return false;
    BookMark &notes = m_marks.noteDocument();
    const QString ruid = notes.removeRecordAt(m_bookId, m_userId, parts[0].toInt(), parts[1].toInt(), kStart, -1);
    if (!ruid.isEmpty())
        emit signal_deleteMark(ruid.toUtf8());
    notes.save();
    return true;
}

QString ReadWidget::hitNote(int x, int y, MyWebView *view, const QString &noteText, bool apply)
{
    if (!view)
        return QString();
    QWebFrame *frame = view->page()->mainFrame();
    const QList<qvbfmarks::NoteRect> rects =
        qvbfmarks::parseNoteRects(frame->evaluateJavaScript(QStringLiteral("getNoteRect()")).toString());
    for (const qvbfmarks::NoteRect &rect : rects)
    {
        const bool inside = qvbfmarks::rectContains(rect, x, y);
        if (!inside && !apply)
            continue;
        if (!noteText.isEmpty())
        {
            const QList<QDomNamedNodeMap> records = m_marks.readRecords(false);
            for (const QDomNamedNodeMap &record : records)
            {
                const QString start = attributeValue(record, kStart);
                if (!qvbfmarks::recordCoversKey(start, attributeValue(record, kEnd), rect.key))
                    continue;
                if (attributeValue(record, kContent) != m_selectedText && !inside)
                    continue;
                addNoteIcon(rect, noteText, attributeValue(record, kColor), frame);
                BookMark &notes = m_marks.noteDocument();
                if (!attributeValue(record, kNote).isEmpty())
                {
                    notes.updateRecordAt(m_bookId, m_userId, rect.key, noteText, kNote, true);
                }
                else
                {
                    // A plain underline that gets a note becomes a new note record.
                    const QPair<int, int> first = positionParts(start);
                    const QPair<int, int> last = positionParts(attributeValue(record, kEnd));
                    notes.removeRecordAt(m_bookId, m_userId, first.first, first.second, kStart, -1);
                    m_marks.addNote(first.first, first.second, last.first, last.second, noteText,
                                    attributeValue(record, kColor), attributeValue(record, kContent));
                }
                notes.save();
                return rect.key;
            }
            continue;
        }
        if (!inside)
            continue;
        if (m_deletePending && m_bubble->isUnderlined())
        {
            m_deletePending = false;
            removeNoteRecordAt(rect.key);
            m_bubble->hide();
            return rect.key;
        }
        if (m_noteIcons.isEmpty())
        {
            showBubbleAt(QPoint(x, y), 0, rect.key);
            return rect.key;
        }
        for (const NoteIconInfo &icon : m_noteIcons)
        {
            if (icon.key != rect.key)
                continue;
            if (m_modifying)
            {
                m_modifying = false;
                m_marks.noteDocument().updateRecordAt(m_bookId, m_userId, rect.key, icon.note, kNote, true);
                m_marks.noteDocument().save();
            }
            else
            {
                m_bubble->setText(icon.note);
                showBubbleAt(QPoint(x, y), 1, rect.key);
            }
            break;
        }
        if (!m_bubble->isVisible())
            showBubbleAt(QPoint(x, y), 0, rect.key);
        return rect.key;
    }
    m_deletePending = false;
    return QString();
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
                                                          span.endParagraph, span.endCharacter, m_fontClass);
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
