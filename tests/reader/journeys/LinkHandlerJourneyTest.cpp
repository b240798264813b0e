// A "qvreader:" link on an installed desktop: the hand-off program's desktop entry makes it the link's
// handler once the applications folder's cache is made (as the package's installation makes it), and
// a link opened with xdg-open, as a browser opens it, reaches the running reader, which downloads the
// book. The package's own check in a fresh root runs when the machine can make one.

#include "reader/common/SingleInstanceLock.h"
#include "tests/reader/journeys/JourneyTest.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

#include <gtest/gtest.h>

namespace
{

class LinkHandlerJourneyTest : public readertest::JourneyTest
{
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        startService({qvbfBook("h2", QStringLiteral("夜雨集"))});
    }

    // A desktop of its own: the entry installed into a data folder whose cache is made, the programs
    // found by their installed names, no desktop environment that would answer in its own way, and no
    // browser to fall back on.
    QProcessEnvironment desktop()
    {
        const QString root = QString::fromStdString(WorkPath("desktop"));
        const QString applications = root + "/share/applications";
        const QString bin = root + "/bin";
        QDir().mkpath(applications);
        QDir().mkpath(bin);
        QDir().mkpath(root + "/home-data");
        QDir().mkpath(root + "/config");
        EXPECT_TRUE(QFile::copy(QStringLiteral(QUILFER_DESKTOP_ENTRY), applications + "/quilfer.desktop"));
        EXPECT_TRUE(QFile::link(readertest::programFolder() + "/Quilfer", bin + "/quilfer"));
        EXPECT_EQ(QProcess::execute("update-desktop-database", {applications}), 0);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                 "MATE_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP"})
            environment.remove(name);
        environment.insert("XDG_DATA_DIRS", root + "/share");
        environment.insert("XDG_DATA_HOME", root + "/home-data");
        environment.insert("XDG_CONFIG_HOME", root + "/config");
        environment.insert("XDG_CONFIG_DIRS", root + "/config");
        environment.insert("PATH", bin + ":" + environment.value("PATH"));
        environment.insert("BROWSER", "false");
        // xdg-open looks for a scheme's handler only when a display is named; the hand-off needs none.
        if (!environment.contains("DISPLAY"))
            environment.insert("DISPLAY", ":0");
        return environment;
    }

    static QString run(const QProcessEnvironment &environment, const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        if (!process.waitForFinished(30000))
            return QString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
};

TEST_F(LinkHandlerJourneyTest, ALinkOpenedOnTheDesktopReachesTheRunningReader)
{
    for (const char *tool : {"xdg-open", "xdg-mime", "update-desktop-database"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (xdg-utils, desktop-file-utils)";
    const QProcessEnvironment environment = desktop();
    EXPECT_EQ(run(environment, "xdg-mime", {"query", "default", "x-scheme-handler/qvreader"}), "quilfer.desktop");

    SingleInstanceLock instance;
    ASSERT_TRUE(instance.tryAcquire());
    MainWindow &window = enterMachine("machine");
    prompter().clear();
    prompter().answer(0); // 是否立即下载？ "是"
    run(environment, "xdg-open", {"qvreader://open?bookid=h2&type=1&from=web"});
    ASSERT_TRUE(waitUntil([&] { return prompter().texts().contains(QStringLiteral("是否立即下载？")); }))
        << prompter().texts().join('|').toStdString();
    ASSERT_TRUE(waitForDownloaded(window, "h2"));

    DefaultShelf stored;
    stored.setFileName(window.shelf().fileName());
    ASSERT_EQ(stored.load(), 0);
    EXPECT_EQ(attributeValue(stored.findBookById(window.account().userId(), "h2"), "download"), "1");
    EXPECT_EQ(requestsTo("/files/h2").size(), 1);
}

// The package installed into a fresh Debian root registers the handler there and a link opened with
// xdg-open starts the installed reader (scripts/check-deb-install.sh). It needs root, debootstrap, the
// package of a release build beside the tests, and the network for the root's packages.
TEST(InstalledPackage, RegistersTheLinkHandlerAndALinkStartsTheReader)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making a Debian root needs root";
    if (QStandardPaths::findExecutable("debootstrap").isEmpty())
        GTEST_SKIP() << "debootstrap is not installed";
    const QString build = QDir(readertest::programFolder() + "/..").canonicalPath();
    QDirIterator packages(build, {"library-reader-suite_*_amd64.deb"}, QDir::Files);
    if (!packages.hasNext())
        GTEST_SKIP() << "no package in " << build.toStdString() << " (cpack -G DEB in a release build)";
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start("bash", {QStringLiteral(DEB_INSTALL_CHECK), build});
    ASSERT_TRUE(check.waitForFinished(30 * 60 * 1000));
    const QString output = QString::fromUtf8(check.readAll());
    EXPECT_EQ(check.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("registered quilfer.desktop for qvreader: links")) << output.toStdString();
    EXPECT_TRUE(output.contains("xdg-open handed the link to the reader")) << output.toStdString();
}

} // namespace
