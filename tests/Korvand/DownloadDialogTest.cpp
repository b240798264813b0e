/*
 * Runs the download dialog modally against a loopback file server, once with nothing to fetch and
 * once with one listed file. The lists and the server are set before exec, whose result tells
 * whether the work finished; a timer that rejects the dialog bounds each wait.
 */
#include "Korvand/ui/DownloadDialog.h"
#include "Korvand/LoaderApp.h"
#include "Platform/SignatureCheck.h"
#include "tests/Korvand/FileServer.h"
#include "tests/Korvand/QtApplication.h"
#include "tests/support/IsolatedEnvironment.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

using korvandtest::EnsureApplication;

class DownloadDialogTest : public testsupport::IsolatedTest
{
};

TEST_F(DownloadDialogTest, EmptyListsCloseAsOkAtOnce)
{
    EnsureApplication();
    CLoaderApp app;
    app.language = "en";
    CDownloadDlg dialog(app);
    EXPECT_EQ(dialog.StatusText(), QStringLiteral(u"Downloading…"));
    QTimer::singleShot(10000, &dialog, &QDialog::reject); // a hang fails instead of blocking
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

TEST_F(DownloadDialogTest, DownloadsTheListedFileAndReportsTheCopiedSize)
{
    EnsureApplication();
    korvandtest::FileServer server;
    const std::string content(300000, 'k');
    server.Put("/mod/a.bin", content);
    CLoaderApp app;
    app.appDir = WorkPath("client");
    app.appName = "Korvand";
    app.downloaderTitle = "Lumora客户端更新程序";
    // The entry's backslash paths match /mod/a.bin on the server and client/mod/a.bin on disk;
    // size and digest come from the served bytes.
    app.lists.downloadFiles.push_back(
        {"mod\\a.bin:mod\\a.bin", std::to_string(content.size()), platform::Sha256Hex(content)});
    CDownloadDlg dialog(app);
    dialog.m_strServer = server.Host();
    EXPECT_EQ(dialog.StatusText(), QStringLiteral(u"正在更新中，请耐心等待，如果长时间没有反应请关掉重来！"));
    QTimer::singleShot(10000, &dialog, &QDialog::reject);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(testsupport::ReadFileBytes(WorkPath("client/mod/a.bin")), content);
    // Lets events still pending after exec be handled before the label is read.
    QApplication::processEvents();
    // The label counts 1000 bytes to a KB: 300000 bytes show as 300, where 1024 would give about
    // 293.
    EXPECT_EQ(dialog.CopiedText(), QStringLiteral(u"下载：已复制（300KB），共（300KB）"));
    dialog.grab().save(QString::fromUtf8(PROGRAM_FOLDER "/../korvand-download-dialog.png"));
}
