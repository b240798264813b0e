#pragma once

// The bookmarks of the book in the reading view: the list panel and its records, the add-bookmark
// button of each QVBF page column, and turning to or deleting the bookmark of a row. The view keeps
// the pages and hands this class the clicks; the marks themselves live in the view's ReadingMarks.

#include <QDomNamedNodeMap>
#include <QList>
#include <QObject>

class MarkList;
class QToolButton;
class ReadWidget;

class ReadingBookmarks : public QObject
{
    Q_OBJECT

public:
    explicit ReadingBookmarks(ReadWidget &view);
    ~ReadingBookmarks() override;

    MarkList *list() const { return m_list; }
    const QList<QDomNamedNodeMap> &records() const { return m_records; }

    // The toolbar's bookmarks button: shows the filled panel, or hides it when shown.
    void togglePanel();
    // Reads the records again and fills the panel with them.
    void refill();
    // After a bookmark was deleted: the panel refilled, and hidden when nothing is left in it.
    void refillAfterDelete();
    // The add-bookmark button of a QVBF page column shows whether the page shown there is marked.
    void showOnPage(int column);
    // Connects the add-bookmark button of a QVBF page column.
    void watchButton(QToolButton *button, int column);

private:
    void toggleAtColumn(int column, QToolButton *button);
    void setButtonMarked(int column, bool marked);
    void goTo(int row);
    void remove(int row);

    ReadWidget &m_view;
    MarkList *m_list = nullptr;
    QList<QDomNamedNodeMap> m_records;
};
