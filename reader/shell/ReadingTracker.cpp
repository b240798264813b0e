/*
 * Keeps the reading progress of the open book and settles its position and finished state with the
 * service. saveReadingState() takes the figures from the opener's view or the PDF view, hands them
 * to reportReading() and writes them to the record in hand and the shelf. In the other direction,
 * position answers are stored in the view, and syncProgress() later offers them in a PDF book. The
 * end of a book runs from endReached() through onReadingState() to onReadingFinishedAnswer(), with
 * m_endReported holding back a second round. Until setOpener() is called no reading view is found
 * and nothing is saved.
 */
#include "reader/shell/ReadingTracker.h"

#include "reader/data/DefaultShelf.h"
#include "reader/data/DomDocument.h"
#include "reader/shell/BookInHand.h"
#include "reader/shell/BookOpener.h"
#include "reader/shell/MarkSync.h"
#include "reader/shell/ReadingRecords.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/shell/WindowRoles.h"
#include "reader/view/MyScrollArea.h"
#include "reader/view/PdfPageView.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReflowPageColumns.h"
#include "reader/view/ShelfList.h"

#include <QMessageBox>
#include <QWidget>

// Roles is copied, but its members are references, so the window, shelf and service objects behind
// them must outlive the tracker.
ReadingTracker::ReadingTracker(const Roles &roles, ReadingController &reading, BookInHand &book, QObject *parent)
    : QObject(parent), m_roles(roles), m_reading(reading), m_book(book)
{
}

ReadingTracker::~ReadingTracker() = default;

ReadWidget *ReadingTracker::readingView() const
{
    return m_opener ? m_opener->readWidget() : nullptr;
}

// False also when no book is open, so a caller that goes on to use the view must check
// readingView() itself.
bool ReadingTracker::isPdfReading() const
{
    const ReadWidget *view = readingView();
    return view && !view->reflows();
}

void ReadingTracker::saveReadingState()
{
    ReadWidget *view = readingView();
    if (!view)
        return;
    PdfPageView *pdfView = m_reading.pdfView();
    const bool pdf = isPdfReading();
    // A book that never showed a page was not read: its stored position and progress stay.
    if (pdf ? pdfView->pages().isEmpty() : !view->document())
        return;
    int progress = view->readProgress();
    // A PDF position is the page index as text, counted from zero; a reflowing book supplies its
    // own position string.
    QString position = pdf ? QString::number(pdfView->currentPage()) : view->position();
    // Done before either use, so that the shelf record and the report carry the same values.
    readingrecords::normalise(progress, position);
    const QDateTime now = QDateTime::currentDateTime();

    readingrecords::ShelfState state;
    state.progress = progress;
    state.position = position;
    state.doublePage = view->isDoublePage();
    // windowClosing() hides the window before saving, so this is false in a save made on closing.
    state.withSideBar = m_roles.frame.window()->isVisible();
    state.sideBarShown = view->sideBar() && view->sideBar()->isVisible();
    // Imported PDF files have no service behind them: only platform books are reported.
    if (!pdf || m_reading.bookPath().contains(QStringLiteral("ebk"), Qt::CaseInsensitive))
        reportReading(progress, position);
    // Font and theme are filled in for reflowing books only; for a PDF they keep the defaults of
    // ShelfState.
    if (!pdf)
    {
        state.fontInfo = view->fontClass();
        state.theme = view->theme();
    }

    ShelfBook &current = m_book.record();
    const QMap<QString, QString> attributes = readingrecords::shelfAttributes(state, now);
    DefaultShelf &shelf = m_roles.shelfSide.shelf();
    const QDomNamedNodeMap record = shelf.findBook("userid", m_roles.account.userId(), "filepath", current.filePath);
    // The record in hand takes the new values even if the shelf has no entry for this user and
    // path; the shelf is written only when one was found.
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        current.setAttribute(it.key(), it.value());
    if (record.count() > 0)
    {
        shelf.setAttributes(record, attributes);
        shelf.save();
    }
    // The reload follows the save, so the shelf is read again with the new progress already in it.
    m_roles.windowSteps.dropPendingCommand();
    m_roles.shelfSide.reloadShelf(QString());
}

