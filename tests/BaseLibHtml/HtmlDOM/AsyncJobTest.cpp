// Server-page and recordset jobs: they run on a data thread, come back on the GUI thread to the window
// that their parser names, and bring their failures with them.

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/HtmlDOM/AsyncJobThreads.h"
#include "BaseLib/HtmlDOM/AsyncPageJob.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/HttpClient/SqlSelect.h"
#include "tests/BaseLib/HttpClient/RecordStreamBytes.h"
#include "tests/BaseLib/HttpClient/ServerPageServer.h"
#include "tests/support/FakePageParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using httptest::ServerPageServer;

// Stands in for the host window: completes what comes back and notes the thread it ran on.
class JobWindow : public CBase, public asyncjobs::CJobReceiver
{
public:
    // The flag is set before Complete(), which leads to Requester::Done and the counter the tests
    // wait on, so it is settled by the time a test reads it.
    void OnAsyncJobDone(CAsyncJob *job) override
    {
        onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        job->Complete();
    }
    bool onGuiThread = false;
};

// Receives the outcome of a job. The starting values differ from the outcomes the tests expect
// (status 1, records -1), so a check cannot pass on a field that Done left alone.
class Requester : public CHtmlBase
{
public:
    // The cast down from CBase holds because the jobs carrying this callback are built with a
    // Requester beside it. A job that is not a recordset job leaves records untouched, and the
    // counter goes up last, after the results are in place.
    static void Done(CBase *requester, CServerPageJob *job)
    {
        auto *own = static_cast<Requester *>(requester);
        own->status = job->GetStatus();
        own->error = job->GetJobError();
        if (auto *records = dynamic_cast<CRecordSetPageJob *>(job))
            own->records = records->GetRecordSet()->GetRecordCount();
        ++own->completions;
    }
    int completions = 0;
    std::int32_t status = 1;
    std::string error;
    int records = -1;
};

// Fails by an exception instead of a -1 result, so the thread function has to turn it into a job
// error. Run touches no client or page, which is why the tests may pass null and an empty address.
class ThrowingJob : public CServerPageJob
{
public:
    using CServerPageJob::CServerPageJob;
    std::int32_t Run() override { throw std::runtime_error("worker broke"); }
};

// Jobs come back through this thread's event loop, so waiting has to pump events; a plain sleep
// would hold up the delivery awaited. It gives up after about 10 seconds. The condition is asked
// many times and once more at the end, so it must leave no lasting effect.
bool WaitFor(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class AsyncJobTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The parser knows the window by handle, not by pointer, and the requester reaches the
        // window through its parser. Both links are needed before a job starts.
        m_parser->hostWindow = CHandleTable::HandleOf(m_window.Get());
        m_requester->SetParser(m_parser.Get());
    }
    // The system URL is shared by the whole process and would otherwise still name this test's
    // server in the next test.
    void TearDown() override { SetProcessSystemURL(""); }

    // The system URL is set first, so that the page address asked for next can lead to the test's
    // server. The local references end on return, so the job has to keep the select, source and
    // request alive itself.
    RefPtr<CRecordSetPageJob> RecordSetJob(ServerPageServer &server)
    {
        SetProcessSystemURL(server.Host());
        auto source = MakeRef<CServerDataSource>();
        std::string page;
        source->GetPageURL(2100, page);
        auto request = MakeRef<CExtendDataSection>();
        request->SetID(DataItem::RootSection);
        auto select = MakeRef<CSqlSelect>(nullptr);
        return MakeRef<CRecordSetPageJob>(select.Get(), source.Get(), page, request.Get(), m_requester.Get(),
                                          &Requester::Done, nullptr);
    }

    RefPtr<JobWindow> m_window = MakeRef<JobWindow>();
    RefPtr<testsupport::FakePageParser> m_parser = MakeRef<testsupport::FakePageParser>();
    RefPtr<Requester> m_requester = MakeRef<Requester>();
};

// A reply whose return value is 0, so a failure seen with it must come from what follows the
// block.
RefPtr<CExtendDataSection> OkReply()
{
    auto reply = MakeRef<CExtendDataSection>();
    reply->SetID(DataItem::RootSection);
    reply->AddInt4Item(DataItem::returnValue, 0);
    return reply;
}
} // namespace

TEST_F(AsyncJobTest, RecordSetJobCompletesOnTheGuiThread)
{
    ServerPageServer server([](const testsupport::HttpRequest &, CExtendDataSection *) {
        return ServerPageServer::Answer{
            OkReply(), httptest::RecordStream({{"BOOKID", 'N'}, {"TITLE", 'C'}}, {{"1", "一"}, {"2", "二"}, {"3", "三"}})};
    });
    auto job = RecordSetJob(server);
    ASSERT_EQ(m_parser->CreateAsyncDataThread(&RecordSetPageJobThread, job.Get()), 0);
    // Drops the test's own reference: from here the job must be kept alive by the thread and the
    // delivery.
    job = nullptr;
    ASSERT_TRUE(WaitFor([&] { return m_requester->completions == 1; }));
    EXPECT_TRUE(m_window->onGuiThread);
    EXPECT_EQ(m_requester->status, 0) << m_requester->error;
    EXPECT_EQ(m_requester->records, 3);
}

