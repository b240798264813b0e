/*
 * Drives real login dialogs and main windows against a service on loopback, and supplies the
 * fixture for tests that do so. A test either starts the service process with startService or
 * fills a FixedAnswerServer and passes its address to pointAt; both end in the WebSiteUrl setting.
 * From there readySession brings a dialog to the point where it can log in, login presses the
 * button, and waitUntil runs the event loop until the result shows. Replies arrive through that
 * loop, so a plain sleep would wait for nothing.
 */
#include "tests/reader/shell/ShellServiceTest.h"

#include "reader/net/PlatformClient.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/shell/ShelfScreen.h"

#include "tests/support/ServiceLibraryFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

namespace readertest
{

FixedAnswerServer::FixedAnswerServer()
{
    // Port 0 lets the system pick a free port, which baseUrl then reads back.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection())
        {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString FixedAnswerServer::baseUrl() const
{
    return QString("http://127.0.0.1:%1").arg(serverPort());
}

// Runs on every readyRead, which may bring just part of a request. It peeks, so an incomplete
// request stays in the socket's buffer and is looked at again when more arrives.
void FixedAnswerServer::answer(QTcpSocket *socket)
{
    const QByteArray request = socket->peek(socket->bytesAvailable());
    const int headerEnd = request.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const int lengthAt = request.toLower().indexOf("content-length:");
    // 15 is the length of "content-length:", and lowering the case keeps positions the same. From
    // "Content-Length: 12" this cuts " 12" and gets 12; without the header the body counts as
    // empty.
    const int length =
        lengthAt < 0 ? 0
                     : request.mid(lengthAt + 15, request.indexOf("\r\n", lengthAt) - lengthAt - 15).trimmed().toInt();
    // The 4 is the blank line after the headers: with headerEnd at 100 and a body of 12, the
    // request is complete at 116 bytes.
    if (request.size() < headerEnd + 4 + length)
        return;
    socket->readAll();
    // From "GET /a/b?x=1 HTTP/1.1" this takes the second word and drops the query, leaving "/a/b"
    // as the key into answers.
    const QString path = QString::fromLatin1(request.split(' ').value(1)).section('?', 0, 0);
    const bool known = answers.contains(path);
    const QByteArray body = answers.value(path);
    // Whether the path is known is asked separately from its body, so an empty body can still be a
    // 200. The disconnect below waits until the written bytes are sent.
    socket->write((known ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                  QByteArray("Content-Type: application/json\r\nConnection: close\r\nContent-Length: ") +
                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
    socket->disconnectFromHost();
}

void ShellServiceTest::SetUp()
{
    ReaderTest::SetUp();
    // The switch is static and outlives the test, hence the reset in TearDown. With watching off,
    // readySession reports the network state to the dialog itself.
    CLoginDialog::setWatchNetwork(false);
}

void ShellServiceTest::TearDown()
{
    m_service.Stop();
    CLoginDialog::setWatchNetwork(true);
    ReaderTest::TearDown();
}

void ShellServiceTest::pointAt(const QString &base)
{
    ReaderSettings settings;
    settings.setValue("WebSiteUrl", base);
    ReaderSettings::install(settings);
}

// The service starts before pointAt because its base URL is asked of the running process. A failed
// ASSERT ends this helper but not the calling test.
void ShellServiceTest::startService(const QList<testsupport::ServiceBook> &books, qint64 cutFirstDownloadAfter)
{
    m_dataFolder = QString::fromStdString(WorkPath("service"));
    ASSERT_TRUE(testsupport::WriteServiceLibrary(m_dataFolder, books));
    QString output;
    ASSERT_TRUE(m_service.Start({m_dataFolder, QString(), cutFirstDownloadAfter}, &output)) << output.toStdString();
    pointAt(m_service.BaseUrl());
}

QByteArray ShellServiceTest::memberToken()
{
    const DataFolder here = DataFolder::current();
    DataFolder::install(DataFolder(QString::fromStdString(WorkPath("other-machine/data")),
                                   QString::fromStdString(WorkPath("other-machine/state")), programFolder()));
    QByteArray token;
    {
        // The inner scope ends the session while the other data folder is still installed. Its
        // requests are waited for first, so none is still under way when the first folder returns.
        auto session = readySession();
        login(*session, testsupport::kServiceUser, testsupport::kServicePassword);
        EXPECT_TRUE(waitUntil([&] { return session->mainWindow().isVisible(); }));
        token = session->loginDialog().accessToken();
        session->mainWindow().requests().waitForRequests();
        session->loginDialog().platformClient().waitForIdle();
    }
    DataFolder::install(here);
    return token;
}

// The returned window belongs to m_session; a second call replaces the session and leaves the
// earlier reference dangling.
MainWindow &ShellServiceTest::loggedIn()
{
    m_session = readySession();
    login(*m_session, testsupport::kServiceUser, testsupport::kServicePassword);
    EXPECT_TRUE(waitUntil([&] { return m_session->mainWindow().isVisible(); }));
    return m_session->mainWindow();
}

MainWindow &ShellServiceTest::loggedInWithShelfBook(const QString &bookId)
{
    MainWindow &window = loggedIn();
    // The book first goes onto the service's shelf, and that request has to finish before the sync
    // asks for the list. The wait is for exactly one book, so the user's shelf must have been
    // empty before.
    window.shelfScreen().controller().requestBookEdit(
        ShelfRequests::bookMoves(QString(), QStringLiteral("书架"), {bookId}));
    window.requests().waitForRequests();
    QApplication::processEvents();
    window.readingSide().bookRequests().requestShelfSync();
    EXPECT_TRUE(waitUntil([&] { return window.shelf().bookCount() == 1; }));
    return window;
}

QList<QJsonObject> ShellServiceTest::requestsTo(const QString &path) const
{
    QList<QJsonObject> found;
    for (const QJsonObject &request : m_service.LoggedRequests())
        if (request.value("path").toString().endsWith(path))
            found.append(request);
    return found;
}

// Checks the condition before the time, so one that already holds returns at once and one that
// comes true in the last round still counts.
bool ShellServiceTest::waitUntil(const std::function<bool()> &condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition())
    {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

std::unique_ptr<ReaderSession> ShellServiceTest::readySession(const QString &institution)
{
    auto session = std::make_unique<ReaderSession>();
    session->loginDialog().show();
    session->loginDialog().on_networkState_slot(true);
    EXPECT_TRUE(waitUntil([&] { return session->loginDialog().loginButton()->isEnabled(); }));
    if (institution.isEmpty())
        return session;
    const int index = session->loginDialog().institutionBox()->findText(institution);
    // findText gives -1 for an unknown name; the first entry, 0, isn't accepted either.
    EXPECT_GT(index, 0);
    session->loginDialog().institutionBox()->setCurrentIndex(index);
    return session;
}

// Returns as soon as the click is handled, so callers wait for the main window themselves. A click
// on a disabled button does nothing, which is why readySession waits for the button first.
void ShellServiceTest::login(CLoginDialog &dialog, const QString &account, const QString &password)
{
    dialog.accountField()->setText(account);
    dialog.passwordField()->setText(password);
    dialog.loginButton()->click();
}

} // namespace readertest
