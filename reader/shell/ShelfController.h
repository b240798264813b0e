#pragma once

// The state and handlers of the shelf's reading-history page, out of the main window: the page is made
// on first use and dropped with the account, asks for its pages, is filled from the answers and
// deletes records. The window sends the requests, shows the wait box and opens books; the two sides
// talk through signals.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class CReadedWidget;
class DefaultShelf;
class QStackedWidget;
struct ServiceAnswer;

class ShelfController : public QObject
{
    Q_OBJECT
public:
    ShelfController(DefaultShelf &shelf, QStackedWidget *stack, QObject *parent = nullptr);
    ~ShelfController() override;

    CReadedWidget *historyPage() const;
    bool isHistoryShown() const;
    bool isHistoryStale() const { return m_historyStale; }
    // A new reading record: the page shows an old list until it is asked for again.
    void markHistoryStale() { m_historyStale = true; }

    // Puts the history page (made on first use) on top of the stack and asks for a page of it: the one
    // it showed when refresh and the list is not stale, else the first.
    void showHistory(const QString &userId, int width, bool refresh);
    void requestHistoryPage(int page);
    void historyAnswered(const ServiceAnswer &reply);
    void historyDeleted(const ServiceAnswer &reply);
    // Takes the page out of the stack and deletes it (another account, a hand-off).
    void dropHistoryPage();
    // The page was taken out of the stack by someone else, who deletes it.
    void forgetHistoryPage();
    void setHistoryAction(const QString &bookId, const QString &text);

signals:
    void signal_requestHistory(int finishFlag, int pageSize, int page, QString word);
    void signal_deleteHistory(QStringList recordIds);
    // The user chose a row's book.
    void signal_historyBookChosen(QString bookId);
    // The answer lists records the page does not show: the page is to be shown again from the start.
    void signal_historyOutdated();
    void signal_waitShown(QString text);
    void signal_waitDone();

private:
    DefaultShelf &m_shelf;
    QPointer<QStackedWidget> m_stack;
    QPointer<CReadedWidget> m_historyPage;
    bool m_historyStale = false;
};
