// Local files and scripts from program flows: reads bounded at 8000 bytes, folder walks with a flow per
// file, VBScript texts and files with SetResult, and every local path confined to the allowed folders.

#include <gtest/gtest.h>

#include <filesystem>

#include <QWebFrame>

#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"
#include "Platform/StandardFolders.h"
#include "tests/BaseLibHtml/ClientProgram/TextFamilyTestSupport.h"
#include "tests/support/HtmlTestPage.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using texttest::Call;
using texttest::CallResult;
using texttest::FamilyParser;

// Calls the local file and script functions by name and compares result code, outputs and error
// text. Files made by DataFile lie below the data home, which the default policy allows, while
// files in the work folder lie outside it and serve as the refused side. The policy is one
// process-wide object that also follows flow folders and a registry setting, so the tests that
// change it set it back at their end. Folder walks report to a shared list of flow runs, which has
// to be cleared between walks.
class ParserLocalFilesTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        parsertest::EnsureParserClasses();
        m_parser = MakeRef<FamilyParser>();
        m_data = std::filesystem::path(platform::DataHome()) / "files";
        std::filesystem::create_directories(m_data);
    }

    // A file below the user's data folder, an allowed root.
    std::string DataFile(const std::string &name, const std::string &bytes)
    {
        const std::filesystem::path path = m_data / name;
        // Parent folders are made on the way, so a name such as "tree/sub/noext" needs no
        // preparation.
        std::filesystem::create_directories(path.parent_path());
        // This has to be an EXPECT: gtest's fatal assertions cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(testsupport::WriteFileBytes(path, bytes));
        return path.string();
    }

    RefPtr<FamilyParser> m_parser;
    std::filesystem::path m_data;
};

TEST_F(ParserLocalFilesTest, ReadFileContentReadsUpTo8000Bytes)
{
    // The two files lie on either side of the limit: 8000 bytes are read, 8001 are refused as a
    // whole and not cut short.
    const std::string fits = DataFile("fits.txt", std::string(8000, 'a'));
    const std::string tooLarge = DataFile("large.txt", std::string(8001, 'b'));
    const std::string empty = DataFile("empty.txt", "");
    const std::string chinese = DataFile("chinese.txt", "中文");

    // The last argument asks for two outputs, and each of them receives the full content.
    CallResult answer = Call(*m_parser, "ReadFileContent", {fits}, 2);
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.outputs, (std::vector<std::string>{std::string(8000, 'a'), std::string(8000, 'a')}));

    answer = Call(*m_parser, "ReadFileContent", {tooLarge});
    EXPECT_EQ(answer.result, -1);
    EXPECT_EQ(answer.error, "文件 " + tooLarge + " 的内容太多，不适合读取文件内容");
    // On failure the output is an empty text, with no part of the file in it.
    EXPECT_EQ(answer.outputs, std::vector<std::string>{""});

    EXPECT_EQ(Call(*m_parser, "ReadFileContent", {empty}).result, 0);
    EXPECT_EQ(Call(*m_parser, "ReadFileContent", {chinese}).outputs, std::vector<std::string>{"中文"});

    const std::string missing = (m_data / "missing.txt").string();
    answer = Call(*m_parser, "ReadFileContent", {missing});
    EXPECT_EQ(answer.result, -1);
    EXPECT_EQ(answer.error, "打开文件 " + missing + " 进行读错误！");
    // An empty path is caught before an open is tried, so it gets its own message and not the one
    // for a missing file.
    EXPECT_EQ(Call(*m_parser, "ReadFileContent", {""}).error, "读取文件内容必须提供文件的路径名称");
}

