// The local machine operations of program flows: file copies, moves and deletes confined to the allowed
// folders, registry writes under the suite's own keys, command lines, programs and library functions only
// when the settings allow them, and the file and folder dialogs through the prompter.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/Core/DataItemIds.h"
#include "Platform/Prompter.h"
#include "Platform/StandardFolders.h"
#include "tests/BaseLibHtml/ClientProgram/LocalOperationsTestSupport.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using localops::LocalParser;
using localops::SetPolicy;
using parsertest::CallRecord;
using parsertest::Outputs;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Runs system operations by number and checks the return code, the outputs, the error text and the
// effect on disk or in the registry store. SetUp names the work folder as the allowed folder, and
// tests then switch on one setting at a time, so that an operation is seen refused first and
// working afterwards. Inputs and outputs travel in one call record, which most tests let Run build
// from texts; registry and library calls bring their own, as they need typed or nested parameters.
// Dialogs are answered from a queue, so nothing waits for a user.
class ParserLocalOperationsTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        parsertest::EnsureParserClasses();
        // Naming a folder here replaces the default ones, so during these tests the work folder is
        // allowed and the user's data folder is not.
        SetPolicy("AllowedFolders", WorkFolder().string());
        m_parser = MakeRef<LocalParser>();
    }

    std::int32_t Run(std::int32_t operation, CExtendData *record)
    {
        // The operations tested here need nothing but the record, so caller and context are passed
        // as null.
        return m_parser->ExecSystemOperation(nullptr, operation, record, nullptr, nullptr, nullptr);
    }
    std::int32_t Run(std::int32_t operation, const std::vector<std::string> &inputs, int outputs = 0)
    {
        // The record is kept in a member because the operation writes its outputs into it. Each
        // call replaces the last one, so read the outputs before the next Run; a Run with a ready
        // record leaves m_record alone.
        m_record = CallRecord(inputs, outputs);
        return Run(operation, m_record.Get());
    }

    // The folder setting removed again (an empty text).
    static int ClearAllowedFolders()
    {
        return WriteRegistryString(HKEY_CURRENT_USER, CLocalAccessPolicy::kSettingsKey, "AllowedFolders", "");
    }

    RefPtr<LocalParser> m_parser;
    RefPtr<CExtendDataSection> m_record;
};

