#pragma once

// The search field of the reading view: a line edit with a search button at its right end and a pop-up
// list of the last six keywords searched, newest first. The history lives as long as the field.

#include <QLineEdit>
#include <QModelIndex>
#include <QStringList>

class QListView;
class QPushButton;
class QStringListModel;

class SearchLine : public QLineEdit
{
    Q_OBJECT

public:
    static constexpr int maxHistory = 6;

    explicit SearchLine(QWidget *parent = nullptr);
    ~SearchLine() override;

    bool isHistoryVisible() const;
    void hideHistory();
    const QStringList &history() const { return m_history; }
    QWidget *historyPopup() const { return m_popup; }
    QPushButton *searchButton() const { return m_searchButton; }

signals:
    void signal_search(QString keyword);

public slots:
    void on_search_slot();
    void on_clear_slot();
    void on_selected_slot(const QModelIndex &index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void search(const QString &keyword);
    void buildPopup();

    QPushButton *m_searchButton = nullptr;
    QStringList m_history;
    QStringListModel *m_model = nullptr;
    QListView *m_view = nullptr;
    QPushButton *m_clearButton = nullptr;
    QWidget *m_popup = nullptr;
};
