// Opening a book from the shelf: the checks of its record and files, the reading right of a book that is
// not borrowed, and the reading page laid out for it.
#include "reader/shell/BookOpener.h"

#include "reader/common/ReaderSettings.h"
#include "reader/data/DefaultShelf.h"
#include "reader/data/DomDocument.h"
#include "reader/engine/BookFileState.h"
#include "reader/net/FormBody.h"
#include "reader/net/ServiceRequest.h"
#include "reader/shell/BookInHand.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/BorrowRequests.h"
#include "reader/shell/ReadingTracker.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/shell/SystemHelpers.h"
#include "reader/shell/TitleBar.h"
#include "reader/shell/WindowRoles.h"
#include "reader/view/PdfPageView.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ShelfList.h"
#include "reader/view/ShelfTileLook.h"
#include "reader/view/ToolBar.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>

namespace
{

// The reading right of a book that is not borrowed; the answer comes back as code 16.
QByteArray nonBorrowBody(const QString &bookPath, const QString &token)
{
    // The BookId sent is the file name up to its first dot, so a path ending in "1234.pdf" asks
    // for book "1234". The file must therefore be named after the book's id.
    const QList<QPair<QString, QString>> items{{"BookId", QFileInfo(bookPath).baseName()},
                                               {"version", ReaderSettings::current().appVersion()},
                                               {"systemtype", "app"},
                                               {"devicetype", "Windows"},
                                               {"networktype", connectionStateText()},
                                               {"SessionId", token}};
    return formBody(items);
}

// The service counts a lent book's remaining hours; below zero its loan has ended. A book that was
// never lent (read freely) also gets a negative count: only a lent one is held back.
bool loanHasEnded(const ShelfBook &record)
{
    // An empty or non-numeric count leaves the flag false, and the loan then counts as running.
    // With returned "false", "-3" has ended, while "0" and "" have not.
    bool number = false;
    const qint64 hours = record.readEnableHour.trimmed().toLongLong(&number);
    return record.returned == QLatin1String("false") && number && hours < 0;
}

const QString kLoanEndedText = QStringLiteral("该书借阅已到期，不能继续阅读，请重新借阅。");

} // namespace

// The loan is judged by the shelf's record, looked up afresh by user and book id, not by the copy
// in hand. It does nothing while the shelf is showing, outside borrow mode, or when no book id is
// set, so it may be called after any expiry answer.
void BookOpener::closeIfLoanEnded()
{
    if (m_book.isOnShelf() || !m_roles.account.isBorrowMode() || m_book.bookId().isEmpty())
        return;
    const ShelfBook record = ShelfBook::fromAttributes(
        m_roles.shelfSide.shelf().findBook("userid", m_roles.account.userId(), "bookid", m_book.bookId()));
    if (record.local || !loanHasEnded(record))
        return;
    // The book is closed before the reader is told, so it does not stay readable behind the box.
    // leaveReading also closes message boxes, so it has to come before the new one.
    leaveReading(true);
    tellLoanEnded(record);
}

void BookOpener::tellLoanEnded(const ShelfBook &record)
{
    QWidget *window = m_roles.frame.window();
    // Renewal is offered on the exact value "true" only; an empty or different value gives the
    // plain notice.
    if (record.renewEnable != QLatin1String("true"))
    {
        showMessageBox(window, QMessageBox::Information, QStringLiteral("借阅到期"), kLoanEndedText);
        return;
    }
    if (askQuestion(window, QMessageBox::Question, QStringLiteral("借阅到期"),
                    QStringLiteral("该书借阅已到期，是否续借？"), QStringLiteral("续借"), QStringLiteral("取消")))
    {
        // The edit condition is set before the request goes out, so that it already stands for a
        // renewal when the answer arrives.
        m_book.setEditCondition(BorrowRequests::conditionOf(QStringLiteral("Renew")));
        m_roles.bookService.bookRequests().requestBookOperation(record.bookId, QStringLiteral("Renew"));
    }
}