TEST_F(ParserLocalOperationsTest, CopyModeTwoAppendsAndOtherModesReplace)
{
    struct Case
    {
        std::vector<std::string> extra;
        std::string expected;
    };
    // Only mode "2" appends, turning "123" and "abc" into "123abc". Any other mode replaces the
    // target, including a text that is no number and a mode that is left out.
    const Case cases[] = {{{"2"}, "123abc"}, {{"1"}, "abc"}, {{"x"}, "abc"}, {{}, "abc"}};
    for (const Case &c : cases)
    {
        // Both files are written anew for each case, since the case before has changed b.txt.
        ASSERT_TRUE(WriteFileBytes(WorkFolder() / "a.txt", "abc"));
        ASSERT_TRUE(WriteFileBytes(WorkFolder() / "b.txt", "123"));
        std::vector<std::string> inputs = {WorkPath("a.txt"), WorkPath("b.txt")};
        inputs.insert(inputs.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(Run(65173, inputs), 0) << m_parser->GetErrorMessage();
        EXPECT_EQ(ReadFileBytes(WorkFolder() / "b.txt"), c.expected) << (c.extra.empty() ? "" : c.extra[0]);
    }
}

TEST_F(ParserLocalOperationsTest, MoveRemovesTheSourceAndAFailedCopyKeepsIt)
{
    ASSERT_TRUE(WriteFileBytes(WorkFolder() / "a.txt", "abc"));
    EXPECT_EQ(Run(65177, {WorkPath("a.txt"), WorkPath("moved.txt")}), 0) << m_parser->GetErrorMessage();
    EXPECT_FALSE(std::filesystem::exists(WorkFolder() / "a.txt"));
    EXPECT_EQ(ReadFileBytes(WorkFolder() / "moved.txt"), "abc");

    // A folder stands where the file should go, so the copy fails. The source may be removed only
    // after a copy that worked, hence moved.txt has to remain.
    std::filesystem::create_directory(WorkFolder() / "a-folder");
    EXPECT_EQ(Run(65177, {WorkPath("moved.txt"), WorkPath("a-folder")}), -1);
    EXPECT_FALSE(m_parser->GetErrorMessage().empty());
    EXPECT_TRUE(std::filesystem::exists(WorkFolder() / "moved.txt"));

    EXPECT_EQ(Run(65177, {WorkPath("moved.txt")}), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "移动文件操作至少需要两个参数");
}

TEST_F(ParserLocalOperationsTest, DeletingAMissingFileIsNoFailure)
{
    EXPECT_EQ(Run(65176, {WorkPath("none.txt")}), 0) << m_parser->GetErrorMessage();
    ASSERT_TRUE(WriteFileBytes(WorkFolder() / "gone.txt", "x"));
    EXPECT_EQ(Run(65176, {WorkPath("gone.txt")}), 0) << m_parser->GetErrorMessage();
    EXPECT_FALSE(std::filesystem::exists(WorkFolder() / "gone.txt"));
    // A missing file counts as deleted, but a missing name is an error: the two must not be mixed
    // up.
    EXPECT_EQ(Run(65176, {""}), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "删除文件的操作必须提供文件名称");
}

TEST_F(ParserLocalOperationsTest, FolderCopyCopiesTheTreeAndReportsAFailure)
{
    std::filesystem::create_directories(WorkFolder() / "tree/sub");
    ASSERT_TRUE(WriteFileBytes(WorkFolder() / "tree/sub/f.txt", "leaf"));
    EXPECT_EQ(Run(65172, {WorkPath("tree"), WorkPath("copy")}), 0) << m_parser->GetErrorMessage();
    // The content of "tree" goes straight into "copy", giving copy/sub/f.txt and not
    // copy/tree/sub/f.txt.
    EXPECT_EQ(ReadFileBytes(WorkFolder() / "copy/sub/f.txt"), "leaf");

    EXPECT_EQ(Run(65172, {WorkPath("no-such-tree"), WorkPath("copy2")}), -1);
    EXPECT_FALSE(m_parser->GetErrorMessage().empty());
}

TEST_F(ParserLocalOperationsTest, PathsOutsideTheAllowedFoldersAreRefused)
{
    ASSERT_TRUE(WriteFileBytes(WorkFolder() / "a.txt", "abc"));
    // A sibling of the work folder: close by on disk but not below the allowed root.
    const std::filesystem::path outside = WorkFolder().parent_path() / "outside";
    std::filesystem::create_directories(outside);
    ASSERT_TRUE(WriteFileBytes(outside / "keep.txt", "keep"));
    // This makes the outside folder reachable under an allowed path, for the delete case that goes
    // through "link".
    std::filesystem::create_directory_symlink(outside, WorkFolder() / "link");
    struct Case
    {
        std::int32_t operation;
        std::vector<std::string> inputs;
    };
    // The cases cover a target outside, a source outside, a climb with "..", a path through the
    // link, a bare file name without a folder, and a folder copy that leads out. For copies and
    // moves both ends have to be allowed.
    const Case cases[] = {
        {65173, {WorkPath("a.txt"), (outside / "b.txt").string()}},
        {65173, {(outside / "keep.txt").string(), WorkPath("b.txt")}},
        {65177, {WorkPath("a.txt"), WorkPath("../outside/b.txt")}},
        {65176, {WorkPath("link/keep.txt")}},
        {65176, {"keep.txt"}},
        {65172, {WorkFolder().string(), outside.string() + "/copy"}},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(Run(c.operation, c.inputs), -1) << c.operation << " " << c.inputs.back();
        // Only a fragment is compared, as the six cases share it while the rest of the message may
        // differ.
        EXPECT_NE(m_parser->GetErrorMessage().find("允许访问"), std::string::npos) << m_parser->GetErrorMessage();
    }
    // The refusals must come before any work is done: the outside file is unchanged, nothing was
    // created there, and the source of the refused move still exists.
    EXPECT_EQ(ReadFileBytes(outside / "keep.txt"), "keep");
    EXPECT_FALSE(std::filesystem::exists(outside / "b.txt"));
    EXPECT_TRUE(std::filesystem::exists(WorkFolder() / "a.txt"));
}

TEST_F(ParserLocalOperationsTest, WithoutSettingsOnlyTheUsersDataAndDownloadFoldersAreAllowed)
{
    // Undoes the folder setting made in SetUp, without which the defaults would not be seen.
    ASSERT_EQ(ClearAllowedFolders(), 0);
    const CLocalAccessPolicy &policy = CLocalAccessPolicy::Global();
    std::string reason;
    // The file is never created here; the policy judges the path and does not need it to exist.
    EXPECT_TRUE(policy.IsPathAllowed(platform::DataHome() + "/Orlisk/a.txt", reason)) << reason;
    EXPECT_TRUE(policy.IsPathAllowed(std::string(std::getenv("HOME")) + "/Downloads/a.txt", reason)) << reason;
    EXPECT_FALSE(policy.IsPathAllowed(WorkPath("a.txt"), reason));
    // Allowing the download folder must not open the rest of the home folder.
    EXPECT_FALSE(policy.IsPathAllowed(std::string(std::getenv("HOME")) + "/.bashrc", reason));
    // Command lines and library calls are off until a setting turns them on; a reason is asked for
    // each refusal.
    EXPECT_FALSE(policy.AllowsCommandLines(reason));
    EXPECT_FALSE(policy.AllowsLibraryCalls(reason));
    EXPECT_EQ(policy.GetProgramWaitSeconds(), CLocalAccessPolicy::kDefaultWaitSeconds);
}

// Builds the four parameters of a registry write: root, key and name as texts and the value
// appended as the last. asNumber chooses whether the value is stored as a number or a text, and
// with it the registry type written; the argument not chosen is ignored.
RefPtr<CExtendDataSection> RegistryCall(const std::string &root, const std::string &key, const std::string &name,
                                        const std::string &text, int number, bool asNumber)
{
    RefPtr<CExtendDataSection> record = CallRecord({root, key, name});
    CExtendData *inputs = record->FindChild(parseritem::InputSection);
    CExtendData *value = inputs->AddSection(parseritem::ParameterSection);
    if (asNumber)
        value->AddInt4Item(DataItem::fieldValue, number);
    else
        value->AddStringItem(DataItem::fieldValue, text.c_str());
    // FindChild returned a reference of its own, which is given back here by hand; the sections
    // added stay in the record.
    inputs->Release();
    return record;
}

TEST_F(ParserLocalOperationsTest, RegistryWritesGoIntoTheStoreUnderTheSuitesKeysOnly)
{
    const std::string key = "SOFTWARE\\TivraSoft\\Forms\\Demo";
    // The root is written in lower case on purpose: its name has to match in any letter case.
    EXPECT_EQ(Run(65130, RegistryCall("hkey_current_user", key, "Count", "", 7, true).Get()), 0)
        << m_parser->GetErrorMessage();
    std::uint32_t type = 0;
    std::string data;
    ASSERT_EQ(ReadRegistryValue(HKEY_CURRENT_USER, key, "Count", type, data), 0);
    EXPECT_EQ(type, REG_DWORD);
    // The number 7 is stored as four bytes with the lowest first. The length is given explicitly
    // because the text would otherwise end at the first zero byte.
    EXPECT_EQ(data, std::string("\x07\0\0\0", 4));

    EXPECT_EQ(Run(65130, RegistryCall("HKEY_USERS", key, "Title", "红楼梦", 0, false).Get()), 0);
    std::string text;
    // Written under HKEY_USERS and read back under HKEY_LOCAL_MACHINE, so in this store both roots
    // have to lead to the same place.
    ASSERT_EQ(ReadRegistryValue(HKEY_LOCAL_MACHINE, key, "Title", type, text), 0);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(text, "红楼梦");

    // Refused are a key outside the suite's own, the suite's key itself without a subkey, a key
    // whose name merely begins like it, the LocalMachine branch below it, and a root that is not
    // accepted. Whole key names have to be compared, as a plain prefix test would let the third
    // one through.
    const std::pair<std::string, std::string> refused[] = {
        {"HKEY_CURRENT_USER", "SOFTWARE\\Other"},         {"HKEY_CURRENT_USER", "SOFTWARE\\TivraSoft"},
        {"HKEY_CURRENT_USER", "SOFTWARE\\TivraSoftX\\A"}, {"HKEY_CURRENT_USER", "SOFTWARE\\TivraSoft\\LocalMachine"},
        {"HKEY_CLASSES_ROOT", "SOFTWARE\\TivraSoft\\A"},
    };
    for (const auto &[root, refusedKey] : refused)
    {
        EXPECT_EQ(Run(65130, RegistryCall(root, refusedKey, "CommandLines", "", 1, true).Get()), -1) << refusedKey;
        EXPECT_NE(m_parser->GetErrorMessage().find("不允许写注册表键"), std::string::npos);
    }
    // The page read allow-lists sit beside the desktop settings, under the suite's keys.
    for (const char *guarded : {"localFileRoots", "LOCALREGISTRYROOTS"})
    {
        // The key is one that was written to above, so here it is the value name that is refused.
        // The two spellings show that letter case makes no difference.
        EXPECT_EQ(Run(65130, RegistryCall("HKEY_LOCAL_MACHINE", key, guarded, "/", 0, false).Get()), -1) << guarded;
        EXPECT_NE(m_parser->GetErrorMessage().find("不允许写注册表键值"), std::string::npos);
    }
    std::string enabled;
    // CommandLines is the value name tried in the refused writes and also the setting that enables
    // command lines. It must still be absent, or a flow could grant itself that right.
    EXPECT_NE(ReadRegistryString(HKEY_CURRENT_USER, CLocalAccessPolicy::kSettingsKey, "CommandLines", enabled), 0);
    // Three inputs leave out the value; the count is checked and the write is not made with an
    // empty one.
    EXPECT_EQ(Run(65130, {"HKEY_CURRENT_USER", "SOFTWARE\\TivraSoft\\A", "x"}), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "写注册表键值需要四个参数");
}

TEST_F(ParserLocalOperationsTest, CommandLinesRunOnlyWhenEnabledAndCaptureTheirOutput)
{
    EXPECT_EQ(Run(65191, {"echo hi"}, 2), -1);
    EXPECT_NE(m_parser->GetErrorMessage().find("不允许执行命令行"), std::string::npos);
    // A refused command leaves both outputs as empty texts, so a flow cannot take them for an exit
    // code.
    EXPECT_EQ(Outputs(m_record.Get()), (std::vector<std::string>{"", ""}));

    SetPolicy("CommandLines", "1");
    EXPECT_EQ(Run(65191, {"echo hi"}, 2), 0) << m_parser->GetErrorMessage();
    // The first output is the exit code as text, the second what the command printed, including
    // the line break from echo.
    EXPECT_EQ(Outputs(m_record.Get()), (std::vector<std::string>{"0", "hi\n"}));

    // A command that ran answers 0 whatever its exit code; the code is in the first output.
    EXPECT_EQ(Run(65191, {"echo failing; exit 3"}, 2), 0);
    EXPECT_EQ(Outputs(m_record.Get()), (std::vector<std::string>{"3", "failing\n"}));
}

TEST_F(ParserLocalOperationsTest, ACommandThatOutlivesTheWaitIsStopped)
{
    SetPolicy("CommandLines", "1");
    // The wait is cut to 1 so that it runs out long before "sleep 30" would end. The call then has
    // to fail and not hang.
    SetPolicy("ProgramWaitSeconds", "1");
    EXPECT_EQ(Run(65191, {"sleep 30"}, 1), -1);
    EXPECT_NE(m_parser->GetErrorMessage().find("没有结束"), std::string::npos) << m_parser->GetErrorMessage();
}

TEST_F(ParserLocalOperationsTest, ProgramsStartFromAnArgumentListWhenEnabled)
{
    const std::filesystem::path script = WorkFolder() / "record.sh";
    // The script writes each argument on a line of its own into args.txt beside it and exits with
    // 5, so both the splitting of arguments and the exit code can be checked.
    ASSERT_TRUE(WriteFileBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\nexit 5\n"));
    ::chmod(script.c_str(), 0755);

    // Programs depend on the same CommandLines setting as command lines; lying in an allowed
    // folder is not enough.
    EXPECT_EQ(Run(65192, {script.string(), "one \"two three\"", "1"}, 1), -1);
    EXPECT_NE(m_parser->GetErrorMessage().find("不允许执行命令行"), std::string::npos);

    SetPolicy("CommandLines", "1");
    EXPECT_EQ(Run(65192, {script.string(), "one \"two three\"", "1"}, 1), 0) << m_parser->GetErrorMessage();
    EXPECT_EQ(Outputs(m_record.Get()), std::vector<std::string>{"5"});
    // The argument text is split at spaces, but quotes keep words together: one "two three" gives
    // two arguments and the quotes are removed.
    EXPECT_EQ(ReadFileBytes(WorkFolder() / "args.txt"), "one\ntwo three\n");

    EXPECT_EQ(Run(65192, {WorkPath("none.sh")}), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "没有找到要执行的程序：" + WorkPath("none.sh"));
    // The same missing program answers 0 with these further inputs, while the call with the path
    // alone reports the error.
    EXPECT_EQ(Run(65192, {WorkPath("none.sh"), "", "0", "0", "s"}), 0);
}

// A FunctionSection of a library call with its input pairs.
RefPtr<CExtendDataSection> LibraryCall(const std::string &library, const std::string &function,
                                       const std::vector<std::pair<std::string, std::string>> &pairs)
{
    RefPtr<CExtendDataSection> record = CallRecord({library});
    CExtendData *inputs = record->FindChild(parseritem::InputSection);
    CExtendData *parameter = inputs->AddSection(parseritem::ParameterSection);
    // The reference from FindChild is given back at once; the parameter just added stays usable
    // because the record holds it.
    inputs->Release();
    CExtendData *section = parameter->AddSection(85120);
    section->AddStringItem(parseritem::methodName, function.c_str());
    // The name and value pairs sit two levels below the function section, in an input section of
    // their own, and keep the order in which they are passed.
    CExtendData *list = section->AddSection(parseritem::ParameterSection)->AddSection(parseritem::InputSection);
    for (const auto &[name, value] : pairs)
    {
        CExtendData *item = list->AddSection(parseritem::ParameterSection);
        item->AddStringItem(DataItem::paramName, name.c_str());
        item->AddStringItem(DataItem::fieldValue, value.c_str());
    }
    return record;
}

TEST_F(ParserLocalOperationsTest, LibraryFunctionsAreCalledThroughTheCInterfaceWhenEnabled)
{
    const std::string library = LOCAL_LIBRARY_SAMPLE;
    const std::string folder = std::filesystem::path(library).parent_path().string();
    // A library has to lie in an allowed folder like any other local path, so its folder joins the
    // list before the first call.
    SetPolicy("AllowedFolders", WorkFolder().string() + ";" + folder);

    // The path is allowed by now, so this refusal comes from the LibraryCalls setting alone.
    EXPECT_EQ(Run(65190, LibraryCall(library, "Succeed", {}).Get()), -1);
    EXPECT_NE(m_parser->GetErrorMessage().find("不允许调用动态链接库"), std::string::npos);

    SetPolicy("LibraryCalls", "1");
    EXPECT_EQ(Run(65190, LibraryCall(library, "Succeed", {{"a", "1"}}).Get()), 0) << m_parser->GetErrorMessage();

    struct Case
    {
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string message;
    };
    // EchoFailure fails with the pairs it was given as its message, which makes the hand-over
    // visible: a=1 and b=2 arrive as "[a=1;b=2]", and no pairs as "[]".
    const Case cases[] = {{{{"a", "1"}, {"b", "2"}}, "[a=1;b=2]"}, {{{"a", "1"}}, "[a=1]"}, {{}, "[]"}};
    for (const Case &c : cases)
    {
        // An old error text is planted before each case, so a message that is not replaced would
        // be noticed.
        m_parser->SetErrorMessage("before");
        EXPECT_EQ(Run(65190, LibraryCall(library, "EchoFailure", c.pairs).Get()), -1);
        EXPECT_EQ(m_parser->GetErrorMessage(), c.message);
    }
    EXPECT_EQ(Run(65190, LibraryCall(library, "FailPlainly", {}).Get()), -1);
    // The error text has to name the function, so that a flow's user can tell which call failed.
    EXPECT_NE(m_parser->GetErrorMessage().find("FailPlainly"), std::string::npos);
    EXPECT_EQ(Run(65190, LibraryCall(library, "Missing", {}).Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "动态链接库 " + library + " 中不存在 Missing 函数");

    // Library calls stay enabled while the library's folder leaves the list, which shows that both
    // conditions have to hold.
    SetPolicy("AllowedFolders", WorkFolder().string());
    EXPECT_EQ(Run(65190, LibraryCall(library, "Succeed", {}).Get()), -1);
    EXPECT_NE(m_parser->GetErrorMessage().find("允许访问"), std::string::npos);
}

TEST_F(ParserLocalOperationsTest, DialogsAnswerThroughThePrompter)
{
    platform::RecordingPrompter prompter;
    // The prompter is a local object installed for the whole process, so it has to be taken out
    // again before this test ends.
    platform::Prompter::Install(&prompter);
    prompter.QueueFileAnswer({"/a/x.txt", "/a/y.txt"});
    EXPECT_EQ(Run(65175, {"1", "txt", "", std::to_string(0x200 | 6), "文本|*.txt"}, 2), 0);
    // Several chosen files are joined with "|", and each output receives the same text.
    EXPECT_EQ(Outputs(m_record.Get()), (std::vector<std::string>{"/a/x.txt|/a/y.txt", "/a/x.txt|/a/y.txt"}));
    prompter.QueueFileAnswer({"/a/x.txt"});
    EXPECT_EQ(Run(65175, {"1", "", "", "6"}, 1), 0);
    EXPECT_EQ(Outputs(m_record.Get()), std::vector<std::string>{"/a/x.txt"});
    // No answer is queued for this call. The result is then 2, which sets it apart from a failure
    // with -1; it also shows that all inputs may be left out.
    EXPECT_EQ(Run(65175, {}, 1), 2);
    // The prompt that found no answer is counted too, so all three calls really asked.
    ASSERT_EQ(prompter.FilePrompts().size(), 3u);
    EXPECT_EQ(prompter.FilePrompts()[0].filter, "文本|*.txt");

    prompter.QueueFolderAnswer(WorkFolder().string());
    EXPECT_EQ(Run(65174, {"/start"}, 1), 0);
    EXPECT_EQ(Outputs(m_record.Get()), std::vector<std::string>{WorkFolder().string()});
    // The single queued folder was used up by the call before, so the second one ends with 2, as
    // the file dialog does.
    EXPECT_EQ(Run(65174, {"/start"}, 1), 2);
    platform::Prompter::Install(nullptr);
}
} // namespace
