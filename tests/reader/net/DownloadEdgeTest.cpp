/*
 * Runs CDownloadThread against loopback servers that redirect, stall, break off, compress or
 * answer with errors, and checks what is left on disk. A test scripts the server, sets up a worker
 * through Start() or RunToEnd(), and waits for signal_downFinished. Three paths matter: the
 * target, the gathering file beside it that takes the bytes of a running transfer, and the edition
 * file that records which version was begun. The target receives new content when the transfer is
 * complete; after a break, a later worker picks up from the two side files. The fixture owns one
 * worker at a time, and starting another destroys the one before.
 */
#include "Gzip.h"
#include "ServiceFixture.h"

#include "reader/net/DownloadThread.h"
#include "reader/net/SecureRequest.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/LoopbackHttpServer.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>

#include <functional>

namespace
{

// A loopback server that answers every request with the text the test gives.
class ScriptedServer
{
public:
    // Listening and answering happen on the test's own thread, so the server replies while the
    // test waits in an event loop, as in QSignalSpy::wait. The answer function may hold references
    // to the test's locals.
    explicit ScriptedServer(std::function<QByteArray(const QByteArray &request)> answer) : m_answer(std::move(answer))
    {
        // No port is given, so the system picks a free one, which Url() reads back.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            // A request may come in pieces: it is answered once its head is whole.
            auto pending = std::make_shared<QByteArray>();
            // The socket is the context object, so the handler ends with it. The buffer is shared
            // with the handler and belongs to this one connection.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, pending] {
                pending->append(socket->readAll());
                const int headEnd = pending->indexOf("\r\n\r\n");
                if (headEnd < 0)
                    return;
                // The 4 is the length of the blank line that ends the head. Bytes after it stay in
                // the buffer as the start of the next request, which works for requests without a
                // body, such as GET.
                const QByteArray request = pending->left(headEnd + 4);
                pending->remove(0, headEnd + 4);
                m_requests << request;
                const QByteArray reply = m_answer(request);
                socket->write(reply);
                socket->flush();
                // The reply's own text decides: without this header the connection stays open,
                // which the stalled transfer test depends on.
                if (reply.contains("Connection: close"))
                    socket->disconnectFromHost();
            });
        });
    }
    QString Url(const QString &path) const
    {
        return QString("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    // The request heads as received, in order of arrival, for the tests to inspect.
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
        // The worker goes first, while what the base fixture set up is still there.
        m_worker.reset();
        ServiceFixture::TearDown();
    }

    // madeTarget: the target exists (empty) before the download, as a book left by an older reader.
    CDownloadThread *Start(const QString &url, const QString &fileName, bool madeTarget = true)
    {
        // Destroys the previous worker, so pointers returned by earlier calls are no longer valid.
        m_worker = std::make_unique<CDownloadThread>();
        auto *file = new QFile(fileName);
        if (madeTarget)
        {
            // Opening for reading and writing creates the file with no bytes in it. When
            // madeTarget is false the QFile is just a name, so a test can check that a failed
            // download leaves no target behind.
            EXPECT_TRUE(file->open(QIODevice::ReadWrite));
        }
        m_worker->setFile(file);
        m_worker->setUrl(url);
        m_worker->setSingleFile(true);
        return m_worker.get();
    }

    // Starts the worker from the event loop, as the main window does.
    void Run() const
    {
        // The queued call returns at once and the download begins when the event loop next runs,
        // so a spy set up before the wait sees even a very quick end.
        QMetaObject::invokeMethod(m_worker.get(), &CDownloadThread::on_downHandle_slot, Qt::QueuedConnection);
    }

    // Runs a download of the address into the target (not made beforehand) to its end.
    CDownloadThread *RunToEnd(const QString &url, const QString &target)
    {
        // Makes the worker without creating the target and connects the spy before Run(). The
        // returned worker lives until the next Start() or the end of the test.
        CDownloadThread *worker = Start(url, target, false);
        QSignalSpy finished(worker, &CDownloadThread::signal_downFinished);
        Run();
        EXPECT_TRUE(finished.wait(30000)) << target.toStdString();
        return worker;
    }

    std::unique_ptr<CDownloadThread> m_worker;
};

std::string Std(const QByteArray &bytes)
{
    return bytes.toStdString();
}

