#pragma once

// Edits a row of the host's grid the way a user does: a click on the row, the new text typed into the
// title's edit control key by key, then a save. The headless demonstration uses it to show edited and
// saved records.

#include <QObject>
#include <QPoint>
#include <QString>

class FormsHostWindow;
class QWidget;

class RowEditor : public QObject
{
    Q_OBJECT
public:
    explicit RowEditor(FormsHostWindow &window, QObject *parent = nullptr);

    // The widget showing the page, which takes the mouse and key input.
    QWidget *PageView() const;
    // The centre of an element of the page, in the view's coordinates; (-1,-1) when it is missing.
    QPoint CenterOf(const QString &elementExpression) const;
    // Clicks the data row (from 0) and types the text over the title; false when the row is missing.
    bool EditTitle(int dataRow, const QString &text);
    // The title the data row (from 0) shows; empty when the row is missing.
    QString TitleOf(int dataRow) const;

private:
    FormsHostWindow &m_window;
};
