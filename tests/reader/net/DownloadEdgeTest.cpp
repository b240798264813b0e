#include "ServiceFixture.h"

#include "reader/net/DownloadThread.h"
#include "tests/support/IsolatedEnvironment.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

#include <functional>

namespace
{

// A loopback server that answers every request with the text the test gives.
class ScriptedServer
{
public:
    explicit ScriptedServer(std::function<QByteArray(const QByteArray &request)> answer) : m_answer(std::move(answer))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray request = socket->readAll();
                m_requests << request;
                const QByteArray reply = m_answer(request);
                socket->write(reply);
                socket->flush();
                if (reply.contains("Connection: close"))
                    socket->disconnectFromHost();
            });
        });
    }
    QString Url(const QString &path) const { return QString("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path); }
    QList<QByteArray> m_requests;

private:
    QTcpServer m_server;
    std::function<QByteArray(const QByteArray &)> m_answer;
};

class DownloadEdgeTest : public ServiceFixture
{
protected:
    void TearDown() override
    {
        m_worker.reset();
        ServiceFixture::TearDown();
    }

    CDownloadThread *Start(const QString &url, const QString &fileName)
    {
        m_worker = std::make_unique<CDownloadThread>();
        auto *file = new QFile(fileName);
        EXPECT_TRUE(file->open(QIODevice::ReadWrite));
        m_worker->setFile(file);
        m_worker->setUrl(url);
        m_worker->setSingleFile(true);
        return m_worker.get();
    }

    // Starts the worker from the event loop, as the main window does.
    void Run() const
    {
        QMetaObject::invokeMethod(m_worker.get(), &CDownloadThread::on_downHandle_slot, Qt::QueuedConnection);
    }

    std::unique_ptr<CDownloadThread> m_worker;
};

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST_F(DownloadEdgeTest, ARedirectIsFollowedAndItsOwnBodyIsNeverWritten)
{
    const QByteArray content = Bytes(4000, 9);
    ScriptedServer server([&](const QByteArray &request) -> QByteArray {
        if (request.startsWith("GET /moved"))
            return "HTTP/1.1 302 Found\r\nLocation: /book.qvbf\r\nContent-Length: 9\r\n\r\nredirect!";
        return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
               QByteArray::number(content.size()) + "\r\n\r\n" + content;
    });
    const QString target = QString::fromStdString(WorkPath("b.qvbf"));
    CDownloadThread *worker = Start(server.Url("/moved?part=qvbf&partindex=1"), target);
    QSignalSpy finished(worker, &CDownloadThread::signal_downFinished);
    Run();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(worker->lastFileComplete()) << worker->errorText().toStdString();
    EXPECT_EQ(FileBytes(target), content);
    EXPECT_EQ(server.m_requests.size(), 2);
}

TEST_F(DownloadEdgeTest, ATransferThatStallsEndsIncompleteAndKeepsWhatArrived)
{
    ScriptedServer server([](const QByteArray &) -> QByteArray {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 1000\r\n\r\n" +
               QByteArray(300, 'x');
    });
    const QString target = QString::fromStdString(WorkPath("s.qvbf"));
    CDownloadThread *worker = Start(server.Url("/book?part=qvbf&partindex=1"), target);
    worker->setStallTimeout(400);
    QSignalSpy finished(worker, &CDownloadThread::signal_downFinished);
    Run();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(worker->lastFileComplete());
    EXPECT_EQ(FileBytes(CDownloadThread::gatheringName(target)), QByteArray(300, 'x'));
    EXPECT_EQ(worker->fileName(), CDownloadThread::gatheringName(target));
    EXPECT_TRUE(FileBytes(target).isEmpty());
}

TEST_F(DownloadEdgeTest, AResumeAnsweredWithTheWholeFileNeverWritesTheBookThatIsOpen)
{
    // The book on disk is open (as the reading view holds it) and an earlier transfer left part of a
    // newer copy beside it; the server ignores the range and sends the whole newer copy.
    const QByteArray old = Bytes(6000, 4);
    const QByteArray newer = Bytes(9000, 5);
    ScriptedServer server([&](const QByteArray &) -> QByteArray {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
               QByteArray::number(newer.size()) + "\r\n\r\n" + newer;
    });
    const QString target = QString::fromStdString(WorkPath("open.qvbf"));
    ASSERT_TRUE(testsupport::WriteFileBytes(target.toStdString(), old.toStdString()));
    ASSERT_TRUE(testsupport::WriteFileBytes(CDownloadThread::gatheringName(target).toStdString(),
                                            newer.left(3000).toStdString()));
    QFile open(target);
    ASSERT_TRUE(open.open(QIODevice::ReadOnly));
    const uchar *view = open.map(0, old.size());
    ASSERT_NE(view, nullptr);

    CDownloadThread *worker = Start(server.Url("/book?part=qvbf&partindex=1"), target);
    QSignalSpy finished(worker, &CDownloadThread::signal_downFinished);
    Run();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(worker->lastFileComplete()) << worker->errorText().toStdString();
    ASSERT_EQ(server.m_requests.size(), 1);
    EXPECT_TRUE(server.m_requests.first().contains("Range: bytes=3000-"));
    // The open book still reads as it was, all of it; the path names the newer copy.
    EXPECT_EQ(open.size(), old.size());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(view), old.size()), old);
    EXPECT_EQ(FileBytes(target), newer);
    EXPECT_FALSE(QFile::exists(CDownloadThread::gatheringName(target)));
}

TEST_F(DownloadEdgeTest, AnErrorStatusWritesNothing)
{
    ScriptedServer server([](const QByteArray &) -> QByteArray {
        return "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found";
    });
    const QString target = QString::fromStdString(WorkPath("e.qvbf"));
    CDownloadThread *worker = Start(server.Url("/book?part=qvbf&partindex=1"), target);
    QSignalSpy finished(worker, &CDownloadThread::signal_downFinished);
    Run();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(worker->lastFileComplete());
    EXPECT_TRUE(FileBytes(target).isEmpty());
}

} // namespace
