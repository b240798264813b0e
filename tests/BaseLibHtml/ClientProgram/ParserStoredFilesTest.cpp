// The stored-file functions: the download program started with an argument list (option and byte-6
// fields), the download program itself against the loopback server, uploads into a directory and deletes
// through the loopback forms server with every value quoted.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "BaseLib/ClientProgram/LocalProgramRun.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "Platform/CodePage.h"
#include "Platform/Prompter.h"
#include "tests/BaseLibHtml/ClientProgram/LocalOperationsTestSupport.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using localops::LocalParser;
using localops::SetPolicy;
using parsertest::CallRecord;
using parsertest::Outputs;
using testsupport::FormsRequest;
using testsupport::FormsServerFixture;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Fields separated by the byte 6, as the download program receives them.
std::string Fields(const std::vector<std::string> &fields)
{
    std::string text;
    // The separator goes in front of each field but the first, so nothing trails and empty fields
    // keep their place: "a", "" and "b" become a, two separators, b. The receiver finds its fields
    // by position.
    for (std::size_t index = 0; index < fields.size(); ++index)
        text += (index > 0 ? "\x06" : "") + fields[index];
    return text;
}

// The two pages of a file transfer: a new file, taken whole.
void SetTransferPages(FormsServerFixture &server)
{
    // An upload asks this page first and then sends the data to the second one. Each small test
    // file takes one call of the second page, so the tests count those calls to learn how many
    // files were sent.
    server.SetPage("system/File/PrepareUploadVDirFile2.aspx", [](const FormsRequest &) {
        RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
        CExtendDataSection *file = reply->AddSection(DataItem::FileSection);
        file->AddCharItem(DataItem::charData, 'N');
        file->AddInt4Item(DataItem::filePosition, 0);
        return FormsServerFixture::Reply{reply, std::string()};
    });
    server.SetPage("system/File/UploadVDirFile2.aspx", [](const FormsRequest &) {
        RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
        reply->AddStringItem(DataItem::stringData, "stored");
        return FormsServerFixture::Reply{reply, std::string()};
    });
}

// Each test gets its own loopback server, a parser pointed at it and a recorder script in place of
// the download program. Call runs a function by name, and the checks then read the recorder's
// arguments, the server's tables or the parser's messages.
class ParserStoredFilesTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        parsertest::EnsureParserClasses();
        // The address is set twice, once for the process and once on the parser. The process-wide
        // one outlives the test and is cleared in TearDown.
        SetProcessSystemURL(m_server.SystemURL());
        // Local files are limited to the work folder, which is why the tests can use paths under
        // /etc as examples that must be refused.
        SetPolicy("AllowedFolders", WorkFolder().string());
        m_parser = MakeRef<LocalParser>();
        m_parser->systemURL = m_server.SystemURL();
        // A stand-in download program that writes its arguments, one a line, beside itself.
        m_recorder = WorkFolder() / "recorder.sh";
        // The shell repeats the printf format for each argument, and the quoted "$@" keeps spaces
        // and empty arguments intact. An option and a field list therefore give two lines. The
        // exit code is 0 unless RECORDER_EXIT is set.
        ASSERT_TRUE(WriteFileBytes(m_recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n"
                                               "exit \"${RECORDER_EXIT:-0}\"\n"));
        ::chmod(m_recorder.c_str(), 0755);
        SetPolicy("DownloaderProgram", m_recorder.string());
    }
    void TearDown() override
    {
        SetProcessSystemURL("");
        IsolatedTest::TearDown();
    }

    std::int32_t Call(const std::string &name, const std::vector<std::string> &inputs, int outputs = 0)
    {
        // The record is a member so that it outlives the call: the tests read a function's outputs
        // from it afterwards. Each call replaces it, so outputs must be read before the next one.
        m_record = CallRecord(inputs, outputs);
        return m_parser->InvokeMethod(nullptr, name, m_record.Get(), nullptr, nullptr, 0, nullptr);
    }
    // The recorder's arguments, once it has written them.
    std::string RecordedArguments()
    {
        const std::filesystem::path file = WorkFolder() / "args.txt";
        // Waits for content and not just for the file, because the shell creates args.txt empty
        // before printf fills it. If the wait runs out, an empty text is returned and the caller's
        // comparison fails.
        parsertest::PumpUntil([&] { return !ReadFileBytes(file).empty(); });
        return ReadFileBytes(file);
    }

    // Declared before the parser, so it is destroyed after it and the server is still there while
    // the parser is released.
    FormsServerFixture m_server;
    RefPtr<LocalParser> m_parser;
    RefPtr<CExtendDataSection> m_record;
    std::filesystem::path m_recorder;
};