QString Url(const testsupport::LoopbackHttpServer &server, const std::string &path)
{
    return QString::fromStdString(server.Url(path));
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    // The marker tells a missing file from an empty one: isEmpty() on the result holds only for a
    // file that exists or opens with no bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST_F(DownloadEdgeTest, ARedirectIsFollowedAndItsOwnBodyIsNeverWritten)
{
    const QByteArray content = Bytes(4000, 9);
    ScriptedServer server([&](const QByteArray &request) -> QByteArray {
        // The redirect carries nine bytes of its own, "redirect!"; if they were written, the
        // target would not equal the content.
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
    // Each hop asked once; Qt may send one request again on a fresh connection, which is no second hop.
    std::set<QByteArray> asked;
    // Only the request line is kept. The set folds repeated requests into one, and comparing whole
    // sets also rules out a request for any other address.
    for (const QByteArray &request : server.m_requests)
        asked.insert(request.left(request.indexOf("\r\n")));
    EXPECT_EQ(asked, (std::set<QByteArray>{"GET /book.qvbf HTTP/1.1", "GET /moved?part=qvbf&partindex=1 HTTP/1.1"}));
}

TEST_F(DownloadEdgeTest, ATransferThatStallsEndsIncompleteAndKeepsWhatArrived)
{
    ScriptedServer server([](const QByteArray &) -> QByteArray {
        // Promises 1000 bytes, sends 300 and leaves the connection open, so neither an end of data
        // nor a close finishes the transfer; the stall timeout has to.
        return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 1000\r\n\r\n" +
               QByteArray(300, 'x');
    });
    const QString target = QString::fromStdString(WorkPath("s.qvbf"));
    CDownloadThread *worker = Start(server.Url("/book?part=qvbf&partindex=1"), target);
    // 400 ms keeps the test short and lies well inside the 20 seconds allowed for the signal.
    worker->setStallTimeout(400);
    QSignalSpy finished(worker, &CDownloadThread::signal_downFinished);
    Run();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(worker->lastFileComplete());
    EXPECT_EQ(FileBytes(CDownloadThread::gatheringName(target)), QByteArray(300, 'x'));
    // After an incomplete transfer the worker names the gathering file, where the 300 bytes are,
    // and not the target.
    EXPECT_EQ(worker->fileName(), CDownloadThread::gatheringName(target));
    // Start() made the target empty and it must still be so; a removed target would read as
    // "<missing>" and fail.
    EXPECT_TRUE(FileBytes(target).isEmpty());
}

TEST_F(DownloadEdgeTest, AResumeAnsweredWithTheWholeFileNeverWritesTheBookThatIsOpen)
{
    // The book on disk is open (as the reading view holds it) and an earlier transfer left part of a
    // newer copy beside it; the server ignores the range and sends the whole newer copy.
    const QByteArray old = Bytes(6000, 4);
    // Length and content both differ from the old copy, so a mixture of the two cannot pass for
    // either.
    const QByteArray newer = Bytes(9000, 5);
    ScriptedServer server([&](const QByteArray &) -> QByteArray {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
               QByteArray::number(newer.size()) + "\r\n\r\n" + newer;
    });
    const QString target = QString::fromStdString(WorkPath("open.qvbf"));
    ASSERT_TRUE(testsupport::WriteFileBytes(target.toStdString(), old.toStdString()));
    // The first 3000 bytes of the newer copy are already gathered, so the worker will ask for the
    // rest from offset 3000.
    ASSERT_TRUE(testsupport::WriteFileBytes(CDownloadThread::gatheringName(target).toStdString(),
                                            newer.left(3000).toStdString()));
    // The edition the earlier transfer began: its tag and total size.
    ASSERT_TRUE(testsupport::WriteFileBytes(CDownloadThread::editionName(target).toStdString(), "\"n\"\n9000\n"));
    QFile open(target);
    ASSERT_TRUE(open.open(QIODevice::ReadOnly));
    // The mapping shows the bytes of the file that was opened. If the target were overwritten in
    // place, they would change under the reader.
    const uchar *view = open.map(0, old.size());
    ASSERT_NE(view, nullptr);

    CDownloadThread *worker = Start(server.Url("/book?part=qvbf&partindex=1"), target);
    QSignalSpy finished(worker, &CDownloadThread::signal_downFinished);
    Run();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(worker->lastFileComplete()) << worker->errorText().toStdString();
    // One request is enough: status 200 in place of 206 says the body starts at byte 0, so it can
    // be used without asking again.
    ASSERT_EQ(server.m_requests.size(), 1);
    // The offset is the size of the gathering file.
    EXPECT_TRUE(server.m_requests.first().contains("Range: bytes=3000-"));
    // The open book still reads as it was, all of it; the path names the newer copy.
    EXPECT_EQ(open.size(), old.size());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(view), old.size()), old);
    // 9000 bytes exactly; had the whole file been added after the gathered part, there would be
    // 12000.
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
    // The target, made empty by Start(), must not receive the text of the error page.
    EXPECT_TRUE(FileBytes(target).isEmpty());
}

TEST_F(DownloadEdgeTest, TheStatusSaysWhetherTheServiceHasTheFileWithOrWithoutABody)
{
    // One answer and the verdict expected for it. 404 and 410 appear with and without a body,
    // because the verdict has to follow the status alone.
    struct Case
    {
        const char *head;
        const char *body;
        CDownloadThread::Failure failure;
    };
    const Case cases[] = {
        {"404 Not Found", "", CDownloadThread::Failure::NotOnService},
        {"410 Gone", "", CDownloadThread::Failure::NotOnService},
        {"404 Not Found", "not found", CDownloadThread::Failure::NotOnService},
        {"410 Gone", "gone", CDownloadThread::Failure::NotOnService},
        {"500 Internal Server Error", "", CDownloadThread::Failure::Network},
        {"503 Service Unavailable", "busy", CDownloadThread::Failure::Network},
    };
    int number = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.head) + " with \"" + c.body + "\"");
        ScriptedServer server([&c](const QByteArray &) -> QByteArray {
            // The length is counted from the body, so an empty body is announced as 0 and "busy"
            // as 4.
            return QByteArray("HTTP/1.1 ") + c.head + "\r\nContent-Length: " + QByteArray::number(qstrlen(c.body)) +
                   "\r\nConnection: close\r\n\r\n" + c.body;
        });
        // A new name for each case, status1.qvbf onwards, so that no case finds files of an
        // earlier one.
        const QString target = QString::fromStdString(WorkPath("status" + std::to_string(++number) + ".qvbf"));
        CDownloadThread *worker = RunToEnd(server.Url("/book?part=qvbf&partindex=1"), target);
        EXPECT_EQ(worker->failure(), c.failure);
        // True for 404 and 410, where the service does not have the file, and false for 500 and
        // 503, which say nothing about the book itself.
        EXPECT_EQ(worker->sentNothingForTheBook(), c.failure == CDownloadThread::Failure::NotOnService);
        EXPECT_FALSE(worker->lastFileComplete());
        // The worker is destroyed before the files are checked, so the checks see what is left
        // after its clean-up too.
        m_worker.reset();
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_FALSE(QFile::exists(CDownloadThread::gatheringName(target)));
    }
}

