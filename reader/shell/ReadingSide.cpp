/*
 * Joins the parts that open, read, sync and leave a book, and passes the window's calls on to
 * them. It is built in two steps: the constructor makes the requests and the sync, and attachShelf
 * makes the tracker, the opener and the paged view, so calls that reach the opener need
 * attachShelf first. Answers of the service arrive as signals of the reading controller or through
 * onNonBorrowReply, and end in the shelf record, the marks or the opener. The book in hand,
 * m_book, is the state these parts share.
 */
#include "reader/shell/ReadingSide.h"

#include "reader/data/DataFolder.h"
#include "reader/data/DefaultShelf.h"
#include "reader/data/DomDocument.h"
#include "reader/data/FileLog.h"
#include "reader/data/ServerMarkMerge.h"
#include "reader/shell/BookInHand.h"
#include "reader/shell/BookOpener.h"
#include "reader/shell/BorrowRequests.h"
#include "reader/shell/ReadingTracker.h"
#include "reader/shell/ResponseRules.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/shell/SystemHelpers.h"
#include "reader/shell/WindowRoles.h"
#include "reader/view/PdfPageView.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ShelfEntry.h"

#include <QMap>
#include <QStackedWidget>

namespace
{

const QString kBothNotesKept = QStringLiteral("有笔记在另一台设备上也修改过，两处的文字都已保留在笔记中。");

} // namespace

// Works with the controller passed in, or makes and owns one when given null. m_reading refers to
// *m_ownReading in the second case, so m_ownReading has to be declared before it in the class:
// members are initialised in the order of their declaration.
ReadingSide::ReadingSide(BookInHand &book, ReadingController *reading, const Roles &roles, Links links, QObject *parent)
    : QObject(parent), m_book(book), m_ownReading(reading ? nullptr : std::make_unique<ReadingController>()),
      m_reading(reading ? *reading : *m_ownReading), m_roles(roles)
{
    m_requests = std::make_unique<BookRequests>(std::move(links.requests));
    BookSync::Host sync = std::move(links.sync);
    // The callbacks look up m_opener and m_shelf when they run, not now: both are still null here
    // and are set by attachShelf, so no sync may reach them before that.
    sync.currentBookId = [this] { return m_book.bookId(); };
    sync.isWithdrawnBoxOpen = [this] { return m_opener->isWithdrawnBoxOpen(); };
    sync.endOpening = [this] { m_book.endOpening(); };
    sync.setAttribute = [this](const QString &bookId, const QString &name, const QString &value) {
        m_book.setAttribute(bookId, name, value);
    };
    sync.deleteBook = [this](const QString &path, const QString &bookId) { m_shelf->deleteBook(path, bookId, true); };
    sync.reloadShelf = [this] { m_shelf->reloadShelf(QString()); };
    sync.openRequested = [this] { return m_book.isOpenRequested(); };
    sync.startDownload = [this] { m_roles.lending.startDownload(); };
    m_sync = std::make_unique<BookSync>(std::move(sync));
    connectReading();
}

// To be called once, since the assertion is gone in release builds. The order matters: the opener
// takes a reference to the tracker, so the tracker is made first.
void ReadingSide::attachShelf(ShelfSteps &shelf)
{
    Q_ASSERT(!m_shelf);
    m_shelf = &shelf;
    m_tracker =
        std::make_unique<ReadingTracker>(ReadingTracker::Roles{m_roles.frame, m_roles.windowSteps, m_roles.account,
                                                               m_roles.waits, m_roles.service, *this, shelf},
                                         m_reading, m_book);
    m_opener =
        std::make_unique<BookOpener>(BookOpener::Roles{m_roles.frame, m_roles.windowSteps, m_roles.account,
                                                       m_roles.waits, m_roles.service, *this, m_roles.lending, shelf},
                                     m_reading, m_book, *m_tracker);
    // The tracker and the opener need each other; the tracker gets its pointer here, once the
    // opener exists.
    m_tracker->setOpener(m_opener.get());
    createPdfView();
}

ReadingSide::~ReadingSide()
{
    // The paged view's pages sit in the window's widgets, and a session's controller outlives the window.
    m_reading.dropPdfView();
    // A controller passed in lives on, so it is left without the sender it was given for this
    // window.
    m_reading.setSender({});
}