TEST_F(ParserStoredFilesTest, OpenURLStartsTheDownloadProgramWithTheAddressAndItsFields)
{
    struct Case
    {
        std::string given;
        std::string address;
    };
    const std::string site = "http://" + m_server.SystemURL() + "/";
    // A path without a scheme gets the site in front, and a full address is passed on unchanged,
    // semicolon included. "://odd" has nothing before the colon, so it counts as a path and also
    // gets the site.
    const Case cases[] = {{"docs/a b.txt", site + "docs/a b.txt"},
                          {"https://files.example/x;y.pdf", "https://files.example/x;y.pdf"},
                          {"://odd", site + "://odd"}};
    for (const Case &c : cases)
    {
        // Without this, RecordedArguments would find the previous case's text and return it at
        // once, before the new program had written anything.
        std::filesystem::remove(WorkFolder() / "args.txt");
        ASSERT_EQ(Call("OpenURL", {c.given}), 0) << m_parser->GetErrorMessage();
        EXPECT_EQ(RecordedArguments(), "/o\n" + Fields({c.address, "0", "0", "", "", ""}) + "\n");
    }
    // An empty address is refused before anything is built from it; otherwise it would turn into
    // the address of the site itself.
    EXPECT_EQ(Call("OpenURL", {""}), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "没有提供打开文件URL");
}

TEST_F(ParserStoredFilesTest, EditURLWaitsAndAFailingProgramIsAFailure)
{
    ASSERT_EQ(Call("EditURL", {"docs/a.txt"}), 0) << m_parser->GetErrorMessage();
    // Waited for: the arguments are there as soon as the call returns.
    EXPECT_EQ(ReadFileBytes(WorkFolder() / "args.txt"),
              "/e\n" +
                  Fields({m_parser->GetDesktopRegKey(), m_parser->GetDesktopID(),
                          "http://" + m_server.SystemURL() + "/docs/a.txt", "0", "0", "", "", ""}) +
                  "\n");

    // With the file table and RUID the new size is stored, the RUID quoted.
    ASSERT_EQ(m_server.Exec("CREATE TABLE FILES (RUID TEXT, FILESIZE INTEGER)"), 0);
    // Exec returns the number of rows changed, hence 2. The doubled quote stores R'1, a key that
    // breaks a statement unless it is quoted, and R2 is there to show that other rows stay
    // untouched.
    ASSERT_EQ(m_server.Exec("INSERT INTO FILES VALUES ('R''1', 0), ('R2', 0)"), 2);
    m_server.SetPage("system/File/GetVDirFileSize2.aspx", [](const FormsRequest &request) {
        RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
        // The size 1234 is given only for /app/docs/a.txt. Finding 1234 in the table therefore
        // also proves that "docs/a.txt" was turned into the right virtual path.
        reply->AddInt4Item(DataItem::fileSize,
                           request.block->GetString(DataItem::virtualDirName) == "/app/docs/a.txt" ? 1234 : 0);
        return FormsServerFixture::Reply{reply, std::string()};
    });
    ASSERT_EQ(Call("EditURL", {"docs/a.txt", "FILES", "R'1"}), 0) << m_parser->GetErrorMessage();
    EXPECT_EQ(m_server.Scalar("SELECT group_concat(RUID || '=' || FILESIZE) FROM FILES"), "R'1=1234,R2=0");
    // A table name cannot be quoted like a value, so text that is more than a name has to be
    // refused outright.
    EXPECT_EQ(Call("EditURL", {"docs/a.txt", "FILES WHERE 1=1 --", "R2"}), -1);

    // Replaces the recorder with a script that just fails. EditURL waits for the program, so it
    // can turn exit code 4 into -1 and name the code in its message.
    ASSERT_TRUE(WriteFileBytes(m_recorder, "#!/bin/sh\nexit 4\n"));
    EXPECT_EQ(Call("EditURL", {"docs/a.txt"}), -1);
    EXPECT_NE(m_parser->GetErrorMessage().find("4"), std::string::npos) << m_parser->GetErrorMessage();
}

