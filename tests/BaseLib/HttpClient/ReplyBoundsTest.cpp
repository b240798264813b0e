// Replies that never end, trickle or stall: every server call ends at its byte limit or its deadline,
// holds no more than the limit, and a thread with a wait hook runs it while the call waits.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/ReplyBounds.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/HttpClient/SocketHelpers.h"
#include "service/forms/FormsProtocol.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/PeakMemory.h"

namespace
{
using testsupport::HttpAnswer;
using testsupport::HttpRequest;
using testsupport::LoopbackHttpServer;
using testsupport::PeakResidentKiB;

// A select page's answer: the reply block, the stream's start and its field list, and then records
// for as long as the client takes them.
HttpAnswer EndlessRecords(const std::string &record, int pauseMs, std::size_t recordsPerPiece)
{
    const RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    reply->AddInt4Item(DataItem::returnValue, 0);
    const std::string start =
        formsprotocol::ReplyBytes(reply.Get()) + "\xF4" + formsprotocol::FieldListBlock({{"A", 'C'}});
    HttpAnswer answer;
    // No length: the reply goes on until the connection ends.
    answer.bytes = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + start;
    std::string piece;
    for (std::size_t i = 0; i < recordsPerPiece; ++i)
        piece += record;
    answer.more = [piece] { return piece; };
    answer.morePauseMs = pauseMs;
    return answer;
}

std::string Record(std::size_t valueLength)
{
    return "\xF5" + std::string(reinterpret_cast<const char *>(&valueLength), 4) + std::string(valueLength, 'x');
}

class ReplyBoundsTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
        replybounds::SetDeadlineMs(2000);
        replybounds::SetByteLimit(4 << 20);
    }
    void TearDown() override
    {
        SockSetThreadWaitHook({});
        replybounds::SetDeadlineMs(replybounds::kDefaultDeadlineMs);
        replybounds::SetByteLimit(replybounds::kDefaultByteLimit);
        IsolatedTest::TearDown();
    }
};

TEST_F(ReplyBoundsTest, ARecordStreamThatNeverEndsStopsAtTheLimitWithinBoundedMemory)
{
    struct Case
    {
        const char *what;
        std::string record;
        std::size_t perPiece;
    };
    // Empty values cost more in memory than on the wire; long values bring many bytes at once.
    const Case cases[] = {{"empty values", Record(0), 4096}, {"long values", Record(60000), 4}};
    for (const Case &one : cases)
    {
        LoopbackHttpServer server([&](const HttpRequest &) { return EndlessRecords(one.record, 0, one.perPiece); });
        CServerDataSource source;
        source.SetWebSite("", "127.0.0.1:" + std::to_string(server.Port()));
        const long before = PeakResidentKiB();
        CRecordSet3 records;
        EXPECT_EQ(source.SelectRecordSet(&records, "SELECT A FROM T", "main"), -1) << one.what;
        EXPECT_NE(source.GetErrorMessage().find("超过了允许的最大长度"), std::string::npos)
            << one.what << ": " << source.GetErrorMessage();
        EXPECT_LT(PeakResidentKiB() - before, 64 * 1024) << one.what;
    }
}

TEST_F(ReplyBoundsTest, ATricklingReplyEndsAtTheDeadlineWhileTheWaitHookRuns)
{
    // One byte now and then: every single read would be answered in time, the whole call is not.
    LoopbackHttpServer server([&](const HttpRequest &) {
        HttpAnswer answer = EndlessRecords(Record(1), 300, 1);
        answer.more = [record = Record(1), at = std::size_t(0)]() mutable {
            return std::string(1, record[at++ % record.size()]);
        };
        return answer;
    });
    int hookRuns = 0;
    SockSetThreadWaitHook([&] { ++hookRuns; });
    CServerDataSource source;
    source.SetWebSite("", "127.0.0.1:" + std::to_string(server.Port()));
    CRecordSet3 records;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(source.SelectRecordSet(&records, "SELECT A FROM T", "main"), -1);
    const auto spent = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(source.GetErrorMessage(), "服务器没有在 2 秒内返回全部数据");
    // Generous: the point is that it ended, not how fast.
    EXPECT_LT(spent, std::chrono::seconds(20));
    EXPECT_GT(hookRuns, 10);
}

