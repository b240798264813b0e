/*
 * Runs the demonstration data generator as a separate process, serves the folder it made with a
 * real service process, and reads the shelf back over HTTP as the demonstration reader.
 * makeLibrary sets the folder that checkShelf then serves, so it must run first and succeed. The
 * tests compare the number of books and containers, and one also looks at the files left in the
 * folder.
 */
#include "HttpExchange.h"

#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/PdfSamples.h"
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
protected:
    // Runs platform-demo-data into the folder "demo" with the extra arguments; its output when it failed.
    QString makeLibrary(const QStringList &arguments)
    {
        // Set before the generator starts, because checkShelf and the tests read files from the
        // same folder afterwards.
        folder = QString::fromStdString(WorkPath("demo"));
        QProcess generator;
        // Error output is merged into standard output, so the text returned on failure holds both.
        generator.setProcessChannelMode(QProcess::MergedChannels);
        // The generator draws with Qt's offscreen platform, whose screen objects live until exit.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A leak report would otherwise make the exit code nonzero in a build with
        // AddressSanitizer, and a good run would count as failed.
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        generator.setProcessEnvironment(environment);
        generator.start(QString(PROGRAM_FOLDER) + "/platform-demo-data", QStringList{"--out", folder} + arguments);
        // The wait is two minutes at most. Any text that is not empty means failure to the
        // callers, so a timeout gives its own.
        if (!generator.waitForFinished(120000))
            return "still running";
        // The exit status is looked at first, because the exit code means nothing after a crash.
        return generator.exitStatus() == QProcess::NormalExit && generator.exitCode() == 0
                   ? QString()
                   : QString::fromLocal8Bit(generator.readAll());
    }

    // The shelf of the demonstration reader, every book checked: a JPEG cover, and the file itself when
    // the book is open to every reader. The number of containers among them.
    int checkShelf(int expectedBooks)
    {
        testsupport::PlatformServiceProcess service;
        testsupport::PlatformServiceProcess::Options options;
        options.dataFolder = folder;
        QString output;
        // The output of the service goes into the failure message. The base address is asked for
        // only after the start.
        EXPECT_TRUE(service.Start(options, &output)) << output.toStdString();
        const QString base = service.BaseUrl();
        const QJsonObject login = QJsonDocument::fromJson(HttpExchange::Run("POST", base + "/uniauth/qvinter/applogin",
                                                                            "uid=reader&pwd=reader123&ccode=100")
                                                              .body)
                                      .object();
        // The answer wraps its result in an array named out, and the token is in the first object.
        // It goes out below as the bare Authorization value, without a scheme word, and again as
        // sessionid for the files.
        const QByteArray token = login.value("out").toArray().first().toObject().value("jwt").toString().toUtf8();
        EXPECT_FALSE(token.isEmpty());
        const QJsonObject shelf =
            QJsonDocument::fromJson(HttpExchange::Run("GET", base + "/fxapi/SyncShlef?", {}, {{"Authorization", token}}).body)
                .object();
        const QJsonArray books =
            shelf.value("out").toArray().first().toObject().value("value").toObject().value("dolist").toArray();
        EXPECT_EQ(books.size(), expectedBooks);
        int containers = 0;
        for (const QJsonValue &entry : books)
        {
            const QJsonObject book = entry.toObject();
            // Names the book in each failure inside the loop, which would otherwise not tell the
            // books apart.
            SCOPED_TRACE(book.value("bookId").toString().toStdString());
            const HttpExchange cover = HttpExchange::Run("GET", book.value("cover").toString());
            // These three bytes begin every JPEG file, so an error page in place of a picture is
            // noticed.
            EXPECT_TRUE(cover.body.startsWith("\xFF\xD8\xFF"));
            // File type 0 counts as a container; this sum is what the function returns.
            containers += book.value("fileType").toInt() == 0 ? 1 : 0;
            const QString id = book.value("bookId").toString();
            // Only type 1 is asked for as "qvbf"; the others, containers included, are asked for
            // as "ebk".
            const QString part = book.value("fileType").toInt() == 1 ? "qvbf" : "ebk";
            const HttpExchange file = HttpExchange::Run(
                "GET", base + "/files/" + id + "?bookid=" + id + "&sessionid=" + token + "&part=" + part + "&partindex=1");
            // Open books come whole; the others are refused until borrowed.
            EXPECT_TRUE(file.body.size() > 100 || file.body == QString("无权访问").toUtf8());
        }
        EXPECT_EQ(service.Stop(), 0);
        return containers;
    }

    QString folder;
};

TEST_F(DemoLibraryTest, TheLibraryIsMadeFromTheProjectAloneAndServed)
{
    const QString failure = makeLibrary({});
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(checkShelf(10), 5);
    // The PDFs the containers were made from stay for importing; the catalogue follows their outlines.
    EXPECT_TRUE(QFile::exists(folder + "/pdf/c2002.pdf"));
    QFile libraryFile(folder + "/library.json");
    ASSERT_TRUE(libraryFile.open(QIODevice::ReadOnly));
    const QJsonArray books = QJsonDocument::fromJson(libraryFile.readAll()).object().value("books").toArray();
    int catalogs = 0;
    for (const QJsonValue &book : books)
    {
        if (book.toObject().value("bookid").toString() != "c2002")
            continue;
        EXPECT_EQ(book.toObject().value("catalog").toArray().size(), 4);
        // The count proves that the book was met exactly once; without it the loop would pass even
        // if c2002 were absent.
        ++catalogs;
    }
    EXPECT_EQ(catalogs, 1);
}

TEST_F(DemoLibraryTest, AMissingSamplesFolderIsAClearError)
{
    // The path lies in the test's own work folder and is not created here, so the generator has to
    // report it by name of the problem, not just fail.
    const QString failure = makeLibrary({"--pdfs", QString::fromStdString(WorkPath("no-such-folder"))});
    EXPECT_TRUE(failure.contains("no folder")) << failure.toStdString();
}

TEST_F(DemoLibraryTest, RealWorldSamplesJoinTheLibraryWhenGiven)
{
    // Comes first, so that no library is generated when the sample is absent.
    SKIP_WITHOUT_PDF_SAMPLE("004-pdflatex-4-pages_pdflatex-4-pages.pdf");
    const QString failure = makeLibrary({"--pdfs", QString::fromStdString(testsupport::PdfSamplesFolder())});
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    // The samples add five books to the ten made without them, and all five are containers: 5 + 5
    // = 10.
    EXPECT_EQ(checkShelf(15), 10);
}

} // namespace
