/*
 * Runs the loader's start-up against a small local file server and checks what it leaves behind:
 * the local configuration, the module's files, the messages shown and the argument the module
 * received. A test writes the local configuration, publishes a server configuration and then
 * starts the loader, either in this process through Run with a recording view or as the real
 * program through RunProgram. ModuleEntry publishes the module's file and returns the entry
 * describing it, which goes into PublishServer. The usual module is a script that writes its
 * argument to args.txt, so that file shows whether and how it was started.
 */
#include "Korvand/StartupWorker.h"
#include "Korvand/Downloader.h"
#include "Korvand/LoaderApp.h"
#include "Korvand/LoaderLog.h"
#include "Korvand/LoaderView.h"
#include "Platform/Process.h"
#include "Platform/RegistryStore.h"
#include "Platform/SignatureCheck.h"
#include "tests/Korvand/FileServer.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using korvandtest::FileServer;

// Turns the calls of the start-up into texts that begin with the kind of call, so that tests can
// look for them by prefix. Progress is not an event; only its last position is kept.
class RecordingView : public ILoaderView
{
public:
    void SetStatusText(const std::string &text) override { Add("status " + text); }
    void SetProgress(int position) override { lastProgress = position; }
    void SetCaption(const std::string &text) override { Add("caption " + text); }
    void ShowFinished(const std::string &caption, const std::string &welcome) override
    {
        Add("finished " + caption + " " + welcome);
    }
    void ShowMessage(const std::string &text, bool) override { Add("message " + text); }
    void WorkDone() override { Add("done"); }

    // Matches the start of an event, so a test can give the fixed beginning of a message and leave
    // out the addresses or file names that follow. rfind with position 0 looks at the start only.
    bool Has(const std::string &prefix) const
    {
        std::lock_guard lock(mutex);
        for (const std::string &event : events)
            if (event.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    int lastProgress = 0;
    std::vector<std::string> events;

private:
    void Add(const std::string &event)
    {
        std::lock_guard lock(mutex);
        events.push_back(event);
    }
    // It is mutable because Has is const and still has to lock it.
    mutable std::mutex mutex;
};

// Writes its first argument without a line end to a temporary name and then renames it.
// WaitForFile waits only for args.txt to exist, so the file must not appear before it is complete.
const char *const kRecorder = "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/args.txt.part\"\n"
                              "mv \"$(dirname \"$0\")/args.txt.part\" \"$(dirname \"$0\")/args.txt\"\n";

// The module runs as a process of its own and may still be busy when the loader has finished. The
// wait ends after 500 times 20 ms, or 10 seconds, and the caller's comparison then decides.
std::string WaitForFile(const fs::path &path)
{
    for (int i = 0; i < 500 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return testsupport::ReadFileBytes(path);
}

class StartupWorkerTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because the next lines use its work folder.
        IsolatedTest::SetUp();
        program = WorkFolder() / "client";
        fs::create_directories(program / "report");
        SetMonitorInterval(20);
    }

    // The function report leads to module M, whose main file report.sh lies in folder D, called
    // report. The files text goes inside that folder and the extra text directly under the root.
    // The loader's own entry is at version 1, which is what PublishServer's loaderVersion is
    // measured against.
    void WriteLocal(const std::string &files, const std::string &extra = {})
    {
        testsupport::WriteFileBytes(
            program / "Korvand.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root><Upgrade server=\"" + server.Host() + "\"/>" + extra +
                "<Func name=\"report\" moduleRUID=\"M\" cmdparam=\"\"/><Module ruid=\"M\" "
                "mainfile=\"report.sh\" dir=\"D\"/><Dir ruid=\"D\" name=\"report\">" +
                files + "</Dir><File ruid=\"korvand.exe\" fileName=\"Korvand\" version=\"1\"/></Root>");
    }

    // With the default loaderVersion the loader is current; "2" makes it due for its own upgrade.
    // The size and digest are computed from the bytes served, so the download passes its checks
    // unless a test replaces the file afterwards. The text is kept in publishedConfig for tests
    // that serve an altered copy or sign it.
    void PublishServer(const std::string &files, const std::string &loaderVersion = "1",
                       const std::string &cmdParam = "")
    {
        publishedConfig = "<Root><Upgrade downloadertitle=\"t\"/><Func name=\"report\" moduleRUID=\"M\" "
                          "cmdparam=\"" +
                          cmdParam +
                          "\"/><Module ruid=\"M\" mainfile=\"report.sh\" dir=\"D\"/><Dir ruid=\"D\" "
                          "name=\"report\">" +
                          files + "</Dir><File ruid=\"korvand.exe\" fileName=\"Korvand\" version=\"" + loaderVersion +
                          "\" size=\"" + std::to_string(loader.size()) + "\" sha256=\"" + platform::Sha256Hex(loader) +
                          "\"/></Root>";
        server.Put("/Korvand.xml", publishedConfig);
        server.Put("/Korvand", loader);
    }

    // Also publishes the content as a side effect. A test that wants the entry and the file to
    // disagree replaces the file on the server after this call.
    std::string ModuleEntry(const std::string &version, const std::string &content)
    {
        server.Put("/report/report.sh", content);
        return "<File ruid=\"R\" fileName=\"report.sh\" version=\"" + version + "\" size=\"" +
               std::to_string(content.size()) + "\" sha256=\"" + platform::Sha256Hex(content) + "\"/>";
    }

    // The application object and the options are new for each call, so a second Run behaves like
    // another start of the loader. The view is shared, and its events add up until a test clears
    // them. The limits and the key are taken from the fixture, so they must be set before the
    // call.
    void Run(const std::vector<std::string> &arguments, const std::string &programName = "Korvand",
             const std::string &userFolder = {})
    {
        CLoaderApp app;
        app.engineFile = PROGRAM_FOLDER "/libfetchwell.so";
        app.limits = limits;
        CStartupOptions options;
        options.programPath = (program / programName).string();
        options.arguments = arguments;
        options.serverKey = serverKey;
        options.userFolder = userFolder;
        CStartupWorker(app, view, options).Run();
    }

    std::string LocalConfig() { return testsupport::ReadFileBytes(program / "Korvand.xml"); }

    // Runs the loader program itself from the program folder (offscreen) and gives its exit code, 128 +
    // the signal's number when a signal ended it; -1 when it had to be killed after a minute.
    int RunProgram(const std::string &argument)
    {
        fs::copy_file(PROGRAM_FOLDER "/Korvand", program / "Korvand", fs::copy_options::overwrite_existing);
        // The loader looks for the engine's library beside its own file, so the two are copied
        // together.
        fs::copy_file(PROGRAM_FOLDER "/libfetchwell.so", program / "libfetchwell.so",
                      fs::copy_options::overwrite_existing);
        pid_t pid = 0;
        int error = 0;
        // A program that could not be started gives the same -1 as one that had to be killed.
        if (!platform::SpawnProgram({(program / "Korvand").string(), argument}, {}, pid, error))
            return -1;
        int exitCode = -1;
        // 3000 rounds of 20 ms make the minute.
        for (int i = 0; i < 3000; ++i)
        {
            if (platform::ProgramHasEnded(pid, exitCode))
                return exitCode;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGKILL);
        // The killed child still has to be collected; its exit code is of no interest.
        platform::WaitForProgram(pid, exitCode);
        return -1;
    }

    // What a refused server must leave: the local configuration as it was, the module not started, the
    // module's file unchanged, and nothing written beside the program folder.
    void ExpectNothingChanged(const std::string &localBefore)
    {
        EXPECT_EQ(LocalConfig(), localBefore);
        EXPECT_FALSE(view.Has("done")) << testing::PrintToString(view.events);
        // This relies on the test having put kRecorder there before the run.
        EXPECT_EQ(testsupport::ReadFileBytes(program / "report/report.sh"), kRecorder);
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(WorkFolder()))
            names.push_back(entry.path().filename().string());
        // Comparing the whole list catches any stray file or folder, whatever its name.
        EXPECT_EQ(names, std::vector<std::string>{"client"});
    }

