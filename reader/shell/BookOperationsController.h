#pragma once

// The service's answers about books, apart from the window: the last book operation (download, borrow,
// reservation, renewal), the book list that refreshes the shelf's records or puts a new book on the
// shelf, a book's catalogue, page count and whole-book flag. It changes the shelf itself; what concerns
// the window (the shelf shown again, shelf entries, the wait box) and the follow-up requests it asks for through
// its signals.

#include "reader/shell/DownloadFlow.h"
#include "reader/shell/ServiceBookInfo.h"

#include <QDomNamedNodeMap>
#include <QList>
#include <QMap>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class DefaultShelf;
struct ServiceAnswer;

class BookOperationsController : public QObject
{
    Q_OBJECT

public:
    struct Host
    {
        std::function<QString()> userId;
        // Where the reader keeps its books.
        std::function<QString()> dataRoot;
        // The folder of the book's files; empty when the id cannot name one.
        std::function<QString(const QString &)> bookFolder;
        // The category the shelf shows; empty without a shelf page.
        std::function<QString()> shownCategory;
        std::function<bool()> borrowMode;
        // The condition of the last book operation (0 download, 1 borrow, ...).
        std::function<int()> editCondition;
        // The user no longer waits for the download of the book asked for.
        std::function<void()> dropDownloadWish;
    };

    explicit BookOperationsController(DefaultShelf &shelf, QObject *parent = nullptr);
    ~BookOperationsController() override;

    void setHost(Host host) { m_host = std::move(host); }
    // The download state the answers to book operations change.
    void setDownloadState(DownloadFlow::State &state) { m_downloads = &state; }

    // The last book-operation answer.
    BookOperation &operation() { return m_operation; }
    void takeOperation(const QVariantMap &answer);
    // The answer to a book operation of the condition (0 download, 1 borrow, 2 reservation, 3 renewal) for
    // the book in hand: a tip, a renewed loan, the offers of a refused book, the whole book to come down,
    // or the book's listing.
    void operationAnswered(const ServiceAnswer &reply, int condition, const QString &bookId);
    // The service's entries of the last book list.
    QList<ServiceBookInfo> &serviceBooks() { return m_serviceBooks; }
    ServiceBookInfo takeListEntry(const QVariantList &list, int index);

    // The shelf's records get what the book list says of them; borrowed books then want their loan times.
    void mergeBookList(const QVariantMap &answer);
    // The one book of the list is put on the shelf (again), in the category it had or the one shown.
    void addListedBook(const QVariantMap &answer);

    // The context of a catalogue request names its book: its catalogue file is written.
    void catalogueAnswered(const ServiceAnswer &reply);
    void roleInfoAnswered(const QString &bookId, const ServiceAnswer &reply);
    void bookButtonAnswered(const QString &bookId, const ServiceAnswer &reply);

signals:
    void signal_message(QMessageBox::Icon icon, QString title, QString text);
    void signal_tip(QString text);
    void signal_waitDone();
    // A book's record changed (a renewed loan): its shelf entry shows it again.
    void signal_recordChanged(QDomNamedNodeMap record);
    // An offer step (OffersController::offerAction) and the offer box allowed again.
    void signal_offerWanted(QString text, int kind);
    void signal_offerBoxRearmed();
    // Attributes of the book in hand, for its record and the shelf.
    void signal_bookAttributes(QMap<QString, QString> values);
    // A book operation for the book in hand, and the way back to the shelf.
    void signal_bookOperation(QString condition);
    void signal_backToShelf();
    // The operation gave what the whole book needs: it is to come down.
    void signal_wholeBookWanted(int condition);
    // The download operation gave an address: the book is listed on the shelf.
    void signal_downloadAddressKnown();
    // A book's attribute for the shelf and the book in hand.
    void signal_attribute(QString bookId, QString name, QString value);
    // The merged list wants the loan times of these books; none: the shelf is shown again.
    void signal_expiryWanted(QStringList bookIds);
    void signal_listMerged();
    // A book was put on the shelf by the book list: its shelf entry, its history row and the requests that
    // complete it follow.
    void signal_bookListed(QString bookId, QDomNamedNodeMap record);
    void signal_historyAction(QString bookId, QString text);
    void signal_bookButtonWanted(QString bookId);
    void signal_catalogueWanted(QString bookId);
    void signal_bookMoved(QString oldName, QString newName, QStringList bookIds);

private:
    void renewalAnswered(const ServiceAnswer &reply, const QString &bookId);

    DefaultShelf &m_shelf;
    // Its own until the owner gives the flow's.
    DownloadFlow::State m_ownDownloads;
    DownloadFlow::State *m_downloads = &m_ownDownloads;
    Host m_host;
    BookOperation m_operation;
    QList<ServiceBookInfo> m_serviceBooks;
};
