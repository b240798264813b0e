// Database field contents through the loopback field pages: a 300 KB round trip, empty fields, and
// extend data kept in a field.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/HttpClient/FieldDataTransfer.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "BaseLib/HttpClient/SocketDataProvider.h"
#include "tests/BaseLib/HttpClient/ServerPageServer.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using httptest::ServerPageServer;
using testsupport::HttpRequest;

// One stored field per SQL text: the upload page keeps the bytes after the block, the download page
// announces their size and sends them after its reply.
class FieldPages
{
public:
    // Set to false, the download page sends a text item in place of the size, while the field
    // bytes still follow the reply.
    bool announceSize = true;
    std::map<std::string, std::string> fields;
    std::vector<int> announcedSizes;

    // The SQL text in the block is the key of the field, so upload and download meet only if they
    // send exactly the same text. A target without "UploadDataToField" is treated as a download.
    ServerPageServer::Answer operator()(const HttpRequest &request, CExtendDataSection *block)
    {
        auto reply = MakeRef<CExtendDataSection>();
        reply->SetID(DataItem::RootSection);
        const std::string sql = block->GetString(DataItem::SQL);
        if (request.target.find("UploadDataToField") != std::string::npos)
        {
            // -1 is recorded when the upload carries no size, which keeps that case apart from an
            // announced size of 0.
            int size = -1;
            block->GetInt(DataItem::int4Data, size, -1);
            announcedSizes.push_back(size);
            // BlockSize gives the length of the serialized block at the front of the body; what
            // follows it is the field content.
            fields[sql] = request.body.substr(ServerPageServer::BlockSize(request.body));
            reply->AddInt4Item(DataItem::recordCount, 1);
            return {reply, std::string()};
        }
        // Indexing the map creates an empty entry for an unknown SQL text, so such a download
        // announces size 0 instead of failing.
        const std::string &bytes = fields[sql];
        if (announceSize)
            reply->AddInt4Item(DataItem::int4Data, static_cast<int>(bytes.size()));
        else
            reply->AddStringItem(DataItem::stringData, "no size");
        return {reply, bytes};
    }
};

class FieldDataTransferTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }
    void TearDown() override
    {
        // The server address and the field channel are both process-wide. Left in place, they
        // would point later tests at a server that no longer exists.
        SetProcessSystemURL("");
        SetFieldDataChannel(FieldDataChannel{});
        IsolatedTest::TearDown();
    }
};

