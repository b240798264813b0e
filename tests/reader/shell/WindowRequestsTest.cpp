// The window's requests on their own: the account's session goes with them, an offline batch's context goes
// only with the requests sent for that batch, and answers reach the route of their kind.
#include "reader/shell/WindowRequests.h"
#include "reader/shell/AccountController.h"
#include "reader/shell/ServiceAnswerFrame.h"
#include "tests/reader/shell/ShellServiceTest.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{

class WindowRequestsTest : public readertest::ShellServiceTest
{
protected:
    QWidget m_promptParent;
};

TEST_F(WindowRequestsTest, ABatchContextGoesWithTheRequestsSentForTheBatchOnly)
{
    startService();
    // Made once the service is there: the account takes its address from the settings.
    AccountController account;
    account.switchAccount("session-token");
    WindowRequests requests(&m_promptParent, account);
    QSignalSpy answered(&requests.frame(), &ServiceAnswerFrame::answered);
    requests.sendInBatch("batch-1", [&] {
        requests.send(ServiceRequests::RoleInfo, "BookId=b1");
        // A context of its own wins over the batch's.
        requests.send(ServiceRequests::RoleInfo, "BookId=b2", "own");
    });
    requests.send(ServiceRequests::RoleInfo, "BookId=b3");
    requests.waitForRequests();
    QCoreApplication::processEvents();

    QList<QByteArray> contexts;
    for (const QList<QVariant> &signal : answered)
        contexts << signal.at(0).toByteArray();
    std::sort(contexts.begin(), contexts.end());
    EXPECT_EQ(contexts, (QList<QByteArray>{"batch-1", "own"}));
    const QList<QJsonObject> logged = m_service.LoggedRequests();
    ASSERT_EQ(logged.size(), 3);
    for (const QJsonObject &request : logged)
        EXPECT_TRUE(request.value("headers").toObject().contains("Authorization")); // the log masks its value
}

TEST_F(WindowRequestsTest, AnAnswerReachesTheRouteOfItsKindWithItsContext)
{
    AccountController account;
    WindowRequests requests(&m_promptParent, account);
    QList<QByteArray> routed;
    requests.route(ServiceRequests::ReadingState, [&](const ServiceAnswer &answer) { routed << answer.context; });
    ASSERT_TRUE(requests.answerRoute(ServiceRequests::ReadingState));
    EXPECT_FALSE(requests.answerRoute(ServiceRequests::ReadingBook));

    requests.receiveAnswer(ServiceRequests::ReadingState, R"({"code":1,"isfinish":false,"readinglen":5})", "c1");
    // Without a route the answer passes the frame only; one that stops in the frame reaches no route.
    requests.receiveAnswer(ServiceRequests::ReadingBook, R"({"code":1})", "c2");
    requests.receiveAnswer(ServiceRequests::ReadingState, QByteArray(), "c3");
    EXPECT_EQ(routed, QList<QByteArray>{"c1"});
}

} // namespace