    // Loopback addresses the loader's rule refuses for plain http: the same host written as a number,
    // and as an IPv4-mapped IPv6 address.
    std::vector<std::string> RefusedLoopback(const std::string &path) const
    {
        const std::string port = std::to_string(server.Port());
        return {"http://2130706433:" + port + path, "http://[::ffff:127.0.0.1]:" + port + path};
    }

    FileServer server;
    fs::path program;
    RecordingView view;
    // Stands for the newer loader. It writes all its arguments to upgrade-args.txt in its own
    // folder, which shows that the downloaded copy was started and with what.
    std::string loader = "#!/bin/sh\nprintf '%s' \"$*\" > \"$(dirname \"$0\")/upgrade-args.txt\"\n";
    std::string serverKey;
    std::string publishedConfig;
    CTransferLimits limits;
};
} // namespace

TEST_F(StartupWorkerTest, FunctionRunsEndToEndWithTheModuleUpdatedFirst)
{
    WriteLocal("<File ruid=\"R\" fileName=\"report.sh\" version=\"1\"/>");
    // The old script records nothing, so args.txt can only come from the new one. This proves that
    // the update happened before the start.
    testsupport::WriteFileBytes(program / "report/report.sh", "#!/bin/sh\nexit 0\n");
    PublishServer(ModuleEntry("2", kRecorder));
    Run({"func=report&year=2016&name=a%20b"});
    // The func part is used up by the loader, and %20 reaches the module as a space.
    EXPECT_EQ(WaitForFile(program / "report/args.txt"), "year=2016&name=a b");
    EXPECT_TRUE(view.Has("done"));
    EXPECT_EQ(testsupport::ReadFileBytes(program / "report/report.sh"), kRecorder);
    EXPECT_NE(LocalConfig().find("fileName=\"report.sh\" version=\"2\""), std::string::npos) << LocalConfig();
    EXPECT_EQ(view.lastProgress, 100);
}

TEST_F(StartupWorkerTest, CommandParameterPrecedesThePassedOnText)
{
    WriteLocal("");
    PublishServer(ModuleEntry("1", kRecorder), "1", "mode=1");
    Run({"x=1", "func=report&a=%07b"});
    // The text before func is dropped, and the module's argument is the configured cmdparam
    // followed by the rest, including its leading &. The literal is split because in "\x07b" the b
    // would be read as part of the hexadecimal escape.
    EXPECT_EQ(WaitForFile(program / "report/args.txt"), "mode=1&a=\x07"
                                                        "b");
}