void ReadingTracker::reportReading(int progress, const QString &position)
{
    ReadWidget *view = readingView();
    if (!view)
        return;
    PdfPageView *pdfView = m_reading.pdfView();
    const bool pdf = isPdfReading();
    readingrecords::ReadingState state;
    state.bookId = view->bookId();
    state.openTime = view->openTime();
    state.now = QDateTime::currentDateTime();
    state.progress = progress;
    state.qvbf = !pdf;
    if (pdf)
    {
        state.pageCount = m_book.record().totalPageCount;
        state.currentPage = QString::number(pdfView->currentPage());
        // The PDF interval is divided by 1000 to give whole seconds, so 65500 becomes 65; the
        // reflowing view's time below is used undivided.
        state.readingSeconds = static_cast<qint64>(pdfView->addReadingInterval() / 1000);
    }
    else
    {
        // Element 0 is the total and element 1 the current place; value() yields an empty string
        // if the list is shorter.
        const QStringList paragraphs = view->paragraphState();
        state.pageCount = paragraphs.value(0);
        state.currentPage = paragraphs.value(1);
        state.readingSeconds = static_cast<qint64>(view->addReadingTime());
    }
    const QVariantMap record = readingrecords::readingRecord(state);
    // The book reported may no longer be the one in hand (a hand-off clears that path): its record says.
    const QDomNamedNodeMap shelfRecord =
        m_roles.shelfSide.shelf().findBook("userid", m_roles.account.userId(), "bookid", state.bookId);
    const QString recorded = attributeValue(shelfRecord, "filepath");
    ReadingController &reading = m_reading;
    const bool qvbf = marksync::isQvbfPath(recorded.isEmpty() ? reading.bookPath() : recorded);
    // A qvbf path sends the position unchanged, any other path a page counted from one: index 4
    // goes out as "5". The last argument is true only if the shelf has a record of the book and
    // its bookmarktime is empty.
    reading.reportReading(record, view->marks(), qvbf, qvbf ? position : QString::number(pdfView->currentPage() + 1),
                          m_roles.account.account(),
                          !shelfRecord.isEmpty() && attributeValue(shelfRecord, "bookmarktime").isEmpty());
}

void ReadingTracker::requestServerMarks()
{
    m_roles.bookService.requestServerMarks();
}

void ReadingTracker::onReadingBookAnswer(const ServiceAnswer &reply)
{
    ReadWidget *view = readingView();
    if (!view)
        return;
    // The position has to be in the view before syncProgress() can offer it; until then
    // offerServerPosition() reports that it is still missing.
    view->setServerPosition(reply.values.value("startparar_charindex").toString(),
                            reply.values.value("ReadingTime").toString());
    m_roles.bookService.requestServerMarks();
}

void ReadingTracker::onReadingPosition(const ServiceAnswer &reply)
{
    ReadWidget *view = readingView();
    if (!view)
        return;
    view->setServerPosition(reply.values.value("pageno").toString(), reply.values.value("ReadingTime").toString());
    view->setMarksSynced(true);
    m_roles.bookService.requestServerMarks();
}

void ReadingTracker::endReached()
{
    // Offline, the flag stays down, so reaching the end again after reconnecting still asks the
    // service.
    if (m_endReported || !m_roles.account.isOnline())
        return;
    // Raised before the next check, so a guest or an already complete book is also settled here
    // without a request.
    m_endReported = true;
    if (m_book.record().complete == "true" || m_roles.account.isGuest())
        return;
    sendReadingFinished();
}

// Asks for the reading state and marks nothing as read itself; that request is made in
// showReadingFinished() once the user agrees.
void ReadingTracker::sendReadingFinished()
{
    ReadWidget *view = readingView();
    const QString bookId = view ? view->bookId() : m_book.record().bookId;
    m_reading.requestReadingState(bookId, m_roles.account.account());
}

void ReadingTracker::onReadingState(const ServiceAnswer &reply)
{
    const QVariantMap &answer = reply.values;
    m_endReported = true;
    const ShelfBook &current = m_book.record();
    if (answer.value("isfinish").toBool() && current.complete != "true")
        m_book.setAttribute(current.bookId, "complete", "true");
    // Stored before showReadingFinished(), which adds it to the time of this session; an answer
    // without the value counts as 0.
    m_earlierReadingSeconds = answer.value("readinglen").toLongLong();
    showReadingFinished();
}

void ReadingTracker::onReadingFinishedAnswer(const ServiceAnswer &)
{
    m_book.setAttribute(m_book.record().bookId, "complete", "true");
    m_endReported = false;
    showTip(m_roles.frame.window(), QStringLiteral("标记成功。"));
}

