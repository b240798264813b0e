// The streamed SELECT reader: blocks of 20 from a loopback page with follow-up requests, and streams
// from a data provider written by the reader's own writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/DataProvider.h"
#include "BaseLib/Core/MemoryDataReceiver.h"
#include "BaseLib/HttpClient/FieldInfo.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/SelectReader.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "tests/BaseLib/HttpClient/RecordStreamBytes.h"
#include "tests/BaseLib/HttpClient/ServerPageServer.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using httptest::ServerPageServer;
using testsupport::HttpRequest;

// A page that holds `total` records and hands them out in the blocks the reader asks for.
struct ReaderPage
{
    int total = 0;
    int followUpAnswer = 0; // item 250 of a follow-up that has nothing left (0 keeps sending empty blocks)

    // Keeps no position between requests: the item firstRecord alone decides which block goes out.
    // Without it the default -1 marks the opening request. With total 45 the reader gets records 0
    // to 19, then 20 to 39 for firstRecord 20, then 40 to 44 for firstRecord 40.
    ServerPageServer::Answer operator()(const HttpRequest &, CExtendDataSection *block) const
    {
        auto reply = MakeRef<CExtendDataSection>();
        reply->SetID(DataItem::RootSection);
        int first = -1;
        block->GetInt(DataItem::firstRecord, first, -1);
        // Zero counts as a follow-up, because a reader whose first block was empty asks again from
        // record 0.
        const bool followUp = first >= 0;
        const int start = followUp ? first : 0;
        const int count = followUp ? 20 : std::min(total, 20);
        // This answer carries the code alone, with no reader ID, value or stream. With
        // followUpAnswer 0 the code below runs instead and sends a stream with no records in it.
        if (followUp && start >= total && followUpAnswer != 0)
        {
            reply->AddInt4Item(DataItem::returnValue, followUpAnswer);
            return {reply, std::string()};
        }
        reply->AddInt4Item(DataItem::returnValue, 0);
        reply->AddStringItem(DataItem::GUID, "reader-7");
        reply->AddInt4Item(DataItem::int4Data, 3);
        std::string tail = "\xF4";
        // The field list goes out only with the opening block; a follow-up stream goes straight
        // from the start mark to its records, so the reader has to keep the fields it already has.
        if (!followUp)
            tail += httptest::FieldListBlock({{"N", 'N'}, {"T", 'C'}});
        // The bound is the smaller of total and the block's end, so a last block runs short (40 to
        // 44 of 45) and a start at or past total adds nothing.
        for (int i = start; i < std::min(total, start + count); ++i)
            tail += httptest::StreamRecord({std::to_string(i), "t" + std::to_string(i)});
        return {reply, tail + "\xFE"};
    }
};

class SelectReaderTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Frees the dictionary before building it again, so each test starts from freshly loaded
        // item definitions.
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }

    // Reads to the end; the values of N in order and the last result.
    static int ReadAll(CSelectReader &reader, std::vector<std::string> &values)
    {
        int result = 0;
        while ((result = reader.NextRecord()) == 0)
        {
            std::string text;
            reader.GetCurrentRecord()->GetFieldValue(0, text);
            values.push_back(text);
        }
        return result;
    }
};

TEST_F(SelectReaderTest, ServerBlocksAndFollowUpRequests)
{
    struct Case
    {
        int total;
        int followUpAnswer;
        std::size_t requests;
    };
    // 20: a full first block asks again and the page's 100 ends the reading; 7: the short block ends it
    // without a second request; 0: an empty first block is a full page too; 45: three blocks.
    const std::vector<Case> cases = {{20, 100, 2}, {7, 100, 1}, {0, 100, 2}, {45, 100, 3}, {20, 0, 2}};
    for (const Case &one : cases)
    {
        // A new server for each case keeps the request count below to that case alone.
        ServerPageServer server(ServerPageServer::StreamPage(ReaderPage{one.total, one.followUpAnswer}));
        CServerDataSource source;
        source.SetWebSite("", server.Host());
        auto reader = MakeRef<CSelectReader>();
        ASSERT_EQ(source.OpenSelectReader("SELECT N, T FROM X", reader.Get(), "main"), 0)
            << source.GetErrorMessage();
        EXPECT_EQ(reader->GetReaderID(), "reader-7");
        EXPECT_EQ(reader->GetReaderValue(), 3);
        std::vector<std::string> values;
        EXPECT_EQ(ReadAll(*reader, values), 100) << one.total;
        // Has to stop the test on a mismatch, since the loop below indexes values up to total.
        // Comparing each value with its index also shows that no record is lost or repeated where
        // two blocks meet.
        ASSERT_EQ(values.size(), static_cast<std::size_t>(one.total));
        for (int i = 0; i < one.total; ++i)
            EXPECT_EQ(values[static_cast<std::size_t>(i)], std::to_string(i));

        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), one.requests) << one.total;
        if (requests.size() > 1)
        {
            // The first follow-up must repeat the statement and data source and return the ID and
            // value the page gave out. Its firstRecord is the number of records already read: 20
            // for totals 20 and 45, 0 for total 0.
            const RefPtr<CExtendDataSection> next = ServerPageServer::BlockOfRequest(requests[1]);
            EXPECT_EQ(next->GetString(DataItem::SQL), "SELECT N, T FROM X");
            EXPECT_EQ(next->GetString(DataItem::dataSourceID), "main");
            EXPECT_EQ(next->GetString(DataItem::GUID), "reader-7");
            int first = -1, count = -1, value = -1;
            next->GetInt(DataItem::firstRecord, first, -1);
            next->GetInt(DataItem::recordCount, count, -1);
            next->GetInt(DataItem::int4Data, value, -1);
            EXPECT_EQ(first, std::min(one.total, 20));
            EXPECT_EQ(count, 20);
            EXPECT_EQ(value, 3);
        }
    }
}

