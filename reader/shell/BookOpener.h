#pragma once

// Opening a book from the shelf and the reading page it is read on: the checks of the book's record and
// files, the reading right of a book that is not borrowed, the reading view and its toolbar, the document
// opened in the view (QVBF) or in the paged view (PDF file, container), and the way back to the shelf.
// The window around it is reached through the roles it is given, the book in hand through BookInHand.

#include "reader/engine/BookDocumentFactory.h"
#include "reader/view/ShelfEntry.h"

#include <QDomNamedNodeMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class AccountView;
class BookInHand;
class LendingSteps;
class OpenBookRequests;
class CToolBar;
class PdfPageView;
class ReadingController;
class ReadingTracker;
class ReadWidget;
class ShellRequests;
class ShelfSteps;
struct ShelfBook;
class WaitsAndBoxes;
class WindowFrame;
class WindowSteps;

class BookOpener : public QObject
{
    Q_OBJECT

public:
    // What opening a book asks of the window, the loans, the shelf and the open book's requests.
    struct Roles
    {
        WindowFrame &frame;
        WindowSteps &windowSteps;
        AccountView &account;
        WaitsAndBoxes &waits;
        ShellRequests &service;
        OpenBookRequests &bookService;
        LendingSteps &lending;
        ShelfSteps &shelfSide;
    };

    BookOpener(const Roles &roles, ReadingController &reading, BookInHand &book, ReadingTracker &tracker,
               QObject *parent = nullptr);
    ~BookOpener() override;

    // Whether an open would be refused now: a book is open or being opened, or mark deletions wait.
    bool isBusy(bool opening) const;
    // Opens the book of a shelf entry, whose book is the shelf's current record of it; the record's
    // node in the shelf moves the book's tile. Both are kept for the reading page laid out once the
    // service answered.
    void open(const ShelfEntry &entry, const QDomNamedNodeMap &shelfRecord);
    // Lays out the reading page for the book in hand and opens it; the follow-up of an open that waited
    // for the service.
    void startReading();
    void openDocument();
    void openPdfBook();
    bool openBookFile();
    void loadCurrentPdf(const QString &path);
    // Back to the shelf (the toolbar's way back), unless a prompt still needs the user.
    void backToShelf();
    // The loan of the open book ended (its shelf record says so): the book closes and the reader is told.
    void closeIfLoanEnded();
    // How often the loan of an open lent book is asked after (the service tells a loan's end only when
    // asked).
    void setLoanCheckInterval(int milliseconds) { m_loanCheck.setInterval(milliseconds); }
    // Says that a loan ended, offering its renewal where the service allows one.
    void tellLoanEnded(const ShelfBook &record);
    void leaveReading(bool saveRecord);
    // The pages of a PDF book were read, or could not be (then the reader goes back to the shelf).
    void finishLoad(bool loaded);
    void requestReadingRight();

    // Whether the book's files are complete; corrects the record's "downloadall" on the way.
    bool checkComplete(const QString &path);
    bool isLastPageOfBook(int page);
    bool isWithdrawnBoxOpen() const;
    // Writes an attribute of the book in hand to its record and the shelf file.
    void setRecordAttribute(const QString &name, const QString &value);

    // The reading service refused the right to read: the document opens with the service's marks only.
    void setReadingRightRefused() { m_readingRightRefused = true; }

    // The reading page.
    ReadWidget *readWidget() const { return m_readWidget; }
    CToolBar *toolBar() const { return m_toolBar; }
    QWidget *readingPage() const { return m_readingPage; }
    // The page was taken off the window's pages by the window itself.
    void forgetReadingPage() { m_readingPage = nullptr; }
    // The book's title as the title bar shows it while reading.
    QString readingTitle() const;
    void setSideBarShown(bool shown);
    // The window was maximised (fills) or restored: an open PDF book's view follows.
    void followWindowFill(bool fills);
    void switchDouble(bool doublePage);
    void clearSearch();

private:
    PdfPageView *pdfView() const;
    void createReadWidget(const QString &coverUrl, const QString &bookId);
    void selectReadingPage();
    void createPdfArea();
    void bookOpened();
    void removeReadingPage();

    Roles m_roles;
    ReadingController &m_reading;
    BookInHand &m_book;
    ReadingTracker &m_tracker;
    // The entry chosen on the shelf, its record and how the book is read, from the open on.
    struct Chosen
    {
        ShelfEntry entry;
        QDomNamedNodeMap record;
        BookPaging paging;
    };
    std::optional<Chosen> m_chosen;
    QString m_bookTitle;
    ReadWidget *m_readWidget = nullptr;
    CToolBar *m_toolBar = nullptr;
    QWidget *m_readingPage = nullptr;
    bool m_readingRightRefused = false;
    bool m_sideBarHiddenByUser = false;
    QTimer m_loanCheck;
};