TEST_F(ParserStoredFilesTest, DownloadFileAsksForATargetOnlyWhenOneIsMissing)
{
    platform::RecordingPrompter prompter;
    platform::Prompter::Install(&prompter);
    EXPECT_EQ(Call("DownloadFile", {"docs/a.txt", "", WorkFolder().string()}), 2);
    ASSERT_EQ(prompter.FilePrompts().size(), 1u);
    EXPECT_FALSE(prompter.FilePrompts()[0].open);
    EXPECT_EQ(prompter.FilePrompts()[0].fileName, WorkFolder().string() + "/*.*");

    // The chosen path is split for the program: its folder becomes the fourth field and chosen.txt
    // the last.
    prompter.QueueFileAnswer({WorkPath("chosen.txt")});
    ASSERT_EQ(Call("DownloadFile", {"docs/a.txt", "", "", "1", "0"}), 0) << m_parser->GetErrorMessage();
    EXPECT_EQ(RecordedArguments(), "/d\n" +
                                       Fields({"http://" + m_server.SystemURL() + "/docs/a.txt", "0", "0",
                                               WorkFolder().string(), "1", "chosen.txt"}) +
                                       "\n");
    // The prompter is a local object installed by pointer, so it has to be taken out before the
    // test ends. It can still be read directly afterwards.
    platform::Prompter::Install(nullptr);

    EXPECT_EQ(Call("DownloadFile", {"docs/a.txt", "x.txt", "/etc"}), -1);
    EXPECT_NE(m_parser->GetErrorMessage().find("允许访问"), std::string::npos);
    EXPECT_EQ(prompter.FilePrompts().size(), 2u);
}

TEST_F(ParserStoredFilesTest, AValueCarryingTheFieldSeparatorStartsNoProgram)
{
    // An address from the page that would name the target folder and the open flag itself.
    const std::string injected =
        "docs/payload.sh\x06" "1\x06" "0\x06" + WorkPath("chosen-by-server") + "\x06\x06" "evil.sh";
    // The separator is tried in the address and in the file name. The literals are split after
    // \x06 because a hex escape takes in all hex digits that follow: \x061 would be the single
    // byte 0x61, the letter a.
    const std::pair<std::string, std::vector<std::string>> calls[] = {
        {"OpenURL", {injected}},
        {"EditURL", {injected}},
        {"DownloadFile", {injected, "x.txt", WorkFolder().string()}},
        {"DownloadFile", {"docs/a.txt", "x.txt\x06" "1", WorkFolder().string()}},
    };
    for (const auto &[name, inputs] : calls)
    {
        EXPECT_EQ(Call(name, inputs), -1) << name;
        EXPECT_NE(m_parser->GetErrorMessage().find("不能使用的字符"), std::string::npos) << m_parser->GetErrorMessage();
    }
    // The recorder creates this file whenever it runs, so one check covers the four calls.
    EXPECT_FALSE(std::filesystem::exists(WorkFolder() / "args.txt"));
}

