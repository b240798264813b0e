#pragma once

// The reading state of the open book and its records: when a book is left (or the window closes or is
// minimised) the shelf record keeps the progress and position, and the service learns how long and how
// far the user read; without a connection the record waits in the offline queue. When a PDF book opens
// the position the service knows from another device is offered, and a book read to its end may be
// marked as read.

#include "reader/shell/ServiceAnswer.h"

#include <QObject>
#include <QString>

class AccountView;
class BookInHand;
class BookOpener;
class OpenBookRequests;
class ReadingController;
class ReadWidget;
class ShellRequests;
class ShelfSteps;
class WaitsAndBoxes;
class WindowFrame;
class WindowSteps;

class ReadingTracker : public QObject
{
    Q_OBJECT

public:
    // What keeping the records asks of the window, the shelf and the open book's requests.
    struct Roles
    {
        WindowFrame &frame;
        WindowSteps &windowSteps;
        AccountView &account;
        WaitsAndBoxes &waits;
        ShellRequests &service;
        OpenBookRequests &bookService;
        ShelfSteps &shelfSide;
    };

    ReadingTracker(const Roles &roles, ReadingController &reading, BookInHand &book, QObject *parent = nullptr);
    ~ReadingTracker() override;

    // The opener whose reading page is tracked; set once, before any book opens.
    void setOpener(BookOpener *opener) { m_opener = opener; }

    void saveReadingState();
    // Reports the session's record and the position saved in the shelf record.
    void reportReading(int progress, const QString &position);
    void sendReadingFinished();
    void syncProgress();
    // Whether the position the service knows should be taken; target gets it (empty: not there yet).
    bool offerServerPosition(int page, QString &target);

    // The last page was reached: the service is asked whether the book counts as read.
    void endReached();
    // The PDF area scrolled: the service's position is offered, unless a wait is shown.
    void syncProgressUnlessWaiting();
    // The window closes, or is minimised or shown again, while a book is open.
    void windowClosing();
    void windowStateChanged(bool minimised);
    // Asks the service again for the marks of the open book (a book opened offline has none of them yet).
    void requestServerMarks();

    // Answers of the service about the open book.
    void onReadingPosition(const ServiceAnswer &reply);
    void onReadingBookAnswer(const ServiceAnswer &reply);
    void onReadingState(const ServiceAnswer &reply);
    void onReadingFinishedAnswer(const ServiceAnswer &reply);

    // Whether the end of the open book was already reported (or the book counts as read).
    bool isEndReported() const { return m_endReported; }
    void setEndReported(bool reported) { m_endReported = reported; }
    // Reading time of the book before this session, as the service counted it.
    qint64 earlierReadingSeconds() const { return m_earlierReadingSeconds; }

private:
    // The reading view of the open book; none while the shelf shows.
    ReadWidget *readingView() const;
    bool isPdfReading() const;
    void showReadingFinished();

    Roles m_roles;
    ReadingController &m_reading;
    BookInHand &m_book;
    BookOpener *m_opener = nullptr;
    bool m_endReported = false;
    qint64 m_earlierReadingSeconds = 0;
};
