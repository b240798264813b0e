#pragma once

// What the reader offers around a book the user cannot simply download or read: the offer box
// (reservation, recommendation, free acquisition), the questions that confirm a book operation, the
// online borrow after a free acquisition, the recommendation with its reason, and the "finished" mark.
// Its boxes open over the dialog parent; requests and book operations go out through its signals.

#include "reader/net/ServiceRequest.h"
#include "reader/shell/DownloadFlow.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class BookOperationsController;
class DefaultShelf;
class QWidget;
class ReasonPrompt;
struct ReadRules;
struct ServiceAnswer;

class OffersController : public QObject
{
    Q_OBJECT

public:
    struct Host
    {
        std::function<QString()> userId;
        std::function<QString()> token;
        std::function<QString()> institutionId;
        // The book in hand: its id and its file.
        std::function<QString()> bookId;
        std::function<QString()> bookPath;
        std::function<bool()> online;
        // The telephone the recommendation form starts with; none for accounts that show none.
        std::function<std::optional<QString>()> phone;
    };

    OffersController(DefaultShelf &shelf, BookOperationsController &books, DownloadFlow::State &downloads,
                     ReadRules &rules, QWidget *dialogParent, QObject *parent = nullptr);
    ~OffersController() override;

    void setHost(Host host) { m_host = std::move(host); }

    // The offer box appears once until an answer or the user's choice arms it again.
    bool isOfferBoxArmed() const { return m_offerBoxArmed; }
    bool &offerBoxArmed() { return m_offerBoxArmed; }
    // The service refused the book's reading right.
    // The recommendation form, made on first use.
    ReasonPrompt *reasonPrompt();
    QPointer<ReasonPrompt> &reasonPromptIfMade() { return m_reasonPrompt; }

    // The offer box with the offers the service allows; the rules' message is its text.
    void showOfferBox(bool reserve, bool purchase, bool freepda);
    // Kind 4: the recommendation form; 6: the offer box of the last operation (text, when given, its
    // message); otherwise the text asks and, confirmed, 1 asks for the reading right, 2 for the free
    // acquisition's tips, 3 borrows, 5 borrows online, 7 asks for a recommendation's reason, 8 and 9
    // (with a wait box) download the whole book.
    void offerAction(const QString &text, const QString &yesText, int kind);
    void reserve();
    void purchase();
    void freePda();
    void submitRecommendation(const QString &reason, const QString &phone);
    void requestNonBorrow();
    void requestPdaTips();
    void borrowOnline();
    void markBookFinished();

    void pdaTipsAnswered(const ServiceAnswer &reply);
    void onlineBorrowAnswered(const ServiceAnswer &reply);
    void recommendAnswered(const ServiceAnswer &reply);

signals:
    void signal_send(const ServiceRequest &request, const QByteArray &body);
    // A book operation ("Borrow", "Download", "Reservation") for the book in hand.
    void signal_bookOperation(QString condition);
    void signal_waitDone();
    void signal_downloadingWait();
    // The offer box closed.
    void signal_offerBoxClosed();
    // The online borrow succeeded: the whole book is to come down.
    void signal_borrowedOnline();

private:
    DefaultShelf &m_shelf;
    BookOperationsController &m_books;
    DownloadFlow::State &m_downloads;
    ReadRules &m_rules;
    QWidget *m_dialogParent = nullptr;
    Host m_host;
    bool m_offerBoxArmed = true;
    QPointer<ReasonPrompt> m_reasonPrompt;
};
