// The service reached over TLS with a certificate the reader must not trust: the login dialog says what
// is wrong with it (not trusted, made out for another name, expired), whether the reader started at the
// dialog or with a token, at once and once.

#include "reader/net/PlatformClient.h"
#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/reader/support/Screenshot.h"
#include "tests/support/TestCertificates.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace
{

using readertest::ShellServiceTest;
using testsupport::TestCertificates;

struct CertificateCase
{
    const char *name;
    QString TestCertificates::*certificate;
    const char *host;
    const char *message;
};

const CertificateCase kCertificateCases[] = {
    {"untrusted", &TestCertificates::strangerServer, "127.0.0.1",
     "服务器的证书不受信任，无法建立安全连接，请联系管理员"},
    {"name-mismatch", &TestCertificates::server, "localhost",
     "服务器的证书与服务器地址不符，无法建立安全连接，请检查服务器地址设置"},
    {"expired", &TestCertificates::expiredServer, "127.0.0.1",
     "服务器的证书已过期，无法建立安全连接，请检查本机日期或者联系管理员"},
};

class LoginFailureTest : public ShellServiceTest
{
protected:
    // The stand-in speaks HTTPS with the case's certificate; the reader trusts the test authority and
    // addresses the service by the case's host name.
    void startSecureService(const CertificateCase &c)
    {
        m_service.Stop();
        m_dataFolder = QString::fromStdString(WorkPath("service"));
        ASSERT_TRUE(testsupport::WriteServiceLibrary(m_dataFolder, {}));
        const TestCertificates &certificates = testsupport::SharedTestCertificates();
        QString output;
        ASSERT_TRUE(m_service.Start({m_dataFolder, certificates.*c.certificate}, &output)) << output.toStdString();
        QUrl url(m_service.BaseUrl());
        url.setHost(QString::fromLatin1(c.host));
        ReaderSettings settings;
        settings.setValue("WebSiteUrl", url.toString());
        settings.setValue("CaFile", certificates.authority);
        ReaderSettings::install(settings);
    }

    bool waitForPrompt() { return waitUntil([&] { return !prompter().prompts().isEmpty(); }); }
};

TEST_F(LoginFailureTest, TheDialogSaysWhatIsWrongWithTheCertificate)
{
    for (const CertificateCase &c : kCertificateCases)
    {
        startSecureService(c);
        prompter().clear();
        ReaderSession session;
        CLoginDialog &dialog = session.loginDialog();
        dialog.show();
        // The service's port answers: the dialog asks for its login by address, over TLS.
        dialog.on_networkState_slot(true);
        ASSERT_TRUE(waitForPrompt()) << c.name;
        EXPECT_EQ(prompter().texts(), QStringList{QString::fromUtf8(c.message)}) << c.name;
        EXPECT_EQ(prompter().prompts().first().title, QStringLiteral("警告"));

        // Asked again on every network report, it fails alike: the same box is not shown again.
        dialog.on_networkState_slot(true);
        dialog.platformClient().waitForIdle();
        QApplication::processEvents();
        EXPECT_EQ(prompter().texts().size(), 1) << c.name << ": " << prompter().texts().join("|").toStdString();
        EXPECT_FALSE(session.mainWindow().isVisible());
    }
}

TEST_F(LoginFailureTest, ATokenStartShowsTheDialogWithWhatIsWrong)
{
    for (const CertificateCase &c : kCertificateCases)
    {
        startSecureService(c);
        prompter().clear();
        ReaderSession session;
        CLoginDialog &dialog = session.loginDialog();
        dialog.handleStartParameter("user=reader&token=a.b.c&from=demo");
        ASSERT_TRUE(waitForPrompt()) << c.name;
        EXPECT_EQ(prompter().texts(), QStringList{QString::fromUtf8(c.message)}) << c.name;
        EXPECT_TRUE(dialog.isVisible()) << c.name;
        EXPECT_FALSE(session.mainWindow().isVisible()) << c.name;
        if (QLatin1String(c.name) == QLatin1String("untrusted"))
            readertest::saveScreenshot(dialog, "login-dialog-after-untrusted-certificate");

        // The next network report asks again quietly, and the same failure is not told twice.
        dialog.on_networkState_slot(true);
        dialog.platformClient().waitForIdle();
        QApplication::processEvents();
        EXPECT_EQ(prompter().texts().size(), 1) << c.name << ": " << prompter().texts().join("|").toStdString();
    }
}

} // namespace
