// The reply-block result rule on both channels of the server-page client: items 40 (errorMessage),
// 41 (errorCode) and 249 (resultCode) in every combination, an empty block, and blocks cut short.
// The upload channel answers the page's result; the socket channel that every page call uses answers 0
// for all of them but -1, and leaves the page's code in the reply.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/HttpClient/ReplyResult.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "tests/BaseLib/HttpClient/ReplyBlockBytes.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/LoopbackHttpServer.h"

namespace
{
enum class Message
{
    Absent,
    Empty,
    Text
};

enum class Code
{
    Absent,
    Int4,        // 7
    Int4NoValue, // an Int4 record of length 0
    Real8,       // 7.9: the reader types items by their dictionary type and refuses it for an Int4 item
    Text         // "7" in a text record: read by the item's dictionary type, Int4
};

std::string Real8Bytes(double value)
{
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

std::string ReplyBytes(Message message, bool errorCode, Code code)
{
    auto root = MakeRef<CExtendDataSection>();
    root->SetID(DataItem::RootSection);
    root->AddStringItem(DataItem::stringData, "page data");
    if (message != Message::Absent)
        root->AddStringItem(DataItem::errorMessage, message == Message::Text ? "页面失败" : "");
    if (errorCode)
        root->AddInt4Item(DataItem::errorCode, 5);
    std::string block = httptest::BlockOf(root.Get());
    switch (code)
    {
    case Code::Absent:
        break;
    case Code::Int4:
        block = httptest::WithRecord(block, DataItem::resultCode, BaseType::Int4, std::string("\x07\0\0\0", 4));
        break;
    case Code::Int4NoValue:
        block = httptest::WithRecord(block, DataItem::resultCode, BaseType::Int4, "");
        break;
    case Code::Real8:
        block = httptest::WithRecord(block, DataItem::resultCode, BaseType::Real8, Real8Bytes(7.9));
        break;
    case Code::Text:
        block = httptest::WithRecord(block, DataItem::resultCode, BaseType::String, "7");
        break;
    }
    return block;
}

struct Row
{
    std::string name;
    std::string bytes;
    int pageResult;        // the upload channel's answer
    bool reply;            // a reply section comes back
    std::string errorText; // the client's error text after the upload channel ("old": untouched)
    int errorCode;         // and its error code ("old" code 99)
};

class ReplyResultTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }

    static std::vector<Row> Rows()
    {
        std::vector<Row> rows;
        for (Message message : {Message::Absent, Message::Empty, Message::Text})
            for (bool errorCode : {false, true})
                for (Code code : {Code::Absent, Code::Int4, Code::Int4NoValue, Code::Real8, Code::Text})
                {
                    const bool failed = message != Message::Absent;
                    const bool hasCode = code == Code::Int4 || code == Code::Text;
                    Row row;
                    row.name = "40=" + std::to_string(static_cast<int>(message)) + " 41=" + std::to_string(errorCode) +
                               " 249=" + std::to_string(static_cast<int>(code));
                    row.bytes = ReplyBytes(message, errorCode, code);
                    row.pageResult = hasCode ? 7 : (failed ? -1 : 0);
                    row.reply = true;
                    row.errorText = !failed ? "old" : (message == Message::Text ? "页面失败" : "");
                    row.errorCode = !failed ? 99 : (errorCode ? 5 : 0);
                    if (code == Code::Real8)
                        row = {row.name, row.bytes, -1, false, "不能为 Int4 类型的简单扩展数据设置双精度的浮点型数据",
                               -1};
                    rows.push_back(row);
                }
        rows.push_back({"empty block", httptest::EmptyBlock(), 1, false, "old", 99});
        rows.push_back(
            {"negative length", std::string("\xE7\x03\0\0\x03\0\0\0\xFF\xFF\xFF\xFF", 12), 1, false, "old", 99});
        rows.push_back({"short header", std::string("\xE7\x03\0\0\x03\0\0\0", 8), -1, false,
                        "从服务器接收返回值的版本信息错误：实际接收到的数据（8）比需要的数据（12）少", -1});
        const std::string cut = std::string("\xE7\x03\0\0\x03\0\0\0\x64\0\0\0", 12) + std::string(60, '\0');
        rows.push_back(
            {"short body", cut, -1, false, "从服务器接收返回值错误：实际接收到的数据（60）比需要的数据（100）少", -1});
        return rows;
    }
};

TEST_F(ReplyResultTest, EveryCombinationOnBothChannels)
{
    std::string served;
    testsupport::LoopbackHttpServer server(
        [&](const testsupport::HttpRequest &) { return testsupport::LoopbackHttpServer::Answer(200, "", served); });
    const std::string url = server.Url("/system/page.aspx");
    auto request = MakeRef<CExtendDataSection>();
    request->SetID(DataItem::RootSection);
    request->AddStringItem(DataItem::desktopID, "D");

    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 34u);
    for (const Row &row : rows)
    {
        served = row.bytes;
        const bool pageFailed = row.pageResult == -1;

        CServerClient upload;
        upload.SetErrorMessage("old");
        upload.SetErrorCode(99);
        ASSERT_EQ(upload.BeginHttpFilePost(url, request.Get()), 0) << row.name;
        CExtendDataSection *pointer = nullptr;
        EXPECT_EQ(upload.ReadHttpFileReply(pointer), row.pageResult) << row.name;
        RefPtr<CExtendDataSection> reply = AdoptRef(pointer);
        EXPECT_EQ(static_cast<bool>(reply), row.reply) << row.name;
        EXPECT_EQ(upload.GetErrorMessage(), row.errorText) << row.name;
        EXPECT_EQ(upload.GetErrorCode(), row.errorCode) << row.name;
        // The page's own code reads the same from the reply.
        if (reply)
        {
            EXPECT_EQ(GetReplyPageCode(reply.Get()), row.pageResult == -1 ? 0 : row.pageResult) << row.name;
        }

        CServerClient socket;
        socket.SetErrorMessage("old");
        socket.SetErrorCode(99);
        pointer = nullptr;
        EXPECT_EQ(socket.SendRequest(url, request.Get(), pointer), pageFailed ? -1 : 0) << row.name;
        reply = AdoptRef(pointer);
        EXPECT_EQ(static_cast<bool>(reply), row.reply) << row.name;
        // The socket channel takes the message over only when the call fails; a reply cut short after the
        // request went out leaves the outcome unknown, and says so.
        const bool cut = row.name == "short header" || row.name == "short body";
        const std::string socketText = cut ? std::string(ReplyLostText()) + "（" + row.errorText + "）" : row.errorText;
        EXPECT_EQ(socket.GetErrorMessage(), pageFailed ? socketText : "old") << row.name;
        EXPECT_EQ(socket.GetErrorCode(), pageFailed ? row.errorCode : 99) << row.name;
        if (reply && !pageFailed)
        {
            EXPECT_EQ(GetReplyPageCode(reply.Get()), row.pageResult) << row.name;
        }
    }
}
} // namespace
