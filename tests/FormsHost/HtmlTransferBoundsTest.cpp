// The stored HTML of a rich-text record, downloaded from a server that claims far more than it sends:
// the claim never sizes memory, and a claim beyond the reply limit is refused at once.
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/FormControls/HtmlTransfer.h"
#include "BaseLib/HttpClient/ReplyBounds.h"
#include "service/forms/FormsProtocol.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/PeakMemory.h"

#include <QTextCodec>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
using testsupport::PeakResidentKiB;

// Each round starts its own server, whose reply states the case's size and then carries only the
// five bytes "hello", so both downloads must fail, each for its own reason.
TEST(HtmlTransferBoundsTest, AClaimedSizeIsNeverAllocatedAheadOfTheBytes)
{
    struct Case
    {
        const char *what;
        int claimed;
        const char *message;
    };
    // The first claim, 2147483647, is beyond the limit of 268435456 bytes. The second, 200 << 20 =
    // 209715200, is within it, so that download fails only because the bytes run out.
    const Case cases[] = {
        {"2 GiB - 1", 0x7FFFFFFF, "超文本内容的长度（2147483647 字节）超过了允许的最大长度（268435456 字节）"},
        {"200 MiB", 200 << 20, "下载的超文本内容不完整"},
    };
    for (const Case &one : cases)
    {
        testsupport::LoopbackHttpServer server([&](const testsupport::HttpRequest &) {
            const RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
            reply->AddInt4Item(DataItem::fileSize, one.claimed);
            return testsupport::LoopbackHttpServer::Answer(200, "Content-Type: application/octet-stream\r\n",
                                                           formsprotocol::ReplyBytes(reply.Get()) + "hello");
        });
        CHtmlContentDownloader downloader("", "D1");
        downloader.SetWebSite(std::string(), "127.0.0.1:" + std::to_string(server.Port()));
        const long before = PeakResidentKiB();
        EXPECT_EQ(downloader.Download("H1"), -1) << one.what;
        // The downloader's message is in GBK and the expected text in UTF-8, so both are compared
        // as QString.
        EXPECT_EQ(QTextCodec::codecForName("GBK")->toUnicode(downloader.GetErrorMessage().c_str()),
                  QString::fromUtf8(one.message))
            << one.what;
        EXPECT_TRUE(downloader.GetContent().empty());
        // 32 * 1024 KiB is 32 MiB; filling a buffer of the claimed 200 MiB would go far past it.
        EXPECT_LT(PeakResidentKiB() - before, 32 * 1024) << one.what;
        // One request shows that the failed download was not tried again.
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}
} // namespace
