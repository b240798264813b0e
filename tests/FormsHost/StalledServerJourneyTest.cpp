// The forms host against a server that stalls, trickles, cuts its replies off or is not there: every call
// ends at its deadline while the window goes on painting and running its timers, and a save whose reply
// was lost says that its outcome is not known, while the database shows that the edit was stored.

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/HttpClient/ReplyBounds.h"
#include "forms-host/FormsHostWindow.h"
#include "service/forms/DemoForms.h"
#include "service/forms/FormsProtocol.h"
#include "tests/FormsHost/HostJourney.h"

#include <QApplication>
#include <QCursor>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using journey::HostJourney;
using testsupport::HttpAnswer;
using testsupport::HttpRequest;

constexpr int kDeadlineMs = 1500;

bool Names(const HttpRequest &request, const char *page, const char *inBody = "")
{
    return request.target.find(page) != std::string::npos && request.body.find(inBody) != std::string::npos;
}

// A select reply that goes on sending records; pauseMs apart, bytesEach at a time.
void EndlessRecords(HttpAnswer &answer, int pauseMs, std::size_t bytesEach)
{
    const RefPtr<CExtendDataSection> reply = formsprotocol::NewReply();
    reply->AddInt4Item(DataItem::returnValue, 0);
    answer = HttpAnswer();
    answer.bytes = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" +
                   formsprotocol::ReplyBytes(reply.Get()) + "\xF4" + formsprotocol::FieldListBlock({{"RUID", 'C'}});
    const std::string record = formsprotocol::StreamRecord({std::string("B05")});
    answer.more = [record, bytesEach, at = std::size_t(0)]() mutable {
        std::string piece;
        for (std::size_t i = 0; i < bytesEach; ++i)
            piece += record[at++ % record.size()];
        return piece;
    };
    answer.morePauseMs = pauseMs;
}

class StalledServerJourneyTest : public HostJourney
{
protected:
    void SetUp() override
    {
        HostJourney::SetUp();
        replybounds::SetDeadlineMs(kDeadlineMs);
        replybounds::SetByteLimit(8 << 20);
        m_ticker.setInterval(10);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { ++ticks; });
        m_ticker.start();
    }
    void TearDown() override
    {
        m_ticker.stop();
        replybounds::SetDeadlineMs(replybounds::kDefaultDeadlineMs);
        replybounds::SetByteLimit(replybounds::kDefaultByteLimit);
        HostJourney::TearDown();
    }
    // Presses 保存 and gives the message; ticksDuring counts the timer's runs while the call waited.
    QString SaveAndWatch(FormsHostWindow &window, int &ticksDuring)
    {
        QSignalSpy saved(&window, &FormsHostWindow::signal_rowSaved);
        PressTool(window, QStringLiteral("保存"));
        ticksDuring = ticks - ticksAtRequest;
        return saved.count() == 1 && !saved.at(0).at(0).toBool() ? saved.at(0).at(1).toString() : QString();
    }

    std::atomic<int> ticks{0};
    std::atomic<int> ticksAtRequest{0};

private:
    QTimer m_ticker;
};

TEST_F(StalledServerJourneyTest, ARecordReplyThatNeverEndsOrTricklesEndsAtTheDeadlineWhileTheWindowRuns)
{
    struct Case
    {
        const char *what;
        int pauseMs;
        std::size_t bytesEach;
    };
    // "streams" never leaves the socket quiet for a whole wait slice, yet never comes to an end either.
    const Case cases[] = {{"never ends", 0, 65536}, {"trickles", 200, 1}, {"streams", 3, 16}};
    for (const Case &one : cases)
    {
        SetRelayRule([&](const HttpRequest &request, HttpAnswer &answer) {
            if (!Names(request, "SelectRecordSet", "B05"))
                return;
            ticksAtRequest = ticks.load();
            EndlessRecords(answer, one.pauseMs, one.bytesEach);
        });
        hostOptions.record = QStringLiteral("B05");
        hostOptions.page = formsservice::kRecordPage;
        hostOptions.format = formsservice::kRecordFormatID;
        FormsHostWindow window(hostOptions);
        QSignalSpy shown(&window, &FormsHostWindow::signal_recordShown);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.Open();
        ASSERT_TRUE(shown.count() > 0 || shown.wait(30000)) << one.what;
        // The load is one call on the window thread: the timer ran while it waited for the trickle or the
        // steady stream (a stream that never ends reaches the limit without waiting).
        if (one.pauseMs > 0)
        {
            EXPECT_GT(ticks - ticksAtRequest, 5) << one.what;
        }
        EXPECT_FALSE(shown.at(0).at(0).toBool()) << one.what;
        EXPECT_TRUE(shown.at(0).at(1).toString().contains(one.pauseMs > 0 ? QStringLiteral("秒内返回全部数据")
                                                                          : QStringLiteral("超过了允许的最大长度")))
            << shown.at(0).at(1).toString().toStdString();
        EXPECT_TRUE(window.ErrorShown()) << one.what;
        Shoot(window, QStringLiteral("journey-record-endless-%1").arg(one.pauseMs));
    }
}