TEST_F(StartupWorkerTest, ServerDownStartsTheModuleFromTheLocalConfiguration)
{
    WriteLocal("<File ruid=\"R\" fileName=\"report.sh\" version=\"1\"/>");
    testsupport::WriteFileBytes(program / "report/report.sh", kRecorder);
    // Nothing published: the server answers 404.
    Run({"func=report&k=v"});
    EXPECT_EQ(WaitForFile(program / "report/args.txt"), "k=v");
    // The user is told that the server's configuration could not be loaded, and the module is
    // started all the same.
    EXPECT_TRUE(view.Has("status 装载服务器配置文件"));
}

TEST_F(StartupWorkerTest, FailedDownloadIsNotRecordedAndDoesNotStartTheModule)
{
    WriteLocal("<File ruid=\"R\" fileName=\"report.sh\" version=\"1\"/>");
    testsupport::WriteFileBytes(program / "report/report.sh", kRecorder);
    PublishServer(ModuleEntry("2", kRecorder));
    server.Put("/report/report.sh", "tampered!"); // size and digest no longer match
    Run({"func=report&k=v"});
    EXPECT_FALSE(view.Has("done"));
    // The version stays at 1, so the next start finds the file outdated and tries again.
    EXPECT_NE(LocalConfig().find("fileName=\"report.sh\" version=\"1\""), std::string::npos) << LocalConfig();
    // That something does not happen cannot be waited for. The pause gives a module started by
    // mistake the time to write its file.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(program / "report/args.txt"));
    EXPECT_EQ(testsupport::ReadFileBytes(program / "report/report.sh"), kRecorder);
}

TEST_F(StartupWorkerTest, RunningCopyOfAPendingTargetBlocksTheUpdateAndTellsTheUser)
{
    WriteLocal("<File ruid=\"R\" fileName=\"report.sh\" version=\"1\"/>");
    // The module's file is a copy of sleep here, so that a process can be running from the very
    // path the update wants to replace.
    fs::copy_file("/bin/sleep", program / "report/report.sh");
    pid_t pid = 0;
    int error = 0;
    ASSERT_TRUE(platform::SpawnProgram({(program / "report/report.sh").string(), "30"}, {}, pid, error));
    // Right after the spawn the child may not yet have replaced itself with the program, and it
    // would not be found under its path.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    PublishServer(ModuleEntry("2", kRecorder));
    Run({"func=report"});
    ::kill(pid, SIGKILL);
    // The process is ended and collected before the checks, so that it is gone whatever they find.
    int exitCode = 0;
    platform::WaitForProgram(pid, exitCode);
    EXPECT_TRUE(view.Has("message 文件（")) << testing::PrintToString(view.events);
    EXPECT_FALSE(view.Has("done"));
    EXPECT_NE(LocalConfig().find("fileName=\"report.sh\" version=\"1\""), std::string::npos);
    // The running copy is noticed before any transfer: the module's file was never asked for.
    const auto requests = server.Requests();
    for (const auto &request : requests)
        EXPECT_NE(request.target, "/report/report.sh");
}

TEST_F(StartupWorkerTest, SelfUpgradeRestartsThroughTheUpgradeCopyWhichReplacesTheLoader)
{
    WriteLocal("<File ruid=\"R\" fileName=\"report.sh\" version=\"1\"/>");
    testsupport::WriteFileBytes(program / "report/report.sh", kRecorder);
    testsupport::WriteFileBytes(program / "Korvand", "old loader");
    // The module is current at version 1 and only the loader is newer, so the loader's own file is
    // the one update due.
    PublishServer(ModuleEntry("1", kRecorder), "2");
    Run({"func=report&year=2016"});
    // The copy receives the original command text, so the function the user asked for survives the
    // restart.
    EXPECT_EQ(WaitForFile(program / "upgrade-args.txt"), "func=report&year=2016");
    EXPECT_TRUE(view.Has("done"));
    EXPECT_EQ(testsupport::ReadFileBytes(program / "Korvand_upgrade"), loader);
    // The new version is recorded although the loader's file has not been replaced yet; that is
    // left to the restarted copy.
    EXPECT_NE(LocalConfig().find("fileName=\"Korvand\" version=\"2\""), std::string::npos) << LocalConfig();

    // The restarted copy makes itself the loader and then runs the function.
    RecordingView second;
    CLoaderApp app;
    app.engineFile = PROGRAM_FOLDER "/libfetchwell.so";
    // The name of the program path is what makes the worker act as the upgrade copy. It runs in
    // this process because the published loader is only a script that records its arguments.
    CStartupWorker(app, second, {(program / "Korvand_upgrade").string(), {"func=report&year=2016"}, {}, {}}).Run();
    EXPECT_EQ(testsupport::ReadFileBytes(program / "Korvand"), loader);
    EXPECT_EQ(WaitForFile(program / "report/args.txt"), "year=2016");
    // The next normal start removes the leftover copy.
    RecordingView third;
    CLoaderApp next;
    next.engineFile = PROGRAM_FOLDER "/libfetchwell.so";
    // No configuration has a function called none, so no module is started and only the clearing
    // up at the start is checked.
    CStartupWorker(next, third, {(program / "Korvand").string(), {"func=none"}, {}, {}}).Run();
    EXPECT_FALSE(fs::exists(program / "Korvand_upgrade"));
}

