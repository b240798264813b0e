#include "HttpExchange.h"

#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/PlatformServiceProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{

class DemoLibraryTest : public testsupport::IsolatedTest
{
};

TEST_F(DemoLibraryTest, TheServiceStartsOnTheDemoLibraryAndServesItsBooks)
{
    if (!QFile::exists(QString(PDF_SAMPLES_FOLDER) + "/004-pdflatex-4-pages_pdflatex-4-pages.pdf"))
        GTEST_SKIP() << "no sample PDF files";
    const QString folder = QString::fromStdString(WorkPath("demo"));
    QProcess generator;
    generator.setProcessChannelMode(QProcess::MergedChannels);
    // The generator draws with Qt's offscreen platform, whose screen objects live until exit.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    generator.setProcessEnvironment(environment);
    generator.start(QString(PROGRAM_FOLDER) + "/platform-demo-data", {"--out", folder, "--pdfs", PDF_SAMPLES_FOLDER});
    ASSERT_TRUE(generator.waitForFinished(120000));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAll().toStdString();

    testsupport::PlatformServiceProcess service;
    testsupport::PlatformServiceProcess::Options options;
    options.dataFolder = folder;
    QString output;
    ASSERT_TRUE(service.Start(options, &output)) << output.toStdString();
    const QString base = service.BaseUrl();

    const QJsonObject login = QJsonDocument::fromJson(
        HttpExchange::Run("POST", base + "/uniauth/qvinter/applogin", "uid=reader&pwd=reader123&ccode=100").body).object();
    const QByteArray token = login.value("out").toArray().first().toObject().value("jwt").toString().toUtf8();
    ASSERT_FALSE(token.isEmpty());
    const QJsonObject shelf =
        QJsonDocument::fromJson(HttpExchange::Run("GET", base + "/fxapi/SyncShlef?", {}, {{"Authorization", token}}).body)
            .object();
    const QJsonArray books = shelf.value("out").toArray().first().toObject().value("value").toObject().value("dolist").toArray();
    ASSERT_EQ(books.size(), 10);
    int containers = 0;
    for (const QJsonValue &entry : books)
    {
        const QJsonObject book = entry.toObject();
        SCOPED_TRACE(book.value("bookId").toString().toStdString());
        const HttpExchange cover = HttpExchange::Run("GET", book.value("cover").toString());
        EXPECT_TRUE(cover.body.startsWith("\xFF\xD8\xFF"));
        containers += book.value("fileType").toInt() == 0 ? 1 : 0;
        const QString id = book.value("bookId").toString();
        const QString part = book.value("fileType").toInt() == 1 ? "qvbf" : "ebk";
        const HttpExchange file = HttpExchange::Run(
            "GET", base + "/files/" + id + "?bookid=" + id + "&sessionid=" + token + "&part=" + part + "&partindex=1");
        // Open books come whole; the others are refused until borrowed.
        EXPECT_TRUE(file.body.size() > 100 || file.body == QString("无权访问").toUtf8());
    }
    EXPECT_EQ(containers, 5);
    EXPECT_EQ(service.Stop(), 0);
}

} // namespace
