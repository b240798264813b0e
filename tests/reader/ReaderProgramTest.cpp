// The reader as a program. A login on its command line is gone from what other local users can read
// of the process (/proc/PID/cmdline) once it runs, and a certificate it must not trust is told at once;
// a script hands the login over on standard input instead.

#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/support/TestCertificates.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{

using readertest::ShellServiceTest;

const QByteArray kCommandLineToken = "eyJ0eXAiOiJKV1QifQ.c2VjcmV0LXRva2Vu.c2lnbmF0dXJl";

class ReaderProgramTest : public ShellServiceTest
{
protected:
    void TearDown() override
    {
        if (m_reader.state() != QProcess::NotRunning)
        {
            m_reader.kill();
            m_reader.waitForFinished(30000);
        }
        ShellServiceTest::TearDown();
    }

    // The reader offscreen; "--screenshot" makes it print every prompt and end once the main window
    // has been saved.
    void startReader(const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        m_reader.setProcessEnvironment(environment);
        m_reader.start(readertest::programFolder() + "/Orlisk",
                       QStringList{"--screenshot", screenshotFile()} + arguments);
        ASSERT_TRUE(m_reader.waitForStarted());
    }

    QString screenshotFile() const { return QString::fromStdString(WorkPath("orlisk-screenshot.png")); }

    // What the reader printed on its error output so far.
    QString errorOutput()
    {
        m_errors += m_reader.readAllStandardError();
        return QString::fromUtf8(m_errors);
    }

    QByteArray commandLine() const
    {
        QFile file(QString("/proc/%1/cmdline").arg(m_reader.processId()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QProcess m_reader;
    QByteArray m_errors;
};

TEST_F(ReaderProgramTest, ATokenStartAgainstAnUntrustedCertificateTellsItAndHidesTheToken)
{
    m_dataFolder = QString::fromStdString(WorkPath("service"));
    ASSERT_TRUE(testsupport::WriteServiceLibrary(m_dataFolder, {}));
    QString output;
    ASSERT_TRUE(m_service.Start({m_dataFolder, testsupport::SharedTestCertificates().strangerServer}, &output))
        << output.toStdString();

    startReader({"--website-url", m_service.BaseUrl(), "user=reader&token=" + kCommandLineToken + "&from=demo"});
    const QString told = QStringLiteral("Orlisk: prompt: 服务器的证书不受信任，无法建立安全连接，请联系管理员");
    ASSERT_TRUE(waitUntil([&] { return errorOutput().contains(told) || m_reader.state() == QProcess::NotRunning; },
                          60000));
    ASSERT_TRUE(errorOutput().contains(told)) << errorOutput().toStdString();

    const QByteArray shown = commandLine();
    ASSERT_TRUE(shown.startsWith(QFile::encodeName(readertest::programFolder() + "/Orlisk")))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains(kCommandLineToken));
    EXPECT_FALSE(shown.contains("token="));
}

TEST_F(ReaderProgramTest, AScriptHandsTheLoginOverOnStandardInput)
{
    startService();
    const QByteArray token = memberToken();
    ASSERT_FALSE(token.isEmpty());

    startReader({"--website-url", m_service.BaseUrl(), "--start-parameter-stdin"});
    m_reader.write("user=reader&token=" + token + "&from=demo\n");
    m_reader.closeWriteChannel();
    ASSERT_TRUE(waitUntil([&] { return m_reader.state() == QProcess::NotRunning; }, 120000));
    EXPECT_EQ(m_reader.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_reader.exitCode(), 0) << errorOutput().toStdString();
    EXPECT_TRUE(QFileInfo(screenshotFile()).size() > 0);
    // The service checked the token: the main window was entered after its borrow-mode answer.
    EXPECT_EQ(requestsTo("/fxapi/borrowmode").size(), 2) << errorOutput().toStdString();
}

} // namespace
