/*
 * Runs a real forms host window against a real service and works it as a user would. SetUp starts
 * the service in the test's own folder, opens the same database for direct checks and puts a relay
 * between window and service. Each request goes through Relay, which forwards it and may then
 * spoil the answer or let a test's rule change it. The helpers find elements by script but act
 * through mouse and key events on the web view. Waits run the event loop, so loads, timers and
 * question boxes go on meanwhile.
 */
#include "tests/FormsHost/HostJourney.h"

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/HtmlCtrl/HtmlComboBoxCtrl.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "forms-host/FormsHostWindow.h"
#include "service/forms/DemoForms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace journey
{
namespace
{
// The whole answer of the service to one request, sent on a connection of its own.
std::string Forward(int port, const testsupport::HttpRequest &request)
{
    std::string bytes = request.method + " " + request.target + " HTTP/1.1\r\n";
    // These two headers are dropped: the relay adds its own "connection: close", and the body is
    // sent at once without waiting for a go-ahead. The comparison expects names in lower case.
    for (const auto &[name, value] : request.headers)
        if (name != "connection" && name != "expect")
            bytes += name + ": " + value + "\r\n";
    bytes += "connection: close\r\n\r\n" + request.body;
    const int connection = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(connection, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
    {
        // send may take only part of the bytes, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a connection closed by the service into an error result instead of a
        // signal that would end the process.
        for (std::size_t sent = 0; sent < bytes.size();)
        {
            const ssize_t count = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0)
                break;
            sent += static_cast<std::size_t>(count);
        }
        char buffer[16384];
        // Reads until the service closes the connection, which the "connection: close" header asks
        // for, so no length has to be worked out here.
        for (ssize_t count; (count = ::recv(connection, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(connection);
    // Empty when the service could not be reached.
    return answer;
}

// Rewrites the length header in place and leaves the head alone when it has none.
void SetContentLength(std::string &head, std::size_t length)
{
    // The search runs on a lower-case copy. Lowering changes no lengths, so a position found there
    // is valid in the original too.
    std::string lower = head;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find("content-length:");
    if (at == std::string::npos)
        return;
    // Spoil cuts the head before the blank line, so a length header in last place has no line end
    // after it. Then end is npos, and replace limits the count to the rest of the string.
    const std::size_t end = head.find("\r\n", at);
    head.replace(at, end - at, "Content-Length: " + std::to_string(length));
}

// Damages only the body and keeps status line and headers, so the window gets a well-formed HTTP
// answer with bad content. An answer without a blank line is returned unchanged.
std::string Spoil(const std::string &answer, Damage damage)
{
    const std::size_t split = answer.find("\r\n\r\n");
    if (split == std::string::npos)
        return answer;
    std::string head = answer.substr(0, split);
    std::string body = answer.substr(split + 4);
    switch (damage)
    {
    case Damage::FlippedBytes:
        // Changes at most 48 bytes from one third of the body on: with 300 bytes, those at 100 to
        // 147. The start stays intact, so the fault shows only in the middle of reading.
        for (std::size_t at = body.size() / 3; at < body.size() && at < body.size() / 3 + 48; ++at)
            body[at] = static_cast<char>(body[at] ^ 0x5A);
        break;
    // Keeps the first half, so 300 bytes become 150.
    case Damage::CutShort: body.resize(body.size() / 2); break;
    case Damage::HugeLength:
        // Writes FF FF FF 7F over the first four bytes, which read as a little-endian 32-bit
        // number is 2147483647, far more than the body holds.
        for (std::size_t at = 0; at < 4 && at < body.size(); ++at)
            body[at] = static_cast<char>(at == 3 ? 0x7F : 0xFF);
        break;
    case Damage::None: break;
    }
    // The header must match the new body. With the old length a shortened body would look like a
    // broken transfer and would never get to the reader of the data.
    SetContentLength(head, body.size());
    return head + "\r\n\r\n" + body;
}
} // namespace

HostJourney::~HostJourney() = default;

void HostJourney::SetUp()
{
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the journeys can count on
    // the server and the database being there.
    ASSERT_TRUE(folder.isValid());
    formsservice::FormsServer::Options options;
    options.dataFolder = folder.path() + "/data";
    options.requestLog = folder.path() + "/requests.log";
    options.moduleFile = offeredModule;
    QString error;
    ASSERT_TRUE(server.Start(options, &error)) << error.toStdString();
    std::string reason;
    // A second connection to the file the service itself uses, so the tests see what was really
    // stored and can change records without the window knowing.
    database = formsservice::OpenSqliteDatabase((options.dataFolder + "/forms.sqlite").toStdString(), reason);
    ASSERT_TRUE(database) << reason;
    // Concurrent as the service is: a call the window makes while it waits on another is answered.
    m_relay = std::make_unique<testsupport::LoopbackHttpServer>(
        [this](const testsupport::HttpRequest &request) { return Relay(request); }, true);
    // The host reaches the service through the relay: same application folder, the relay's port.
    const QString system = server.SystemURL();
    hostOptions.systemURL = QStringLiteral("127.0.0.1:%1%2").arg(m_relay->Port()).arg(system.mid(system.indexOf('/')));
    // This setting belongs to the whole process and not to the window, which is why TearDown has
    // to clear it.
    SetProcessSystemURL(hostOptions.systemURL.toStdString());
}

void HostJourney::TearDown()
{
    // Requests may still be answered until the fixture is gone, so the test's rule is taken out
    // first. Emptying the URL keeps the next test from starting with this relay's port.
    SetRelayRule({});
    SetProcessSystemURL("");
}

testsupport::HttpAnswer HostJourney::Relay(const testsupport::HttpRequest &request)
{
    testsupport::HttpAnswer answer;
    // While the service is played as down, the window gets an answer with no bytes and the request
    // is not passed on.
    if (m_down)
        return answer;
    answer.bytes = Forward(QUrl(server.BaseUrl()).port(), request);
    // Read once, so the check and the spoiling use the same value even if the test changes it in
    // between.
    const Damage damage = m_damage.load();
    if (damage != Damage::None && request.target.find("GetDataGridCtrlResult") != std::string::npos)
        answer.bytes = Spoil(answer.bytes, damage);
    RelayRule rule;
    {
        std::lock_guard lock(m_ruleLock);
        // The rule is copied under the lock and called outside it. A slow rule then holds up no
        // other request, and a rule that sets a new one does not wait on itself.
        rule = m_rule;
    }
    if (rule)
        rule(request, answer);
    return answer;
}

void HostJourney::SetRelayRule(RelayRule rule)
{
    // Relay runs for requests while the test sets rules, hence the lock. A request that has
    // already copied the old rule still finishes with it.
    std::lock_guard lock(m_ruleLock);
    m_rule = std::move(rule);
}

std::unique_ptr<FormsHostWindow> HostJourney::OpenGrid(int width, int height)
{
    hostOptions.width = width;
    hostOptions.height = height;
    auto window = std::make_unique<FormsHostWindow>(hostOptions);
    // Created before Open, so a page that comes while Open is still running is counted too.
    QSignalSpy shown(window.get(), &FormsHostWindow::signal_gridPageShown);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The user's window is the active one: the page's fields hear focus and blur.
    window->activateWindow();
    window->Open();
    // wait sees only signals that come after it starts, so the count is checked first. On failure
    // the caller gets null and has to stop, which the tests do with ASSERT_TRUE.
    if (shown.count() == 0 && !shown.wait(30000))
    {
        ADD_FAILURE() << "the grid's first page did not come: " << Requests().join("\n").toStdString();
        return nullptr;
    }
    return window;
}

std::unique_ptr<FormsHostWindow> HostJourney::OpenRecord(const QString &ruid)
{
    // These three settings stay in hostOptions, and OpenGrid sets only the size, so a grid opened
    // later in the same test would still carry them.
    hostOptions.record = ruid;
    hostOptions.page = formsservice::kRecordPage;
    hostOptions.format = formsservice::kRecordFormatID;
    auto window = std::make_unique<FormsHostWindow>(hostOptions);
    QSignalSpy shown(window.get(), &FormsHostWindow::signal_recordShown);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The user's window is the active one: the page's fields hear focus and blur.
    window->activateWindow();
    window->Open();
    // The order of the conditions matters: at(0) is read only when a signal is there. Its first
    // argument tells whether the record loaded, its second gives the reason.
    if ((shown.count() == 0 && !shown.wait(30000)) || !shown.at(0).at(0).toBool())
    {
        ADD_FAILURE() << "the record did not come: "
                      << (shown.isEmpty() ? QString() : shown.at(0).at(1).toString()).toStdString() << '\n'
                      << Requests().join("\n").toStdString();
        return nullptr;
    }
    return window;
}

QString HostJourney::Js(FormsHostWindow &window, const QString &script)
{
    // The result is turned into text, so a number comes back as "2" and a script without a result
    // as an empty string.
    return window.HtmlWindow()->GetPage()->mainFrame()->evaluateJavaScript(script).toString();
}

QWidget *HostJourney::View(FormsHostWindow &window)
{
    // Events are sent to the web view inside the window, whose coordinates are those
    // getBoundingClientRect uses.
    return window.HtmlWindow()->findChild<QWebView *>();
}

// Takes a script expression for the element and gives the middle of its box in view coordinates:
// left 10 and width 80 give x 50. A missing element gives -1, -1, which ClickCell uses to notice
// it.
QPoint HostJourney::CenterOf(FormsHostWindow &window, const QString &element, bool scrollIntoView)
{
    const QVariantList box = window.HtmlWindow()
                                 ->GetPage()
                                 ->mainFrame()
                                 ->evaluateJavaScript(QStringLiteral("(function(){var e=%1;if(!e)return [-1,-1];if(%2)e.scrollIntoViewIfNeeded(false);"
                                                                     "var r=e.getBoundingClientRect();"
                                                                     "return [r.left+r.width/2, r.top+r.height/2];})()")
                                                          .arg(element)
                                                          .arg(scrollIntoView ? "true" : "false"))
                                 .toList();
    return QPoint(box.value(0).toInt(), box.value(1).toInt());
}

void HostJourney::Click(FormsHostWindow &window, const QString &element)
{
    // Scrolls the element into view if needed, since a click outside the visible part would not
    // reach it.
    QTest::mouseClick(View(window), Qt::LeftButton, Qt::NoModifier, CenterOf(window, element, true));
}

// Clicks a cell where it is now, without scrolling, and reports whether the right editor took the
// focus. TypeOver types into whatever has the focus, so it should follow only when this returned
// true.
bool HostJourney::ClickCell(FormsHostWindow &window, int row, int column)
{
    const QPoint cell = CenterOf(window, QStringLiteral("document.getElementById('details').rows[%1].cells[%2]")
                                             .arg(row + 1)
                                             .arg(column),
                                 false);
    if (cell.x() < 0)
        return false;
    QTest::mouseClick(View(window), Qt::LeftButton, Qt::NoModifier, cell);
    // Column 2 belongs to the author editor; any other column is expected to end in the title
    // editor.
    const QString editor = column == 2 ? QStringLiteral("edAuthor") : QStringLiteral("edTitle");
    // The focus may arrive after the click has returned, so it is waited for, at most two seconds.
    return QTest::qWaitFor(
        [&] { return Js(window, QStringLiteral("document.activeElement && document.activeElement.id")) == editor; },
        2000);
}

void HostJourney::TypeOver(FormsHostWindow &window, const QString &text)
{
    QWidget *view = View(window);
    // With the old text selected, the first character typed replaces all of it.
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, view, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void HostJourney::PressTool(FormsHostWindow &window, const QString &caption)
{
    QToolBar *tools = window.findChild<QToolBar *>();
    ASSERT_NE(tools, nullptr);
    for (QAction *action : tools->actions())
        if (action->text() == caption)
        {
            // Clicks the button on the toolbar instead of triggering the action, so the focus and
            // the mouse behave as they do for a user.
            QTest::mouseClick(tools->widgetForAction(action), Qt::LeftButton);
            return;
        }
    ADD_FAILURE() << "no tool " << caption.toStdString();
}

QString HostJourney::Column(FormsHostWindow &window, int column)
{
    // Starts at 1 to skip the header row. Callers split the result at commas, so a comma in a cell
    // would shift the values after it, and a table without data rows still splits into one empty
    // piece.
    return Js(window, QStringLiteral("(function(){var t=document.getElementById('details'),a=[];"
                                     "for(var i=1;i<t.rows.length;i++)a.push(t.rows[i].cells[%1].innerText);"
                                     "return a.join(',');})()")
                          .arg(column));
}

std::string HostJourney::Title(const std::string &ruid)
{
    return database->Scalar("SELECT TITLE FROM BOOKS WHERE RUID=?", {ruid}).value_or("<none>");
}

std::string HostJourney::Stored(const std::string &ruid, const char *column)
{
    return database->Scalar(std::string("SELECT COALESCE(") + column + ", '<null>') FROM BOOKS WHERE RUID=?", {ruid})
        .value_or("<none>");
}

// The service's request log, one entry for each line, or an empty list when the file cannot be
// opened. OpenGrid and OpenRecord add it to their failure messages.
QStringList HostJourney::Requests()
{
    QFile log(folder.path() + "/requests.log");
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

QString HostJourney::Status(FormsHostWindow &window)
{
    const QList<QLabel *> labels = window.statusBar()->findChildren<QLabel *>();
    return labels.isEmpty() ? QString() : labels.first()->text();
}

void HostJourney::AnswerNextQuestion(int standardButton, QString *asked)
{
    // Must be called before the action that asks. The box blocks that action in its own event
    // loop, where this timer then fires. The string behind asked has to live until then.
    QTimer::singleShot(0, [standardButton, asked] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Without a question box nothing happens, and the answer is used up; it does not wait for
        // a later box.
        if (box == nullptr)
            return;
        if (asked != nullptr)
        {
            *asked = box->text();
            // Captions are added in the order the box gives them, "text|button|button", and that
            // order differs between platforms.
            for (QAbstractButton *button : box->buttons())
                *asked += "|" + button->text();
        }
        if (QAbstractButton *button = box->button(static_cast<QMessageBox::StandardButton>(standardButton)))
            button->click();
    });
}

void HostJourney::Shoot(FormsHostWindow &window, const QString &name)
{
    // Lets the page finish painting before the picture is taken; the file goes next to the test
    // program.
    QTest::qWait(150);
    EXPECT_TRUE(window.grab().save(QCoreApplication::applicationDirPath() + "/" + name + ".png"));
}

// Repeats the step until it returns true. The timer also fires inside the event loops of modal
// windows, so a step can work a dialog while the call that opened it is still blocked. A new call
// replaces the driver before it.
void HostJourney::Every20ms(std::function<bool()> step)
{
    m_driver = std::make_unique<QTimer>();
    m_driver->setInterval(20);
    QObject::connect(m_driver.get(), &QTimer::timeout, [this, step] {
        if (step())
            m_driver->stop();
    });
    m_driver->start();
}

// Finds an open page by part of its address, in any case of letters, or returns null. With modal
// set only modal windows count; without it both kinds do. The window is not handed over to the
// caller.
CHtmlWnd *HostJourney::ShownPage(const QString &addressPart, bool modal)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
    {
        auto *window = qobject_cast<CHtmlWnd *>(widget);
        // The page pointer is checked before its address is read, since the conditions are
        // evaluated from left to right.
        if (window != nullptr && window->isVisible() && window->GetPage() != nullptr && (!modal || window->IsModal()) &&
            window->GetPage()->mainFrame()->url().toString().contains(addressPart, Qt::CaseInsensitive))
            return window;
    }
    return nullptr;
}

// Keeps the script's own type, unlike Js, so callers can read lists and booleans.
QVariant HostJourney::RunIn(CHtmlWnd &window, const QString &script)
{
    return window.GetPage()->mainFrame()->evaluateJavaScript(script);
}

// Does for a separate page window what Click does for the main one, but it does not scroll. A
// missing element gives an empty list, so the result is false and nothing is clicked.
bool HostJourney::ClickIn(CHtmlWnd &window, const QString &element)
{
    const QVariantList box =
        RunIn(window, QStringLiteral("(function(){var e=%1;if(!e)return [];var r=e.getBoundingClientRect();"
                                     "return [r.left+r.width/2,r.top+r.height/2];})()")
                          .arg(element))
            .toList();
    QWebView *view = window.findChild<QWebView *>();
    if (box.size() != 2 || view == nullptr)
        return false;
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(box[0].toInt(), box[1].toInt()));
    return true;
}

void HostJourney::OpenContextMenu(FormsHostWindow &window, const QString &element)
{
    const QPoint at = CenterOf(window, element, false);
    // The event is built and sent directly, with the same point given once inside the view and
    // once on the screen.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, View(window)->mapToGlobal(at));
    QApplication::sendEvent(View(window), &menuEvent);
}

// The menu is a page in a window of its own, so its entries are found and clicked like elements.
// False means that no menu is open or that no entry has the caption.
bool HostJourney::PickMenuEntry(const QString &caption, const QString &shotName)
{
    CHtmlWnd *menu = ShownPage(QStringLiteral("ContextMenu.htm"), false);
    if (menu == nullptr)
        return false;
    // Takes the first row whose text contains the caption, so a caption that is part of an earlier
    // entry would pick that one.
    const QString row = QStringLiteral("(function(){var r=document.querySelectorAll('#MainTable tr.menuItemRow');"
                                       "for(var i=0;i<r.length;i++)if(r[i].innerText.indexOf('%1')>=0)return r[i];"
                                       "return null;})()")
                            .arg(caption);
    if (!RunIn(*menu, row + QStringLiteral("!==null")).toBool())
        return false;
    // The picture is taken before the click, because picking an entry may close the menu.
    menu->grab().save(QCoreApplication::applicationDirPath() + "/" + shotName + ".png");
    return ClickIn(*menu, row);
}
} // namespace journey

namespace journey
{
// Brings the category box into a known state: its list loaded once and closed again, the cursor in
// its input. Null means that a failure has already been recorded.
CHtmlComboBoxCtrl *HostJourney::CategoryBoxReady(FormsHostWindow &window)
{
    // The cast gives null both when the control is missing and when it is of another kind, so one
    // check covers the two.
    auto *combo = dynamic_cast<CHtmlComboBoxCtrl *>(window.Parser()->FindHtmlCtrl("cbCategory", 1));
    if (combo == nullptr)
    {
        ADD_FAILURE() << "the record form has no category box";
        return nullptr;
    }
    Click(window, QStringLiteral("document.querySelector('#cbCategory button')"));
    // A visible list may still be filling. Waiting for the running threads to end as well makes
    // sure that no late answer changes the box under the test.
    if (!QTest::qWaitFor([&] { return combo->IsPopupVisible() && window.Parser()->GetRunningThreadCount() == 0; },
                         30000))
    {
        ADD_FAILURE() << "the category list did not drop down";
        return nullptr;
    }
    QTest::qWait(50);
    // Escape closes the list, and the click on the input then gives it the focus, so a test can
    // start typing at once.
    QTest::keyClick(View(window), Qt::Key_Escape);
    Click(window, QStringLiteral("document.querySelector('#cbCategory input')"));
    return combo;
}
} // namespace journey
