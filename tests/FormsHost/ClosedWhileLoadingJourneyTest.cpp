// The host window closed while its grid waits for the server: closing does not wait for the reply, the
// page's objects go on the window's thread (a sanitizer build reports anything freed or used on the data
// thread after the page went), and the next window on the same service shows its first page.

#include "forms-host/FormsHostWindow.h"
#include "tests/FormsHost/HostJourney.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using journey::HostJourney;
using testsupport::HttpAnswer;
using testsupport::HttpRequest;

constexpr int kStallMs = 2500;

class ClosedWhileLoadingJourneyTest : public HostJourney
{
};

TEST_F(ClosedWhileLoadingJourneyTest, AWindowClosedWhileItsGridLoadsGoesAtOnceAndTheNextOneShowsItsPage)
{
    std::atomic<bool> asked{false};
    std::atomic<bool> answered{false};
    SetRelayRule([&](const HttpRequest &request, HttpAnswer &) {
        if (request.target.find("GetDataGridCtrlResult") == std::string::npos || asked.exchange(true))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(kStallMs));
        answered = true;
    });
    {
        auto window = std::make_unique<FormsHostWindow>(hostOptions);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->Open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked.load(); }, 30000)) << "the grid never asked for its page";
        QElapsedTimer closing;
        closing.start();
        window->close();
        window.reset();
        EXPECT_LT(closing.elapsed(), kStallMs / 2) << "closing waited for the grid's reply";
        EXPECT_FALSE(answered.load());
    }
    // The stalled reply comes back to nobody; the events it leaves run with the page gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.load(); }, 10000));
    QTest::qWait(1500);
    SetRelayRule({});

    auto next = OpenGrid();
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->ErrorShown());
    EXPECT_FALSE(Column(*next, 1).isEmpty());
    EXPECT_GE(Requests().filter(QStringLiteral("GetDataGridCtrlResult")).size(), 2);
}
} // namespace