void ReadingSide::connectReading()
{
    // The next fetch of a book asks for what changed since the service took its marks last.
    connect(&m_reading, &ReadingController::signal_serverMarks, this, &ReadingSide::applyServerMarks);
    connect(&m_reading, &ReadingController::signal_marksUploaded, this,
            [this](const QString &createTime, const QString &bookId) {
                // The book id comes with the signal, because another book may be in hand by the
                // time the upload is answered.
                m_book.setAttribute(bookId, "bookmarktime", createTime);
            });
    connect(&m_reading, &ReadingController::signal_marksStored, this, &ReadingSide::takeStoredMarks);
    connect(&m_reading, &ReadingController::signal_readingRecordsAdded, this, [this] {
        // The connection is made in the constructor, so the signal can arrive before a shelf is
        // attached.
        if (m_shelf)
            m_shelf->readingRecordAdded(m_book.bookId());
    });
}

// What the paged view reports (the book read or not, the last page reached, every page of a container
// there) goes to the opener and the reading records.
void ReadingSide::createPdfView()
{
    PdfPageView *view = m_reading.createPdfView(m_roles.frame.window());
    view->setLastPageRule([this](int page) { return m_opener->isLastPageOfBook(page); });
    view->setMemoryTrim(trimWorkingSet);
    // The opener and the tracker are the receivers here, so both must exist before these
    // connections are made; that is why attachShelf calls this last.
    connect(view, &PdfPageView::signal_loadFinished, m_opener.get(), &BookOpener::finishLoad);
    connect(view, &PdfPageView::signal_lastPageShown, m_tracker.get(), &ReadingTracker::endReached);
    connect(view, &PdfPageView::signal_waitDone, this, [this] { m_roles.waits.hideWait(); });
    connect(view, &PdfPageView::signal_allPagesLoaded, this, [this] {
        // Written only while the record does not say so yet, which spares a shelf write each time
        // a complete book is loaded.
        if (m_book.record().downloadAll != "true")
            m_opener->setRecordAttribute("downloadall", "true");
    });
}

ReadingController::Account ReadingSide::account() const
{
    return m_roles.account.account();
}

// Both are asked while the window's children are destroyed too, after the opener is gone.
ReadWidget *ReadingSide::readWidget() const
{
    return m_opener ? m_opener->readWidget() : nullptr;
}

CToolBar *ReadingSide::toolBar() const
{
    return m_opener ? m_opener->toolBar() : nullptr;
}

PdfPageView *ReadingSide::pdfView() const
{
    return m_reading.pdfView();
}

// The list keeps a copy of each record, which writes to the shelf (the download state, the reading
// state, corrected flags) may have overtaken: the book opens with the shelf's own record. A book the
// shelf no longer holds does not open.
void ReadingSide::openBook(const ShelfEntry &entry)
{
    // The order of the tests matters: m_opener exists only once m_shelf is set, so m_shelf is
    // tested before isBusy is asked.
    if (entry.filePath().isEmpty() || !m_shelf || !m_shelf->list() || m_opener->isBusy(m_book.isOpening()))
        return;
    // The user and the file must both match, so another user's record of the same file is not
    // taken.
    const QDomNamedNodeMap record =
        m_shelf->shelf().findBook("userid", m_roles.account.userId(), "filepath", entry.filePath());
    if (record.isEmpty())
        return;
    // Only the book data is replaced; whatever else the entry carries is passed on as the list
    // gave it.
    ShelfEntry current = entry;
    current.book = ShelfBook::fromAttributes(record);
    m_opener->open(current, record);
}

void ReadingSide::startReading()
{
    m_opener->startReading();
}

void ReadingSide::backToShelf()
{
    m_opener->backToShelf();
}

void ReadingSide::leaveReading()
{
    m_opener->leaveReading(true);
}

void ReadingSide::setRecordAttribute(const QString &name, const QString &value)
{
    m_opener->setRecordAttribute(name, value);
}

QString ReadingSide::bookPath() const
{
    return m_reading.bookPath();
}

void ReadingSide::setBookPath(const QString &path)
{
    m_reading.setBookPath(path);
}

void ReadingSide::deleteMark(const QByteArray &ruid)
{
    m_reading.deleteMark(ruid, account());
}