TEST_F(ReplyBoundsTest, AReplyWhoseBytesKeepComingStillRunsTheWaitHookEveryFewSlices)
{
    // A record every few milliseconds: the socket is never quiet for a whole slice, yet the window thread
    // must go on answering until the deadline ends the call.
    LoopbackHttpServer server([&](const HttpRequest &) { return EndlessRecords(Record(8), 3, 1); });
    int hookRuns = 0;
    SockSetThreadWaitHook([&] { ++hookRuns; });
    CServerDataSource source;
    source.SetWebSite("", "127.0.0.1:" + std::to_string(server.Port()));
    CRecordSet3 records;
    EXPECT_EQ(source.SelectRecordSet(&records, "SELECT A FROM T", "main"), -1);
    EXPECT_EQ(source.GetErrorMessage(), "服务器没有在 2 秒内返回全部数据");
    EXPECT_GT(hookRuns, 5);
}

TEST_F(ReplyBoundsTest, ARecordOfShortValuesCostsLittleMoreThanItsBytes)
{
    // Ten short values a record, as a form's rows are: what the records hold stays near what came.
    std::vector<formsprotocol::StreamField> fields;
    formsprotocol::FieldValues values;
    for (int i = 0; i < 10; ++i)
    {
        fields.push_back({"F" + std::to_string(i), 'C'});
        values.push_back(std::string("v") + std::to_string(1000000 + i));
    }
    constexpr int kRecords = 60000;
    const std::string stream =
        formsprotocol::RecordStream(fields, std::vector<formsprotocol::FieldValues>(kRecords, values));
    const RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    reply->AddInt4Item(DataItem::returnValue, 0);
    const HttpAnswer answer = LoopbackHttpServer::Answer(200, "Content-Type: application/octet-stream\r\n",
                                                         formsprotocol::ReplyBytes(reply.Get()) + stream);
    LoopbackHttpServer server([&](const HttpRequest &) { return answer; });
    replybounds::SetByteLimit(256 << 20);
    CServerDataSource source;
    source.SetWebSite("", "127.0.0.1:" + std::to_string(server.Port()));
    const long before = PeakResidentKiB(true);
    CRecordSet3 records;
    ASSERT_EQ(source.SelectRecordSet(&records, "SELECT * FROM T", "main"), 0) << source.GetErrorMessage();
    ASSERT_EQ(records.GetRecordCount(), kRecords);
    const long grownKiB = PeakResidentKiB() - before;
    const long streamKiB = static_cast<long>(stream.size() / 1024);
    if (before < 0)
        GTEST_SKIP() << "no peak memory reading here";
    // Generous for the sanitizers' red zones and the freed memory they hold back; a value as an object of
    // its own took over twenty times the stream.
    EXPECT_LT(grownKiB, 12 * streamKiB) << "the records took " << grownKiB << " KiB for " << streamKiB << " KiB";
}

TEST_F(ReplyBoundsTest, AStatementWhoseReplyNeverComesSaysTheOutcomeIsUnknown)
{
    struct Case
    {
        const char *what;
        std::size_t cutAfter; // of the whole answer; npos: the answer comes after the deadline
    };
    const RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    reply->AddInt4Item(DataItem::recordCount, 1);
    const HttpAnswer whole = LoopbackHttpServer::Answer(200, "Content-Type: application/octet-stream\r\n",
                                                        formsprotocol::ReplyBytes(reply.Get()));
    const std::size_t headLength = whole.bytes.find("\r\n\r\n") + 4;
    const Case cases[] = {{"no reply in time", std::string::npos}, {"reply cut after its head", headLength + 5}};
    for (const Case &one : cases)
    {
        LoopbackHttpServer server([&](const HttpRequest &) {
            HttpAnswer answer = whole;
            answer.cutAfter = one.cutAfter;
            if (one.cutAfter == std::string::npos)
                std::this_thread::sleep_for(std::chrono::milliseconds(2600));
            return answer;
        });
        CServerDataSource source;
        source.SetWebSite("", "127.0.0.1:" + std::to_string(server.Port()));
        std::int32_t count = 0;
        EXPECT_EQ(source.ExecuteNonQuery("UPDATE T SET A=1", count, "main"), -1) << one.what;
        EXPECT_TRUE(IsReplyLostError(source.GetErrorMessage())) << one.what << ": " << source.GetErrorMessage();
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

TEST_F(ReplyBoundsTest, AServerThatIsNotRunningIsNamedAsTheCause)
{
    CServerDataSource source;
    source.SetWebSite("", "127.0.0.1:1");
    std::int32_t count = 0;
    EXPECT_EQ(source.ExecuteNonQuery("UPDATE T SET A=1", count, "main"), -1);
    EXPECT_EQ(source.GetErrorMessage(), "不能连接到服务器 127.0.0.1：服务没有运行（连接被拒绝）");
    EXPECT_FALSE(IsReplyLostError(source.GetErrorMessage()));
}
} // namespace
