#pragma once

// The selection bubble: in mode 0 copy, underline (or remove the underline), note and five colours;
// in mode 1 a note with "修改" and "删除"; in mode 2 the note editor with "确定" and "取消". Its
// background picture points at the selection from one of four corners (the arrow position 0 to 3).

#include <QPoint>
#include <QWidget>

class QLayout;
class QPushButton;
class QTextEdit;

class OutlineNote : public QWidget
{
    Q_OBJECT

public:
    explicit OutlineNote(QWidget *parent = nullptr);

    // Rebuilds the bubble for the mode (0, 1, 2) with the arrow position (0 to 3).
    void setMode(int mode, int arrow);
    int mode() const { return m_mode; }
    int arrow() const { return m_arrow; }
    void setUnderlined(bool underlined) { m_underlined = underlined; }
    bool isUnderlined() const { return m_underlined; }
    void setText(const QString &text) { m_text = text; }
    QString text() const { return m_text; }
    void setNoteId(const QString &id) { m_noteId = id; }
    QString noteId() const { return m_noteId; }
    void setAnchor(int x, int y) { m_anchor = QPoint(x, y); }
    QPoint anchor() const { return m_anchor; }
    void focusEditor();
    QTextEdit *viewerText() const { return m_viewer; }
    QTextEdit *editorText() const { return m_editor; }
    // The picture the bubble paints for its mode and arrow.
    QString backgroundPicture() const;

signals:
    void signal_copy();
    void signal_underline();
    void signal_note();
    void signal_green();
    void signal_blue();
    void signal_pink();
    void signal_purple();
    void signal_yellow();
    void signal_ok(QString text);
    void signal_cancel();
    void signal_modify();
    void signal_delete();

public slots:
    void on_copy_click_slot();
    void on_underline_click_slot();
    void on_note_click_slot();
    void on_green_slot();
    void on_blue_slot();
    void on_pink_slot();
    void on_purple_slot();
    void on_yellow_slot();
    void on_ok_click_slot();
    void on_cancel_click_slot();
    void on_modify_click_slot();
    void on_delete_click_slot();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLayout *buildBubble();
    QLayout *buildViewer();
    QLayout *buildEditor();
    QPushButton *createTopButton(const QString &text, int index);
    bool arrowOnTop() const { return m_arrow == 1 || m_arrow == 2; }

    int m_mode = 0;
    int m_arrow = 0;
    bool m_underlined = false;
    QString m_text;
    QString m_noteId;
    QLayout *m_layout = nullptr;
    QTextEdit *m_viewer = nullptr;
    QTextEdit *m_editor = nullptr;
    QPoint m_anchor;
};
