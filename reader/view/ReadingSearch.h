#pragma once

// Searching the book in the reading view: the keyword from the toolbar's search line, the search on
// its own thread over the book the view shows, the list of hits beside the pages (in the side bar's
// place), and the chosen hit turned to. While a QVBF page shows the hits marked the view is in search
// mode, which a click on the page or a selection leaves.

#include "reader/engine/FindTextThread.h"
#include "reader/engine/SearchInfo.h"

#include <QList>
#include <QObject>
#include <QString>

class CSearchList;
class ReadWidget;

class ReadingSearch : public QObject
{
    Q_OBJECT

public:
    explicit ReadingSearch(ReadWidget &view);
    // Waits for a search still running: it reads the book the view is about to let go.
    ~ReadingSearch() override;

    CSearchList *list() const { return m_list; }
    const QList<SEARCHINFO> &results() const { return m_results; }
    int chosenHit() const { return m_chosenHit; }
    const QString &keyword() const { return m_keyword; }
    bool isSearchMode() const { return m_searchMode; }
    void setSearchMode(bool on) { m_searchMode = on; }

    void search(const QString &keyword);
    // The pages were zoomed: the same keyword is searched again, for the hits' new boxes.
    void markStale() { m_stale = true; }
    void waitForSearch();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showResults(QList<SEARCHINFO> results);
    void choose(int index);
    // The hits stand beside the pages, in the side bar's place, never over the page text.
    void showList();

    ReadWidget &m_view;
    CSearchList *m_list = nullptr;
    CFindTextThread m_thread;
    QList<SEARCHINFO> m_results;
    QString m_keyword;
    int m_chosenHit = -1;
    bool m_searchMode = false;
    bool m_stale = false;
    // The side bar made room for the hits and comes back when they go.
    bool m_sideBarBeforeSearch = false;
};
