/*
 * Gives each network test its own settings, data folder and service process. SetUp installs
 * settings that trust the test authority, StartService then writes the books, launches the service
 * and fills m_base, and Login needs that address to fetch a token. TearDown stops the service and
 * puts default settings back.
 */
#include "ServiceFixture.h"

#include "reader/net/PlatformClient.h"
#include "reader/common/ReaderSettings.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThreadPool>

void ServiceFixture::SetUp()
{
    IsolatedTest::SetUp();
    m_dataFolder = QString::fromStdString(WorkPath("service"));
    ReaderSettings settings;
    settings.setValue("CaFile", Certificates().authority);
    settings.setValue("AppVersion", "1.8.2");
    ReaderSettings::install(settings);
}

void ServiceFixture::TearDown()
{
    m_service.Stop();
    // Installed settings outlast the fixture object, so they are replaced here to keep the test
    // authority out of the next test.
    ReaderSettings::install(ReaderSettings());
    IsolatedTest::TearDown();
}

const testsupport::TestCertificates &ServiceFixture::Certificates()
{
    return testsupport::SharedTestCertificates();
}

void ServiceFixture::StartService(const QList<testsupport::ServiceBook> &books, const QString &certificate,
                                  qint64 cutFirstDownloadAfter)
{
    // A failed ASSERT leaves this method but not the calling test; m_base is set last, once the
    // service runs.
    ASSERT_TRUE(testsupport::WriteServiceLibrary(m_dataFolder, books));
    testsupport::PlatformServiceProcess::Options options;
    options.dataFolder = m_dataFolder;
    options.certificate = certificate.isEmpty() ? Certificates().server : certificate;
    options.cutFirstDownloadAfter = cutFirstDownloadAfter;
    QString output;
    ASSERT_TRUE(m_service.Start(options, &output)) << output.toStdString();
    m_base = m_service.BaseUrl();
}

QByteArray ServiceFixture::Login()
{
    PlatformClient client;
    ServiceCall call;
    call.request = &ServiceRequests::AccountLogin;
    call.base = m_base + "/uniauth";
    call.body = "uid=reader&pwd=secret&ccode=100&appid=1&openid=";
    QByteArray login;
    // The reply arrives while waitForIdle runs, so login is filled only after that wait.
    client.send(call, &client, [&](const ServiceReply &reply) { login = reply.answer; });
    if (!client.waitForIdle(20000))
        return {};
    const QJsonObject answer = QJsonDocument::fromJson(login).object();
    // {"out":[{"jwt":"abc"}]} gives "abc"; a missing step along the way yields an empty token and
    // no error.
    return answer.value("out").toArray().first().toObject().value("jwt").toString().toUtf8();
}

testsupport::ServiceBook ServiceFixture::Book(const QString &id, int fileType, const QByteArray &content,
                                              const QList<QByteArray> &parts)
{
    testsupport::ServiceBook book;
    book.bookId = id;
    book.title = "书" + id;
    book.fileType = fileType;
    book.content = content;
    book.parts = parts;
    return book;
}

// The same size and seed give the same bytes, so expected content can be rebuilt.
QByteArray ServiceFixture::Bytes(int size, int seed)
{
    QByteArray bytes(size, '\0');
    quint32 state = static_cast<quint32>(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte, as the low bits of such a generator repeat quickly. Seed 0 starts at
        // state 1, moves to 1015568748 and gives 60 as its first byte.
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}
