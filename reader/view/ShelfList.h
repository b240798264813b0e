#pragma once

// The right-hand part of the bookshelf page: category title and count, search field, import button,
// select-all and batch delete, the cover/list switch, the sort box and the list of books.
//
// The books shown are the rows of a ShelfBookModel, drawn by a ShelfBookView: only the entries in
// sight are painted, however large the shelf. Everything that walks the books (selection, batch
// delete, finding a book) reads the model.

#include "reader/view/ShelfEntry.h"

#include <QStringList>
#include <QVector>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QModelIndex;
class QToolButton;
class SearchLine;
class ShelfBookModel;
class ShelfBookView;

class ShelfList : public QWidget
{
    Q_OBJECT
public:
    explicit ShelfList(QWidget *parent = nullptr);
    ~ShelfList() override;

    void initUi(int count, QWidget *mainWindow);
    ShelfBookView *bookView() const { return m_view; }
    ShelfBookModel *model() const { return m_model; }

    // The rows: all at once, or one at the end or the top.
    void setBooks(QVector<ShelfBook> books);
    void appendBook(const ShelfBook &book);
    void prependBook(const ShelfBook &book);
    void removeBook(const QString &key, bool byBookId);
    // The row that shows the book (by path or id), -1 for none.
    int rowOf(const QString &key, bool byBookId) const;
    // Scrolls the view until the book of that file shows.
    void scrollToBook(const QString &filePath);
    // The book of a row with what its entry shows now.
    ShelfEntry entryAt(int row) const;
    // What an entry of the book would show, for a book no row shows.
    ShelfEntry entryFor(const ShelfBook &book) const;
    // Titles of the categories a book can be moved to (the entry's menu).
    void setClassifyNames(const QStringList &names) { m_classifyNames = names; }
    void setGuest(bool guest);
    // The menu a right click on the row opens; deleted when it closes. Null for no row.
    QMenu *bookMenu(int row);

    // Empties the list until the page shows books again; those still shown then keep their selection.
    void hideAllItems();
    void updateCount();
    void setCount(int count);
    // While the total is not known yet.
    void clearCount();
    void setClassifyTitle(const QString &name);
    QString classifyName() const { return m_classifyName; }
    QString currentCategory() const { return m_classifyName; }
    void showClassify(const QString &name, const QString &countText);
    void clearItems();
    void clearSearch();
    void clearSearchResult();
    void resetSearch();
    void setEmptyText(const QString &text);
    void hideSearchHistory();
    void clearSelectAll();
    bool isListView() const;
    static void addShadow(QWidget *widget, int dx, int dy, int blur, const QColor &colour);

    // Paths and ids of the checked entries, hidden ones included; whether any is a PDF.
    void checkedBooks(QStringList &paths, QStringList &ids, bool &anyPdf) const;
    QString titleText() const;
    QString countText() const;
    QCheckBox *selectAllBox() const { return m_selectAll; }
    QToolButton *viewSwitch() const { return m_viewSwitch; }
    QComboBox *sortBox() const { return m_sortBox; }
    // Shows the shelf's sort mode in the sort box without asking to sort again.
    void showSortMode(int mode);
    SearchLine *searchField() const { return m_search; }

signals:
    void signal_switch(bool coverView);
    void signal_importFile();
    void signal_reloadShelf(QString classify);
    void signal_sortBook(int mode);
    void signal_deleteItem(QStringList paths, QStringList ids, bool deleteFiles);
    void signal_search(QString text);
    void signal_clearSearchResult();
    // An entry was clicked: on its action button (list view) or elsewhere.
    void signal_bookClicked(ShelfEntry entry, bool onAction);
    void signal_bookDeleted(QString path, QString bookId, bool deleteFiles);
    void signal_bookMove(int classifyIndex, QString path);

public slots:
    void on_switchListing_slot();
    void on_selectCurrent_slot(int index);
    void on_importFile_slot();
    void on_changeState_slot(int state);
    void on_deleteItem_slot();
    void on_search_slot(QString text);
    void on_setClassify_slot(QString name, QString countText);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void initList();
    void onPressed(const QModelIndex &index, bool onAction, bool rightButton);

    QLabel *m_title = nullptr;
    QLabel *m_count = nullptr;
    QCheckBox *m_selectAll = nullptr;
    QToolButton *m_viewSwitch = nullptr;
    QComboBox *m_sortBox = nullptr;
    ShelfBookView *m_view = nullptr;
    ShelfBookModel *m_model = nullptr;
    QWidget *m_mainWindow = nullptr;
    QString m_classifyName = QStringLiteral("全部分类");
    SearchLine *m_search = nullptr;
    QStringList m_classifyNames;
    bool m_guest = false;
};