TEST_F(StartupWorkerTest, SystemInstalledLoaderWorksInTheUsersFolderAndLeavesItsOwnUpdateToThePackages)
{
    WriteLocal("<File ruid=\"R\" fileName=\"report.sh\" version=\"1\"/>");
    // Taken before the folder changes hands, to show later that the installed configuration was
    // only read.
    const std::string installedConfig = LocalConfig();
    PublishServer(ModuleEntry("2", kRecorder), "2");
    // The program folder becomes one the running user does not own, as /usr/lib is for a user.
    const bool root = ::geteuid() == 0;
    // Permission bits do not stop root, so root gives the folder to another user id instead. An
    // ordinary user cannot do that and removes the write permission.
    ASSERT_EQ(root ? ::chown(program.c_str(), 65534, 65534) : ::chmod(program.c_str(), 0555), 0);
    const fs::path user = WorkFolder() / "user-data" / "Korvand";

    Run({"func=report&year=2016"}, "Korvand", user.string());
    EXPECT_EQ(WaitForFile(user / "report/args.txt"), "year=2016");
    EXPECT_NE(testsupport::ReadFileBytes(user / "Korvand.xml").find("fileName=\"report.sh\" version=\"2\""),
              std::string::npos);
    // The module and the merged configuration went to the user's folder, and the program folder is
    // as it was.
    EXPECT_EQ(LocalConfig(), installedConfig);
    EXPECT_FALSE(fs::exists(program / "report/report.sh"));
    EXPECT_FALSE(fs::exists(user / "Korvand_upgrade"));
    // The server offers loader version 2, but in this mode the loader does not fetch its own file.
    for (const auto &request : server.Requests())
        EXPECT_NE(request.target, "/Korvand");

    // The user's configuration is kept on the next start; the installed one only seeds a first start.
    testsupport::WriteFileBytes(user / "Korvand.xml", "<Root/>");
    Run({"func=report"}, "Korvand", user.string());
    // The installed configuration begins with an XML declaration and the one just written with
    // <Root, so a file seeded afresh would fail this check.
    EXPECT_EQ(testsupport::ReadFileBytes(user / "Korvand.xml").rfind("<Root", 0), 0u);
    // The write permission is given back so that the test's folder can be removed.
    if (!root)
        ::chmod(program.c_str(), 0755);
}

TEST_F(StartupWorkerTest, UpgradeCopyThatDidNotArriveWholeIsNeverStarted)
{
    WriteLocal("<File ruid=\"R\" fileName=\"report.sh\" version=\"1\"/>");
    testsupport::WriteFileBytes(program / "report/report.sh", kRecorder);
    PublishServer(ModuleEntry("1", kRecorder), "2");
    // The first ten bytes and the length are those of the real file, so the size check passes and
    // only the digest can tell the difference.
    server.Put("/Korvand", loader.substr(0, 10) + std::string(loader.size() - 10, 'x'));
    Run({"func=report&k=v"});
    // The loader carries on as it is and runs the function.
    EXPECT_EQ(WaitForFile(program / "report/args.txt"), "k=v");
    EXPECT_FALSE(fs::exists(program / "upgrade-args.txt"));
    EXPECT_FALSE(fs::exists(program / "Korvand_upgrade"));
    // The loader's version is not raised, so the upgrade is tried again on a later start.
    EXPECT_NE(LocalConfig().find("fileName=\"Korvand\" version=\"1\""), std::string::npos) << LocalConfig();
}

TEST_F(StartupWorkerTest, UnsignedServerConfigurationIsNotUsedWhenAKeyIsConfigured)
{
    serverKey = "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEAGb9ECWmEzf6FQbrBZ9w7lshQhqowtrbLDFw4rXAxZuE=\n-----END "
                "PUBLIC KEY-----\n";
    WriteLocal("<File ruid=\"R\" fileName=\"report.sh\" version=\"1\"/>");
    testsupport::WriteFileBytes(program / "report/report.sh", kRecorder);
    // The server offers a module with different content, so using its configuration in spite of
    // the signature would change the file on disk.
    PublishServer(ModuleEntry("2", "#!/bin/sh\necho replaced\n"));
    server.Put("/Korvand.xml.sig", "not a signature");
    Run({"func=report&k=v"});
    EXPECT_EQ(WaitForFile(program / "report/args.txt"), "k=v");
    EXPECT_EQ(testsupport::ReadFileBytes(program / "report/report.sh"), kRecorder);
}

TEST_F(StartupWorkerTest, SecretsAreMaskedAndTheCommandLineIsCutAtFunc)
{
    EXPECT_EQ(CStartupWorker::CommandText({"x=1", "FUNC=install&a=b"}), "FUNC=install&a=b");
    // CommandText finds func in either case, while FunctionName accepts only the lower-case form
    // and gives an empty name otherwise.
    EXPECT_EQ(CStartupWorker::FunctionName("FUNC=install&a=b"), "");
    EXPECT_EQ(CStartupWorker::FunctionName("func=install&a=b"), "install");
    // The remaining text keeps its leading &, which joins it to the configured cmdparam, as in
    // mode=1&a=b.
    EXPECT_EQ(CStartupWorker::RestText("func=a&b=c"), "&b=c");
    EXPECT_EQ(CStartupWorker::RestText("&func=a"), "");
    // The values of token and password are replaced while their names and the other parameters
    // stay readable.
    EXPECT_EQ(CStartupWorker::MaskSecrets("func=a&token=abc&user=u&password=p"),
              "func=a&token=***&user=u&password=***");
}