TEST_F(FieldDataTransferTest, LargeFieldRoundTrip)
{
    // Declared before the server, whose handler refers to it, so that it is destroyed after the
    // server.
    FieldPages pages;
    ServerPageServer server(ServerPageServer::StreamPage([&pages](const HttpRequest &r, CExtendDataSection *b) {
        return pages(r, b);
    }));
    SetProcessSystemURL(server.Host());
    std::string content(300 * 1024, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    const std::string sql = "SELECT PHOTO FROM USERS WHERE ID=1";

    auto receiver = MakeRef<CFieldDataReceiver>("", "D1", sql, static_cast<std::int32_t>(content.size()), "main");
    ASSERT_EQ(receiver->Open(), 0) << receiver->GetErrorMessage();
    // 307200 bytes go out as four writes of 70000 and a last one of 27200.
    for (std::size_t at = 0; at < content.size(); at += 70000)
    {
        const std::size_t piece = std::min<std::size_t>(70000, content.size() - at);
        ASSERT_EQ(receiver->Write(content.data() + at, static_cast<std::int32_t>(piece)), 0);
    }
    EXPECT_EQ(receiver->GetByteCount(), static_cast<std::int32_t>(content.size()));
    ASSERT_EQ(receiver->Close(), 0) << receiver->GetErrorMessage();
    // The page stores the bytes before it returns its reply, so after a successful Close they are
    // there to compare.
    EXPECT_EQ(pages.fields[sql], content);
    EXPECT_EQ(pages.announcedSizes, std::vector<int>{static_cast<int>(content.size())});

    auto provider = MakeRef<CFieldDataProvider>("", "D1", sql, "main");
    // Asking for nothing succeeds even before Open, while the next test shows that asking for one
    // byte there fails.
    EXPECT_EQ(provider->Read(nullptr, 0), 0);
    ASSERT_EQ(provider->Open(), 0) << provider->GetErrorMessage();
    EXPECT_EQ(provider->GetSize(), content.size());
    EXPECT_EQ(provider->HasMoreData(), 1);
    std::string read;
    std::vector<char> buffer(50000);
    while (provider->HasMoreData() != 0)
    {
        const std::int32_t got = provider->Read(buffer.data(), static_cast<std::int32_t>(buffer.size()));
        // Stops the test on 0 or an error. Otherwise the loop might not end, and -1 turned into a
        // size would ask append for an enormous length.
        ASSERT_GT(got, 0);
        read.append(buffer.data(), static_cast<std::size_t>(got));
    }
    EXPECT_EQ(read, content);
}

TEST_F(FieldDataTransferTest, EmptyFieldsAndMissingSizes)
{
    FieldPages pages;
    ServerPageServer server(ServerPageServer::StreamPage([&pages](const HttpRequest &r, CExtendDataSection *b) {
        return pages(r, b);
    }));
    SetProcessSystemURL(server.Host());

    // An empty field still needs a request, or old content would stay in the database.
    auto receiver = MakeRef<CFieldDataReceiver>("", "D1", "EMPTY", 0, "main");
    ASSERT_EQ(receiver->Open(), 0);
    EXPECT_EQ(receiver->Close(), 0);
    // This is the check that proves the page was reached, since looking up fields["EMPTY"] would
    // itself create an empty string.
    EXPECT_EQ(pages.announcedSizes, std::vector<int>{0});
    EXPECT_EQ(pages.fields["EMPTY"], "");

    auto provider = MakeRef<CFieldDataProvider>("", "D1", "EMPTY", "main");
    EXPECT_EQ(provider->Open(), 0);
    EXPECT_EQ(provider->HasMoreData(), 0);

    // The handler refers to this same object, so the change holds for the requests that follow.
    pages.announceSize = false;
    pages.fields["DATA"] = "abc";
    auto unsized = MakeRef<CFieldDataProvider>("", "D1", "DATA", "main");
    EXPECT_EQ(unsized->Open(), -1);
    // After a failed Open there must be nothing left to read, so a loop over HasMoreData ends at
    // once.
    EXPECT_EQ(unsized->HasMoreData(), 0);

    // Open has to come first: without it Read, Write and Close each answer -1, although the
    // address and the field are valid.
    auto unopened = MakeRef<CFieldDataProvider>("", "D1", "DATA", "main");
    char byte = 0;
    EXPECT_EQ(unopened->Read(&byte, 1), -1);
    auto closed = MakeRef<CFieldDataReceiver>("", "D1", "DATA", 1, "main");
    EXPECT_EQ(closed->Write("x", 1), -1);
    EXPECT_EQ(closed->Close(), -1);

    // The plain base provider reports the end of the data, 0, and not an error.
    EXPECT_EQ(CSocketDataProvider().Read(&byte, 1), 0);
}

TEST_F(FieldDataTransferTest, ExtendDataKeptInAField)
{
    FieldPages pages;
    ServerPageServer server(ServerPageServer::StreamPage([&pages](const HttpRequest &r, CExtendDataSection *b) {
        return pages(r, b);
    }));
    SetProcessSystemURL(server.Host());
    // Saving and loading a section through a field goes by way of the installed channel. This one
    // leads to the server's field pages, and TearDown removes it again.
    InstallServerFieldDataChannel();
    auto section = MakeRef<CExtendDataSection>();
    section->SetID(DataItem::RootSection);
    section->AddStringItem(DataItem::stringData, "保存在字段里");
    ASSERT_EQ(section->SaveExtendDataToField("", "D1", "FORMAT 7", "main"), 0) << section->GetErrorMessage();
    // The loader returns a reference that the caller owns, so it is adopted and not counted a
    // second time.
    const RefPtr<CExtendDataSection> loaded = AdoptRef(LoadExtendDataFromField("", "D1", "FORMAT 7", "main"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetString(DataItem::stringData), "保存在字段里");
}
} // namespace
