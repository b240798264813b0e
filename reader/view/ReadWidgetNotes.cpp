// The bubble's commands (copy, underline, colours, a note written, changed or deleted), carried out by
// the reading surface.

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

// The bubble goes away whether or not anything is copied. If the surface gives no text, the
// clipboard keeps what it had and no toast appears.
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

// All colour commands end here. The five fixed colours come with an empty note,
// underlineWithCurrentColor with the note it was given.
void ReadWidget::applyColor(const QString &color, const QString &note)
{
    m_bubble->hide();
    m_surface->colourSelection(color, note);
}

void ReadWidget::underlineWithCurrentColor(const QString &note)
{
    // Until a colour is set, m_noteColor is empty and the default note colour is used.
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

// Opens the bubble with an empty editor for a new note. m_modifying is cleared because an earlier
// on_modify_slot may have left it set.
void ReadWidget::on_addnote_slot()
{
    m_bubble->setText(QString());
    m_modifying = false;
    const QPoint origin = m_surface->bubbleOrigin();
    const QPoint point = mapToPageArea(origin);
    // The arrow is worked out from the surface's own point, the placing from the same point mapped
    // to the page area, so the two must not be swapped.
    const int arrow = bubbleArrow(origin, 2);
    m_bubble->setMode(2, arrow);
    placeBubble(arrow, point.x(), point.y(), 446, 194, 28, 15);
    m_bubble->show();
    m_bubble->raise();
    m_bubble->focusEditor();
}

// The flag and the text are set only while submitNote runs, so that code called from it can read
// them. Anything that runs after the return finds them cleared.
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

// Does nothing unless the surface knows which note the bubble stands for. Unlike on_addnote_slot
// it leaves the editor's text alone, as the note is being changed and not begun.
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