TEST_F(ParserLocalFilesTest, LocalPathsOutsideTheAllowedFoldersAreRefused)
{
    ASSERT_TRUE(testsupport::WriteFileBytes(WorkFolder() / "secret.txt", "secret"));
    // The link itself lies in an allowed folder but leads out of it, so the check has to look at
    // where a path ends up and not only at its text.
    std::filesystem::create_symlink(WorkFolder() / "secret.txt", m_data / "link.txt");
    // The same outside file is named directly, by climbing with "..", and through the link,
    // followed by a system file. The error quotes the path exactly as it was passed in.
    const std::vector<std::string> refused = {
        WorkPath("secret.txt"),
        (m_data / ".." / ".." / "work" / "secret.txt").string(),
        (m_data / "link.txt").string(),
        "/etc/passwd",
    };
    for (const std::string &path : refused)
    {
        const CallResult answer = Call(*m_parser, "ReadFileContent", {path});
        EXPECT_EQ(answer.result, -1) << path;
        EXPECT_EQ(answer.error, "本地路径（" + path + "）不在允许访问的目录中") << path;
        EXPECT_EQ(answer.outputs, std::vector<std::string>{""}) << path;
    }
    std::string reason;
    EXPECT_TRUE(CLocalAccessPolicy::Global().IsPathAllowed(DataFile("ok.txt", "ok"), reason));
    // The download folder is the other default root.
    EXPECT_TRUE(
        CLocalAccessPolicy::Global().IsPathAllowed(std::string(std::getenv("HOME")) + "/Downloads/book.pdf", reason));
}

TEST_F(ParserLocalFilesTest, SettingsNameTheAllowedFolders)
{
    // While flow folders are set they take the place of the defaults: the work folder opens up and
    // the data folder closes. Setting an empty list turns both answers round again.
    CLocalAccessPolicy::Global().SetFlowFolders({WorkFolder().string()});
    std::string reason;
    EXPECT_TRUE(CLocalAccessPolicy::Global().IsPathAllowed(WorkPath("a.txt"), reason));
    EXPECT_FALSE(CLocalAccessPolicy::Global().IsPathAllowed(DataFile("b.txt", "b"), reason));
    CLocalAccessPolicy::Global().SetFlowFolders({});
    EXPECT_FALSE(CLocalAccessPolicy::Global().IsPathAllowed(WorkPath("a.txt"), reason));
    EXPECT_TRUE(CLocalAccessPolicy::Global().IsPathAllowed(DataFile("b.txt", "b"), reason));
}

TEST_F(ParserLocalFilesTest, ThePolicySettingReplacesTheDefaultFolders)
{
    // The setting is a list separated by semicolons. The first entry does not matter to the test;
    // it is there so that the second one has to be found as well.
    ASSERT_EQ(WriteRegistryString(HKEY_CURRENT_USER, CLocalAccessPolicy::kSettingsKey, "AllowedFolders",
                                  "/nowhere;" + WorkFolder().string()),
              0);
    ASSERT_TRUE(testsupport::WriteFileBytes(WorkFolder() / "w.txt", "work"));
    EXPECT_EQ(Call(*m_parser, "ReadFileContent", {WorkPath("w.txt")}).outputs, std::vector<std::string>{"work"});
    // The data folder is allowed by default, so this failure shows that the setting replaces the
    // defaults and does not add to them.
    EXPECT_EQ(Call(*m_parser, "ReadFileContent", {DataFile("d.txt", "data")}).result, -1);
    // An empty text counts as no setting, which brings the default folders back.
    ASSERT_EQ(WriteRegistryString(HKEY_CURRENT_USER, CLocalAccessPolicy::kSettingsKey, "AllowedFolders", ""), 0);
}

