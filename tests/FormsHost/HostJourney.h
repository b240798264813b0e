#pragma once

// What a journey through the forms host needs: the stand-in forms service over SQLite in a folder of the
// test's own, reached through a loopback relay that can damage the grid's replies, and the host window
// on it, driven by clicks and key presses sent to its real widgets.

#include "forms-host/FormsHostOptions.h"
#include "service/forms/FormsDatabase.h"
#include "service/forms/FormsServer.h"
#include "tests/support/LoopbackHttpServer.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CHtmlComboBoxCtrl;
class CHtmlWnd;
class FormsHostWindow;
class QTimer;
class QWidget;

namespace journey
{
// How the relay spoils the next grid page replies.
enum class Damage
{
    None,
    FlippedBytes,
    CutShort,
    HugeLength,
};

class HostJourney : public testing::Test
{
public:
    ~HostJourney() override;

protected:
    void SetUp() override;
    void TearDown() override;

    // A shown host window on the given page options; null (with a test failure) when it did not come.
    std::unique_ptr<FormsHostWindow> OpenGrid(int width = 820, int height = 520);
    std::unique_ptr<FormsHostWindow> OpenRecord(const QString &ruid);

    QString Js(FormsHostWindow &window, const QString &script);
    QWidget *View(FormsHostWindow &window);
    // The element's centre in the view; scrolled into sight first when asked.
    QPoint CenterOf(FormsHostWindow &window, const QString &element, bool scrollIntoView);
    // Scrolls the element into sight and clicks it.
    void Click(FormsHostWindow &window, const QString &element);
    // Clicks the cell of the data row (from 0) and column where it is on screen now; the grid puts the
    // focus into that column's edit control (the author's for column 2, else the title's).
    bool ClickCell(FormsHostWindow &window, int row, int column);
    // Selects what the focused control holds and types the text over it, key by key.
    void TypeOver(FormsHostWindow &window, const QString &text);
    // Presses the tool bar button with the caption.
    void PressTool(FormsHostWindow &window, const QString &caption);
    // The texts of one grid column's data rows, joined by ','.
    QString Column(FormsHostWindow &window, int column);
    std::string Title(const std::string &ruid);
    // A column of the book's stored row; "<none>" for a missing row, "<null>" for a null value.
    std::string Stored(const std::string &ruid, const char *column);
    // The service's request log, one line a request, oldest first.
    QStringList Requests();
    // What the host's status line says.
    QString Status(FormsHostWindow &window);
    // Answers the next question box (opened by whatever runs next) with the button of that role; its text
    // and its buttons' captions ("text|caption|caption...") go into asked.
    void AnswerNextQuestion(int standardButton, QString *asked = nullptr);
    void Shoot(FormsHostWindow &window, const QString &name);
    // The record form's category box, once its button dropped the list down (the entries come from the
    // server) and Escape closed it again, with the focus in its text; null (with a failure) when it did not.
    CHtmlComboBoxCtrl *CategoryBoxReady(FormsHostWindow &window);

    // Runs the step every 20 ms until it answers true: pop-ups and dialogs run loops of their own, in
    // which only timers reach the test.
    void Every20ms(std::function<bool()> step);
    // The shown page window (a modal one when asked) whose address contains the part, or null.
    static CHtmlWnd *ShownPage(const QString &addressPart, bool modal);
    static QVariant RunIn(CHtmlWnd &window, const QString &script);
    // Clicks the element of a pop-up or dialog page where it is on screen; false without it.
    static bool ClickIn(CHtmlWnd &window, const QString &element);
    // Opens the context menu of the element as a right click does.
    void OpenContextMenu(FormsHostWindow &window, const QString &element);
    // Clicks the entry of the shown context menu whose text holds the caption, after saving the menu's
    // picture under the name; false while no such menu is shown.
    static bool PickMenuEntry(const QString &caption, const QString &shotName);

    // The grid's answer to its next data request(s), until set back to None.
    void DamageGridReplies(Damage damage) { m_damage = damage; }
    // When set, the relay hands it every request with the service's answer (already got, so a write is
    // done), and sends what it leaves there: a server that stalls, cuts off or never stops.
    using RelayRule = std::function<void(const testsupport::HttpRequest &request, testsupport::HttpAnswer &answer)>;
    void SetRelayRule(RelayRule rule);
    // From now on nothing listens where the host reaches the service (a service that is down).
    void StopRelay() { m_relay.reset(); }
    // While set, the relay closes every connection without passing it on: a service that is down for a while.
    void SetServiceDown(bool down) { m_down = down; }

    QTemporaryDir folder;
    // The forms host's program the service offers the client loader; set before SetUp, empty for no offer.
    QString offeredModule;
    formsservice::FormsServer server;
    std::unique_ptr<formsservice::FormsDatabase> database;
    FormsHostOptions hostOptions;

private:
    testsupport::HttpAnswer Relay(const testsupport::HttpRequest &request);

    std::atomic<Damage> m_damage{Damage::None};
    std::atomic<bool> m_down{false};
    std::mutex m_ruleLock;
    RelayRule m_rule;
    std::unique_ptr<testsupport::LoopbackHttpServer> m_relay;
    std::unique_ptr<QTimer> m_driver;
};
} // namespace journey