TEST_F(StalledServerJourneyTest, ASaveWhoseReplyIsLostSaysItsOutcomeIsNotKnown)
{
    struct Case
    {
        const char *what;
        bool stall; // else the reply is cut off after its head
        QString title;
    };
    const Case cases[] = {{"stalls", true, QStringLiteral("西游记（一）")},
                          {"cut off", false, QStringLiteral("西游记（二）")}};
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    for (const Case &one : cases)
    {
        SetRelayRule([&](const HttpRequest &request, HttpAnswer &answer) {
            if (!Names(request, "UpdateForm"))
                return;
            ticksAtRequest = ticks.load();
            if (one.stall)
                std::this_thread::sleep_for(std::chrono::milliseconds(kDeadlineMs + 1500));
            else
                answer.cutAfter = answer.bytes.find("\r\n\r\n") + 4 + 5;
        });
        ASSERT_TRUE(ClickCell(*window, 1, 1)) << one.what;
        TypeOver(*window, one.title);
        int ticksDuring = 0;
        const QString message = SaveAndWatch(*window, ticksDuring);
        // A reply that never comes is waited for with the window running; one cut off ends at once.
        if (one.stall)
        {
            EXPECT_GT(ticksDuring, 5) << one.what;
        }
        EXPECT_TRUE(message.startsWith(QStringLiteral("第 2 行不知道是否已保存"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("刷新"))) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("没有保存"))) << message.toStdString();
        // The server did store it: 刷新 shows the truth.
        EXPECT_EQ(Title("B02"), one.title.toStdString()) << one.what;
        Shoot(*window, QStringLiteral("journey-grid-save-%1").arg(one.stall ? "stalled" : "cut"));
    }
}

// A slow save shows that it runs, with a busy pointer, and a key pressed meanwhile is answered with the
// word that nothing can be done until the save is done; the save then stores what was typed before it.
TEST_F(StalledServerJourneyTest, ASlowSaveShowsThatItRunsAndSaysWhyInputIsNotTaken)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    std::atomic<bool> answered{false};
    SetRelayRule([&](const HttpRequest &request, HttpAnswer &) {
        if (!Names(request, "UpdateForm"))
            return;
        for (int i = 0; i < 500 && !answered; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    ASSERT_TRUE(ClickCell(*window, 1, 1));
    TypeOver(*window, QStringLiteral("西游记（慢）"));
    QString during;
    QString afterKey;
    bool busyPointer = false;
    Every20ms([&] {
        if (!Status(*window).startsWith(QStringLiteral("正在保存")))
            return false;
        during = Status(*window);
        busyPointer =
            QApplication::overrideCursor() != nullptr && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        Shoot(*window, QStringLiteral("journey-grid-saving"));
        QTest::keyClick(View(*window), Qt::Key_X);
        afterKey = Status(*window);
        answered = true;
        return true;
    });
    QSignalSpy saved(window.get(), &FormsHostWindow::signal_rowSaved);
    PressTool(*window, QStringLiteral("保存"));
    ASSERT_EQ(saved.count(), 1);
    EXPECT_TRUE(saved.at(0).at(0).toBool()) << saved.at(0).at(1).toString().toStdString();
    EXPECT_EQ(during, QStringLiteral("正在保存，请稍候…"));
    EXPECT_TRUE(busyPointer);
    EXPECT_EQ(afterKey, QStringLiteral("正在保存，请稍候…保存完成前，点击和按键不起作用"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Status(*window), QStringLiteral("已保存 1 行"));
    EXPECT_EQ(Title("B02"), QStringLiteral("西游记（慢）").toStdString());
}

TEST_F(StalledServerJourneyTest, ASaveWithTheServiceDownNamesTheMissingConnection)
{
    auto window = OpenGrid();
    ASSERT_TRUE(window);
    ASSERT_TRUE(ClickCell(*window, 1, 1));
    TypeOver(*window, QStringLiteral("西游记（三）"));
    StopRelay();
    QSignalSpy saved(window.get(), &FormsHostWindow::signal_rowSaved);
    PressTool(*window, QStringLiteral("保存"));
    ASSERT_EQ(saved.count(), 1);
    const QString message = saved.at(0).at(1).toString();
    EXPECT_FALSE(saved.at(0).at(0).toBool());
    EXPECT_TRUE(message.contains(QStringLiteral("不能连接到服务器"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("没有定义要保存记录的数据字典"))) << message.toStdString();
    EXPECT_EQ(Title("B02"), QStringLiteral("西游记").toStdString());
}
} // namespace
