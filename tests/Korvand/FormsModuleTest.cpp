// The loader on the stand-in forms service, as the demonstration runs it: the local configuration names
// only the server; the function, its module and the module's file come from the service's configuration,
// the file is installed (checked against the size and digest given) and started with the service's
// system address.

#include "Korvand/LoaderApp.h"
#include "Korvand/LoaderView.h"
#include "Korvand/StartupWorker.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/ProcessOutput.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace
{
namespace fs = std::filesystem;

class QuietView : public ILoaderView
{
public:
    void SetStatusText(const std::string &text) override { statuses.push_back(text); }
    void SetProgress(int) override {}
    void SetCaption(const std::string &) override {}
    void ShowFinished(const std::string &, const std::string &) override {}
    void ShowMessage(const std::string &text, bool) override { statuses.push_back(text); }
    void WorkDone() override { done = true; }

    std::vector<std::string> statuses;
    bool done = false;
};

const char kModule[] = "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/args.txt.part\"\n"
                       "mv \"$(dirname \"$0\")/args.txt.part\" \"$(dirname \"$0\")/args.txt\"\n";

class FormsModuleTest : public testsupport::IsolatedTest
{
protected:
    void TearDown() override
    {
        if (service.state() != QProcess::NotRunning)
        {
            service.terminate();
            service.waitForFinished(10000);
        }
        IsolatedTest::TearDown();
    }
    // The service's printed line that starts with the prefix, without it.
    std::string WaitForLine(const std::string &prefix) { return testsupport::WaitForPrintedLine(service, prefix); }

    QProcess service;
};

TEST_F(FormsModuleTest, TheLoaderInstallsAndStartsTheModuleTheServiceConfigures)
{
    const fs::path module = WorkFolder() / "build" / "forms-host";
    fs::create_directories(module.parent_path());
    testsupport::WriteFileBytes(module, kModule);
    service.start(PROGRAM_FOLDER "/forms-service",
                  {"--data", QString::fromStdString(WorkPath("forms-data")), "--module",
                   QString::fromStdString(module.string())});
    ASSERT_TRUE(service.waitForStarted());
    const std::string systemURL = WaitForLine("listening on ");
    const std::string loaderServer = WaitForLine("loader at ");
    ASSERT_FALSE(loaderServer.empty()) << service.readAllStandardError().toStdString();

    const fs::path program = WorkFolder() / "client";
    fs::create_directories(program);
    testsupport::WriteFileBytes(program / "Korvand.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root><Upgrade server=\"" +
                                                             loaderServer + "\"/></Root>");
    CLoaderApp app;
    app.engineFile = PROGRAM_FOLDER "/libfetchwell.so";
    QuietView view;
    CStartupOptions options;
    options.programPath = (program / "Korvand").string();
    options.arguments = {"func=forms"};
    CStartupWorker(app, view, options).Run();
    ASSERT_TRUE(view.done) << (view.statuses.empty() ? std::string() : view.statuses.back());

    const fs::path arguments = program / "forms" / "args.txt";
    for (int i = 0; i < 500 && !fs::exists(arguments); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(testsupport::ReadFileBytes(arguments), "systemurl=" + systemURL);
    EXPECT_EQ(testsupport::ReadFileBytes(program / "forms" / "forms-host"), kModule);
    const std::string local = testsupport::ReadFileBytes(program / "Korvand.xml");
    EXPECT_NE(local.find("ruid=\"M_FORMS\""), std::string::npos) << local;
    // The installed file's version is recorded, so the next start downloads nothing.
    EXPECT_NE(local.find("ruid=\"F_FORMS_HOST\""), std::string::npos) << local;
    EXPECT_EQ(local.find("version=\"\""), std::string::npos) << local;
}
} // namespace