TEST_F(StartupWorkerTest, RedirectsToRefusedAddressesAreNotFollowed)
{
    for (const bool configuration : {true, false})
        for (std::size_t form = 0; form < 2; ++form)
        {
            SCOPED_TRACE(std::string(configuration ? "configuration " : "module file ") + std::to_string(form));
            // Four rounds share one fixture, so the server's records, the view's events and the
            // module's args.txt are reset for each.
            server.Forget();
            view.events.clear();
            WriteLocal("<File ruid=\"R\" fileName=\"report.sh\" version=\"1\"/>");
            testsupport::WriteFileBytes(program / "report/report.sh", kRecorder);
            fs::remove(program / "report/args.txt");
            const std::string before = LocalConfig();
            PublishServer(ModuleEntry("2", "#!/bin/sh\necho replaced\n"));
            const std::string moved = configuration ? "/moved.xml" : "/report/moved.sh";
            // The target of the redirect really exists, with content that would be accepted, so
            // only the loader's rule on addresses keeps it from being fetched.
            server.Put(moved, configuration ? publishedConfig : "#!/bin/sh\necho replaced\n");
            server.Redirect(configuration ? "/Korvand.xml" : "/report/report.sh", RefusedLoopback(moved)[form]);
            const int askedBefore = server.Asked(moved);
            Run({"func=report&k=v"});
            // The loader must not even connect: an unchanged count means that no request for the
            // target reached the server.
            EXPECT_EQ(server.Asked(moved), askedBefore);
            // The two cases end differently. Without the server's configuration the loader falls
            // back on the local one and starts the module; when a module file it has decided to
            // fetch fails, nothing is started.
            if (configuration)
            {
                // The server's copy is not used; the module starts as the local configuration has it.
                EXPECT_TRUE(view.Has("status 装载服务器配置文件"));
                EXPECT_EQ(WaitForFile(program / "report/args.txt"), "k=v");
                fs::remove(program / "report/args.txt");
                EXPECT_EQ(LocalConfig(), before);
            }
            else
            {
                EXPECT_TRUE(view.Has("status URL（")) << testing::PrintToString(view.events);
                ExpectNothingChanged(before);
            }
        }
}

TEST_F(StartupWorkerTest, ARedirectToTheLoopbackHostIsFollowed)
{
    WriteLocal("<File ruid=\"R\" fileName=\"report.sh\" version=\"1\"/>");
    PublishServer(ModuleEntry("2", kRecorder));
    server.Put("/moved.xml", publishedConfig);
    // The counterpart of the refused redirects: the same server under its usual address is
    // accepted, so redirects as such are not forbidden.
    server.Redirect("/Korvand.xml", server.Url("/moved.xml"));
    Run({"func=report&k=v"});
    EXPECT_EQ(WaitForFile(program / "report/args.txt"), "k=v");
    EXPECT_NE(LocalConfig().find("fileName=\"report.sh\" version=\"2\""), std::string::npos) << LocalConfig();
}

TEST_F(StartupWorkerTest, TransfersThatTrickleEndAtTheirDeadline)
{
    // One second is allowed for the configuration and as the base for other files. The required
    // rate is set so high that a size of 100000 bytes adds next to nothing.
    limits.configurationSeconds = 1;
    limits.baseSeconds = 1;
    limits.minimumRate = 1 << 30;
    const struct
    {
        const char *name;
        const char *path;
        const char *status;
    } cases[] = {{"configuration", "/Korvand.xml", "status 装载服务器配置文件"},
                 {"module file", "/report/report.sh", "status 下载文件"}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        server.Forget();
        view.events.clear();
        WriteLocal("<File ruid=\"R\" fileName=\"report.sh\" version=\"1\"/>");
        testsupport::WriteFileBytes(program / "report/report.sh", kRecorder);
        const std::string before = LocalConfig();
        // Two bytes every tenth of a second: far longer than the deadline allows, never slow enough to stall.
        const std::string trickled = "#!/bin/sh\n#" + std::string(100000, 'x') + "\n";
        PublishServer(ModuleEntry("2", trickled));
        // The padding is an XML comment after the root element, so the document would still be
        // valid and mean the same if it arrived. Only its length keeps it from being used.
        if (std::string(c.path) == "/Korvand.xml")
            server.Put("/Korvand.xml", publishedConfig + "<!--" + std::string(100000, 'x') + "-->");
        server.Trickle(c.path);
        Run({"func=report&k=v"});
        EXPECT_TRUE(view.Has(c.status)) << testing::PrintToString(view.events);
        // A configuration that times out is treated like an unreachable server, and the local
        // module starts. A module file that times out stops the run.
        if (std::string(c.path) == "/Korvand.xml")
        {
            EXPECT_EQ(WaitForFile(program / "report/args.txt"), "k=v");
            fs::remove(program / "report/args.txt");
            EXPECT_EQ(LocalConfig(), before);
        }
        else
        {
            // The message names the address, so the user can see which transfer ran out of time.
            EXPECT_TRUE(view.Has("status 下载文件" + server.Url("/report/report.sh") + "超时"));
            ExpectNothingChanged(before);
        }
    }
}

