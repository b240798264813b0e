// A hand-off command taken through to the download request with a stand-in window: what the reader's state
// makes of it, what waits for a login, and what the user's answer starts.
#include "reader/shell/HandOffFlow.h"
#include "reader/shell/AccountController.h"
#include "reader/shell/HandOffController.h"
#include "tests/reader/support/ReaderTest.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace
{

// The account, the pending command and the download state are real objects that the flow changes;
// only the window's side is replaced, by callbacks that record their calls.
class HandOffFlowTest : public readertest::ReaderTest
{
protected:
    // The window's side as the test sets it, and what the flow asked of it.
    struct Window
    {
        bool online = true;
        bool bookOnShelf = false;
        QStringList steps;
        // Starts with an entry so that a test can tell an empty map written by the flow from a map
        // that was never touched.
        QMap<QString, QString> bookValues{{"stale", "1"}};
    };

    // The callbacks keep references to the window, so it must outlive the flow; both tests declare
    // it first for that reason.
    HandOffFlow::Host hostOf(Window &window)
    {
        HandOffFlow::Host host;
        host.online = [&window] { return window.online; };
        host.readingBoxOpen = [] { return false; };
        // Ignores the book id: a case sets one answer for whatever book the command names.
        host.onShelf = [&window](const QString &) { return window.bookOnShelf; };
        host.askLogin = [&window] { window.steps << "login"; };
        host.loginDone = [&window] { window.steps << "login done"; };
        host.leaveHistory = [&window] { window.steps << "history left"; };
        host.setBookValues = [&window](const QMap<QString, QString> &values) { window.bookValues = values; };
        host.showDownloading = [&window] { window.steps << "downloading shown"; };
        host.requestDownload = [&window] { window.steps << "download requested"; };
        return host;
    }

    QWidget m_window;
    AccountController m_account;
    HandOffController m_pending;
    DownloadFlow::State m_download;
};

TEST_F(HandOffFlowTest, TheReadersStateDecidesWhatBecomesOfACommand)
{
    const QByteArray command = "bookid=b1&type=1&from=web";
    // In the rows below, pending is true only when nobody is logged in: that command waits for the
    // login. A refused command is dropped, not kept for later.
    const struct
    {
        const char *name;
        bool online;
        bool loggedIn;
        bool onShelf;
        // The position of the chosen button: 0 agrees and 1 declines. It has no effect in the rows
        // that expect no download question.
        int answer; // to the download question
        QStringList steps;
        bool pending;
        bool requested;
        QStringList prompts;
    } cases[] = {
        // clang-format off
        {"offline", false, true, false, 0, {}, false, false, {QStringLiteral("网络连接已中断，请联网后再下载")}},
        {"nobody logged in", true, false, false, 0, {"login"}, true, false, {}},
        {"on the shelf already", true, true, true, 0, {"login done", "history left"}, false, false,
         {QStringLiteral("书架中已经存在此书")}},
        {"agreed", true, true, false, 0,
         {"login done", "history left", "downloading shown", "download requested"}, false, true,
         {QStringLiteral("是否立即下载？")}},
        // "否" still asks for the book's address, without the wait box.
        {"declined", true, true, false, 1, {"login done", "history left", "download requested"}, false, false,
         {QStringLiteral("是否立即下载？")}},
        // clang-format on
    };
    for (const auto &c : cases)
    {
        prompter().clear();
        prompter().answer(c.answer);
        // An empty token stands for nobody logged in. The account, pending command and download
        // state are shared by all rows, so each is reset here before the flow is built.
        m_account.switchAccount(c.loggedIn ? QByteArray("session-token") : QByteArray());
        m_pending.clearPending();
        m_download = DownloadFlow::State();
        Window window;
        window.online = c.online;
        window.bookOnShelf = c.onShelf;
        HandOffFlow flow(m_window, m_account, m_pending, m_download, hostOf(window));
        flow.takeCommand(command);
        EXPECT_EQ(window.steps, c.steps) << c.name;
        EXPECT_EQ(m_pending.isPending(), c.pending) << c.name;
        // The stored bytes must go together with the flag, so a command already dealt with can't
        // be taken up again.
        EXPECT_EQ(m_pending.pendingCommand().isEmpty(), !c.pending) << c.name;
        // The two flags differ in the declined row: requested stays false because the user said
        // no, while operationPending is true because the address was still asked for.
        EXPECT_EQ(m_download.requested, c.requested) << c.name;
        EXPECT_EQ(m_download.operationPending, c.steps.contains("download requested")) << c.name;
        EXPECT_EQ(prompter().texts(), c.prompts) << c.name;
        // Only a command taken through to its request leaves the book's values behind.
        const bool requested = c.steps.contains("download requested");
        EXPECT_EQ(window.bookValues.value("bookid"), requested ? "b1" : QString()) << c.name;
    }
}

TEST_F(HandOffFlowTest, ACommandWithoutAValidBookLeavesNothingBehind)
{
    m_account.switchAccount("session-token");
    // Stored directly, without any check, so the bad id is first judged when the flow takes the
    // command.
    m_pending.setPending(true, "bookid=../x&type=1&from=web");
    Window window;
    HandOffFlow flow(m_window, m_account, m_pending, m_download, hostOf(window));
    // Empty bytes run no step at all, not even the login step that a valid command reaches for a
    // logged-in user.
    flow.takeCommand(QByteArray());
    EXPECT_TRUE(window.steps.isEmpty());
    flow.takeCommand(m_pending.pendingCommand());
    // The entry the window started with is gone: the flow replaced the values with the empty
    // result for the bad id, so no earlier book's values remain.
    EXPECT_TRUE(window.bookValues.isEmpty());
    // The invalid command is also removed from the pending store, so it does not come back later.
    EXPECT_FALSE(m_pending.isPending());
    EXPECT_FALSE(m_download.operationPending);
    EXPECT_TRUE(prompter().texts().isEmpty());
}

} // namespace