TEST_F(DownloadEdgeTest, AFileSentCompressedIsRefusedBeforeItCanUnpack)
{
    // 64 MiB of book in a few kilobytes: asked for as it is, a compressed file is refused unread.
    const QByteArray packed = readertest::GzipOf(Bytes(2000, 3), qint64{64} << 20);
    testsupport::LoopbackHttpServer server([&](const testsupport::HttpRequest &) {
        return testsupport::LoopbackHttpServer::Answer(
            200, "Content-Type: application/octet-stream\r\nContent-Encoding: gzip\r\n", Std(packed));
    });
    const QString target = QString::fromStdString(WorkPath("z.qvbf"));
    CDownloadThread *worker = RunToEnd(Url(server, "/book?part=qvbf&partindex=1"), target);
    EXPECT_FALSE(worker->lastFileComplete());
    EXPECT_EQ(worker->errorText(), QStringLiteral("服务器压缩了文件，已拒绝"));
    // A missing file has size 0 here, so the check holds whether or not a gathering file was made.
    EXPECT_LE(QFileInfo(CDownloadThread::gatheringName(target)).size(), packed.size());
    EXPECT_FALSE(QFile::exists(target));
    ASSERT_FALSE(server.Requests().empty());
    // The request asks for the file unencoded, so a gzip answer goes against what was asked. The
    // server stores header names in lower case.
    EXPECT_EQ(server.Requests().front().headers.at("accept-encoding"), "identity");
}

