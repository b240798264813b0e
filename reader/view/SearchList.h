#pragma once

// The panel that lists the hits of a book search under a title; a click on a hit reports its row.

#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;

class CSearchList : public QWidget
{
    Q_OBJECT

public:
    explicit CSearchList(QWidget *parent = nullptr);

    void setTitle(const QString &text);
    // Only the text is shown; the highlight is accepted for callers that know it.
    void addItem(const QString &text, int highlightStart, int highlightLength);
    void clearItems();
    QListWidget *list() const { return m_list; }
    QLabel *title() const { return m_title; }

signals:
    void signal_itemClicked(int row);

public slots:
    void on_itemClicked_slot(QListWidgetItem *item);
    void on_childClicked_slot();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title = nullptr;
    QListWidget *m_list = nullptr;
};
