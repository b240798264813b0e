// The download program against a hostile server and hostile fields: the file goes into the folder it was
// given under a plain name or not at all, a field that carried the separator is refused, nothing is opened
// that was not asked for, and a reply bigger than the record's size (or the limit, without one) is refused
// with nothing left on disk and memory kept small.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "Platform/Process.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/LoopbackHttpServer.h"

#ifdef DOWNLOADER_PROGRAM
namespace
{
namespace fs = std::filesystem;
using testsupport::HttpAnswer;
using testsupport::LoopbackHttpServer;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

std::string Fields(const std::vector<std::string> &fields)
{
    std::string text;
    // The separator goes between fields only, and empty fields keep their place: three fields a,
    // nothing, b give two separators in a row.
    for (std::size_t index = 0; index < fields.size(); ++index)
        text += (index > 0 ? "\x06" : "") + fields[index];
    return text;
}

struct Outcome
{
    // Stays -1 when the program can't be started or is ended by a signal. No test expects -1, so a
    // crash can't pass for a refusal.
    int exitCode = -1;
    long peakKilobytes = 0;
};

// Runs the program to its end, with its peak memory.
Outcome RunDownloader(const std::string &option, const std::string &fields)
{
    Outcome outcome;
    pid_t pid = 0;
    int error = 0;
    if (!platform::SpawnProgram({DOWNLOADER_PROGRAM, option, fields}, {}, pid, error))
        return outcome;
    int status = 0;
    // wait4 is used in place of waitpid because it also reports the resource usage of this one
    // child, where the peak memory comes from.
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    // On Linux ru_maxrss is counted in kilobytes.
    outcome.peakKilobytes = usage.ru_maxrss;
    return outcome;
}

std::vector<std::string> Entries(const fs::path &folder)
{
    std::vector<std::string> names;
    // With the error code given, a folder that can't be read yields an empty list instead of an
    // exception.
    std::error_code ignored;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted to be comparable with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

class DownloadProgramTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        target = WorkFolder() / "target";
        // This folder lies next to the target and should stay untouched; a file that climbs out of
        // the target would show up here.
        outside = WorkFolder() / "outside";
        fs::create_directories(target);
        fs::create_directories(outside);
        // An opener that only leaves a mark: whatever it is given is not run.
        opener = WorkFolder() / "opener.sh";
        // The script writes its first argument to a file named opened in its own folder, so a test
        // can tell both that the opener ran and what it was given.
        ASSERT_TRUE(WriteFileBytes(opener, "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened\"\n"));
        ::chmod(opener.c_str(), 0755);
        ::setenv("DOWNLOADER_OPENER", opener.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("DOWNLOADER_OPENER");
        IsolatedTest::TearDown();
    }
    bool Opened() const { return fs::exists(WorkFolder() / "opened"); }
    // Sets the raw bytes of the reply, head included, for replies with a false or missing length;
    // AnswerWith wraps a body in a regular 200 reply.
    void Answer(std::string bytes)
    {
        std::lock_guard lock(m_lock);
        m_answer = HttpAnswer{std::move(bytes)};
    }
    void AnswerWith(const std::string &body)
    {
        std::lock_guard lock(m_lock);
        m_answer = LoopbackHttpServer::Answer(200, "", body);
    }

    fs::path target;
    fs::path outside;
    fs::path opener;

private:
    // Guards the reply, which the test changes while the server's handler may read it.
    std::mutex m_lock;
    HttpAnswer m_answer = LoopbackHttpServer::Answer(200, "", "the cover's bytes");

protected:
    // Declared after the lock and the reply its handler uses, so it is destroyed before them and
    // no request can reach members that are gone.
    LoopbackHttpServer server{[this](const testsupport::HttpRequest &) {
        std::lock_guard lock(m_lock);
        return m_answer;
    }};
};

TEST_F(DownloadProgramTest, ATargetOutsideTheFolderOrAFieldThatCarriedTheSeparatorIsRefused)
{
    const std::string url = server.Url("/app/files/covers/B01.png");
    const std::string folder = target.string();
    // As text this is a complete field list of its own: address, open 1, size 0, the outside
    // folder, an empty field, evil.sh. Joined with the five real fields it makes eleven instead of
    // six. The literals are split because a hex escape takes in every hex digit that follows: \x06
    // directly before 1 would be read as \x061, the letter a.
    const std::string injected = url +
                                 "\x06"
                                 "1\x06"
                                 "0\x06" +
                                 outside.string() +
                                 "\x06\x06"
                                 "evil.sh";
    struct Case
    {
        const char *what;
        std::vector<std::string> fields;
    };
    // The fields of /d are address, open flag, size, folder, replace flag and name. Each case
    // departs from a valid list in one place, so a refusal points at the rule named in its text.
    const Case cases[] = {
        {"a location carrying the separator", {injected, "0", "0", folder, "0", "cover.png"}},
        {"a name carrying the separator",
         {url, "0", "0", folder, "0",
          "c.png\x06"
          "1"}},
        {"a name with a folder", {url, "0", "0", folder, "0", "../outside/evil.sh"}},
        {"a hidden name", {url, "0", "0", folder, "1", ".bashrc"}},
        {"a relative folder", {url, "0", "0", "target", "0", "cover.png"}},
        {"a folder climbing out", {url, "0", "0", folder + "/../outside", "0", "cover.png"}},
        {"an open flag that is no flag", {url, "yes", "0", folder, "0", "cover.png"}},
        {"a size that is no size", {url, "0", "-5", folder, "0", "cover.png"}},
        {"a local file instead of an address", {"file:///etc/hostname", "0", "0", folder, "0", "cover.png"}},
        {"a control character", {url + "\n", "0", "0", folder, "0", "cover.png"}},
        {"a right-to-left override",
         {url, "0", "0", folder, "0",
          "invoice\xE2\x80\xAE"
          "fdp.sh"}},
        {"a right-to-left isolate",
         {url, "0", "0", folder, "0",
          "invoice\xE2\x81\xA7"
          "fdp.sh"}},
        {"a C1 control", {url, "0", "0", folder, "0", "cover\xC2\x85.png"}},
        {"a zero-width space",
         {url, "0", "0",
          folder + "/\xE2\x80\x8B"
                   "sub",
          "0", "cover.png"}},
        {"a byte that is no UTF-8", {url, "0", "0", folder, "0", "cover\xFF.png"}},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(RunDownloader("/d", Fields(c.fields)).exitCode, 1) << c.what;
        // Both folders are checked after each case, so a file written before the refusal would be
        // noticed and tied to the case that left it.
        EXPECT_EQ(Entries(target), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(Entries(outside), std::vector<std::string>{}) << c.what;
        EXPECT_FALSE(Opened()) << c.what;
    }
    EXPECT_EQ(RunDownloader("/o", Fields({injected, "0", "0", "", "", ""})).exitCode, 1);
    // For /e two more fields stand in front, so the address is the third, and the sixth is the
    // site the edit goes back to.
    EXPECT_EQ(RunDownloader("/e", Fields({"key", "id", injected, "0", "0", "", "", ""})).exitCode, 1);
    // An edit goes back only to the site its file lies below.
    EXPECT_EQ(RunDownloader("/e", Fields({"key", "id", url, "0", "0", "http://elsewhere.example/app", "", ""})).exitCode, 1);
    // Below the site as the server resolves the path, not as the text starts.
    for (const char *climbing : {"/app/../other/f.txt", "/app/%2e%2E/other/f.txt", "/app/files/../../other/f.txt",
                                 "/app/./../other/f.txt", "/app\\..\\other/f.txt", "/application/f.txt",
                                 "/app/..%2fother/f.txt", "/app/%2e%2e%2fother/f.txt", "/app/..%5cother/f.txt",
                                 "/app/%252e%252e/other/f.txt", "/app/%2E%2E%2F%2E%2E/other/f.txt", "/app/f%zz.txt"})
        EXPECT_EQ(RunDownloader("/e", Fields({"key", "id", server.Url(climbing), "0", "0", server.Url("/app"), "", ""}))
                      .exitCode,
                  1)
            << climbing;
    EXPECT_FALSE(Opened());
    // This covers the whole test: each refusal came from the fields alone, before a single request
    // was sent.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(DownloadProgramTest, TheFileLandsInItsFolderOnlyReplacingWhatItWasToldTo)
{
    const std::string url = server.Url("/app/files/covers/B01.png");
    // A link under the target's name is replaced as a link; the file it points to stays as it was.
    ASSERT_TRUE(WriteFileBytes(outside / ".bashrc", "the user's settings"));
    fs::create_symlink(outside / ".bashrc", target / "linked.png");
    // The fifth field is 1, so the existing name may be replaced. Writing through the link would
    // change the file outside the folder, which the next check rules out.
    ASSERT_EQ(RunDownloader("/d", Fields({url, "0", "0", target.string(), "1", "linked.png"})).exitCode, 0);
    EXPECT_EQ(ReadFileBytes(outside / ".bashrc"), "the user's settings");
    EXPECT_FALSE(fs::is_symlink(target / "linked.png"));
    EXPECT_EQ(ReadFileBytes(target / "linked.png"), "the cover's bytes");

    // Without replace, a file of that name stays and the download takes the next free name.
    ASSERT_TRUE(WriteFileBytes(target / "cover.png", "an earlier cover"));
    // The same download runs twice: the first finds cover.png taken and uses (1), the second finds
    // both taken and uses (2).
    for (int round = 0; round < 2; ++round)
        ASSERT_EQ(RunDownloader("/d", Fields({url, "0", "0", target.string(), "0", "cover.png"})).exitCode, 0);
    EXPECT_EQ(ReadFileBytes(target / "cover.png"), "an earlier cover");
    EXPECT_EQ(ReadFileBytes(target / "cover (1).png"), "the cover's bytes");
    EXPECT_EQ(ReadFileBytes(target / "cover (2).png"), "the cover's bytes");
    EXPECT_EQ(Entries(target), (std::vector<std::string>{"cover (1).png", "cover (2).png", "cover.png", "linked.png"}));
    EXPECT_FALSE(Opened());

    // Nothing downloaded is executable; it is opened only when asked.
    struct stat status
    {
    };
    ASSERT_EQ(::stat((target / "cover (1).png").c_str(), &status), 0);
    // The mask 0111 covers the execute bits of owner, group and others together.
    EXPECT_EQ(status.st_mode & 0111, 0u);
    ASSERT_EQ(RunDownloader("/d", Fields({url, "1", "0", target.string(), "1", "opened.png"})).exitCode, 0);
    // The opener may still be running when the program has ended, so its mark is awaited for up to
    // 200 times 10 ms, about 2 seconds.
    for (int wait = 0; wait < 200 && !Opened(); ++wait)
        ::usleep(10000);
    // The opener is given the full path of the saved file.
    EXPECT_EQ(ReadFileBytes(WorkFolder() / "opened"), (target / "opened.png").string());
}

TEST_F(DownloadProgramTest, AFileTheDesktopWouldRunIsNeverHandedToTheOpener)
{
    struct Case
    {
        const char *path;
        std::string body;
    };
    // The first three cases are recognised by their extension, one of them in capitals. The others
    // carry harmless extensions and are recognised by content: a script's first line, a desktop
    // entry after a comment and a blank line, and the opening bytes of an ELF and an MZ program. A
    // check of names alone or of content alone would let some of them through.
    const Case runnable[] = {
        {"/app/files/start.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c id\n"},
        {"/app/files/Install.SH", "echo hello\n"},
        {"/app/files/tool.AppImage", "any bytes"},
        {"/app/files/notes.txt", "#!/bin/sh\nid\n"},
        {"/app/files/readme.txt", "# a comment first\n\n[Desktop Entry]\nExec=id\n"},
        {"/app/files/report.pdf", std::string("\x7F"
                                              "ELF\x02\x01\x01",
                                              7)},
        {"/app/files/report.doc", "MZ\x90"},
    };
    for (const Case &c : runnable)
    {
        AnswerWith(c.body);
        // Exit code 3 sets this apart from a refused field or a failed download: the file came,
        // but the opener was not called.
        EXPECT_EQ(RunDownloader("/o", Fields({server.Url(c.path), "0", "0", "", "", ""})).exitCode, 3) << c.path;
        EXPECT_EQ(RunDownloader("/e", Fields({"key", "id", server.Url(c.path), "0", "0", "", "", ""})).exitCode, 3)
            << c.path;
        // Downloaded under its name when asked, but not opened.
        const std::string name = fs::path(c.path).filename().string();
        EXPECT_EQ(RunDownloader("/d", Fields({server.Url(c.path), "1", "0", target.string(), "1", name})).exitCode, 3)
            << c.path;
        // The refusal concerns opening only, so the saved file must still hold the full body
        // unchanged.
        EXPECT_EQ(ReadFileBytes(target / name), c.body) << c.path;
        EXPECT_FALSE(Opened()) << c.path;
    }
    // A picture is opened as before.
    AnswerWith("\x89PNG\r\n\x1a\n picture bytes");
    EXPECT_EQ(RunDownloader("/o", Fields({server.Url("/app/files/cover.png"), "0", "0", "", "", ""})).exitCode, 0);
    // Here the mark must appear, so the wait is generous, up to 5 seconds, and ends as soon as it
    // does. This also shows that the opener works, which gives the checks for a missing mark their
    // meaning.
    for (int wait = 0; wait < 500 && !Opened(); ++wait)
        ::usleep(10000);
    EXPECT_TRUE(Opened());
}

TEST_F(DownloadProgramTest, AReplyBiggerThanTheRecordOrTheLimitIsRefusedWithNothingLeft)
{
    const std::string url = server.Url("/app/files/covers/B01.png");
    const std::string megabyte(1 << 20, 'x');
    // 2147483648 is 2 times 1024 to the third, but only one megabyte is ever sent before the
    // connection closes. The refusal can therefore come from the claimed length and need not wait
    // for the bytes.
    const std::string claims2GiB = "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\nConnection: close\r\n\r\n";
    // Without a length the body ends when the connection closes, so its size is known only by
    // counting what arrives.
    const std::string noLength = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    struct Case
    {
        const char *what;
        std::string reply;
        std::string recordSize;
        int exitCode;
    };
    // A record size of 0 means that none is known, and the general limit applies. With 100 in the
    // record, exactly 100 bytes pass and so do 40: the size is an upper bound, not an exact match.
    const Case cases[] = {
        {"2 GiB claimed, no size in the record", claims2GiB + megabyte, "0", 2},
        {"2 GiB claimed, 100 bytes in the record", claims2GiB + megabyte, "100", 2},
        {"no length, more than the record's 100 bytes", noLength + megabyte, "100", 2},
        {"no length, the record's 100 bytes", noLength + std::string(100, 'y'), "100", 0},
        {"fewer bytes than the record says", noLength + std::string(40, 'z'), "100", 0},
    };
    for (const Case &c : cases)
    {
        // The folder is emptied for each case, so what is found afterwards was left by this run.
        fs::remove_all(target);
        fs::create_directories(target);
        Answer(c.reply);
        const Outcome outcome = RunDownloader("/d", Fields({url, "0", c.recordSize, target.string(), "1", "cover.png"}));
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.what;
        // Far below the 2 GiB claimed; the sanitizer build alone takes a few hundred MiB.
        EXPECT_LT(outcome.peakKilobytes, 1024 * 1024) << c.what;
        // A refused reply must leave no partial file either, under whatever name; comparing the
        // whole listing catches a temporary file as well.
        if (c.exitCode != 0)
            EXPECT_EQ(Entries(target), std::vector<std::string>{}) << c.what;
        else
            EXPECT_EQ(Entries(target), std::vector<std::string>{"cover.png"}) << c.what;
    }
    // Opening and editing keep to the same limits.
    Answer(claims2GiB + megabyte);
    EXPECT_EQ(RunDownloader("/o", Fields({url, "0", "0", "", "", ""})).exitCode, 2);
    // The record size is the fifth field of /e; the 2 GiB claim is over both the 100 bytes here
    // and the general limit of the call before.
    EXPECT_EQ(RunDownloader("/e", Fields({"key", "id", url, "0", "100", "", "", ""})).exitCode, 2);
    EXPECT_FALSE(Opened());
}
TEST_F(DownloadProgramTest, ARedirectIsFollowedOnlyWithinTheFilesOrigin)
{
    // This server answers properly, so a redirect that was followed would succeed and give exit
    // code 0 instead of 2.
    LoopbackHttpServer elsewhere{[](const testsupport::HttpRequest &) {
        return LoopbackHttpServer::Answer(200, "", "another server's bytes");
    }};
    const std::string url = server.Url("/app/files/covers/B01.png");
    const std::string foreign = elsewhere.Url("/cover.png");
    // The second form leaves out the scheme: everything after :// is kept and // is put in front.
    // It looks like a path but names another host and port, so it must be judged after it has been
    // resolved.
    for (const std::string &location : {foreign, "//" + foreign.substr(foreign.find("://") + 3)})
    {
        Answer("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(RunDownloader("/d", Fields({url, "0", "0", target.string(), "1", "cover.png"})).exitCode, 2)
            << location;
        EXPECT_EQ(RunDownloader("/o", Fields({url, "0", "0", "", "", ""})).exitCode, 2) << location;
    }
    EXPECT_EQ(Entries(target), std::vector<std::string>{});
    // The foreign server must not even be asked; refusing its reply afterwards would be too late.
    EXPECT_TRUE(elsewhere.Requests().empty());
    EXPECT_FALSE(Opened());

    // A move within the same server is followed.
    std::mutex lock;
    bool redirected = false;
    // The lock and the flag are declared before the server because its handler holds references to
    // them and must not outlive them.
    LoopbackHttpServer home{[&](const testsupport::HttpRequest &request) {
        std::lock_guard guard(lock);
        if (request.target == "/old.png")
            return LoopbackHttpServer::Answer(302, "Location: /new.png\r\n", "");
        redirected = true;
        return LoopbackHttpServer::Answer(200, "", "the cover's bytes");
    }};
    ASSERT_EQ(RunDownloader("/d", Fields({home.Url("/old.png"), "0", "0", target.string(), "1", "cover.png"})).exitCode,
              0);
    // The flag is set only for a request other than the old address, so it proves that the second
    // request was made and reached the same server.
    EXPECT_TRUE(redirected);
    EXPECT_EQ(ReadFileBytes(target / "cover.png"), "the cover's bytes");
}
} // namespace
#endif