TEST_F(StartupWorkerTest, AFileWithoutAConfiguredSizeIsRefusedWhenTheServerClaimsTooMuch)
{
    WriteLocal("<File ruid=\"R\" fileName=\"report.sh\" version=\"1\"/>");
    testsupport::WriteFileBytes(program / "report/report.sh", kRecorder);
    const std::string before = LocalConfig();
    // The entry has no size and no digest, so the loader has only the server's own statement to
    // judge the length by.
    PublishServer("<File ruid=\"R\" fileName=\"report.sh\" version=\"2\"/>");
    server.Put("/report/report.sh", std::string(1000, 'x'));
    // The number is 50 * 1024 * 1024 * 1024 bytes, or 50 GiB, for a body of 1000 bytes.
    server.ClaimSize("/report/report.sh", "53687091200");
    Run({"func=report&k=v"});
    EXPECT_TRUE(view.Has("status 文件（")) << testing::PrintToString(view.events);
    // The claimed size is enough for the refusal, and no GET for the file is made.
    EXPECT_EQ(server.Gets("/report/report.sh"), 0);
    ExpectNothingChanged(before);
    std::vector<std::string> reportFiles;
    for (const auto &entry : fs::directory_iterator(program / "report"))
        reportFiles.push_back(entry.path().filename().string());
    // No partial or temporary file is left beside the module either.
    EXPECT_EQ(reportFiles, std::vector<std::string>{"report.sh"});
}

TEST_F(StartupWorkerTest, ASetupPackageIsFetchedOnce)
{
    WriteLocal("");
    const std::string package = "#!/bin/sh\nexit 0\n";
    server.Put("/report/pkg.sh", package);
    // The package is listed as an ordinary file of the module's folder here and named as its
    // setupfile below, so two paths lead to the same download.
    PublishServer(ModuleEntry("1", kRecorder) + "<File ruid=\"P\" fileName=\"pkg.sh\" version=\"3\" size=\"" +
                  std::to_string(package.size()) + "\" sha256=\"" + platform::Sha256Hex(package) + "\"/>");
    std::string config = publishedConfig;
    // PublishServer has no parameter for a setup package, so the attribute is added to its text.
    // The searched text must match what PublishServer writes exactly: replace throws if it is not
    // found.
    config.replace(config.find("dir=\"D\"/>"), std::string("dir=\"D\"/>").size(), "dir=\"D\" setupfile=\"P\"/>");
    server.Put("/Korvand.xml", config);
    Run({"func=report&k=v"});
    EXPECT_EQ(WaitForFile(program / "report/args.txt"), "k=v");
    EXPECT_EQ(server.Gets("/report/pkg.sh"), 1);
    // The version is recorded, so the package is not due again on the next start.
    EXPECT_NE(LocalConfig().find("fileName=\"pkg.sh\" description=\"\" src=\"\" version=\"3\""), std::string::npos)
        << LocalConfig();
}

TEST_F(StartupWorkerTest, TheCommandTextFromFuncOnIsLogged)
{
    WriteLocal("");
    Run({"x=1", "func=none&token=abc"});
    std::string log;
    for (const auto &entry : fs::directory_iterator(fs::path(std::getenv("XDG_STATE_HOME")) / "Korvand"))
        log += testsupport::ReadFileBytes(entry.path());
    // The text is logged from func on, without the x=1 before it, and with the token already
    // masked.
    EXPECT_NE(log.find(Utf8("实际使用的命令行参数=func=none&token=***")), std::string::npos) << log;
}

TEST_F(StartupWorkerTest, WithoutTheDownloadEngineTheLogNamesTheMissingFileInLinesATerminalReads)
{
    WriteLocal("");
    PublishServer(ModuleEntry("2", kRecorder));
    // The loader alone, without the engine's library beside it; it keeps its window open for the user.
    fs::copy_file(PROGRAM_FOLDER "/Korvand", program / "Korvand", fs::copy_options::overwrite_existing);
    pid_t pid = 0;
    int error = 0;
    ASSERT_TRUE(platform::SpawnProgram({(program / "Korvand").string(), "func=report&k=v"}, {}, pid, error));
    const std::string expected = Utf8("初始化下载引擎错误：没有找到 ") + (program / "libfetchwell.so").string();
    std::string log;
    // The program does not end by itself here, so its log is polled instead, for at most 1500
    // times 20 ms, or 30 seconds.
    for (int i = 0; i < 1500 && log.find(expected) == std::string::npos; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Each round reads the files from the beginning, so the text of the previous round has to
        // go.
        log.clear();
        const fs::path folder = fs::path(std::getenv("XDG_STATE_HOME")) / "Korvand";
        // The log folder may not exist yet in the first rounds. With an error code the iterator is
        // then simply empty instead of throwing.
        std::error_code missing;
        for (const auto &entry : fs::directory_iterator(folder, missing))
            log += testsupport::ReadFileBytes(entry.path());
    }
    ::kill(pid, SIGKILL);
    int exitCode = -1;
    platform::WaitForProgram(pid, exitCode);
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    // Lines end with a plain line feed, without the carriage return a terminal would act on.
    EXPECT_EQ(log.find('\r'), std::string::npos);
    EXPECT_FALSE(fs::exists(program / "report/args.txt"));
}

