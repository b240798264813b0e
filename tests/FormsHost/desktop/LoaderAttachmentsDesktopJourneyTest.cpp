// The demonstration as its user starts it: the client loader installs the forms host from the service into
// its module folder and starts it on a book's record form; there the cover's 打开, 下载 and 编辑 work
// through the suite's download program (beside the loader, where the suite installs it), on a desktop whose
// download folder is the Chinese "下载". Judged from the service's request log, the downloaded file and
// the database.

#include "forms-host/FormsHostWindow.h"
#include "tests/FormsHost/desktop/DesktopJourney.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/XDesktop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <signal.h>

namespace
{
using journey::DesktopJourney;
using testsupport::XDesktop;

class LoaderAttachmentsDesktopJourneyTest : public DesktopJourney
{
protected:
    void SetUp() override
    {
        offeredModule = QStringLiteral(PROGRAM_FOLDER "/forms-host");
        DesktopJourney::SetUp();
        if (IsSkipped())
            return;
        // The suite's program folder: the loader with the download program and its engine beside it.
        client = folder.path() + "/suite";
        ASSERT_TRUE(QDir().mkpath(client));
        for (const char *file : {"Korvand", "Downloader", "libfetchwell.so"})
        {
            ASSERT_TRUE(QFile::copy(QStringLiteral(PROGRAM_FOLDER "/") + file, client + "/" + file)) << file;
            QFile::setPermissions(client + "/" + file, QFile::permissions(QStringLiteral(PROGRAM_FOLDER "/") + file));
        }
        QFile local(client + "/Korvand.xml");
        ASSERT_TRUE(local.open(QIODevice::WriteOnly));
        local.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root><Upgrade server=\"" +
                    server.LoaderServer().toUtf8() + "\"/></Root>");
        local.close();
        downloads = QDir::homePath() + QStringLiteral("/下载");
        ASSERT_TRUE(QDir().mkpath(downloads));
        ASSERT_TRUE(testsupport::SetDesktopDownloadFolder("$HOME/下载"));
        // The desktop's program for files: it keeps a copy of what it was given, and as an editor adds a
        // line that the user saves.
        const QString opener = folder.path() + "/opener.sh";
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\ncp \"$1\" '%1/opened.part' && mv '%1/opened.part' '%1/opened'\n"
                                    "printf ' edited' >> \"$1\"\n")
                         .arg(folder.path())
                         .toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        ::setenv("DOWNLOADER_OPENER", opener.toUtf8().constData(), 1);
    }
    void TearDown() override
    {
        if (hostPid > 0 && ::kill(hostPid, 0) == 0)
        {
            ::kill(hostPid, SIGTERM);
            (void)QTest::qWaitFor([&] { return ::kill(hostPid, 0) != 0; }, 5000);
        }
        ::unsetenv("DOWNLOADER_OPENER");
        testsupport::SetDesktopDownloadFolder("");
        DesktopJourney::TearDown();
    }

    QString StoredCover(const std::string &book) const
    {
        return folder.path() + "/data/app/" +
               QString::fromStdString(
                   database->Scalar("SELECT LOCATION FROM SYSTEM_FILE3 WHERE RUID=?", {"F-" + book}).value_or(""));
    }
    static QByteArray Bytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QString Link(const char *operation)
    {
        return QStringLiteral("document.getElementById('_ctrlPart_atCover_%1_F-B03_')").arg(QLatin1String(operation));
    }
    // The requests the service logged since the mark whose line holds the text.
    int RequestsSince(int mark, const QString &text)
    {
        const QStringList lines = Requests();
        int count = 0;
        for (int i = mark; i < lines.size(); ++i)
            count += lines[i].contains(text) ? 1 : 0;
        return count;
    }
    // Clicks the point of the loader-started host's window (in the window's own coordinates).
    void ClickInHost(const QPoint &point)
    {
        const QPoint origin = HostOrigin();
        ASSERT_GE(origin.x(), 0);
        ASSERT_TRUE(XDesktop::Xdotool(
            {"mousemove", "--sync", std::to_string(origin.x() + point.x()), std::to_string(origin.y() + point.y())}));
        ASSERT_TRUE(XDesktop::Xdotool({"click", "1"}));
    }
    // The screen position of the host window's client area as the X server has it (xdotool's geometry
    // counts the window manager's frame in twice).
    QPoint HostOrigin()
    {
        std::string ids;
        if (!XDesktop::Xdotool({"search", "--onlyvisible", "--name", "^" + title.toStdString() + "$"}, &ids) ||
            ids.empty())
            return QPoint(-1, -1);
        QProcess info;
        info.start(QStringLiteral("xwininfo"),
                   {QStringLiteral("-id"), QString::fromStdString(ids.substr(0, ids.find('\n')))});
        if (!info.waitForFinished(10000))
            return QPoint(-1, -1);
        QPoint origin(-1, -1);
        for (const QString &line : QString::fromUtf8(info.readAllStandardOutput()).split('\n'))
        {
            if (line.contains(QStringLiteral("Absolute upper-left X:")))
                origin.setX(line.section(':', 1).trimmed().toInt());
            if (line.contains(QStringLiteral("Absolute upper-left Y:")))
                origin.setY(line.section(':', 1).trimmed().toInt());
        }
        return origin;
    }

    QString client;
    QString downloads;
    QString title;
    qint64 hostPid = 0;
};

