#pragma once

// The bookshelf and the reading history as the window shows them: builds the shelf's list, its filling
// and the category panel into the window's shelf page, and answers what they and the shelf controller
// report (reloads, searches, imports, deletions, the history page and the book chosen on it). What
// concerns the window goes through the roles it is given; to the reading side it is its ShelfSteps.

#include "reader/shell/WindowRoles.h"

#include <QObject>
#include <QString>
#include <QStringList>

class BookInHand;
class BookLending;
class ClassifyList;
class CReadedWidget;
class QBoxLayout;
class QWidget;
class ShelfController;
class ShelfList;
class ShelfPage;
struct ShelfEntry;

class ShelfScreen : public QObject, public ShelfSteps
{
    Q_OBJECT

public:
    // What the shelf asks of the window and of the reading side.
    struct Roles
    {
        WindowFrame &frame;
        WindowSteps &windowSteps;
        AccountView &account;
        WaitsAndBoxes &waits;
        ShellRequests &service;
        ReadingSteps &readingSteps;
        BookInHand &book;
    };

    ShelfScreen(ShelfController &controller, BookLending &lending, const Roles &roles, QObject *parent = nullptr);
    ~ShelfScreen() override;

    // Builds the shelf's list into the layout of the shelf area and the category panel into its area.
    void build(QWidget *shelfArea, QBoxLayout *shelfLayout, QWidget *categoryArea);

    ShelfController &controller() const { return m_controller; }
    DefaultShelf &shelf() override;
    ShelfList *list() const override { return m_list; }
    ShelfPage *page() const override { return m_page; }
    void markHistoryStale() override;
    void readingRecordAdded(const QString &bookId) override;
    ClassifyList *categories() const { return m_categories; }
    CReadedWidget *historyPage() const;
    // The shelf shows covers rather than a list.
    bool isCoverView() const { return m_coverView; }

    // Shows the category again (empty: the one shown); reread: the shelf file is read first.
    void reload(QString category, bool reread = true);
    void reloadShelf(const QString &category) override;
    // Brings the user's shelf up to date with the service (offline: shows it as it is).
    void startSync();
    // Asks the service about the user's books on the shelf (currentOnly: the book in hand only).
    void refreshInfo(bool currentOnly);
    // Deletes the book (with the checked ones) or the books; loans are given back first.
    void deleteBook(const QString &path, const QString &bookId, bool deleteFiles) override;
    void deleteBooks(const QStringList &paths, const QStringList &ids, bool deleteFiles);
    // A shelf entry was clicked (fromButton: its action button): the book opens, or its download is
    // paused or resumed.
    void openEntry(const ShelfEntry &entry, bool fromButton);
    void search(const QString &text);
    void importFile();
    void showCoverView(bool coverView);
    // Hides the search history of the shelf or of the open book's toolbar.
    void closeSearchHistory();

    // The history page on top of the stack (refresh: the page it showed, unless the list is stale).
    void showHistory(bool refresh);
    // Opens the book chosen on the history page, from the shelf or after its download.
    void openHistoryBook(const QString &bookId);
    void dropHistoryPage();

private:
    // The first screen of the user's books from the shelf in memory, the rest on the next turn.
    void showFirstScreen();
    void connectController();
    void buildList(QWidget *shelfArea, QBoxLayout *shelfLayout);
    void buildCategories(QWidget *categoryArea);

    ShelfController &m_controller;
    BookLending &m_lending;
    Roles m_roles;
    ShelfList *m_list = nullptr;
    ShelfPage *m_page = nullptr;
    ClassifyList *m_categories = nullptr;
    bool m_coverView = true;
};