#ifdef DOWNLOADER_PROGRAM
TEST_F(ParserStoredFilesTest, TheDownloadProgramFetchesFromTheLoopbackServer)
{
    m_server.SetFile("docs/hlm.txt", "chapter one");
    // Replaces the recorder set in SetUp with the real program, so from here on the effects are
    // checked and not the arguments.
    SetPolicy("DownloaderProgram", DOWNLOADER_PROGRAM);
    ASSERT_EQ(Call("DownloadFile", {"docs/hlm.txt", "红楼梦.txt", WorkPath("in")}), 0) << m_parser->GetErrorMessage();
    const std::filesystem::path target = WorkFolder() / "in" / platform::ToUtf8("红楼梦.txt");
    // DownloadFile does not wait for the program, so the test polls, and for the full content,
    // since the file may exist before it is complete.
    EXPECT_TRUE(parsertest::PumpUntil([&] { return ReadFileBytes(target) == "chapter one"; }));

    // Opened and edited files go to a folder of their own and to the opener program.
    const std::filesystem::path opener = WorkFolder() / "opener.sh";
    // Copies the file it is given to opened.txt beside itself, which lets the test see what was
    // opened without knowing the folder the program chose.
    ASSERT_TRUE(WriteFileBytes(opener, "#!/bin/sh\ncat \"$1\" > \"$(dirname \"$0\")/opened.txt\"\n"));
    ::chmod(opener.c_str(), 0755);
    ::setenv("DOWNLOADER_OPENER", opener.c_str(), 1);
    struct Case
    {
        std::string option;
        std::string fields;
        int exitCode;
    };
    const std::string address = m_server.URL("docs/hlm.txt");
    // The exit codes tell the failures apart: 2 when the server has no such file, 1 when the
    // request itself is refused, as for a file name that climbs out of its folder or an unknown
    // option. "/e" takes two more fields than "/o", in front of the address.
    const Case cases[] = {
        {"/o", Fields({address, "0", "0", "", "", ""}), 0},
        {"/e", Fields({"key", "id", address, "0", "0", "", "", ""}), 0},
        {"/o", Fields({m_server.URL("docs/missing.txt"), "0", "0", "", "", ""}), 2},
        {"/d", Fields({address, "0", "0", WorkPath("in"), "0", "../x.txt"}), 1},
        {"/x", address, 1},
    };
    for (const Case &c : cases)
    {
        std::filesystem::remove(WorkFolder() / "opened.txt");
        LocalProgramRun run;
        run.program = DOWNLOADER_PROGRAM;
        run.arguments = {c.option, c.fields};
        run.wait = true;
        // The return value says whether the program could be run, so it is 0 even for the cases
        // that exit with 1 or 2. The program's own result is in exitCode, which is filled because
        // wait is set.
        ASSERT_EQ(RunLocalProgram(run), 0) << run.error;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.option << " " << c.fields;
        if (c.exitCode == 0)
        {
            // Read without polling, so the program must not exit before its opener has finished.
            EXPECT_EQ(ReadFileBytes(WorkFolder() / "opened.txt"), "chapter one") << c.option;
        }
    }

    // An edited file goes back to the site the desktop registered.
    const std::string site = "SOFTWARE\\TivraSoft\\Desktops\\A\\B\\WebSites\\S1";
    // The program is given the key above this one and the ID "D1". It has to find the site below
    // that key whose desktopID matches and send the file to the systemURL stored there.
    WriteRegistryString(HKEY_LOCAL_MACHINE, site, "desktopID", "D1");
    WriteRegistryString(HKEY_LOCAL_MACHINE, site, "systemURL", m_server.SystemURL());
    SetTransferPages(m_server);
    // The opener now changes the file it is given, so there is an edit to send back. One call of
    // the upload page is expected for it.
    ASSERT_TRUE(WriteFileBytes(opener, "#!/bin/sh\nprintf ' edited' >> \"$1\"\n"));
    LocalProgramRun edit;
    edit.program = DOWNLOADER_PROGRAM;
    edit.arguments = {"/e", Fields({"SOFTWARE\\TivraSoft\\Desktops", "D1", address, "0", "0", "", "", ""})};
    edit.wait = true;
    ASSERT_EQ(RunLocalProgram(edit), 0) << edit.error;
    EXPECT_EQ(edit.exitCode, 0);
    EXPECT_EQ(m_server.Count("system/File/UploadVDirFile2.aspx"), 1);
    ::unsetenv("DOWNLOADER_OPENER");
}
#endif

TEST_F(ParserStoredFilesTest, UploadFileRegistersNewFilesAndAsksBeforeOverwriting)
{
    ASSERT_EQ(m_server.Exec("CREATE TABLE FILES (RUID TEXT, FILENAME TEXT, LOCATION TEXT, FILESIZE INTEGER)"), 0);
    ASSERT_EQ(m_server.Exec("CREATE TABLE DIRFILES (FILERUID TEXT, DIRRUID TEXT)"), 0);
    // A file that is already stored: its name in FILES and its link to directory D'1 in DIRFILES.
    // Both the name and the directory contain a quote, so the lookup finds it only if both are
    // quoted properly.
    ASSERT_EQ(m_server.Exec("INSERT INTO FILES VALUES ('R0', 'it''s.txt', 'files/R0.txt', 3)"), 1);
    ASSERT_EQ(m_server.Exec("INSERT INTO DIRFILES VALUES ('R0', 'D''1')"), 1);
    // Counts the registrations and also numbers them, so the first new file becomes R1. The page
    // captures it by reference, and it must stay alive for as long as the server may call the
    // page.
    int prepared = 0;
    m_server.SetPage("system/File/PrepareUploadFile3.aspx", [&prepared](const FormsRequest &request) {
        RefPtr<CExtendDataSection> reply = FormsServerFixture::NewReply();
        const std::string ruid = "R" + std::to_string(++prepared);
        reply->AddStringItem(DataItem::RUID, ruid.c_str());
        reply->AddStringItem(DataItem::URL, ("files/" + request.block->GetString(DataItem::fileName)).c_str());
        return FormsServerFixture::Reply{reply, std::string()};
    });
    SetTransferPages(m_server);
    ASSERT_TRUE(WriteFileBytes(WorkFolder() / "new.txt", "new"));
    ASSERT_TRUE(WriteFileBytes(WorkFolder() / "it's.txt", "old"));
    // Several local paths are passed as one text with | between them.
    const std::string list = WorkPath("new.txt") + "|" + WorkPath("it's.txt");

    m_parser->confirmAnswer = 1;
    ASSERT_EQ(Call("UploadFile", {"D'1", list, "FILES", "DIRFILES", "files"}, 1), 0) << m_parser->GetErrorMessage();
    // Only the newly registered file is listed, with the separator after it. The overwritten one
    // keeps its old row and is not reported, hence one registration but two uploads.
    EXPECT_EQ(Outputs(m_record.Get()), std::vector<std::string>{"R1、"});
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(m_server.Count("system/File/UploadVDirFile2.aspx"), 2);
    ASSERT_EQ(m_parser->alerts.size(), 1u);
    EXPECT_EQ(m_parser->alerts[0], "文件（" + WorkPath("it's.txt") + "）已经存在，是否覆盖？");

    // Declining to overwrite is not an error: the call still returns 0, but the output is empty
    // and the upload count stays at 2.
    m_parser->confirmAnswer = 0;
    ASSERT_EQ(Call("UploadFile", {"D'1", WorkPath("it's.txt"), "FILES", "DIRFILES", "files"}, 1), 0);
    EXPECT_EQ(Outputs(m_record.Get()), std::vector<std::string>{""});
    EXPECT_EQ(m_server.Count("system/File/UploadVDirFile2.aspx"), 2);

    // Each entry spoils a single input: a file outside the allowed folder, a table name with extra
    // text, no directory and no virtual folder. The message must point to that input.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"D1", "/etc/hostname", "FILES", "DIRFILES", "files"}, "允许访问"},
        {{"D1", WorkPath("new.txt"), "FILES;DROP", "DIRFILES", "files"}, "FILES;DROP"},
        {{"", WorkPath("new.txt"), "FILES", "DIRFILES", "files"}, "没有设置文件所在的目录"},
        {{"D1", WorkPath("new.txt"), "FILES", "DIRFILES", ""}, "没有设置保存文件的虚拟目录"},
    };
    for (const auto &[inputs, message] : refused)
    {
        EXPECT_EQ(Call("UploadFile", inputs, 1), -1);
        EXPECT_NE(m_parser->GetErrorMessage().find(message), std::string::npos) << m_parser->GetErrorMessage();
    }
    // Still 1 after the refused calls, so the inputs are checked before a new file is registered
    // on the server.
    EXPECT_EQ(prepared, 1);
}

