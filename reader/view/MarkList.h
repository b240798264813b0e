#pragma once

// The floating panel listing the open book's bookmarks ("书签") or its underlines and notes
// ("划线与笔记"): one row per record with its text, time, note and a delete button. It only shows and
// reports; the reading view fills it and acts on its signals.

#include <QDomNamedNodeMap>
#include <QList>
#include <QWidget>

class CMyListWidget;
class QLabel;
class QListWidgetItem;
class QPushButton;

class MarkList : public QWidget
{
    Q_OBJECT

public:
    explicit MarkList(const QString &title, QWidget *parent = nullptr);

    void addItem(const QString &content, const QString &time, const QString &note);
    // One row per mark record: its text without blanks or line breaks, its time and its note.
    void fill(const QList<QDomNamedNodeMap> &records);
    void clear();
    int count() const;
    CMyListWidget *list() const { return m_list; }
    QString title() const { return m_title; }
    QList<QPushButton *> deleteButtons() const { return m_deleteButtons; }

signals:
    void signal_itemClicked(int row);
    void signal_itemDeleted(int row);

public slots:
    void on_itemClicked_slot(QListWidgetItem *item);
    void on_childClicked_slot();
    void on_pbDelete_slot();
    void on_textAreaChanged_slot();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildList();
    void buildLayout();
    bool isNoteList() const;

    CMyListWidget *m_list = nullptr;
    QList<QPushButton *> m_deleteButtons;
    QString m_title;
    QLabel *m_titleLabel = nullptr;
};