TEST_F(LoaderAttachmentsDesktopJourneyTest, TheLoaderInstalledHostOpensDownloadsAndEditsTheCover)
{
    // Where the links are in the host's window: the same form in the same window size, shown here first.
    QPoint openAt;
    QPoint downAt;
    QPoint editAt;
    {
        auto twin = OpenRecord(QStringLiteral("B03"));
        ASSERT_TRUE(twin);
        title = twin->windowTitle();
        for (auto [operation, at] :
             {std::pair{"OpOpen", &openAt}, std::pair{"OpDown", &downAt}, std::pair{"OpEdit", &editAt}})
        {
            const QPoint centre = CenterOf(*twin, Link(operation), false);
            ASSERT_GE(centre.x(), 0) << operation;
            *at = View(*twin)->mapTo(twin.get(), centre);
        }
    }
    const QByteArray cover = Bytes(StoredCover("B03"));
    ASSERT_FALSE(cover.isEmpty());
    const int mark = Requests().size();

    QProcess loader;
    // The host started by the loader writes where the loader does.
    const QString output = folder.path() + "/loader.out";
    loader.setStandardOutputFile(output);
    loader.start(client + "/Korvand", {QStringLiteral("func=forms&record=B03")});
    ASSERT_TRUE(loader.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader.state() == QProcess::NotRunning; }, 60000))
        << "the loader did not end";
    ASSERT_TRUE(QFile::exists(client + "/forms/forms-host")) << "the loader installed no host";
    // The host's window is up once its record and cover came and the service has heard nothing for a while.
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return XDesktop::WindowGeometry(title.toStdString(), &x, &y, &width, &height) && width > 0; }, 60000));
    std::string pid;
    ASSERT_TRUE(XDesktop::Xdotool(
        {"search", "--onlyvisible", "--name", "^" + title.toStdString() + "$", "getwindowpid"}, &pid));
    hostPid = std::atoll(pid.c_str());
    ASSERT_GT(hostPid, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bytes(output).contains("record shown"); }, 60000))
        << "the host showed no record: " << Bytes(output).toStdString();
    QTest::qWait(500);
    ShootScreen("desktop-loader-record");

    // 打开: the download program fetches the cover and hands it to the desktop's program.
    ClickInHost(openAt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder.path() + "/opened"); }, 30000))
        << "the cover was not opened:\n"
        << Requests().mid(mark).join('\n').toStdString();
    EXPECT_EQ(Bytes(folder.path() + "/opened"), cover);

    // 下载: the save dialog offers the desktop's download folder; Enter takes it.
    ClickInHost(downAt);
    QTest::qWait(1500);
    ShootScreen("desktop-loader-save-dialog");
    PressKeys("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bytes(downloads + QStringLiteral("/封面.png")) == cover; }, 30000))
        << "the cover was not downloaded into 下载";
    // The word that it was downloaded.
    QTest::qWait(1000);
    ShootScreen("desktop-loader-downloaded");
    PressKeys("Return");

    // 编辑: the edited cover is stored, with its new size.
    QFile::remove(folder.path() + "/opened");
    ClickInHost(editAt);
    const QByteArray edited = cover + " edited";
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bytes(StoredCover("B03")) == edited; }, 30000))
        << "the edited cover was not stored";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return database->Scalar("SELECT FILESIZE FROM SYSTEM_FILE3 WHERE RUID='F-B03'").value_or("") ==
                   std::to_string(edited.size());
        },
        10000));
    EXPECT_GE(RequestsSince(mark, QStringLiteral("GET ")), 2);
    QTest::qWait(500);
    ShootScreen("desktop-loader-edited");

    // The window closes through the window manager, and the host with it.
    ASSERT_TRUE(XDesktop::Xdotool(
        {"search", "--onlyvisible", "--name", "^" + title.toStdString() + "$", "windowactivate", "--sync"}));
    PressKeys("alt+F4");
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(hostPid, 0) != 0; }, 15000)) << "the host did not end";
}
} // namespace
