#pragma once

// The reading-history page: a paged table of the books the user has read, one history row per book,
// with select-all, batch delete and a pager. It asks for pages with signal_getReaded and is fed the
// answers by the main window; it holds no network code. Rows are list items painted by HistoryDelegate.

#include "reader/data/DefaultShelf.h"

#include <QMap>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class CMyListWidget;
class HistoryDelegate;
class QCheckBox;
class QListWidgetItem;
class ShelfCoverPictures;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class CReadedWidget : public QWidget
{
    Q_OBJECT
public:
    CReadedWidget(const DefaultShelf &shelf, const QString &userId, QWidget *parent = nullptr);
    ~CReadedWidget() override;

    int rowsPerPage() const;
    bool isPageFull() const;
    int currentPage() const { return m_currentPage; }
    void setCurrentPage(int page) { m_currentPage = page; }
    int pageCount() const { return m_pageCount; }
    void setTotal(int total);
    bool containsAll(const QVariantList &records);
    void appendRecord(const QVariantMap &record);
    void clearList();
    void setEmptyText(const QString &text);
    void setShelf(const DefaultShelf &shelf);
    bool setRowActionText(const QString &dataId, const QString &text);
    bool findRowOnFirstPage(const QString &dataId, int &index) const;
    // The rule under the page's head spans the window's width less the margins.
    void setLineWidth(int width);
    int lineWidth() const;

    CMyListWidget *listWidget() const { return m_list; }
    QPushButton *previousButton() const { return m_previous; }
    QPushButton *nextButton() const { return m_next; }
    QPushButton *gotoButton() const { return m_goto; }
    QLineEdit *pageInput() const { return m_pageInput; }
    QString totalText() const;
    QString pageCountText() const;
    // The action button's text of the row of the book ("" for none or no such row), and its selection.
    QString rowActionText(const QString &dataId) const;
    bool isRowChecked(const QString &dataId) const;
    void setRowChecked(const QString &dataId, bool checked);
    ShelfCoverPictures *coverPictures() const { return m_pictures; }
    QCheckBox *selectAllBox() const { return m_selectAll; }

signals:
    void signal_getReaded(int page);
    // The action button of the book's row was clicked.
    void signal_click(QString bookId, int state, bool button);
    void signal_deleteBatch(QStringList recordIds);

public slots:
    void on_changeState_slot(int state);
    void on_deleteItem_slot();
    void on_wheelPage_slot(bool down);
    void on_next_slot();
    void on_prev_slot();
    void on_goto_slot();

protected:
    void paintEvent(QPaintEvent *event) override;
    // The hand over a row's action button, as over a button.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initUi();
    QLayout *makePager();
    void setCounts(int total, int pages, int current);
    void setPageButtons();
    QList<QListWidgetItem *> rows() const;

    QCheckBox *m_selectAll = nullptr;
    CMyListWidget *m_list = nullptr;
    QFrame *m_line = nullptr;
    DefaultShelf m_shelf;
    QString m_userId;
    int m_currentPage = 1;
    int m_pageCount = -1;
    QStringList m_selectedIds;
    QStringList m_shownIds;
    QMap<QString, QListWidgetItem *> m_rows;
    ShelfCoverPictures *m_pictures = nullptr;
    HistoryDelegate *m_delegate = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_pages = nullptr;
    QLineEdit *m_pageInput = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_goto = nullptr;
};
