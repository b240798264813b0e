#pragma once

// The shelf's state and handlers, out of the main window: the shelf page's search, sort, import and
// selection with the actions on its books, and the reading-history page, made on first use and dropped
// with the account, which asks for its pages, is filled from the answers and deletes records. The
// session makes it with the shelf it works on; the window's shelf screen shows the wait box, reloads
// the shelf and opens books, and the two sides talk through signals.

#include "reader/shell/ServiceSender.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class CReadedWidget;
class DefaultShelf;
class QStackedWidget;
class QWidget;
class ShelfActions;
class ShelfList;
class ShelfListAnswer;
class ShelfPage;
struct ShelfSyncOutcome;

class ShelfController : public QObject
{
    Q_OBJECT
public:
    // A controller with a shelf of its own; the page stack comes with the window (setPages).
    explicit ShelfController(QObject *parent = nullptr);
    ShelfController(DefaultShelf &shelf, QStackedWidget *stack, QObject *parent = nullptr);
    ~ShelfController() override;

    DefaultShelf &shelf() { return m_shelf; }
    // The stack the history page goes into.
    void setPages(QStackedWidget *stack);

    // How the history requests reach the service; without one nothing is sent.
    void setSender(ServiceSender sender) { m_send = std::move(sender); }

    // The shelf page's list and its filling; the actions on its books are made with them.
    void attachShelf(ShelfList *list, ShelfPage *page, const QString &dataRoot);
    ShelfActions &actions() { return *m_actions; }

    QString searchText() const { return m_searchText; }
    void clearSearchText() { m_searchText.clear(); }
    // Shows the books of the shown category that the text finds.
    void search(const QString &text);
    // Sorts the shelf, writes it at once and shows it again without reading the file.
    void sortBooks(int mode);
    // Asks for PDF files (starting in the folder of the last import) and imports them into the category
    // (index into the shelf's categories; -1 "未分类").
    void importFile(QWidget *parent, int categoryIndex);
    // Where the import dialog starts: the last import folder, else the documents folder, else home;
    // only a folder that exists.
    static QString importFolder(const QString &lastFolder);
    // Moves the checked books, and the one at the path, to the category at the index.
    void moveBooks(int categoryIndex, const QString &path);
    // A category was added (type 0), renamed (1) or removed; the shelf is shown again.
    void classifyEdited(int type, const QString &oldName, const QString &newName);

    // The paths and ids of the checked books, with the one given when it is not among them.
    void collectCheckedBooks(QStringList &paths, QStringList &ids, const QString &path, const QString &id) const;

    CReadedWidget *historyPage() const;
    bool isHistoryShown() const;
    bool isHistoryStale() const { return m_historyStale; }
    // A new reading record: the page shows an old list until it is asked for again.
    void markHistoryStale() { m_historyStale = true; }
    // The service took a reading record of the book: a history page that exists shows an old list, unless
    // it shows its first page with that book in the first row, where the new record goes anyway.
    void readingRecordAdded(const QString &bookId);

    // Puts the history page (made on first use) on top of the stack and asks for a page of it: the one
    // it showed when refresh and the list is not stale, else the first.
    void showHistory(const QString &userId, int width, bool refresh);
    void requestHistoryPage(int page);
    // Asks the service to delete reading records; the page is asked for again once it did.
    void deleteHistory(const QStringList &recordIds);
    void historyAnswered(const ServiceAnswer &reply);
    void historyDeleted(const ServiceAnswer &reply);
    // The service's list of the user's books merged into the shelf as the user's; the shelf is shown again.
    // On a shelf with no books yet the first screen of the list shows at once and the whole list merges
    // a slice at a time once that screen is drawn, the window drawing and answering in between.
    void shelfSyncAnswered(const ServiceAnswer &reply, const QString &userId);
    // Books merged per turn of the event loop.
    static constexpr int kMergeSlice = 250;
    bool isMerging() const { return m_merge != nullptr; }
    // Merges what is left of a list at once: before anything else reads or changes the shelf.
    void finishMerge();

    // The loan times the service gave for the books asked about (in that order) written to the shelf; the
    // shelf is shown again.
    void expireTimesAnswered(const ServiceAnswer &reply, const QStringList &bookIds, const QString &userId,
                             bool borrowMode);

    // Tells the service of books that changed category; the answer shows a tip unless it is suppressed
    // or a book being added waits for it.
    void requestBookEdit(const QVariantList &moves);
    void booksMovedAnswered(const ServiceAnswer &reply);
    // The next answer to a move is no news to announce (moves the user made long ago).
    void setMoveTipSuppressed(bool suppressed) { m_moveTipSuppressed = suppressed; }
    // A book being added waits for the answer to its move before it is downloaded.
    void awaitAddedBookMove() { m_addedBookWaits = true; }

    // Takes the page out of the stack and deletes it (another account, a hand-off).
    void dropHistoryPage();
    // The page was taken out of the stack by someone else, who deletes it.
    void forgetHistoryPage();
    void setHistoryAction(const QString &bookId, const QString &text);

signals:
    // The shelf is to be shown again for the category; reread: the shelf file is read first.
    void signal_reloadWanted(QString category, bool reread);
    // For the service: service books that changed category, and category changes.
    void signal_booksMoved(QString oldName, QString newName, QStringList ids);
    void signal_classifyChanged(int type, QString oldName, QString newName);
    // The user chose a row's book.
    void signal_historyBookChosen(QString bookId);
    // The answer lists records the page does not show: the page is to be shown again from the start.
    void signal_historyOutdated();
    void signal_waitShown(QString text);
    void signal_waitDone();
    // A shelf sync without a list: the shelf's books are to be asked for one by one.
    void signal_shelfInfoWanted();
    // The service listed these books; the shelf's categories may have changed.
    void signal_booksListed(QStringList bookIds);
    void signal_categoriesChanged();
    // A shelf list answered by the service has merged into the shelf and the shelf was shown again.
    void signal_listMerged();
    // The loan times were written: a wait box that is not a download's may go.
    void signal_expireTimesApplied();
    // The move of the book being added was answered: its download may start.
    void signal_addedBookMoved();
    void signal_tip(QString text);
    // News that needs no answer: shown for a moment, no click asked.
    void signal_notice(QString text);

private:
    // Shows the first screen of a shelf list answer on a shelf with no books yet; false when it did not.
    bool showListedFirstScreen(const ShelfListAnswer &answer, const QString &userId);
    // The merge of a list a slice at a time: the next slice, its start and its end.
    struct ListMerge;
    void mergeSlice();
    bool beginMerge();
    void endMerge();
    void listMerged(const ShelfSyncOutcome &outcome);
    void send(const ServiceRequest &request, const QByteArray &body,
              void (ShelfController::*answered)(const ServiceAnswer &));

    ServiceSender m_send;
    std::unique_ptr<DefaultShelf> m_ownShelf;
    DefaultShelf &m_shelf;
    QPointer<QStackedWidget> m_stack;
    QPointer<ShelfList> m_list;
    ShelfPage *m_page = nullptr;
    std::unique_ptr<ShelfActions> m_actions;
    QString m_searchText;
    QString m_lastImportFolder;
    QPointer<CReadedWidget> m_historyPage;
    bool m_historyStale = false;
    bool m_moveTipSuppressed = false;
    bool m_addedBookWaits = false;
    std::unique_ptr<ListMerge> m_merge;
    QTimer m_mergeTurn;
};