TEST_F(SelectReaderTest, OpenAnswersThePagesOwnCodesAndMissingStreams)
{
    int code = 7;
    std::string tail;
    // The lambda holds code and tail by reference, so each assignment below changes the next reply
    // of the same server.
    ServerPageServer server([&](const HttpRequest &, CExtendDataSection *) {
        auto reply = MakeRef<CExtendDataSection>();
        reply->SetID(DataItem::RootSection);
        reply->AddInt4Item(DataItem::returnValue, code);
        return ServerPageServer::Answer{reply, tail};
    });
    CServerDataSource source;
    source.SetWebSite("", server.Host());
    auto reader = MakeRef<CSelectReader>();
    EXPECT_EQ(source.OpenSelectReader("SELECT 1", reader.Get(), "main"), 7);
    // A return value of 0 promises a record set, so with the tail still empty the open fails; 7
    // and 100 are passed through to the caller as they are.
    code = 0;
    EXPECT_EQ(source.OpenSelectReader("SELECT 1", reader.Get(), "main"), -1);
    EXPECT_EQ(source.GetErrorMessage(), "没有返回记录集");
    code = 100;
    EXPECT_EQ(source.OpenSelectReader("SELECT 1", reader.Get(), "main"), 100);
    code = 0;
    // One good record followed by 0x07 where the next mark belongs. The open and the first read
    // succeed, and only the second read meets the bad byte, which the message gives as 7.
    tail = "\xF4" + httptest::FieldListBlock({{"A", 'C'}}) + httptest::StreamRecord({"a"}) + "\x07";
    ASSERT_EQ(source.OpenSelectReader("SELECT 1", reader.Get(), "main"), 0);
    EXPECT_EQ(reader->NextRecord(), 0);
    EXPECT_EQ(reader->NextRecord(), -1);
    EXPECT_EQ(reader->GetErrorMessage(), "记录之间存在不正确的分隔符（7）");
    // A reader that was never opened answers -1, not the end code 100.
    EXPECT_EQ(MakeRef<CSelectReader>()->NextRecord(), -1);
}

TEST_F(SelectReaderTest, CopiesAStreamThroughItsOwnWriter)
{
    // The second record pairs a null ID with an empty NAME, to show that the copy keeps the two
    // apart.
    const std::string source = httptest::RecordStream({{"ID", 'N'}, {"NAME", 'C'}},
                                                      {{"1", "一"}, {std::nullopt, std::string()}, {"3", "三"}});
    auto input = MakeRef<CMemoryDataProvider>();
    input->SetData(source.data(), static_cast<std::uint32_t>(source.size()));
    input->Reset();
    auto reader = MakeRef<CSelectReader>();
    ASSERT_EQ(reader->Open(input.Get()), 0) << reader->GetErrorMessage();

    auto output = MakeRef<CMemoryDataReceiver>();
    ASSERT_EQ(reader->WriteStart(*output), 0);
    int copied = 0;
    // The loop ends on the end code and on an error alike, so the count of 3 checked below is what
    // shows the whole stream was read.
    while (reader->NextRecord() == 0)
    {
        ASSERT_EQ(reader->WriteCurrentRecord(*output), 0);
        ++copied;
    }
    ASSERT_EQ(reader->WriteEnd(*output), 0);
    EXPECT_EQ(copied, 3);

    // The copy carries the writer's 0xFF after each record; reading it back skips them.
    auto again = MakeRef<CMemoryDataProvider>();
    again->SetData(output->GetBuffer(), static_cast<std::uint32_t>(output->GetByteCount()));
    again->Reset();
    auto second = MakeRef<CSelectReader>();
    ASSERT_EQ(second->Open(again.Get()), 0) << second->GetErrorMessage();
    std::vector<std::string> names;
    std::vector<std::int32_t> lengths;
    while (second->NextRecord() == 0)
    {
        std::string text;
        std::int32_t length = 0;
        // The text is empty for a null and for an empty value; the length tells them apart, being
        // -1 for the null ID.
        second->GetCurrentRecord()->GetFieldValue(0, text, &length);
        lengths.push_back(length);
        second->GetCurrentRecord()->GetFieldValue(1, text);
        names.push_back(text);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"一", "", "三"}));
    EXPECT_EQ(lengths, (std::vector<std::int32_t>{1, -1, 1}));
    EXPECT_EQ(second->GetFieldInfoList()->GetFieldInfo(1)->GetFieldName(), "NAME");
}

TEST_F(SelectReaderTest, ProviderOpenFailures)
{
    struct Case
    {
        std::string bytes;
        std::string message;
    };
    // Each input gets one step further: no byte to read at all, a byte that is not the start mark
    // 0xF4, and a correct start mark with none of the field list's 12 header bytes behind it.
    const std::vector<Case> cases = {
        {"", "从数据提供者中读取记录集开始标识字符错误"},
        {"\xF5", "数据提供者中不存在记录集开始标识字符"},
        {"\xF4", "读取版本信息错误：实际接收到的数据（0）比需要的数据（12）少"},
    };
    for (const Case &one : cases)
    {
        auto input = MakeRef<CMemoryDataProvider>();
        input->SetData(one.bytes.data(), static_cast<std::uint32_t>(one.bytes.size()));
        input->Reset();
        auto reader = MakeRef<CSelectReader>();
        EXPECT_EQ(reader->Open(input.Get()), -1);
        EXPECT_EQ(reader->GetErrorMessage(), one.message);
        // After a failed open the reader must still refuse to read.
        EXPECT_EQ(reader->NextRecord(), -1);
    }
}
} // namespace