BookOpener::BookOpener(const Roles &roles, ReadingController &reading, BookInHand &book, ReadingTracker &tracker,
                       QObject *parent)
    : QObject(parent), m_roles(roles), m_reading(reading), m_book(book), m_tracker(tracker)
{
    // This is 600,000 ms, or ten minutes. The timer is only configured here: startReading starts
    // it for a lent book and leaveReading stops it.
    constexpr int kLoanCheckMs = 10 * 60 * 1000;
    m_loanCheck.setInterval(kLoanCheckMs);
    connect(&m_loanCheck, &QTimer::timeout, this, [this] {
        // The timer only asks for the remaining hours. Closing the book is left to
        // closeIfLoanEnded, which reads them from the shelf record.
        if (!m_book.isOnShelf() && !m_book.bookId().isEmpty())
            m_roles.bookService.bookRequests().requestExpireTimes({m_book.bookId()});
    });
}

BookOpener::~BookOpener() = default;

PdfPageView *BookOpener::pdfView() const
{
    return m_reading.pdfView();
}

// The record in hand is changed in every case, the shelf file only when it holds this user's book
// under the same path. Each successful call saves the file, so callers should write only when a
// value needs to change.
void BookOpener::setRecordAttribute(const QString &name, const QString &value)
{
    ShelfBook &current = m_book.record();
    current.setAttribute(name, value);
    DefaultShelf &shelf = m_roles.shelfSide.shelf();
    const QDomNamedNodeMap book = shelf.findBook("userid", m_roles.account.userId(), "filepath", current.filePath);
    if (book.count() == 0)
        return;
    shelf.setAttribute(book, name, value);
    shelf.save();
}

// The body is built from the reading controller's path, so open must have set that path first.
void BookOpener::requestReadingRight()
{
    if (m_roles.waits.checkOffline())
        return;
    m_roles.service.sendRouted(ServiceRequests::NonBorrow,
                               nonBorrowBody(m_reading.bookPath(), QString::fromUtf8(m_roles.account.account().token)));
}

bool BookOpener::isBusy(bool opening) const
{
    // m_readWidget doubles as the sign of an open book: createReadWidget sets it and
    // removeReadingPage clears it.
    return m_readWidget || m_reading.hasPendingDeletions() || opening;
}

