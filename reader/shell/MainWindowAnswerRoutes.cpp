// Which topic reads the answer to each request the window's topics send: the controller that asked, or
// the window's own state. Requests not named here pass the common answer frame only; what the window
// forgets when an answer stops in the frame is said here too.
#include "reader/shell/MainWindow.h"

#include "reader/shell/BookLending.h"
#include "reader/shell/BookOpener.h"
#include "reader/shell/BookOperationsController.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/BookSync.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/OffersController.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ReadingTracker.h"
#include "reader/shell/ServiceAnswerFrame.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/WindowRequests.h"

void MainWindow::routeAnswers()
{
    const auto route = [this](const ServiceRequest &request, ServiceAnswered answered) {
        m_requests->route(request, std::move(answered));
    };
    // Book information and loans: the book-operations controller, for the book being handled.
    route(ServiceRequests::EditBook, [this](const ServiceAnswer &reply) {
        m_lending->operations().operationAnswered(reply, m_book.editCondition(), m_book.bookId());
    });
    route(ServiceRequests::Catalogue,
          [this](const ServiceAnswer &reply) { m_lending->operations().catalogueAnswered(reply); });
    route(ServiceRequests::RoleInfo,
          [this](const ServiceAnswer &reply) { m_lending->operations().roleInfoAnswered(m_book.bookId(), reply); });
    route(ServiceRequests::BookButton,
          [this](const ServiceAnswer &reply) { m_lending->operations().bookButtonAnswered(m_book.bookId(), reply); });
    route(ServiceRequests::BookList, [this](const ServiceAnswer &reply) {
        if (m_readingSide->bookRequests().isListMerging())
            m_lending->operations().mergeBookList(reply.values);
        else
            m_lending->operations().addListedBook(reply.values);
    });
    route(ServiceRequests::ReadRule, [this](const ServiceAnswer &reply) {
        m_book.readRules() = ReadRules::fromAnswer(reply.values);
        m_readingSide->startReading();
    });
    route(ServiceRequests::SyncBook, [this](const ServiceAnswer &reply) { m_readingSide->bookSync().answered(reply); });

    // The shelf and its expiry times: the shelf controller.
    route(ServiceRequests::ShelfSync, [this](const ServiceAnswer &reply) {
        m_shelfController->shelfSyncAnswered(reply, m_account->userId());
    });
    route(ServiceRequests::ExpireTimes, [this](const ServiceAnswer &reply) {
        m_shelfController->expireTimesAnswered(reply, m_readingSide->bookRequests().expiryList(), m_account->userId(),
                                               m_account->isBorrowMode());
        // A loan that ended while its book is open ends the reading too.
        m_readingSide->opener().closeIfLoanEnded();
    });

    // Offers around a book: the offers controller.
    route(ServiceRequests::PdaTips, [this](const ServiceAnswer &reply) { m_lending->offers().pdaTipsAnswered(reply); });
    route(ServiceRequests::OnlineBorrow,
          [this](const ServiceAnswer &reply) { m_lending->offers().onlineBorrowAnswered(reply); });
    route(ServiceRequests::Recommend,
          [this](const ServiceAnswer &reply) { m_lending->offers().recommendAnswered(reply); });
    route(ServiceRequests::NonBorrow, [this](const ServiceAnswer &reply) {
        hideWait();
        if (m_readingSide->readWidget())
            m_readingSide->onNonBorrowReply(reply.status, reply.message, reply.values);
    });

    // Reading records of the open book: the reading tracker.
    route(ServiceRequests::ReadingPosition,
          [this](const ServiceAnswer &reply) { m_readingSide->tracker().onReadingPosition(reply); });
    route(ServiceRequests::ReadingBook,
          [this](const ServiceAnswer &reply) { m_readingSide->tracker().onReadingBookAnswer(reply); });
    route(ServiceRequests::ReadingState,
          [this](const ServiceAnswer &reply) { m_readingSide->tracker().onReadingState(reply); });
    route(ServiceRequests::ReadingFinished,
          [this](const ServiceAnswer &reply) { m_readingSide->tracker().onReadingFinishedAnswer(reply); });

    const ServiceAnswerFrame *frame = &m_requests->frame();
    connect(frame, &ServiceAnswerFrame::noAnswer, this, [this] {
        m_book.setWantedBookId(QString());
        hideWait();
    });
    connect(frame, &ServiceAnswerFrame::errorPage, this, [this] {
        m_lending->flow().state().operationPending = false;
        m_book.setOpenRequested(false);
        hideWait();
    });
    connect(frame, &ServiceAnswerFrame::refused, this, [this] {
        m_lending->flow().state().fullDownload = false;
        m_lending->flow().state().requested = false;
        hideWait();
        m_book.setWantedBookId(QString());
    });
}