TEST_F(ParserLocalFilesTest, TravelDirRunsTheFlowForEveryFileBelowTheFolder)
{
    texttest::RecordingFlows flows;
    DataFile("tree/a.txt", "12345");
    DataFile("tree/sub/book.tar.gz", "");
    DataFile("tree/sub/noext", "xy");
    const std::string folder = (m_data / "tree").string();

    // The empty second text only creates parameter 1, into which AttachFlow then puts the flow.
    RefPtr<CExtendDataSection> record = parsertest::CallRecord({folder, ""});
    texttest::AttachFlow(record.Get(), 1);
    EXPECT_EQ(Call(*m_parser, "TravelDir", record.Get()).result, 0);
    const std::vector<texttest::FlowRun> &runs = texttest::FlowRuns();
    ASSERT_EQ(runs.size(), 3u);
    // The whole map is compared, so a parameter too many fails the test just like a wrong one.
    const std::map<std::string, std::string> first = {{"fullPathName", folder + "/a.txt"},
                                                      {"fileSize", "5"},
                                                      {"fullFileName", "a.txt"},
                                                      {"fileName", "a"},
                                                      {"fileExt", "txt"}};
    EXPECT_EQ(runs[0].parameters, first);
    // The name is split at its last dot: "book.tar.gz" gives "book.tar" and "gz", and a name
    // without a dot keeps everything and has an empty extension. The fixed indexes also rely on
    // the walk visiting names in sorted order.
    EXPECT_EQ(runs[1].parameters.at("fullFileName"), "book.tar.gz");
    EXPECT_EQ(runs[1].parameters.at("fileName"), "book.tar");
    EXPECT_EQ(runs[1].parameters.at("fileExt"), "gz");
    EXPECT_EQ(runs[2].parameters.at("fileName"), "noext");
    EXPECT_EQ(runs[2].parameters.at("fileExt"), "");
    EXPECT_EQ(runs[2].parameters.at("fileSize"), "2");

    // A flow that fails stops the walk: "sub/stop" is visited before "z.txt".
    texttest::FlowRuns().clear();
    DataFile("tree/sub/stop", "");
    DataFile("tree/z.txt", "");
    EXPECT_EQ(Call(*m_parser, "TravelDir", record.Get()).result, -1);
    // The runs are a.txt, book.tar.gz, noext and stop; the failure at the fourth means that z.txt
    // is never reached.
    ASSERT_EQ(texttest::FlowRuns().size(), 4u);
    EXPECT_EQ(texttest::FlowRuns().back().parameters.at("fileName"), "stop");

    // Without a flow nothing is walked; a folder that does not exist runs no flow.
    texttest::FlowRuns().clear();
    // This call passes the folder alone, with no parameter 1 to hold a flow, and that counts as
    // success.
    EXPECT_EQ(Call(*m_parser, "TravelDir", {folder}).result, 0);
    record = parsertest::CallRecord({(m_data / "none").string(), ""});
    texttest::AttachFlow(record.Get(), 1);
    EXPECT_EQ(Call(*m_parser, "TravelDir", record.Get()).result, 0);
    EXPECT_TRUE(texttest::FlowRuns().empty());

    record = parsertest::CallRecord({WorkFolder().string(), ""});
    texttest::AttachFlow(record.Get(), 1);
    // The folder exists and a flow is attached, so the refusal can only come from its place
    // outside the allowed folders.
    EXPECT_EQ(Call(*m_parser, "TravelDir", record.Get()).result, -1);
    EXPECT_EQ(Call(*m_parser, "TravelDir", {""}).error, "遍历目库必须提供完整路径名称");
}