// Runs the checks that decide whether the book is shown as a web page, downloaded, removed from
// the shelf or read. A local book, or any book while offline, goes straight to startReading; an
// online one is synchronised first and startReading follows later. The paths that stop at a
// message, a download or a deletion call endOpening, which lets go of the open begun by
// setOpening.
void BookOpener::open(const ShelfEntry &entry, const QDomNamedNodeMap &shelfRecord)
{
    QWidget *window = m_roles.frame.window();
    ReadingController &reading = m_reading;
    const ShelfBook &book = entry.book;
    // The choice is stored before the checks because startReading may run much later, when the
    // arguments of this call are gone. The paging is settled here once and steers every later
    // branch.
    m_chosen = Chosen{entry, shelfRecord, BookDocumentFactory::pagingOf(book.filePath, book.bookId)};
    m_book.setOpening(book.bookId);
    // The tile state is taken from the entry as it was chosen, before the code below writes any
    // attribute.
    const int state = shelfTileState(book);
    reading.setBookPath(book.filePath);
    m_bookTitle = book.name;
    const QString bookId = book.bookId;
    const QString syncBookId = m_roles.bookService.syncBookId();
    if (!syncBookId.isEmpty() && syncBookId != bookId)
        return;

    ShelfBook &record = m_book.record();
    // This copies the entry's book into the book in hand. "record" stays a reference to it, so
    // changes made through setRecordAttribute are visible in the checks below.
    record = book;
    const bool isLocal = record.local;
    const bool online = m_roles.account.isOnline();

    // Such a book needs no local file and no reading view, so it is finished here, ahead of the
    // file checks. The read time is written only when the page did open; a failed attempt leaves
    // the old time in place.
    if (m_chosen->paging.onWebPage)
    {
        if (!online)
            showMessageBox(window, QMessageBox::Information, QStringLiteral("提示"),
                           QStringLiteral("需要联网才可以继续访问~"));
        else if (m_roles.windowSteps.openWebPage(QStringLiteral("onlineepub"), true, bookId))
        {
            setRecordAttribute("readtime", QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss"));
            if (ShelfPage *page = m_roles.shelfSide.page())
                page->refreshBook(true, reading.bookPath(), shelfRecord);
            m_roles.shelfSide.markHistoryStale();
        }
        m_book.endOpening();
        return;
    }

    if (QFile::exists(reading.bookPath()))
    {
        // "-1" marks a download that has begun but not finished, so a file on disk is not enough
        // to open the book. BookOperationsController writes this value when a whole-book download
        // starts.
        if (record.download == "-1")
        {
            showMessageBox(window, QMessageBox::Information, QStringLiteral("提示"),
                           online ? QStringLiteral("书籍未下载完，请点击『继续下载』！")
                                  : QStringLiteral("网络连接已中断，请联网后再下载"));
            m_roles.waits.hideWait();
            m_book.endOpening();
            return;
        }
        // The file is there although the tile state is 0, so the record is brought in line with
        // the disk.
        if (state == 0)
            setRecordAttribute("download", "1");
    }
    else
    {
        // A local book cannot be fetched again from the service, so once its file is gone its
        // shelf entry is deleted after the notice.
        if (isLocal)
        {
            showMessageBox(window, QMessageBox::Warning, QStringLiteral("提示"),
                           QStringLiteral("该书为本地图书，请检查是否删除或移动到别处，确定删除书籍信息。"));
            m_book.endOpening();
            m_roles.shelfSide.deleteBook(reading.bookPath(), bookId, false);
            return;
        }
        // State -2 may go on without a file on disk. For the others a missing file means a
        // download, except state 0 while offline, which only gets the notice.
        if (state != -2)
        {
            if (state == 0 && !online)
                showMessageBox(window, QMessageBox::Information, QStringLiteral("提示"),
                               QStringLiteral("网络连接已中断，请联网后再下载"));
            else
                m_roles.lending.startDownload();
            m_book.endOpening();
            return;
        }
    }

    m_book.setOpenedFromHistory(false);
    if (isLocal)
    {
        startReading();
        m_book.endOpening();
        return;
    }
    if (online)
    {
        // The page count is asked for only when the record has none; its answer is stored as
        // "totalpagecount". It is separate from the sync, which is what the opening waits for.
        if (record.totalPageCount.isEmpty())
            m_roles.bookService.requestRoleInfo(bookId);
        m_roles.bookService.syncBook(bookId);
    }
    else
    {
        startReading();
    }
    m_book.setOpenRequested(true);
}

// May run long after open, so it first checks that the choice still stands, then the withdrawal
// and the loan, and only then builds the page. The order from createReadWidget on matters: the
// calls after it use m_readWidget and m_toolBar without a null check.
void BookOpener::startReading()
{
    QWidget *window = m_roles.frame.window();
    const ShelfBook &record = m_book.record();
    ShelfPage *shelfPage = m_roles.shelfSide.page();
    const QString filePath = record.filePath;
    // If another book was taken in hand while the service was answering, the path of the chosen
    // entry no longer matches the record. The late answer then ends the opening instead of showing
    // the wrong book.
    if (!shelfPage || !m_chosen || filePath.isEmpty() || m_chosen->entry.filePath() != filePath)
    {
        m_book.endOpening();
        return;
    }
    const ShelfEntry &tile = m_chosen->entry;
    const BookPaging paging = m_chosen->paging;
    const QString bookId = tile.bookId();
    const QString bookPath = m_reading.bookPath();
    // This comes before "downloadall" is tested further down, because it may correct that value in
    // the same record. The result also decides at the end whether a reading right is asked for.
    const bool complete = checkComplete(bookPath);

    if (!record.local && record.readEnable == "false")
    {
        // A second call while the box is up must not stack another one on it. Whatever the reader
        // answers, the book is not opened.
        if (!isWithdrawnBoxOpen() && askQuestion(window, QMessageBox::Question, QStringLiteral("下架"),
                                                 QStringLiteral("该图书已下架，不可再阅读，是否进行本地删除？"),
                                                 QStringLiteral("是"), QStringLiteral("否")))
            m_roles.shelfSide.deleteBook(record.filePath, record.bookId, true);
        m_book.endOpening();
        return;
    }

    // A borrowed book is read only while its loan runs; a renewable loan may be renewed from here.
    if (!record.local && m_roles.account.isBorrowMode() && loanHasEnded(record))
    {
        tellLoanEnded(record);
        m_book.endOpening();
        return;
    }

    // While a book is open the shelf tabs are out of reach ("退出阅读" is the way back); the title bar
    // takes its reading form before the reading view is laid out, so the pages are measured once.
    if (CTitleBar *titleBar = m_roles.frame.titleBar())
    {
        titleBar->setShelfMode(false, readingTitle());
        m_roles.frame.relayout();
    }
    createReadWidget(tile.coverPath(), bookId);
    if (!record.local && m_roles.account.isBorrowMode())
        m_loanCheck.start();
    // In a window that does not fill the screen, a book with fixed pages starts without its side
    // bar. m_sideBarHiddenByUser, the reader's own choice, is not written here.
    if (!m_roles.frame.fillsScreen() && !paging.reflows)
    {
        m_readWidget->setWindowNormal(false);
        m_readWidget->setSideBarVisible(false);
        m_readWidget->setSideBarShown(false);
    }
    m_readWidget->setPaging(paging);
    m_readWidget->setReadProgress(tile.readProgress());
    m_readWidget->setAuthor(tile.elidedAuthor());
    m_readWidget->setBookName(tile.elidedTitle());
    m_readWidget->setPublisher(tile.elidedPublisher());
    m_readWidget->setPosition(tile.position());
    selectReadingPage();
    m_toolBar->setPageText(QString());
    m_toolBar->setBookFormat(tile.format());
    m_toolBar->show();
    // An entry without a shelf node has an empty map, and then there is no tile to move.
    if (m_chosen->record.count() > 0)
        shelfPage->refreshBook(true, filePath, m_chosen->record);

    // For fixed pages the wait stays up while the pages load; finishLoad takes it down, or
    // openBookFile when the file cannot be opened.
    if (!paging.reflows)
        m_roles.waits.showWait(false, QStringLiteral("书籍加载中"));
    // A plain PDF file leaves here. Reflowing books and containers go on to openDocument, directly
    // or after the reading right.
    if (!paging.reflows && !paging.fromParts)
    {
        openPdfBook();
        return;
    }
    m_readWidget->setFontClass(record.fontInfo);
    if (!m_roles.account.isOnline() || m_roles.account.isBorrowMode())
    {
        openDocument();
        return;
    }
    const QString returnTime = record.returnTime;
    const QDateTime returnAt = QDateTime::fromString(returnTime, "yyyy-MM-dd hh:mm:ss");
    // An empty or unreadable return time never counts as expired; a time one minute ago does.
    const bool expired = !returnTime.isEmpty() && returnAt.isValid() && returnAt < QDateTime::currentDateTime();
    if (record.downloadAll == "true" && expired)
    {
        // The reading right is renewed first; the answer opens the document.
        m_roles.waits.showWait(false, QStringLiteral("书籍加载中"));
        requestReadingRight();
        return;
    }
    // Nothing has to be waited for, so the book opens first. A complete book without a return time
    // still asks for its right afterwards; if that answer calls openDocument again, the document
    // already set there stops it.
    openDocument();
    if (returnTime.isEmpty() && complete)
        requestReadingRight();
}

bool BookOpener::checkComplete(const QString &path)
{
    const bool complete = bookfiles::filesComplete(path);
    const QString correction = bookfiles::downloadAllCorrection(complete, m_book.record().downloadAll);
    // An empty correction means the record already agrees with the files, which spares a write of
    // the shelf file.
    if (!correction.isEmpty())
        setRecordAttribute("downloadall", correction);
    return complete;
}

// The box is recognised by its text among the window's descendants. The wording here must stay
// part of the question asked in startReading, and that box must have the window as an ancestor, or
// a second one could appear.
bool BookOpener::isWithdrawnBoxOpen() const
{
    for (const QMessageBox *box : m_roles.frame.window()->findChildren<QMessageBox *>())
        if (box->text().contains(QStringLiteral("该图书已下架")))
            return true;
    return false;
}

bool BookOpener::isLastPageOfBook(int page)
{
    const QString bookPath = m_reading.bookPath();
    // The record's "downloadall" as it was before this check corrects it.
    const QString downloadAll = m_book.record().downloadAll;
    // The check may write to the record and the shelf file, so this query is not free of side
    // effects. The older value has to be copied before it, not referenced.
    const bool complete = checkComplete(bookPath);
    return bookfiles::isLastPageOfBook(page, m_book.record().totalPageCount, pdfView()->totalPages(), complete,
                                       downloadAll, bookPath);
}
