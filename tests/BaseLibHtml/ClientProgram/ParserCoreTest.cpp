// The parser-type table and the data threads of a parser: a job is handed back on the page's thread, and
// a parser closed while its job waits for the server ends promptly and never receives that job.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "BaseLib/ClientProgram/ParserPageJob.h"
#include "BaseLib/ClientProgram/ParserTypes.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using parsertest::TestParser;

// Checks two sides of a parser: the table that creates parsers by type number and answers
// questions about their ancestors, and the jobs a parser runs against a loopback server. Set-up
// registers the parser classes for each test, so the type tests can create parsers at once. The
// job tests point a TestParser at the server fixture, start a job with a callback, and pump the
// test's own thread until the callback has run or the wait is over. The closing test keeps its own
// reference to the job, so it can read the job's result after letting go of the parser.
class ParserCoreTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        parsertest::EnsureParserClasses();
    }
};

TEST_F(ParserCoreTest, IsParserTypeFollowsTheParentChain)
{
    struct Case
    {
        int created;
        int asked;
        bool answer;
    };
    // 10100 has 50000 as parent, and 10 is reached further up, so it answers true to all three.
    // The test climbs only: 50000 asked for 10100 is false, and 40000 shares the ancestor 10 with
    // 50000 without being one.
    const Case cases[] = {{10100, 10100, true}, {10100, 50000, true},  {10100, 10, true},     {10100, 40000, false},
                          {40000, 10, true},    {40000, 50000, false}, {50000, 10100, false}, {10, 10, true},
                          {10, 40000, false},   {10100, -1, false}};
    for (const Case &test : cases)
    {
        const RefPtr<CParser> parser = AdoptRef(CreateParserByType(test.created));
        ASSERT_TRUE(parser) << test.created;
        EXPECT_EQ(parser->IsParserType(test.asked), test.answer) << test.created << " asked " << test.asked;
    }
    EXPECT_EQ(CreateParserByType(12345), nullptr);
    EXPECT_EQ(FindParserType(-1), nullptr);
    // A second registration keeps the first record.
    const CParserTypeRecord *again = RegisterParserClass(10100, 10, nullptr);
    // The repeated call offered parent 10 and no creator. The record it returns still shows 50000
    // and a creator, so callers get the existing entry and not their own arguments.
    EXPECT_EQ(again->parentType, 50000);
    EXPECT_NE(again->creator, nullptr);
}

TEST_F(ParserCoreTest, AParserOutlivingTheRegistryKnowsNoTypeAndFindsItsOwnAgain)
{
    const RefPtr<CParser> created = AdoptRef(CreateParserByType(parsertype::kFormParser));
    auto *parser = dynamic_cast<CPageParser *>(created.Get());
    ASSERT_NE(parser, nullptr);
    ReleaseParserRegistries();
    EXPECT_EQ(parser->GetParserType(), nullptr);
    EXPECT_FALSE(parser->IsParserType(parsertype::kWindowParser));
    // The same parser object finds its type again after this call, so it must look the type up on
    // each question and not hold on to a record the release took away.
    RegisterFormParserClasses();
    ASSERT_NE(parser->GetParserType(), nullptr);
    EXPECT_EQ(parser->GetParserType()->type, parsertype::kFormParser);
    EXPECT_TRUE(parser->IsParserType(parsertype::kWindowParser));
}

TEST_F(ParserCoreTest, ALoopingParentChainEndsTheTypeTest)
{
    RegisterParserClass(91001, 91002, nullptr);
    RegisterParserClass(91002, 91001, nullptr);
    // Each of the two types names the other as parent. 91002 is met on the way up and gives 0; 77
    // is on neither, so the walk has to notice the loop to arrive at -1.
    EXPECT_EQ(MatchParserType(FindParserType(91001), 91002), 0);
    EXPECT_EQ(MatchParserType(FindParserType(91001), 77), -1);
}

RefPtr<CExtendDataSection> PageRequest()
{
    RefPtr<CExtendDataSection> request = parsertest::NewSection(DataItem::RootSection);
    request->AddStringItem(DataItem::desktopID, "D1");
    return request;
}

TEST_F(ParserCoreTest, AFinishedJobReachesThePageThread)
{
    testsupport::FormsServerFixture server;
    server.SetReturnValues("system/slow.aspx", {{"answer", "42"}});
    const RefPtr<TestParser> parser = MakeRef<TestParser>();
    parser->systemURL = server.SystemURL();
    std::string answer;
    // An empty answer means that the callback has not run, which is what the pump below waits for.
    // The string needs no lock because the callback runs on the pumping thread.
    const auto job = MakeRef<CParserPageJob>(
        parser.Get(), parser->MakeServerClient(""), server.URL("system/slow.aspx"), PageRequest(),
        [&](CParserPageJob &done) { answer = done.GetReply() != nullptr ? "reply" : "none"; });
    ASSERT_EQ(job->Start(), 0);
    EXPECT_TRUE(parsertest::PumpUntil([&] { return !answer.empty(); }));
    EXPECT_EQ(answer, "reply");
    EXPECT_EQ(job->GetResult(), 0);
}

TEST_F(ParserCoreTest, ClosingWhileAReplyIsOutstandingEndsPromptlyAndDropsTheJob)
{
    testsupport::FormsServerFixture server;
    server.SetReturnValues("system/slow.aspx", {{"answer", "42"}});
    // Replies are held before the job starts; otherwise the job could finish before the parser is
    // closed.
    server.HoldReplies();
    RefPtr<TestParser> parser = MakeRef<TestParser>();
    parser->systemURL = server.SystemURL();
    std::atomic<int> delivered{0};
    auto job = MakeRef<CParserPageJob>(parser.Get(), parser->MakeServerClient(""), server.URL("system/slow.aspx"),
                                       PageRequest(), [&](CParserPageJob &) { ++delivered; });
    ASSERT_EQ(job->Start(), 0);
    // Waits until the request has reached the server, so that the close meets a transfer under way
    // and not one still to be sent.
    server.WaitForRequests(1);
    EXPECT_EQ(parser->GetRunningThreadCount(), 1u);

    const auto started = std::chrono::steady_clock::now();
    parser.Reset();
    const auto took = std::chrono::steady_clock::now() - started;
    // The page's receive time-out is 30 s: ending well inside it means the transfer was cut.
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(job->GetResult(), -1);

    server.ReleaseReplies();
    // The condition is never true, so this pumps for its full time and gives a wrongly posted
    // delivery the chance to be counted.
    parsertest::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(delivered.load(), 0);
}
} // namespace
