#pragma once

// A list that paints a text while it is empty and reports wheel turns as page turns.

#include <QListWidget>

// The grey text an empty list shows, centred across the list and a quarter down its height.
void paintEmptyListText(QAbstractScrollArea &list, const QString &text);

class CMyListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit CMyListWidget(QWidget *parent = nullptr);
    void setEmptyText(const QString &text) { m_emptyText = text; }
    QString emptyText() const { return m_emptyText; }

signals:
    // True when the wheel turned towards the user.
    void signal_wheelPage(bool forward);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QString m_emptyText;
};
