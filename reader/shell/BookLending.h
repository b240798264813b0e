#pragma once

// The loans of the shelf's books as the window shows them: the download flow, the book operations and
// the offers made on it, the way each one's wishes reach the window (waits, boxes, shelf entries,
// opening), and giving back or releasing books that leave the shelf.

#include "reader/shell/WindowRoles.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class AccountView;
class BookInHand;
class BookOperationsController;
class DownloadFlow;
class DownloadsController;
class OffersController;
class QWidget;
class ReadingSteps;
class ShellRequests;
class ShelfController;
class ShelfPage;
class WaitsAndBoxes;
class WindowFrame;
struct ReadRules;
struct ShelfEntry;

class BookLending : public QObject, public LendingSteps
{
    Q_OBJECT

public:
    // Works with the given downloads controller, which outlives it, or without one with its own.
    BookLending(ShelfController &shelf, DownloadsController *downloads, ReadRules &rules, QWidget *dialogParent);
    ~BookLending() override;

    // What the loans ask of the window and of the reading side.
    struct Roles
    {
        WindowFrame &frame;
        AccountView &account;
        WaitsAndBoxes &waits;
        ShellRequests &service;
        ReadingSteps &readingSteps;
        BookInHand &book;
    };

    // Connects the parts to the window; before, nothing is asked of it.
    void attach(const Roles &roles);
    // The shelf page whose entries show the downloads and the loans.
    void setShelfPage(ShelfPage *page);

    DownloadsController &downloads() const;
    DownloadFlow &flow() const { return *m_flow; }
    BookOperationsController &operations() const { return *m_operations; }
    OffersController &offers() const { return *m_offers; }

    // The download of the book in hand.
    bool isDownloading() const override;
    void startDownload() override;
    void keepReadingOffer(bool purchase, bool freePda, bool reserve) override;
    void showReadingOffer() override;
    // Asks for the address of the book's download first.
    void requestDownload(const QString &bookId);
    // The download a book operation answered, and that of a book the book list just put on the shelf.
    void startOperationDownload();
    void startListedDownload();
    void stopDownload();
    // The action of a shelf entry that has a download: pause, resume or open.
    void toggleDownload(const ShelfEntry &entry);
    // The book in hand still lacks files: the whole book comes down (after a download operation), or
    // the rest of its pages, from the shelf.
    void continueDownload(bool whole) override;
    // Gives back the loans of the books at the paths (queued while offline), or lets go of their
    // reservations.
    void returnBooks(const QStringList &paths);
    void releaseBooks(const QStringList &paths);

signals:
    // The book list was merged into the shelf: the category is to be shown again.
    void signal_shelfReloadWanted(QString category);

private:
    void connectFlow();
    void connectOperations();
    void connectOperationAnswers();
    void connectOffers();
    // The book's shelf entry shows the worker's progress from now on.
    void showEntryProgress(const QString &bookId);
    void finishDownload();

    ShelfController &m_shelf;
    std::optional<Roles> m_roles;
    QPointer<ShelfPage> m_page;
    std::unique_ptr<DownloadsController> m_ownDownloads;
    std::unique_ptr<DownloadFlow> m_flow;
    std::unique_ptr<BookOperationsController> m_operations;
    std::unique_ptr<OffersController> m_offers;
};
