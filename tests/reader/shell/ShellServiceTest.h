#pragma once

// The login dialog and the main window against the stand-in service on loopback, and against a small
// server of fixed answers for what the stand-in never says (HTML pages, odd bodies).

#include "reader/shell/LoginDialog.h"
#include "reader/data/DefaultShelf.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/ReaderSession.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/support/PlatformServiceProcess.h"
#include "tests/support/ServiceLibraryFixture.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QTcpServer>

#include <functional>
#include <memory>

namespace readertest
{

// Answers every request with the body given for its path (200, JSON content type), 404 otherwise.
class FixedAnswerServer : public QTcpServer
{
public:
    FixedAnswerServer();
    QString baseUrl() const;
    QMap<QString, QByteArray> answers;

private:
    void answer(class QTcpSocket *socket);
};

class ShellServiceTest : public ReaderTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the stand-in over a library of the books (none by default) and points the reader at it;
    // cutFirstDownloadAfter >= 0 makes the first download stop after that many bytes.
    void startService(const QList<testsupport::ServiceBook> &books = {}, qint64 cutFirstDownloadAfter = -1);
    // The requests the stand-in logged whose path ends with the given one.
    QList<QJsonObject> requestsTo(const QString &path) const;
    void pointAt(const QString &base);
    // Processes events until the condition holds; false after the time limit.
    static bool waitUntil(const std::function<bool()> &condition, int milliseconds = 15000);
    // A session whose login dialog is visible, with the institution list loaded and the named institution
    // chosen (none: the dialog's own choice).
    std::unique_ptr<ReaderSession> readySession(const QString &institution = QStringLiteral("测试图书馆"));
    void login(CLoginDialog &dialog, const QString &account, const QString &password);
    void login(ReaderSession &session, const QString &account, const QString &password)
    {
        login(session.loginDialog(), account, password);
    }
    // A session token of the service's user, got by a login at another machine (a data folder of its
    // own): this one has seen nobody log in.
    QByteArray memberToken();
    // The service's user logged in through a dialog of the fixture's own; its main window.
    MainWindow &loggedIn();
    // The same, with the service's book put on the user's shelf there and then on the local one.
    MainWindow &loggedInWithShelfBook(const QString &bookId);

    QString m_dataFolder;
    std::unique_ptr<ReaderSession> m_session;
    testsupport::PlatformServiceProcess m_service;
};

} // namespace readertest