TEST_F(AsyncJobTest, ReplyWithoutARecordSetAndAThrowingWorkerComeBackAsFailures)
{
    ServerPageServer server([](const testsupport::HttpRequest &, CExtendDataSection *) {
        return ServerPageServer::Answer{OkReply(), std::string("\xF5")};
    });
    auto job = RecordSetJob(server);
    // The job runs twice: first directly, so that result and message can be read from the job
    // itself, then on a data thread, where the same message must reach the requester.
    EXPECT_EQ(RunRecordSetPageJob(job.Get()), -1);
    EXPECT_EQ(job->GetJobError(), "没有返回记录集");
    ASSERT_EQ(m_parser->CreateAsyncDataThread(&RecordSetPageJobThread, job.Get()), 0);
    job = nullptr;
    ASSERT_TRUE(WaitFor([&] { return m_requester->completions == 1; }));
    EXPECT_EQ(m_requester->status, -1);
    EXPECT_EQ(m_requester->error, "没有返回记录集");

    auto throwing = MakeRef<ThrowingJob>(nullptr, "", nullptr, m_requester.Get(), &Requester::Done, nullptr);
    ASSERT_EQ(m_parser->CreateAsyncDataThread(&RunServerPageJob, throwing.Get()), 0);
    throwing = nullptr;
    ASSERT_TRUE(WaitFor([&] { return m_requester->completions == 2; }));
    EXPECT_EQ(m_requester->status, -1);
    // Searched for, not compared whole, so the job may put words of its own around the exception's
    // text.
    EXPECT_NE(m_requester->error.find("worker broke"), std::string::npos);
}

TEST_F(AsyncJobTest, AJobForAWindowThatIsGoneIsDropped)
{
    auto throwing = MakeRef<ThrowingJob>(nullptr, "", nullptr, m_requester.Get(), &Requester::Done, nullptr);
    m_parser->hostWindow = 0x7ffffff0;
    ASSERT_EQ(m_parser->CreateAsyncDataThread(&RunServerPageJob, throwing.Get()), 0);
    // AddRef gives the new count, so taking off 1 gives the count without this probe. It is read
    // while the test still holds the job: with one reference from the fixture and one from the
    // job, before is 2, and 1 once the job is gone.
    const std::int32_t before = m_requester->AddRef() - 1;
    m_requester->Release();
    throwing = nullptr;
    // The job goes away on this thread without its completion.
    ASSERT_TRUE(WaitFor([&] {
        const std::int32_t count = m_requester->AddRef() - 1;
        m_requester->Release();
        return count < before;
    }));
    EXPECT_EQ(m_requester->completions, 0);
}

// A reply that came but cannot be read is told apart by its kind, not its words: the server's own error
// page may quote the readers' phrases, and a reply cut off on the way is a lost one.
TEST(ServerPageJobFailureTest, OnlyAReplyThatCannotBeReadIsMarkedUnreadable)
{
    auto reply = MakeRef<CExtendDataSection>();
    reply->SetID(DataItem::RootSection);
    reply->AddStringItem(DataItem::stringData, "书目");
    const std::string block = httptest::BlockOf(reply.Get());
    std::string otherVersion = block;
    otherVersion[4] = static_cast<char>(otherVersion[4] + 1);
    // The first item says it is longer than what is left of the block.
    std::string pastEnd = block;
    pastEnd[12 + 5] = static_cast<char>(0x7F);
    struct Case
    {
        const char *name;
        int status;
        std::string body;
        std::int32_t result;
        bool unreadable;
        // Text the job error must contain. An empty one is found in any string, so those cases
        // check no wording.
        const char *said;
    };
    const Case cases[] = {
        {"a web page instead of a block", 200, "<html>busy</html>", -1, true, "未包含版本信息"},
        {"another block version", 200, otherVersion, -1, true, "版本号"},
        {"an item past the block's end", 200, pastEnd, -1, true, "解析扩展数据时"},
        {"the server's error quoting a reader", 500, "解析扩展数据时：未包含版本信息", -1, false, "未包含版本信息"},
        {"a block cut off on the way", 200, block.substr(0, block.size() - 3), -1, false, ""},
        // After an unreadable one: the kind is the last request's.
        {"a whole block", 200, block, 0, false, ""},
    };
    const Case *current = &cases[0];
    // One client for all: what it keeps of a failure is the last request's.
    auto client = MakeRef<CServerClient>();
    testsupport::LoopbackHttpServer server([&](const testsupport::HttpRequest &) {
        return testsupport::LoopbackHttpServer::Answer(current->status, "", current->body);
    });
    for (const Case &c : cases)
    {
        // The server's handler reads the case through this pointer, so it must be moved on before
        // Run sends the request.
        current = &c;
        auto job = MakeRef<CServerPageJob>(client.Get(), server.Url("/page.aspx"), nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(job->Run(), c.result) << c.name;
        EXPECT_EQ(job->GetStatus(), c.result) << c.name;
        EXPECT_EQ(job->FailedOnUnreadableReply(), c.unreadable) << c.name << ": " << job->GetJobError();
        EXPECT_NE(job->GetJobError().find(c.said), std::string::npos) << c.name << ": " << job->GetJobError();
    }
}
