#pragma once

// The selection bubble of the reading view: a selection handed to the reading surface, the bubble's
// commands (copy, underline, the five colours, a note written, changed or deleted) carried out by the
// surface, and where the bubble and its arrow stand next to the selection. It keeps what the selection
// and the note being written are while the bubble is open.

#include <QObject>
#include <QPoint>
#include <QString>

class OutlineNote;
class ReadWidget;

class ReadingBubble : public QObject
{
    Q_OBJECT
    // The surfaces carry the commands out and work on the selection state directly.
    friend class QvbfReadingSurface;
    friend class PdfReadingSurface;

public:
    explicit ReadingBubble(ReadWidget &view);

    OutlineNote *widget() const { return m_bubble; }
    bool isVisible() const;
    void hide();

    QString selectedText() const { return m_selectedText; }
    QString noteColor() const { return m_noteColor; }
    QPoint selectionPoint() const { return m_selectionPoint; }
    // While a note is changed, its icon takes the new text in place.
    bool isModifying() const { return m_modifying; }

    // A page reports a selection (a point of (-1, -1) when it went); page is the reporting page.
    void select(const QString &text, QPoint point, bool paragraphStart, QObject *page);
    void underline();
    void applyColor(const QString &color, const QString &note);
    void underlineWithCurrentColor(const QString &note);

    // The note just written could not be saved (a full disk): the record that holds it, by its START and,
    // where START alone does not tell it (several notes of a PDF page), its END.
    void keepNoteUntilSaved(const QString &start, const QString &end = QString());

    // The bubble's arrow for a point in page-view coordinates and the bubble's mode.
    int arrowFor(QPoint point, int mode) const;
    void showAt(QPoint point, int mode, const QString &key);
    void place(int arrow, int x, int y, int width, int height, int arrowOffset, int gap);
    // A point of the active QVBF page view in the page area's coordinates.
    QPoint mapToPageArea(QPoint point) const;

private:
    void copy();
    void openNoteEditor();
    // The note editor over the selection, holding the text.
    void showNoteEditor(const QString &text);
    void submitNote(const QString &text);
    void cancelNote();
    void modifyNote();
    void deleteNote();
    // A note whose record could not be written (a full disk): it stays in the editor until a later
    // "确定" writes it.
    void keepUnsavedNote(const QString &text);
    void retryUnsavedNote(const QString &text);

    ReadWidget &m_view;
    OutlineNote *m_bubble = nullptr;
    QString m_selectedText;
    QString m_lastSelection;
    QPoint m_selectionPoint;
    bool m_paragraphStart = false;
    QString m_noteColor;
    bool m_deletePending = false;
    bool m_modifying = false;
    bool m_submittingNote = false;
    QString m_submittedNote;
    // The start (and end) of the note written last when its document could not be saved; empty once saved.
    QString m_unsavedNoteKey;
    QString m_unsavedNoteEnd;
};