TEST_F(StartupWorkerTest, AModuleFileOutsideItsFolderIsRefusedByName)
{
    WriteLocal("");
    std::string config = LocalConfig();
    // The main file is changed in the local configuration. Nothing is published, so this is the
    // one the loader works from.
    config.replace(config.find("mainfile=\"report.sh\""), std::string("mainfile=\"report.sh\"").size(),
                   "mainfile=\"../../bin/sh\"");
    testsupport::WriteFileBytes(program / "Korvand.xml", config);
    Run({"func=report"});
    // The message shows the folder's name and the configured main file joined by a backslash,
    // before any resolving of the parent steps.
    EXPECT_TRUE(view.Has("message 功能模块的文件（report\\../../bin/sh）不在程序目录内，拒绝启动"))
        << testing::PrintToString(view.events);
    EXPECT_FALSE(view.Has("done"));
}

TEST_F(StartupWorkerTest, InstallAndUninstallInATemporaryHome)
{
    WriteLocal("<File ruid=\"R\" fileName=\"report.sh\" version=\"1\"/>",
               "<Setup DisplayName=\"Lumora\" DisplayVersion=\"1.0\" welcome=\"欢迎\"/>");
    // A module with shortcuts: one on the desktop, one in a two-level group of the programs menu.
    std::string config = LocalConfig();
    // The third shortcut has an empty link, so installation also has to cope with an entry that
    // gives no name.
    config.replace(config.find("<Module ruid=\"M\" mainfile=\"report.sh\" dir=\"D\"/>"),
                   std::string("<Module ruid=\"M\" mainfile=\"report.sh\" dir=\"D\"/>").size(),
                   "<Module ruid=\"M\" mainfile=\"report.sh\" dir=\"D\"><ShortCut root=\"DESKTOP\" link=\"Reports\" "
                   "param=\"func=report\"/><ShortCut root=\"PROGRAMS\" group=\"Lumora\\Tools\" link=\"Reports\" "
                   "ico=\"report/r.png\"/><ShortCut root=\"PROGRAMS\" link=\"\"/></Module>");
    testsupport::WriteFileBytes(program / "Korvand.xml", config);
    testsupport::WriteFileBytes(program / "report/report.sh", kRecorder);
    // No configuration mentions this file; it is there to show that uninstalling removes only what
    // is listed.
    testsupport::WriteFileBytes(program / "unlisted.txt", "not ours");
    testsupport::WriteFileBytes(
        program / "clientreg.reg",
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\TivraSoft\\Desktops\\1]\r\n\"site\"=\"a\"\r\n");
    Run({"func=install"});
    EXPECT_TRUE(view.Has("finished 安装成功"));
    const fs::path home = std::getenv("HOME");
    const std::string desktop = testsupport::ReadFileBytes(home / "Desktop/Reports.desktop");
    // The program and its parameter are quoted separately, so spaces in the path cannot split the
    // command.
    EXPECT_NE(desktop.find("Exec=\"" + (program / "report/report.sh").string() + "\" \"func=report\""),
              std::string::npos)
        << desktop;
    // The backslash in the group Lumora\Tools becomes a folder level in the menu's folder.
    const fs::path menu = fs::path(std::getenv("XDG_DATA_HOME")) / "applications/Lumora/Tools/Reports.desktop";
    EXPECT_NE(testsupport::ReadFileBytes(menu).find("Icon=" + (program / "report/r.png").string()), std::string::npos);
    platform::RegistryStore store;
    platform::RegistryValue value;
    // This value comes from clientreg.reg, so it shows that installation imported the file.
    EXPECT_TRUE(
        store.ReadValue(platform::RegistryRoot::CurrentUser, "SOFTWARE\\TivraSoft\\Desktops\\1", "site", value));
    EXPECT_TRUE(store.ReadValue(platform::RegistryRoot::LocalMachine,
                                "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvand", "DisplayName",
                                value));

    // The entry names the client's own uninstall program and its configuration.
    ASSERT_TRUE(store.ReadValue(platform::RegistryRoot::LocalMachine,
                                "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvand", "UninstallString",
                                value));
    // The configuration is given by name only, while the program has its full path; each has its
    // own quotes.
    EXPECT_EQ(value.data, "\"" + (program / "uninstall.exe").string() + "\" \"Korvand.xml\"");

    // Started for uninstallation, the loader uninstalls: it asks nothing.
    RecordingView uninstalling;
    {
        CLoaderApp app;
        // No engine file is set, because uninstalling downloads nothing.
        CStartupWorker(app, uninstalling, {(program / "Korvand").string(), {"func=uninstall"}, {}, {}}).Run();
    }
    EXPECT_TRUE(uninstalling.Has("message Lumora客户端卸载完毕"));
    EXPECT_FALSE(fs::exists(program / "report/report.sh"));
    // The module's folder goes once its only file has been removed. The program folder stays,
    // since the unlisted file is still in it.
    EXPECT_FALSE(fs::exists(program / "report"));
    EXPECT_FALSE(fs::exists(program / "Korvand.xml"));
    EXPECT_FALSE(fs::exists(home / "Desktop/Reports.desktop"));
    EXPECT_FALSE(fs::exists(menu));
    EXPECT_TRUE(fs::exists(program / "unlisted.txt"));
    EXPECT_FALSE(store.KeyExists(platform::RegistryRoot::LocalMachine,
                                 "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvand"));
}

