// Which topic reads the answer to each request the window's topics send: the controller that asked, or
// the window's own state. Requests not named here pass the common answer frame only.
#include "reader/shell/MainWindow.h"

#include "reader/shell/BookLending.h"
#include "reader/shell/BookOperationsController.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/BookSync.h"
#include "reader/shell/OffersController.h"
#include "reader/shell/ReadingTracker.h"
#include "reader/shell/ShelfController.h"

void MainWindow::routeAnswers()
{
    const auto route = [this](const ServiceRequest &request, ServiceAnswered answered) {
        m_answerRoutes.insert(request.code, std::move(answered));
    };
    // Book information and loans: the book-operations controller, for the book being handled.
    route(ServiceRequests::EditBook, [this](const ServiceAnswer &reply) {
        m_lending->operations().operationAnswered(reply, m_editCondition, currentBookId());
    });
    route(ServiceRequests::Catalogue,
          [this](const ServiceAnswer &reply) { m_lending->operations().catalogueAnswered(reply); });
    route(ServiceRequests::RoleInfo,
          [this](const ServiceAnswer &reply) { m_lending->operations().roleInfoAnswered(currentBookId(), reply); });
    route(ServiceRequests::BookButton,
          [this](const ServiceAnswer &reply) { m_lending->operations().bookButtonAnswered(currentBookId(), reply); });
    route(ServiceRequests::BookList, [this](const ServiceAnswer &reply) {
        if (m_bookRequests->isListMerging())
            m_lending->operations().mergeBookList(reply.values);
        else
            m_lending->operations().addListedBook(reply.values);
    });
    route(ServiceRequests::ReadRule, [this](const ServiceAnswer &reply) {
        m_readRules = ReadRules::fromAnswer(reply.values);
        startReading();
    });
    route(ServiceRequests::SyncBook, [this](const ServiceAnswer &reply) { m_bookSync->answered(reply); });

    // The shelf and its expiry times: the shelf controller.
    route(ServiceRequests::ShelfSync, [this](const ServiceAnswer &reply) {
        m_shelfController->shelfSyncAnswered(reply, userId(),
                                             ruleAttributes(m_lending->operations().operation(), m_editCondition));
    });
    route(ServiceRequests::ExpireTimes, [this](const ServiceAnswer &reply) {
        m_shelfController->expireTimesAnswered(reply, m_bookRequests->expiryList(), userId(), !isNotBorrowMode());
    });

    // Offers around a book: the offers controller.
    route(ServiceRequests::PdaTips, [this](const ServiceAnswer &reply) { m_lending->offers().pdaTipsAnswered(reply); });
    route(ServiceRequests::OnlineBorrow,
          [this](const ServiceAnswer &reply) { m_lending->offers().onlineBorrowAnswered(reply); });
    route(ServiceRequests::Recommend,
          [this](const ServiceAnswer &reply) { m_lending->offers().recommendAnswered(reply); });
    route(ServiceRequests::NonBorrow, [this](const ServiceAnswer &reply) {
        deleteWaitBox();
        if (readWidget())
            onNonBorrowReply(reply.status, reply.message, reply.values);
    });

    // Reading records of the open book: the reading tracker.
    route(ServiceRequests::ReadingPosition, [this](const ServiceAnswer &reply) { m_tracker->onReadingPosition(reply); });
    route(ServiceRequests::ReadingBook, [this](const ServiceAnswer &reply) { m_tracker->onReadingBookAnswer(reply); });
    route(ServiceRequests::ReadingState, [this](const ServiceAnswer &reply) { m_tracker->onReadingState(reply); });
    route(ServiceRequests::ReadingFinished,
          [this](const ServiceAnswer &reply) { m_tracker->onReadingFinishedAnswer(reply); });
}

ServiceAnswered MainWindow::answerRoute(const ServiceRequest &request) const
{
    return m_answerRoutes.value(request.code);
}

void MainWindow::sendRouted(const ServiceRequest &request, const QByteArray &body, const QByteArray &context)
{
    sendTo(request, body, answerRoute(request), context);
}