TEST_F(ParserLocalFilesTest, ExecVBSHandsTheScriptResultBack)
{
    // Scripts see this value under the name userID, which the fourth case reads.
    m_parser->GetDesktopInfo()->SetUserID("user7");
    struct ScriptCase
    {
        std::string script;
        std::int32_t result;
        std::string output;
        std::string error;
    };
    // A result of -1 turns the text into the error and leaves the outputs as they were. Other
    // codes, such as 5 or 2, are returned as they are and the text goes into both outputs. A
    // script that never calls SetResult answers 0 and blanks the outputs. An error at run time
    // overrides a result already set: the division by zero after "SetResult 5" gives -1, just as a
    // script that cannot be parsed does.
    const std::vector<ScriptCase> cases = {
        {"SetResult 0, \"abc\"", 0, "abc", ""},
        {"SetResult -1, \"abc\"", -1, "before", "abc"},
        {"SetResult 5, 7", 5, "7", ""},
        {"SetResult 2, userID", 2, "user7", ""},
        {"x = 1", 0, "", ""},
        {"If Then", -1, "before", "VBS语法错误"},
        {"SetResult 5, \"done\"\nx = 1 / 0", -1, "before", "VBS语法错误"},
    };
    for (const ScriptCase &c : cases)
    {
        const RefPtr<CExtendDataSection> record = parsertest::CallRecord({c.script}, 2);
        const RefPtr<CExtendData> outputs = AdoptRef(record->FindChild(parseritem::OutputSection));
        for (int index = 0; index < 2; ++index)
        {
            const RefPtr<CExtendData> output = AdoptRef(outputs->GetChildAt(index));
            // The outputs are filled beforehand so that one left untouched ("before") can be told
            // from one that was blanked.
            output->SetString(DataItem::fieldValue, "before");
        }
        const CallResult answer = Call(*m_parser, "ExecVBS", record.Get());
        EXPECT_EQ(answer.result, c.result) << c.script;
        EXPECT_EQ(answer.outputs, (std::vector<std::string>{c.output, c.output})) << c.script;
        EXPECT_EQ(answer.error, c.error) << c.script;
    }
}

TEST_F(ParserLocalFilesTest, ExecVBSFileRunsALocalFile)
{
    const std::string script = DataFile("run.vbs", "SetResult 0, \"abc\"");
    CallResult answer = Call(*m_parser, "ExecVBSFile", {script}, 2);
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.outputs, (std::vector<std::string>{"abc", "abc"}));

    const std::string missing = (m_data / "missing.vbs").string();
    // The path lies in an allowed folder, so the failure comes from opening the file and not from
    // the policy.
    answer = Call(*m_parser, "ExecVBSFile", {missing});
    EXPECT_EQ(answer.result, -1);
    EXPECT_EQ(answer.error, "打开VBS文件（" + missing + "）错误");

    answer = Call(*m_parser, "ExecVBSFile", {DataFile("empty.vbs", "")});
    EXPECT_EQ(answer.result, -1);
    EXPECT_EQ(answer.error, "");

    ASSERT_TRUE(testsupport::WriteFileBytes(WorkFolder() / "outside.vbs", "SetResult 0, \"abc\""));
    answer = Call(*m_parser, "ExecVBSFile", {WorkPath("outside.vbs")});
    EXPECT_EQ(answer.result, -1);
    // The script would have answered "abc"; the empty output shows that it did not run.
    EXPECT_EQ(answer.outputs, std::vector<std::string>{""});
    EXPECT_EQ(Call(*m_parser, "ExecVBSFile", {"x"}).result, 0);
}

TEST_F(ParserLocalFilesTest, ExecScriptRunsInTheDisplayedPageWindow)
{
    EXPECT_EQ(Call(*m_parser, "ExecScript", {"x"}).result, 0);
    // No document is displayed yet, so the script has no window to run in and the call fails.
    EXPECT_EQ(Call(*m_parser, "ExecScript", {"window.ran = 1;"}).result, -1);

    testsupport::HtmlTestPage page;
    ASSERT_TRUE(page.LoadHtml(QStringLiteral("<html><body><div id='box'>x</div></body></html>")));
    const RefPtr<CHtmlDocument> document = MakeRef<CHtmlDocument>();
    ASSERT_EQ(document->AttachFrame(page.Frame()), 0);
    m_parser->SetDisplayDocument(document.Get());
    EXPECT_EQ(Call(*m_parser, "ExecScript", {"document.getElementById('box').innerHTML = 'ran';"}).result, 0);
    // The element is read back from the page itself, which shows that the script ran in the
    // displayed window and not in a separate engine.
    EXPECT_EQ(page.Frame()->evaluateJavaScript(QStringLiteral("document.getElementById('box').innerHTML")).toString(),
              QStringLiteral("ran"));
    // The parser belongs to the fixture and outlives this page and document, so it has to let go
    // of them before they leave scope.
    m_parser->SetDisplayDocument(nullptr);
}
} // namespace