TEST_F(StartupWorkerTest, RegistryFileWithKeysOutsideTheSuiteIsNotImported)
{
    WriteLocal("");
    testsupport::WriteFileBytes(program / "clientreg.reg",
                                "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\TivraSoft\\X]\r\n\"a\"=\"1\"\r\n\r\n"
                                "[HKEY_CURRENT_USER\\SOFTWARE\\Other]\r\n\"b\"=\"2\"\r\n");
    // The first key on its own would be allowed, but the second lies outside the suite. The file
    // is judged as a whole, so neither key may appear.
    Run({"func=install"});
    platform::RegistryStore store;
    EXPECT_FALSE(store.KeyExists(platform::RegistryRoot::CurrentUser, "SOFTWARE\\TivraSoft\\X"));
    EXPECT_FALSE(store.KeyExists(platform::RegistryRoot::CurrentUser, "SOFTWARE\\Other"));
    EXPECT_TRUE(view.Has("message 执行合并注册表文件的命令行"));
}

TEST_F(StartupWorkerTest, TheProgramRunsAFunctionEndToEnd)
{
    WriteLocal("");
    PublishServer(ModuleEntry("2", kRecorder));
    // Unlike Run, this covers the real program with its own main function and window. An exit code
    // of 0 also means that no signal ended it.
    EXPECT_EQ(RunProgram("func=report&year=2016&name=a%20b"), 0);
    EXPECT_EQ(WaitForFile(program / "report/args.txt"), "year=2016&name=a b");
    EXPECT_NE(LocalConfig().find("version=\"2\""), std::string::npos);
    // The log of the run, in the state folder.
    bool logged = false;
    for (const auto &entry : fs::directory_iterator(fs::path(std::getenv("XDG_STATE_HOME")) / "Korvand"))
        logged = logged || testsupport::ReadFileBytes(entry.path()).find("20161025090101") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(StartupWorkerTest, TheProgramRefusesADeeplyNestedServerConfigurationAndRunsTheLocalModule)
{
    WriteLocal("<File ruid=\"R\" fileName=\"report.sh\" version=\"1\"/>");
    testsupport::WriteFileBytes(program / "report/report.sh", kRecorder);
    const std::string before = LocalConfig();
    std::string nested;
    // The folders need no files, since the depth alone is under test. Running the real program
    // keeps a stack overflow out of the test process; it would show as an exit code above 128.
    for (int level = 0; level < 200000; ++level)
        nested += "<Dir ruid=\"N" + std::to_string(level) + "\" name=\"n\">";
    for (int level = 0; level < 200000; ++level)
        nested += "</Dir>";
    PublishServer(ModuleEntry("2", "#!/bin/sh\necho replaced\n"));
    // The last 7 characters of the published text are </Root>. They are cut off so that the nested
    // folders come inside the root element, which is then closed again.
    server.Put("/Korvand.xml", publishedConfig.substr(0, publishedConfig.size() - 7) + nested + "</Root>");
    EXPECT_EQ(RunProgram("func=report&k=v"), 0);
    EXPECT_EQ(WaitForFile(program / "report/args.txt"), "k=v");
    EXPECT_EQ(testsupport::ReadFileBytes(program / "report/report.sh"), kRecorder);
    // The refused document leaves no trace: not one of its entries was merged before the refusal.
    EXPECT_EQ(LocalConfig(), before);
}

TEST_F(StartupWorkerTest, SignedServerConfigurationIsUsedWhenAKeyIsConfigured)
{
    WriteLocal("<File ruid=\"R\" fileName=\"report.sh\" version=\"1\"/>");
    // This script records nothing, so args.txt can appear only if the signed configuration was
    // accepted and its module fetched.
    testsupport::WriteFileBytes(program / "report/report.sh", "#!/bin/sh\nexit 0\n");
    PublishServer(ModuleEntry("2", kRecorder));
    const fs::path keys = WorkFolder() / "keys";
    fs::create_directories(keys);
    // The published configuration, signed with a new Ed25519 key.
    std::string output;
    int exitCode = -1;
    platform::ShellCommandFailure failure{};
    int error = 0;
    const std::string folder = keys.string();
    // The signature covers the exact bytes that PublishServer has put on the server. Altering the
    // published text after this point would make it invalid.
    testsupport::WriteFileBytes(keys / "config.xml", publishedConfig);
    // The steps are chained with &&, so a failure in creating the key, exporting its public half
    // or signing gives a non-zero exit code.
    ASSERT_TRUE(
        platform::RunShellCommand("cd '" + folder +
                                      "' && openssl genpkey -algorithm ed25519 -out key.pem && openssl pkey -in "
                                      "key.pem -pubout -out public.pem && openssl pkeyutl -sign -inkey key.pem "
                                      "-rawin -in config.xml -out config.sig",
                                  output, &exitCode, failure, error));
    ASSERT_EQ(exitCode, 0) << output;
    // The signature is served at the address of the configuration with .sig added.
    server.Put("/Korvand.xml.sig", testsupport::ReadFileBytes(keys / "config.sig"));
    serverKey = testsupport::ReadFileBytes(keys / "public.pem");
    Run({"func=report&k=v"});
    EXPECT_EQ(WaitForFile(program / "report/args.txt"), "k=v");
    EXPECT_EQ(testsupport::ReadFileBytes(program / "report/report.sh"), kRecorder);
}