TEST_F(DownloadEdgeTest, RedirectsAreCountedAndKeptToTheirOrigin)
{
    const QByteArray book = Bytes(5000, 7);
    // A second server on the same host has another port and so is another origin. It would serve a
    // complete file, which makes a wrongly followed redirect visible.
    testsupport::LoopbackHttpServer elsewhere([&](const testsupport::HttpRequest &) {
        return testsupport::LoopbackHttpServer::Answer(200, "Content-Type: application/octet-stream\r\n",
                                                       Std(Bytes(5000, 8)));
    });
    const std::string away = elsewhere.Url("/other.qvbf");
    // Atomic, so that counting stays correct if the server runs its handler outside the test's
    // thread.
    std::atomic<int> hops{0};
    testsupport::LoopbackHttpServer server([&](const testsupport::HttpRequest &request) {
        // The query is cut off, so the loop paths still match after a hop number has been added.
        const std::string path = request.target.substr(0, request.target.find('?'));
        const auto moved = [](int status, const std::string &to) {
            return testsupport::LoopbackHttpServer::Answer(status, "Location: " + to + "\r\n", "moved");
        };
        // Each hop names the next by number: a request the network layer sends again over a fresh connection
        // asks the same hop and is not counted as one more redirect followed.
        if (path == "/loop300" || path == "/loop301")
            return moved(path == "/loop300" ? 300 : 301, path + "?part=qvbf&partindex=1&hop=" + std::to_string(++hops));
        if (path == "/away300")
            return moved(300, away);
        if (path == "/away302")
            return moved(302, away);
        if (path == "/near300")
            return moved(300, "/book.qvbf?part=qvbf&partindex=1");
        return testsupport::LoopbackHttpServer::Answer(200, "Content-Type: application/octet-stream\r\n", Std(book));
    });
    // The away cases are refused for leaving the origin and the loops for their length; /near300
    // shows that a 300 with a Location on the same origin is followed to the book.
    const struct
    {
        const char *path;
        bool stored;
    } cases[] = {
        {"/loop300", false}, {"/loop301", false}, {"/away300", false}, {"/away302", false}, {"/near300", true},
    };
    for (const auto &c : cases)
    {
        const std::size_t before = server.Requests().size();
        // The + 1 skips the leading slash, so "/loop300" gives the file name "rloop300.qvbf".
        const QString target = QString::fromStdString(WorkPath(std::string("r") + (c.path + 1) + ".qvbf"));
        CDownloadThread *worker = RunToEnd(Url(server, std::string(c.path) + "?part=qvbf&partindex=1"), target);
        EXPECT_EQ(worker->lastFileComplete(), c.stored) << c.path;
        const std::vector<testsupport::HttpRequest> asked = server.Requests();
        std::set<std::string> hopsAsked;
        // Starts at the count taken before this case, because the server's list runs on through
        // all the cases.
        for (std::size_t i = before; i < asked.size(); ++i)
            hopsAsked.insert(asked[i].target);
        // The first address plus at most kMostRedirects more. Counting distinct targets leaves out
        // repeats of the same hop.
        EXPECT_LE(hopsAsked.size(), std::size_t(SecureRequest::kMostRedirects + 1)) << c.path;
        if (c.stored)
        {
            EXPECT_EQ(FileBytes(target), book) << c.path;
        }
        else
        {
            EXPECT_EQ(worker->errorText(), QString::fromUtf8(SecureRequest::kRedirectRefusedText)) << c.path;
            EXPECT_FALSE(QFile::exists(target)) << c.path;
        }
    }
    // Not one request reached the other origin, so the refusal comes before a connection is made
    // and not after reading the answer.
    EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST_F(DownloadEdgeTest, AResumeContinuesOnlyTheEditionItBegan)
{
    // The first answer (edition "A") breaks after 3,000 bytes; the resumed request then meets each case.
    // Whatever the server sends, the book in place is one edition whole: the rest of "A", or "B" fetched
    // whole when the answer is not the rest of "A".
    const QByteArray older = Bytes(9000, 4);
    // Both editions have 9000 bytes, so the size alone cannot tell them apart; a wrong join would
    // show in the content.
    const QByteArray newer = Bytes(9000, 5);
    const std::string plain = "Content-Type: application/octet-stream\r\n";
    // Each case varies what the first answer or the 206 says about itself. Only the last has a
    // matching tag, start and total size, so only there may the gathered 3000 bytes be kept.
    const struct
    {
        const char *name;
        bool firstNamesEdition;
        std::string partial; // the headers of the 206 after "HTTP/1.1 206"
        bool restOfOlder;    // the 206 body is the rest of "A" (else of "B")
        bool keepsOlder;
    } cases[] = {
        {"another edition", true, "ETag: \"B\"\r\nContent-Range: bytes 3000-8999/9000\r\n", false, false},
        {"another start", true, "ETag: \"A\"\r\nContent-Range: bytes 2000-8999/9000\r\n", true, false},
        {"another size", true, "ETag: \"A\"\r\nContent-Range: bytes 3000-9999/10000\r\n", true, false},
        {"no edition named at first", false, "ETag: \"A\"\r\nContent-Range: bytes 3000-8999/9000\r\n", true, false},
        {"the same edition", true, "ETag: \"A\"\r\nContent-Range: bytes 3000-8999/9000\r\n", true, true},
    };
    for (const auto &c : cases)
    {
        // Made anew for each case, together with its server: the first request gets the broken
        // answer and later ones the resumed or whole one.
        bool first = true;
        testsupport::LoopbackHttpServer server([&](const testsupport::HttpRequest &request) {
            if (first)
            {
                first = false;
                const std::string head = "HTTP/1.1 200 OK\r\n" + plain +
                                         (c.firstNamesEdition ? "ETag: \"A\"\r\n" : "") +
                                         "Content-Length: 9000\r\nConnection: close\r\n\r\n";
                testsupport::HttpAnswer cut{head + Std(older)};
                // The cut counts from the start of the answer, head included, so adding the head's
                // size lets exactly 3000 bytes of the body through.
                cut.cutAfter = head.size() + 3000;
                return cut;
            }
            // A request without a range gets edition "B" whole. This is where a worker ends up
            // after turning down a 206, or when it never asked for a range.
            if (request.headers.count("range") == 0)
                return testsupport::LoopbackHttpServer::Answer(200, plain + "ETag: \"B\"\r\n", Std(newer));
            // The body starts at byte 3000 whatever Content-Range claims; in "another start" the
            // header says 2000, so the worker has to compare the header with its own offset.
            const QByteArray rest = (c.restOfOlder ? older : newer).mid(3000);
            return testsupport::LoopbackHttpServer::Answer(206, plain + c.partial, Std(rest));
        });
        // The distance from the array's start is the index of the case, giving e-0.qvbf to
        // e-4.qvbf.
        const QString target =
            QString::fromStdString(WorkPath(std::string("e-") + std::to_string(&c - cases) + ".qvbf"));
        const QString url = Url(server, "/book?part=qvbf&partindex=1");
        CDownloadThread *worker = RunToEnd(url, target);
        ASSERT_FALSE(worker->lastFileComplete()) << c.name;
        // Confirms the starting point of the resume: 3000 bytes of "A" gathered and kept after the
        // break.
        ASSERT_EQ(FileBytes(CDownloadThread::gatheringName(target)), older.left(3000)) << c.name;
        // A new worker takes over, so what it knows of the first transfer comes from the files on
        // disk.
        worker = RunToEnd(url, target);
        EXPECT_TRUE(worker->lastFileComplete()) << c.name << ": " << worker->errorText().toStdString();
        EXPECT_EQ(FileBytes(target), c.keepsOlder ? older : newer) << c.name;
        const std::vector<testsupport::HttpRequest> requests = server.Requests();
        // At least two and not exactly two, since a refused 206 is followed by another request for
        // the whole file.
        ASSERT_GE(requests.size(), 2u) << c.name;
        if (c.firstNamesEdition)
        {
            EXPECT_EQ(requests.at(1).headers.at("range"), "bytes=3000-") << c.name;
            // If-Range ties the range to the tag of edition "A": a server that honours it sends
            // the rest only while that edition is current, and otherwise the whole file.
            EXPECT_EQ(requests.at(1).headers.at("if-range"), "\"A\"") << c.name;
        }
        else
        {
            // The first answer had no tag, so the gathered bytes cannot be tied to an edition and
            // the worker starts again from the beginning.
            EXPECT_EQ(requests.at(1).headers.count("range"), 0u) << c.name;
        }
        // Once the book is in place both side files must be gone, or a later download would take
        // them for an unfinished transfer.
        EXPECT_FALSE(QFile::exists(CDownloadThread::gatheringName(target))) << c.name;
        EXPECT_FALSE(QFile::exists(CDownloadThread::editionName(target))) << c.name;
    }
}

} // namespace
