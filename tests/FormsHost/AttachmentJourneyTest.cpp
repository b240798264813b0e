// The record form's cover attachment as its user meets it: a click on 下载 starts the download program
// and the window keeps answering while it runs; the stored file then lands in the download folder.

#include "BaseLib/ClientProgram/LocalMachinePolicy.h"
#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "forms-host/FormsHostWindow.h"
#include "tests/FormsHost/HostJourney.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#ifdef DOWNLOADER_PROGRAM
namespace
{
using journey::HostJourney;

class AttachmentJourneyTest : public HostJourney
{
protected:
    void SetUp() override
    {
        HostJourney::SetUp();
        downloads = folder.path() + "/downloads";
        ASSERT_TRUE(QDir().mkpath(downloads));
        ::setenv("XDG_DOWNLOAD_DIR", downloads.toUtf8().constData(), 1);
        // The download program waits for the test's word before it starts, so the test sees the window
        // while the program runs.
        go = folder.path() + "/go";
        const QString wrapper = folder.path() + "/downloader.sh";
        QFile script(wrapper);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\ntouch '%1/started'\nwhile [ ! -e '%2' ]; do sleep 0.05; done\n"
                                    "exec '%3' \"$@\"\n")
                         .arg(folder.path(), go, QStringLiteral(DOWNLOADER_PROGRAM))
                         .toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        WriteRegistryString(HKEY_CURRENT_USER, CLocalMachinePolicy::kSettingsKey, "DownloaderProgram",
                            wrapper.toStdString());
    }
    void TearDown() override
    {
        ::unsetenv("XDG_DOWNLOAD_DIR");
        HostJourney::TearDown();
    }

    QString StoredCover() const
    {
        return folder.path() + "/data/" + formsservice::FormsServer::Options().appFolder + "/attach/covers/B03.png";
    }

    QString downloads;
    QString go;
};
} // namespace

TEST_F(AttachmentJourneyTest, ACoverDownloadsWhileTheWindowKeepsAnswering)
{
    const std::unique_ptr<FormsHostWindow> window = OpenRecord(QStringLiteral("B03"));
    ASSERT_TRUE(window);
    const QString link = QStringLiteral("document.getElementById('_ctrlPart_atCover_OpDown_F-B03_')");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Js(*window, link + QStringLiteral("!==null")) == "true"; }));
    EXPECT_EQ(Js(*window, QStringLiteral("document.getElementById('_ctrlPart_atCover_Label_F-B03_').innerText")),
              QStringLiteral("封面.png（%1）").arg(QFile(StoredCover()).size()));
    Shoot(*window, QStringLiteral("journey-record-attachment"));

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    Click(*window, link);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder.path() + "/started"); }, 10000))
        << "the download program did not start";

    // While the program runs the window answers: its timers fire and a click into the title is handled.
    const int before = ticks;
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= before + 5; }));
    Click(*window, QStringLiteral("document.getElementById('edTitle')"));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return Js(*window, QStringLiteral("document.activeElement && document.activeElement.id")) == "edTitle";
    }));
    EXPECT_FALSE(QFile::exists(downloads + "/封面.png")) << "nothing is downloaded before the program runs";

    QFile(go).open(QIODevice::WriteOnly);
    const QString target = downloads + QStringLiteral("/封面.png");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(target) && QFile(target).size() > 0; }, 20000));
    QFile stored(StoredCover());
    QFile fetched(target);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly) && fetched.open(QIODevice::ReadOnly));
    EXPECT_EQ(fetched.readAll(), stored.readAll());
}
#endif