void ReadingTracker::showReadingFinished()
{
    ReadWidget *view = readingView();
    if (!view)
        return;
    PdfPageView *pdfView = m_reading.pdfView();
    qint64 seconds = 0;
    bool atEnd = false;
    if (isPdfReading())
    {
        seconds = static_cast<qint64>(pdfView->addReadingInterval() / 1000);
        atEnd = m_opener->isLastPageOfBook(pdfView->currentPage());
    }
    else
    {
        seconds = static_cast<qint64>(view->addReadingTime());
    }
    // With 90 seconds from the view and 600 from the service, the message is made for 690.
    const QString message = readingrecords::finishedMessage(seconds + m_earlierReadingSeconds);
    // The question comes last in the condition, so no box appears for an empty message or away
    // from the last page.
    if (!message.isEmpty() && atEnd &&
        askQuestion(m_roles.frame.window(), QMessageBox::Information, QStringLiteral("提示"), message,
                    QStringLiteral("确定"), QStringLiteral("取消")))
    {
        // The answer to the mark-as-read request clears the end-reported flag.
        m_reading.markBookRead(view->bookId(), m_roles.account.account());
        return;
    }
    // With no message or a refusal, the flag is lowered so that reaching the end can start the
    // enquiry again.
    m_endReported = false;
}

void ReadingTracker::syncProgressUnlessWaiting()
{
    if (isPdfReading() && !m_roles.waits.isWaitShown())
        syncProgress();
}

// Ends in one of three ways: the reader stays where they are, the attempt is undone to be repeated
// later, or the view jumps to the service's page.
void ReadingTracker::syncProgress()
{
    ReadWidget *view = readingView();
    PdfPageView *pdfView = m_reading.pdfView();
    if (!view || pdfView->isProgressSynced())
        return;
    // Set before the question can be shown, so a call arriving meanwhile returns at the check
    // above.
    pdfView->setProgressSynced(true);
    view->setMarksSynced(false);
    MyScrollArea *area = pdfView->scrollArea();
    if (area)
        area->setSyncActive(false);
    const int page = view->position().toInt();
    QString target;
    if (!offerServerPosition(page, target))
    {
        view->setPosition(view->position());
        return;
    }
    if (target.isEmpty())
    {
        // The service's position has not arrived yet: try again at the next scroll-area event.
        pdfView->setProgressSynced(false);
        view->setMarksSynced(true);
        if (area)
            area->setSyncActive(true);
        return;
    }
    view->setPosition(target);
    pdfView->scrollToOffset(pdfView->pageOffset(target.toInt()));
}

// False means stay on the current page. True with an empty target means no position is to be had
// yet, and true with a number means go to that page index.
bool ReadingTracker::offerServerPosition(int page, QString &target)
{
    ReadWidget *view = readingView();
    if (!view)
        return false;
    if (!view->hasServerPosition() || m_book.isOnShelf())
        return true;
    bool isNumber = false;
    const int served = view->serverPosition().toInt(&isNumber);
    // The service counts pages from one: a served "5" becomes index 4. Text that is not a number
    // becomes the current page, which the comparison below turns into no jump.
    const int serverPage = isNumber ? served - 1 : page;
    const int recorded = m_book.record().position.toInt();
    // The view stands on the first page although the record holds a later one, so no question is
    // asked.
    if (page == 0 && recorded != 0)
        return false;
    if (page == serverPage)
        return false;
    const QString question =
        QStringLiteral("您的帐号在") + view->serverPlace() + QStringLiteral("进行过阅读，是否跳转到上次阅读位置？");
    if (!view->messageBox(QMessageBox::Information, QStringLiteral("提示"), question, true))
        return false;
    if (serverPage >= 1 && m_reading.pdfView()->pageOffset(serverPage) == -1)
        return false;
    target = QString::number(serverPage);
    return true;
}

void ReadingTracker::windowClosing()
{
    m_roles.frame.window()->hide();
    saveReadingState();
    // The record and the position must leave before the program ends; their answers no longer matter.
    m_roles.service.finishRequests();
}

void ReadingTracker::windowStateChanged(bool minimised)
{
    ReadWidget *view = readingView();
    if (!view)
        return;
    if (minimised)
    {
        saveReadingState();
        return;
    }
    // The open time starts afresh when the window returns, so the next report does not reach back
    // to before it was minimised.
    view->resetOpenTime();
    if (isPdfReading())
        m_reading.pdfView()->readingTimer().start();
    else
        view->columns().loadPageView();
}