TEST_F(ParserStoredFilesTest, DeleteURLRemovesTheStoredFileAndItsRowsInOneTransaction)
{
    ASSERT_EQ(m_server.Exec("CREATE TABLE FILES (RUID TEXT, FILENAME TEXT)"), 0);
    ASSERT_EQ(m_server.Exec("CREATE TABLE DIRFILES (FILERUID TEXT, DIRRUID TEXT)"), 0);
    ASSERT_EQ(m_server.Exec("INSERT INTO FILES VALUES ('R''1', 'a'), ('R2', 'b')"), 2);
    ASSERT_EQ(m_server.Exec("INSERT INTO DIRFILES VALUES ('R''1', 'D'), ('R2', 'D')"), 2);
    // Captured by reference, so the page's answer can be switched between the two calls without
    // setting the page again.
    bool refuse = false;
    m_server.SetPage("system/File/DeleteFile.aspx", [&refuse](const FormsRequest &) {
        return refuse ? FormsServerFixture::ErrorReply("文件正在使用")
                      : FormsServerFixture::Reply{FormsServerFixture::NewReply(), std::string()};
    });
    ASSERT_EQ(Call("DeleteURL", {"files/a.txt", "FILES", "DIRFILES", "R'1"}), 0) << m_parser->GetErrorMessage();
    // The key R'1 contains a quote, and R2 has to survive in both tables, so the deletes must be
    // quoted and limited to the one key.
    EXPECT_EQ(m_server.Scalar("SELECT group_concat(RUID) FROM FILES"), "R2");
    EXPECT_EQ(m_server.Scalar("SELECT group_concat(FILERUID) FROM DIRFILES"), "R2");
    // Kept in a local so that begin and end belong to the same vector and the found entry stays
    // valid for the check below.
    const std::vector<FormsRequest> log = m_server.Log();
    const auto deleted = std::find_if(log.begin(), log.end(), [](const FormsRequest &request) {
        return EqualsNoCase(request.page, "system/File/DeleteFile.aspx");
    });
    ASSERT_NE(deleted, log.end());

    refuse = true;
    EXPECT_EQ(Call("DeleteURL", {"files/b.txt", "FILES", "DIRFILES", "R2"}), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "文件正在使用");
    // The row for R2 is still there after the server refused to delete the file, so the rows go
    // only when the file goes too.
    EXPECT_EQ(m_server.Scalar("SELECT count(*) FROM FILES"), "1");
}
} // namespace