// The sync starts first in both modes. Outside borrow mode reading starts at once; in borrow mode
// only the read rule is requested here, and the start is left to what follows its answer.
void ReadingSide::syncBook(const QString &bookId)
{
    m_sync->sync(bookId);
    if (!m_roles.account.isBorrowMode())
        startReading();
    else
        m_requests->requestReadRule(bookId);
}

QString ReadingSide::syncBookId() const
{
    return m_sync->bookId();
}

void ReadingSide::requestRoleInfo(const QString &bookId)
{
    m_requests->requestRoleInfo(bookId);
}

void ReadingSide::requestServerMarks()
{
    // Always from the book's sync time: a whole fetch lists no deletions. A mark made here whose id is not
    // known yet comes back with it all the same, since the service took it at or after that time.
    m_reading.requestServerMarks(m_book.bookId(), m_book.record().bookmarkTime, account());
}

void ReadingSide::editBook(const QString &condition)
{
    // A negative number means the text matches no known condition: the stored condition then stays
    // as it was, but the request still goes out with the text as given.
    const int number = BorrowRequests::conditionOf(condition);
    if (number >= 0)
        m_book.setEditCondition(number);
    // The book in hand comes first; before there is one, the book the user wants to open stands in
    // for it.
    m_requests->requestBookOperation(m_book.bookId().isEmpty() ? m_book.wantedBookId() : m_book.bookId(), condition);
}

void ReadingSide::requestBookInfo(bool refresh)
{
    // A refresh concerns the book already in hand, any other request the one still wanted.
    const QString bookId = refresh ? m_book.bookId() : m_book.wantedBookId();
    m_requests->requestBookList({bookId}, refresh);
}

// Handles three codes and ignores the rest: 3 brings a message with offers, 1 goes on with opening
// or downloading, and -1 is a refusal.
void ReadingSide::onNonBorrowReply(int code, const QString &message, const QVariantMap &data)
{
    QWidget *window = m_roles.frame.window();
    if (code == 3)
    {
        if (message.isEmpty())
        {
            showMessageBox(window, QMessageBox::Warning, QStringLiteral("提示"), QStringLiteral("未获得内容"));
            return;
        }
        // The offers and the message are stored before the branch below, so they are in place
        // whether the box is shown over an open document or the document is opened first.
        m_roles.lending.keepReadingOffer(data.value("purchase").toBool(), data.value("freepda").toBool(),
                                         data.value("reserve").toBool());
        m_book.readRules().message = message;
        if (readWidget() && readWidget()->document())
        {
            m_roles.lending.showReadingOffer();
            return;
        }
        m_roles.waits.hideWait();
        m_opener->openDocument();
        return;
    }
    if (code == 1)
    {
        const bool complete = m_opener->checkComplete(m_reading.bookPath());
        // Read before the return time is written below, so that it tells how the record stood
        // before this answer.
        const bool returnTimeWasEmpty = m_book.record().returnTime.isEmpty();
        // A missing "resultentity" or "Result" reads as false, and the return time is then left
        // alone.
        if (data.value("resultentity").toMap().value("Result").toBool())
            m_opener->setRecordAttribute("returntime",
                                         data.value("ResponseData").toMap().value("ReturnTime").toString());
        // A reflowable book counts as open by its document, a PDF book by having at least one page
        // in the paged view.
        const bool documentOpen = readWidget() && (readWidget()->document() || !pdfView()->pages().isEmpty());
        // A complete book that is already open and had no return time needs nothing more. With an
        // earlier return time the checks below still run.
        if (returnTimeWasEmpty && complete && documentOpen)
            return;
        if (!complete)
        {
            // One download at a time: while one runs the user is only told to wait, otherwise the
            // whole book is fetched.
            if (m_roles.lending.isDownloading())
                showMessageBox(window, QMessageBox::Information, QStringLiteral("提示"),
                               QStringLiteral("当前书架有书籍正在下载，请稍后再试"));
            else
                m_roles.lending.continueDownload(true);
            return;
        }
        const QString fileType = m_book.record().fileType;
        const int totalPages = m_book.record().totalPageCount.toInt();
        if (fileType == "0")
        {
            // With no page shown the book is opened; with some missing only the rest is fetched.
            // With 80 of 120 pages loaded the download goes on, with 120 nothing happens. A page
            // count that is not a number reads as 0 and starts no download.
            if (pdfView()->pages().isEmpty())
                m_opener->openDocument();
            else if (pdfView()->pages().size() < totalPages)
                m_roles.lending.continueDownload(false);
        }
        else if (fileType == "1" && readWidget() && !readWidget()->document())
        {
            m_opener->openDocument();
        }
        return;
    }
    if (code == -1)
    {
        showMessageBox(window, QMessageBox::Warning, QStringLiteral("提示"), message);
        // The opener learns of the refusal before openDocument runs, so that the opening can take
        // it into account.
        m_opener->setReadingRightRefused();
        m_roles.waits.hideWait();
        m_opener->openDocument();
    }
}

