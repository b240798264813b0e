// The window's side of the offline queue on its own: what the topics keep, queue and want sent goes out as
// signals, and a batch of a kind the service takes directly goes out as its request with the batch's context.
#include "reader/shell/OfflineSender.h"
#include "reader/shell/AccountController.h"
#include "reader/shell/ServiceAnswerFrame.h"
#include "reader/shell/WindowRequests.h"
#include "tests/reader/shell/ShellServiceTest.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{

class OfflineSenderTest : public readertest::ShellServiceTest
{
protected:
    // Both lookups yield null, which limits these tests to the kinds sendBatch can post without a
    // controller of the reading side.
    OfflineSender::Senders noControllers()
    {
        return {[] { return nullptr; }, [] { return nullptr; }};
    }

    // Declared before any sender a test creates on its stack, so the parent and the account
    // outlive the objects that refer to them.
    QWidget m_promptParent;
    AccountController m_account;
};

TEST_F(OfflineSenderTest, KeptQueuedAndWantedSendsGoOutAsSignals)
{
    WindowRequests requests(&m_promptParent, m_account);
    OfflineSender sender(requests, m_account, noControllers());
    QSignalSpy kept(&sender, &OfflineSender::signal_entry);
    QSignalSpy queued(&sender, &OfflineSender::signal_queued);
    QSignalSpy sends(&sender, &OfflineSender::signal_sendWanted);
    sender.keep(QVariantMap{{"bookid", "b1"}}, "offlog");
    sender.queue("bookdel", QVariantList{"x"});
    sender.sendKept();
    ASSERT_EQ(kept.size(), 1);
    // The argument order differs between the signals: signal_entry has the kind second,
    // signal_queued has it first.
    EXPECT_EQ(kept.at(0).at(1).toString(), "offlog");
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued.at(0).at(0).toString(), "bookdel");
    EXPECT_EQ(sends.size(), 1);
}

TEST_F(OfflineSenderTest, BatchesTheServiceTakesDirectlyGoOutWithTheirContext)
{
    startService();
    m_account.switchAccount("session-token");
    WindowRequests requests(&m_promptParent, m_account);
    OfflineSender sender(requests, m_account, noControllers());
    QSignalSpy answered(&requests.frame(), &ServiceAnswerFrame::answered);
    const struct
    {
        const char *kind;
        const char *mode;
        // An empty path stands for a kind that must send nothing. The two bookdel rows differ only
        // in the login mode, which selects the address.
        QString path;
    } cases[] = {{"classopr", "", "/fxapi/BookShelfClassifyBatchEdit"},
                 {"bookdel", "", "/ebookapisso/api/BatchReleaseBF"},
                 {"bookdel", "borrow", "/ebookapisso/api/EBookReturn"},
                 {"unknown", "", QString()}};
    for (const auto &c : cases)
    {
        m_account.setLoginInfo({{"mode", c.mode}});
        // The service's log grows over the cases, so each one is measured against the length
        // before its own batch.
        const int logged = m_service.LoggedRequests().size();
        answered.clear();
        sender.sendBatch(c.kind, QVariantList{QVariantMap{{"BookID", "b1"}}}, "batch");
        requests.waitForRequests();
        // The requests have finished by now; this delivers events still pending, so that the
        // answered signal is counted in this case and not in the next.
        QCoreApplication::processEvents();
        const QList<QJsonObject> requestsLogged = m_service.LoggedRequests();
        if (c.path.isEmpty())
        {
            EXPECT_EQ(requestsLogged.size(), logged) << c.kind;
            EXPECT_TRUE(answered.isEmpty()) << c.kind;
            continue;
        }
        ASSERT_EQ(requestsLogged.size(), logged + 1) << c.kind << c.mode;
        EXPECT_EQ(requestsLogged.last().value("path").toString(), c.path) << c.kind << c.mode;
        ASSERT_EQ(answered.size(), 1) << c.kind << c.mode;
        // The context comes back unchanged as the first argument, which is how the queue
        // recognises the batch an answer belongs to.
        EXPECT_EQ(answered.at(0).at(0).toByteArray(), "batch") << c.kind << c.mode;
    }
}

} // namespace
