// A shelf list of a hundred and fifty thousand entries from a server on loopback: the reader takes it
// for about its own size in memory, reading it where it lies, and the shelf ends with the books it names.

#include "reader/common/ReaderSettings.h"
#include "reader/net/PlatformClient.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/WindowRequests.h"
#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/PeakMemory.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace
{

using testsupport::HttpAnswer;
using testsupport::LoopbackHttpServer;

constexpr int kEntries = 150000;
constexpr int kBooks = 50;

// Every entry has the same length, so the answer's size is known before it is made.
std::string Entry(int index)
{
    char text[512];
    std::snprintf(
        text, sizeof text,
        "{\"bookId\":\"b%05d\",\"time\":\"2026/%02d/%02d 10:00:00\",\"fileType\":1,\"filesize\":\"2.5MB\","
        "\"title\":\"\xe4\xb9\xa6%05d\",\"cover\":\"\",\"className\":\"\",\"author\":\"\xe4\xbd\x9c\xe8\x80\x85\","
        "\"press\":\"\xe5\x87\xba\xe7\x89\x88\xe7\xa4\xbe\",\"note\":\"%0100d\"}",
        index % kBooks, 1 + index % 12, 1 + index % 28, index % kBooks, index);
    return text;
}

// The answer is made piece by piece as it is sent: the server holds no copy of it.
HttpAnswer LargeList(std::size_t &size)
{
    const std::string head = "{\"rc\":1,\"out\":[{\"value\":{\"rc\":" + std::to_string(kEntries) + ",\"dolist\":[";
    const std::string tail = "]}}]}";
    size = head.size() + tail.size() + (Entry(0).size() + 1) * kEntries - 1;
    HttpAnswer answer{"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(size) +
                      "\r\n\r\n" + head};
    answer.more = [rest = tail, next = 0]() mutable {
        std::string piece;
        for (int count = 0; count < 1000 && next < kEntries; ++count, ++next)
            piece += (next > 0 ? "," : "") + Entry(next);
        if (next == kEntries && !rest.empty())
        {
            piece += rest;
            rest.clear();
        }
        return piece;
    };
    return answer;
}

class ShelfLargeListServiceTest : public readertest::ShellServiceTest
{
};

} // namespace

TEST_F(ShelfLargeListServiceTest, AShelfListOfManyEntriesCostsAboutItsSizeAndMergesWhole)
{
    startService();
    MainWindow &window = loggedIn();
    window.requests().waitForRequests();
    QApplication::processEvents();
    ASSERT_EQ(window.shelf().bookCount(), 0);

    std::size_t size = 0;
    LoopbackHttpServer server([&size](const testsupport::HttpRequest &) { return LargeList(size); });
    ReaderSettings settings;
    settings.setValue("WebSiteUrl", QString::fromStdString(server.Url("")));
    settings.setValue("RequestTimeout", "600000");
    ReaderSettings::install(settings);

    const std::int64_t before = testsupport::PeakResidentKiB(true);
    ASSERT_GT(before, 0);
    window.readingSide().bookRequests().requestShelfSync();
    ASSERT_TRUE(window.requests().client().waitForIdle(600000));
    ASSERT_TRUE(waitUntil([&] { return window.shelf().bookCount() == kBooks; }, 120000));
    const std::int64_t grown = testsupport::PeakResidentKiB() - before;
    const std::int64_t answerKiB = static_cast<std::int64_t>(size / 1024);
    ASSERT_GT(answerKiB, 30 * 1024);
    // The bytes as received (grown as they arrive) and the reader's own state; never a tree of the list.
    // Under AddressSanitizer the freed blocks its quarantine holds back (256 MB by default) count too;
    // with ASAN_OPTIONS=quarantine_size_mb=0 the plain bound holds there as well.
    std::int64_t most = 3 * answerKiB;
#if defined(__SANITIZE_ADDRESS__)
    most += 640 * 1024;
#endif
    EXPECT_LT(grown, most) << "answer " << answerKiB << " KiB";
    EXPECT_TRUE(window.shelf().bookKeys().contains("b00049"));
}