void ReadingSide::applyServerMarks(const QVariantList &entries, const QString &serverTime)
{
    // The view knows best how its book is laid out; the shelf record answers only when there is no
    // view.
    const bool qvbf = readWidget() ? readWidget()->reflows() : m_book.record().qvbfFlag == "true";
    const int totalPages = m_book.record().totalPageCount.toInt();
    QList<MarkRecord> records;
    for (const QVariant &entry : entries)
        records.append(ResponseRules::serverMark(entry.toMap(), qvbf, totalPages));
    if (!readWidget())
    {
        // Without a reading view the records have nowhere to go.
        FileLog::write("10038", QString("server marks %1, no reading view").arg(records.size()).toUtf8());
        // Returning here leaves "bookmarktime" unmoved, so the next fetch asks for these marks
        // again.
        return;
    }
    int conflicts = 0;
    servermarks::applyServerRecords(readWidget()->marks(), records, &conflicts);
    // The time moves on only after the marks are merged, and under the id of the view's book,
    // whose marks they went into. An answer without a time keeps the old one, and the next fetch
    // covers the same span again.
    if (!serverTime.isEmpty())
        m_book.setAttribute(readWidget()->bookId(), "bookmarktime", serverTime);
    if (conflicts > 0)
        showTip(m_roles.frame.window(), kBothNotesKept);
    // The marks are flagged as synced before the two offers of a reading position are made.
    readWidget()->setMarksSynced(true);
    readWidget()->offerLastPosition();
    pdfView()->offerServerPage();
}

void ReadingSide::takeStoredMarks(const QVariantList &stored)
{
    // One answer can hold marks of several books, for example from the offline queue, so they are
    // grouped by book and each book's marks are opened once.
    QMap<QString, QList<servermarks::StoredMark>> books;
    for (const QVariant &entry : stored)
    {
        const QVariantMap item = entry.toMap();
        servermarks::StoredMark mark;
        // The presence of "coordinate" tells the kind of book: an item without it is read as a
        // mark of a reflowable book. The page count is given as 0, since the item may belong to a
        // book other than the one in hand.
        mark.record = ResponseRules::serverMark(item, !item.contains("coordinate"), 0);
        mark.sentTime = ResponseRules::createTimeOf(item.value("DateTime").toString());
        mark.conflict = item.value("conflict").toBool();
        books[item.value("BookId").toString()].append(mark);
    }
    bool conflict = false;
    QList<QByteArray> gone;
    for (auto it = books.cbegin(); it != books.cend(); ++it)
    {
        // The open book's marks are written through its view, which holds its documents in memory.
        ReadWidget *view = readWidget();
        const bool open = view && view->bookId() == it.key();
        ReadingMarks own;
        if (!open)
        {
            own.open(DataFolder::current().bookmarkFile(), DataFolder::current().bookNoteFile());
            own.setBookId(it.key());
            own.setUserId(m_roles.account.userId());
            // The first mark decides for the whole group: an end that starts with a brace means a
            // PDF book. A group is created only by appending to it, so first() has an element.
            own.setPdfBook(it->first().record.end.startsWith(QLatin1Char('{')));
        }
        ReadingMarks &marks = open ? view->marks() : own;
        // The ids returned are collected and deleted after the loop, when the marks of all the
        // books have been taken in.
        for (const QString &ruid : servermarks::takeStoredMarks(marks, *it))
            gone.append(ruid.toUtf8());
        for (const servermarks::StoredMark &mark : *it)
            conflict = conflict || mark.conflict;
    }
    // Deleted here while their upload was under way (or waited offline): the service deletes them too.
    for (const QByteArray &ruid : gone)
        m_reading.deleteMark(ruid, account());
    // One tip is enough, however many marks or books had a conflict.
    if (conflict)
        showTip(m_roles.frame.window(), kBothNotesKept);
}
