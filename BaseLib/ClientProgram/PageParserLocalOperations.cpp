// The system operations on the computer the page runs on: files, folders, dialogs, registry values,
// programs, command lines and library functions. Every one of them first asks the local access policy.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "BaseLib/BaseClass/BaseFunctionFile.h"
#include "BaseLib/BaseClass/BaseFunctionText.h"
#include "BaseLib/BaseClass/BrowseForFolder.h"
#include "BaseLib/BaseClass/FileSystemPath.h"
#include "BaseLib/ClientProgram/LocalLibraryFunction.h"
#include "BaseLib/ClientProgram/LocalProgramRun.h"
#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/Core/BaseType.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/FileCopier.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"
#include "Platform/CodePage.h"
#include "Platform/Process.h"
#include "Platform/Prompter.h"

namespace
{
// Carries out a numbered operation on the local machine, with inputs read by position from the
// call record and results returned through its output parameters. ExecLocalOperation chooses by
// the number and handles files, dialogs, the registry and command lines itself, while ExecProgram
// and CallLibraryFunction do the longer work for programs and libraries. Where the access policy
// is asked, it is asked before the action, and its reason becomes the parser's error message. The
// result is -1 on failure, and 2 when a dialog ends without a choice.
constexpr int kFunctionSection = 85120;
constexpr unsigned kAllowMultiSelect = 0x200;
// Where programs named without a folder are looked for, and what stands for the system's folders in
// registered program paths.
constexpr const char *kSystemFolder = "/usr/bin";
constexpr const char *kWindowsFolder = "/usr";
constexpr const char *kProgramFilesFolder = "/opt";

std::string ParameterText(int position, CExtendData *callRecord)
{
    // A missing parameter and an empty one look the same here. Callers that need a different
    // default for a missing one test GetCallParameter themselves, as ExecProgram does.
    CExtendData *parameter = GetCallParameter(position, callRecord);
    return parameter != nullptr ? parameter->GetString(DataItem::fieldValue) : std::string();
}

int InputCount(CExtendData *callRecord)
{
    // Counting stops at the first missing position, so each position below the result is known to
    // exist. The registry write relies on this when it uses its fourth parameter without a null
    // test.
    int count = 0;
    while (GetCallParameter(count, callRecord) != nullptr)
        ++count;
    return count;
}

CExtendDataArray OutputParameters(CExtendData *callRecord, RefPtr<CExtendData> &outputs)
{
    // The section is handed back along with its parameters because callers fill the parameters and
    // then pass the whole section to SetOutputParameters. It is null when the call has no outputs.
    CExtendDataArray children;
    outputs =
        callRecord != nullptr ? AdoptRef(callRecord->FindChild(parseritem::OutputSection)) : RefPtr<CExtendData>();
    if (outputs)
        outputs->CollectChildren(parseritem::ParameterSection, children);
    return children;
}

void ReplaceAll(std::string &text, const std::string &from, const std::string &to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

HKEY RootKeyOf(const std::string &name)
{
    if (EqualsNoCase(name, "HKEY_CLASSES_ROOT"))
        return HKEY_CLASSES_ROOT;
    if (EqualsNoCase(name, "HKEY_CURRENT_CONFIG"))
        return HKEY_CURRENT_CONFIG;
    if (EqualsNoCase(name, "HKEY_CURRENT_USER"))
        return HKEY_CURRENT_USER;
    // A name that matches none of the above, an empty one included, means HKEY_LOCAL_MACHINE.
    return HKEY_LOCAL_MACHINE;
}

// A number parameter: a text is scanned, other values are read as numbers.
int ParameterNumber(int position, CExtendData *callRecord, int defaultValue)
{
    CExtendData *parameter = GetCallParameter(position, callRecord);
    const RefPtr<CExtendData> value =
        parameter != nullptr ? AdoptRef(parameter->FindChild(DataItem::fieldValue)) : RefPtr<CExtendData>();
    if (!value)
        return defaultValue;
    // sscanf leaves the number alone when the text does not begin with one, so "12px" gives 12 and
    // "abc" keeps the default.
    int number = defaultValue;
    if (value->GetBaseType() == BaseType::String)
        std::sscanf(parameter->GetString(DataItem::fieldValue).c_str(), "%d", &number);
    else
        parameter->GetInt(DataItem::fieldValue, number, defaultValue);
    return number;
}

// The copy mode of a third parameter: 1 unless it holds a number.
int CopyMode(CExtendData *callRecord)
{
    int mode = 1;
    if (InputCount(callRecord) > 2)
        std::sscanf(ParameterText(2, callRecord).c_str(), "%d", &mode);
    return mode;
}

// Starts a program from an argument list (never through a shell), waiting for it when asked.
std::int32_t ExecProgram(CPageParser &parser, CBase *caller, CExtendData *callRecord, CExtendData *flowParameters,
                         CExtendData *localVariables, const CLocalAccessPolicy &policy)
{
    // The program is at position 0, its arguments at 1, the wait flag at 2 and the mode at 4. A
    // missing mode counts as "C"; "S" returns success at once and starts nothing.
    CExtendData *modeParameter = GetCallParameter(4, callRecord);
    const std::string mode = modeParameter != nullptr ? ParameterText(4, callRecord) : std::string("C");
    if (EqualsNoCase(mode, "S"))
        return 0;
    const std::string program = ParameterText(0, callRecord);
    if (program.empty())
    {
        parser.SetErrorMessage("没有提供要执行程序的文件名称");
        return -1;
    }
    std::string reason;
    // The policy is asked before the program is looked up, so a refused call reads neither the
    // registry nor the disk.
    if (!policy.AllowsCommandLines(reason))
    {
        parser.SetErrorMessage(reason);
        return -1;
    }
    std::string path = program;
    // Only a name without a slash or backslash is looked up. A registered path is used if it has 1
    // to 250 characters; otherwise "tool" becomes "/usr/bin/tool". A name with a folder is taken
    // as it is.
    if (program.find('\\') == std::string::npos && program.find('/') == std::string::npos)
    {
        std::string registered;
        if (ReadRegistryString(
                HKEY_LOCAL_MACHINE,
                FormatText("SoftWare\\Microsoft\\Windows\\CurrentVersion\\App Paths\\%s", program.c_str()), "",
                registered) != 0 ||
            registered.empty() || registered.size() > 250)
        {
            path = FormatText("%s/%s", kSystemFolder, program.c_str());
        }
        else
        {
            // Registered paths may hold these placeholders, which are matched with exact case, so
            // "%ProgramFiles%\X" becomes "/opt\X". ToFileSystemPath gets the result later.
            ReplaceAll(registered, "%SystemRoot%", kWindowsFolder);
            ReplaceAll(registered, "%ProgramFiles%", kProgramFilesFolder);
            path = registered;
        }
    }
    WIN32_FIND_DATA found;
    // The check comes before the start so that the message can name the path that was looked for,
    // which may differ from the name given.
    if (PathExists(path, found) != 0)
    {
        parser.SetErrorMessage(FormatText("没有找到要执行的程序：%s", path.c_str()));
        return -1;
    }
    CExtendData *waitParameter = GetCallParameter(2, callRecord);
    // A missing parameter means not waiting. A present one means waiting unless its text is
    // exactly "0", so an empty text waits too.
    const bool wait = (waitParameter != nullptr ? ParameterText(2, callRecord) : std::string("0")) != "0";
    LocalProgramRun run;
    std::string systemArguments;
    if (!ToFileSystemPath(path, run.program) || !platform::AnsiToUtf8(ParameterText(1, callRecord), systemArguments))
    {
        parser.SetErrorMessage(FormatText("没有找到要执行的程序：%s", path.c_str()));
        return -1;
    }
    // The arguments are split as the program would split its own command line.
    std::vector<std::string> split = platform::SplitCommandLine("x " + systemArguments);
    // The test for an empty result keeps the start of the range from passing its end.
    run.arguments.assign(split.begin() + (split.empty() ? 0 : 1), split.end());
    run.wait = wait;
    // The time limit comes from the policy; the call itself cannot set it.
    run.waitSeconds = policy.GetProgramWaitSeconds();
    if (RunLocalProgram(run) != 0)
    {
        parser.SetErrorMessage(run.error);
        return -1;
    }
    const std::string text = FormatText("执行结果：%d", run.exitCode);
    parser.Trace(caller != nullptr ? caller->GetObjectName() : std::string(), "执行应用程序", text, __LINE__);
    RefPtr<CExtendData> outputs;
    const CExtendDataArray children = OutputParameters(callRecord, outputs);
    if (outputs)
    {
        // The exit code goes into the first output parameter. A nonzero code is not a failure of
        // the operation, which still returns 0.
        if (!children.empty())
            children[0]->SetString(DataItem::fieldValue, FormatText("%d", run.exitCode));
        parser.SetOutputParameters(outputs.Get(), flowParameters, localVariables);
    }
    return 0;
}

// Calls a function of a library through the C interface of LocalLibraryFunction.h.
std::int32_t CallLibraryFunction(CPageParser &parser, CExtendData *callRecord, const CLocalAccessPolicy &policy)
{
    const std::string library = ParameterText(0, callRecord);
    if (library.empty())
    {
        parser.SetErrorMessage("没有提供要调用函数所在的动态链接库");
        return -1;
    }
    // The second parameter holds no plain value but a section with the function's name and its
    // inputs.
    CExtendData *parameter = GetCallParameter(1, callRecord);
    const RefPtr<CExtendData> function =
        parameter != nullptr ? AdoptRef(parameter->FindChild(kFunctionSection)) : RefPtr<CExtendData>();
    if (!function)
    {
        parser.SetErrorMessage("没有提供要调用的函数名称及参数等");
        return -1;
    }
    const std::string name = function->GetString(parseritem::methodName);
    if (name.empty())
    {
        parser.SetErrorMessage("没有提供要调用的函数名称等");
        return -1;
    }
    std::string reason;
    // Library calls must be allowed in general and the path in particular; the reason comes from
    // whichever check refuses first. This has to precede dlopen, because loading a library already
    // runs its initialisers.
    if (!policy.AllowsLibraryCalls(reason) || !policy.IsPathAllowed(library, reason))
    {
        parser.SetErrorMessage(reason);
        return -1;
    }
    std::string arguments;
    CExtendDataArray items;
    function->CollectByPath(items, parseritem::ParameterSection, parseritem::InputSection, parseritem::ParameterSection,
                            -1);
    // Inputs are joined as name=value with the character 6 between them and none at the end: a=1
    // and b=2 make one text with a single separator.
    for (std::size_t index = 0; index < items.size(); ++index)
    {
        if (index > 0)
            arguments += '\x06';
        arguments += items[index]->GetString(DataItem::paramName) + "=" + items[index]->GetString(DataItem::fieldValue);
    }
    std::string systemPath;
    // RTLD_NOW resolves the library's undefined symbols while loading, so a missing one fails here
    // and not in the middle of the call. RTLD_LOCAL keeps its symbols from serving libraries
    // loaded later.
    void *handle =
        ToFileSystemPath(library, systemPath) ? ::dlopen(systemPath.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (handle == nullptr)
    {
        parser.SetErrorMessage(FormatText("装载动态链接库 %s 错误", library.c_str()));
        return -1;
    }
    // dlsym knows only the name, so the function must really have the LocalLibraryFunction
    // signature; the cast cannot check it.
    const auto entry = reinterpret_cast<LocalLibraryFunction>(::dlsym(handle, name.c_str()));
    if (entry == nullptr)
    {
        ::dlclose(handle);
        parser.SetErrorMessage(FormatText("动态链接库 %s 中不存在 %s 函数", library.c_str(), name.c_str()));
        return -1;
    }
    std::vector<char> output(kLocalLibraryOutputSize, '\0');
    int result = -1;
    // An exception leaving the function is turned into a failure, so the library is still closed
    // and the flow gets an error code.
    try
    {
        result = entry(arguments.c_str(), output.data(), kLocalLibraryOutputSize);
    }
    catch (...)
    {
        result = -1;
    }
    ::dlclose(handle);
    // The output buffer is read only after a failure, as the source of the error text; on success
    // its content is ignored.
    if (result == 0)
        return 0;
    // The text ends inside the buffer even if the function filled it to the last byte.
    output.back() = '\0';
    const std::string text(output.data());
    std::vector<std::string> pieces;
    SplitString(text.c_str(), static_cast<int>(text.size()), '\x06', pieces);
    // Exactly two pieces mean that the second is the message, so "5", the separator and "Disk
    // full" give "Disk full". Other shapes get the general message.
    parser.SetErrorMessage(pieces.size() == 2
                               ? pieces[1]
                               : FormatText("动态链接库 %s 中的 %s 函数执行失败", library.c_str(), name.c_str()));
    return -1;
}
} // namespace

std::int32_t CPageParser::ExecLocalOperation(CBase *caller, std::int32_t operation, CExtendData *callRecord,
                                             CExtendData *flowParameters, CExtendData *localVariables)
{
    const CLocalAccessPolicy &policy = CLocalAccessPolicy::Global();
    // One text serves all cases and is filled by the policy check that refuses.
    std::string reason;
    switch (operation)
    {
    case 65176: {
        const std::string name = ParameterText(0, callRecord);
        if (name.empty())
        {
            SetErrorMessage("删除文件的操作必须提供文件名称");
            return -1;
        }
        if (!policy.IsPathAllowed(name, reason))
        {
            SetErrorMessage(reason);
            return -1;
        }
        WIN32_FIND_DATA found;
        // A file that is not there counts as deleted, so repeating the operation succeeds.
        if (PathExists(name, found) != 0)
            return 0;
        std::string systemPath;
        ToFileSystemPath(name, systemPath);
        // unlink removes a single file; a folder's name ends in the error below with the system's
        // error number.
        if (::unlink(systemPath.c_str()) != 0)
        {
            SetErrorMessage(FormatText("删除文件（%s）时出现错误：%d", name.c_str(), errno));
            return -1;
        }
        return 0;
    }
    // Copying a folder (65172), copying a file (65173) and moving a file (65177) share their
    // checks. A move is a copy followed by deleting the source, which also lets it work between
    // file systems.
    case 65172:
    case 65173:
    case 65177: {
        if (InputCount(callRecord) < 2)
        {
            SetErrorMessage(operation == 65173   ? "拷贝文件操作至少需要两个参数"
                            : operation == 65177 ? "移动文件操作至少需要两个参数"
                                                 : "拷贝目录操作至少需要两个参数");
            return -1;
        }
        const std::string source = ParameterText(0, callRecord);
        const std::string target = ParameterText(1, callRecord);
        // Source and target must both be allowed before anything is copied.
        if (!policy.IsPathAllowed(source, reason) || !policy.IsPathAllowed(target, reason))
        {
            SetErrorMessage(reason);
            return -1;
        }
        const int mode = CopyMode(callRecord);
        const RefPtr<CFileCopier> copier = MakeRef<CFileCopier>();
        int result = 0;
        if (operation == 65172)
        {
            // Only the folder copy reports progress.
            copier->SetProgress(GetProgressInfo());
            result = copier->CopyDirectoryWithProgress(source, target, mode);
        }
        else
        {
            result = copier->CopyFileWithTime(source, target, mode);
        }
        // Just -1 is an error here; another result of the copier is returned to the flow as it is.
        if (result == -1)
        {
            SetErrorCode(copier->GetErrorCode());
            SetErrorMessage(copier->GetErrorMessage());
            return -1;
        }
        // The source goes only after the copier has not reported failure. If the deletion fails,
        // the result is -1 although the target copy already exists.
        if (operation == 65177)
        {
            std::string systemPath;
            ToFileSystemPath(source, systemPath);
            if (::unlink(systemPath.c_str()) != 0)
            {
                SetErrorMessage(FormatText("删除文件（%s）时出现错误：%d", source.c_str(), errno));
                return -1;
            }
        }
        return result;
    }
    case 65174: {
        CBrowseForFolder browser(nullptr, nullptr, "");
        browser.SetFlags(CBrowseForFolder::kReturnOnlyFileSystemFolders | CBrowseForFolder::kStatusText);
        browser.SetRoot(ParameterText(0, callRecord).c_str());
        // Without a choice the output parameters keep their values, and 2 tells the flow so.
        if (!browser.SelectFolder())
            return 2;
        DeliverToOutputs(callRecord, browser.GetSelectedPath(), flowParameters, localVariables);
        return 0;
    }
    case 65175: {
        platform::FilePrompt prompt;
        // A missing first parameter means a dialog for opening, and missing flags mean 6. The
        // flags matter again after the dialog, where they decide how the choice is returned.
        prompt.open = ParameterNumber(0, callRecord, 1) != 0;
        prompt.defaultExtension = ParameterText(1, callRecord);
        prompt.fileName = ParameterText(2, callRecord);
        prompt.flags = static_cast<unsigned>(ParameterNumber(3, callRecord, 6));
        prompt.filter = ParameterText(4, callRecord);
        std::vector<std::string> chosen;
        if (!platform::Prompter::Current().ChooseFiles(prompt, chosen) || chosen.empty())
            return 2;
        std::string text;
        if ((prompt.flags & kAllowMultiSelect) != 0)
        {
            text = prompt.fileName;
            for (const std::string &path : chosen)
                text = text.size() < 2 ? path : text + "|" + path;
        }
        else
        {
            text = chosen.front();
        }
        DeliverToOutputs(callRecord, text, flowParameters, localVariables);
        return 0;
    }
    case 65130: {
        if (InputCount(callRecord) < 4)
        {
            SetErrorMessage("写注册表键值需要四个参数");
            return -1;
        }
        const HKEY root = RootKeyOf(ParameterText(0, callRecord));
        const std::string subKey = ParameterText(1, callRecord);
        if (subKey.empty())
        {
            SetErrorMessage("写注册表键值需要提供键值所在的子键");
            return -1;
        }
        // The key and the value name are judged separately, and both must pass before anything is
        // written.
        if (!policy.IsRegistryWriteAllowed(root, subKey, reason))
        {
            SetErrorMessage(reason);
            return -1;
        }
        const std::string valueName = ParameterText(2, callRecord);
        if (!CLocalAccessPolicy::IsRegistryValueWritable(valueName, reason))
        {
            SetErrorMessage(reason);
            return -1;
        }
        CExtendData *entry = GetCallParameter(3, callRecord);
        const RefPtr<CExtendData> value = AdoptRef(entry->FindChild(DataItem::fieldValue));
        // A fourth parameter without a value writes nothing and counts as success.
        if (!value)
            return 0;
        int written = 0;
        if (value->GetBaseType() == BaseType::Int4)
        {
            int number = 0;
            entry->GetInt(DataItem::fieldValue, number, 0);
            // A REG_DWORD is stored with its lowest byte first, so 258 becomes the bytes 2, 1, 0,
            // 0. Shifting the unsigned form gives the right bytes for negative numbers as well.
            const auto bits = static_cast<std::uint32_t>(number);
            const char bytes[4] = {static_cast<char>(bits & 0xff), static_cast<char>((bits >> 8) & 0xff),
                                   static_cast<char>((bits >> 16) & 0xff), static_cast<char>(bits >> 24)};
            // The length is passed because the bytes may contain zeros, which would otherwise end
            // the string early.
            written = WriteRegistryValue(root, subKey, valueName, REG_DWORD, std::string(bytes, 4));
        }
        else
        {
            // Values of types other than Int4 are written as text.
            written = WriteRegistryString(root, subKey, valueName, entry->GetString(DataItem::fieldValue));
        }
        if (written != 0)
        {
            SetErrorMessage(FormatText("写注册表键值（%s\\%s）失败", subKey.c_str(), valueName.c_str()));
            return -1;
        }
        return 0;
    }
    case 65192:
        return ExecProgram(*this, caller, callRecord, flowParameters, localVariables, policy);
    case 65191: {
        const std::string command = ParameterText(0, callRecord);
        if (command.empty())
        {
            SetErrorMessage("没有提供要执行的命令行");
            return -1;
        }
        // Command lines and programs depend on the same permission of the policy.
        if (!policy.AllowsCommandLines(reason))
        {
            SetErrorMessage(reason);
            return -1;
        }
        std::string systemCommand;
        if (!platform::AnsiToUtf8(command, systemCommand))
        {
            SetErrorMessage("不能创建DOS命令行进程");
            return -1;
        }
        std::string output;
        int exitCode = 0;
        platform::ShellCommandFailure failure = platform::ShellCommandFailure::None;
        int error = 0;
        // The policy counts in seconds and this call in milliseconds, so a limit of 30 is passed
        // as 30000.
        if (!platform::RunShellCommand(systemCommand, output, &exitCode, failure, error,
                                       policy.GetProgramWaitSeconds() * 1000))
        {
            // The kind of failure selects the message: no pipe for the output, the time limit
            // reached, or a process that could not be started.
            SetErrorMessage(failure == platform::ShellCommandFailure::Pipe ? "不能创建接收程序中标准输出的管道"
                            : failure == platform::ShellCommandFailure::TimedOut
                                ? FormatText("命令行在%d秒内没有结束，已被终止", policy.GetProgramWaitSeconds())
                                : std::string("不能创建DOS命令行进程"));
            return -1;
        }
        const std::string captured = FromFileSystemText(output);
        RefPtr<CExtendData> outputs;
        const CExtendDataArray children = OutputParameters(callRecord, outputs);
        if (outputs)
        {
            if (!children.empty())
                children[0]->SetString(DataItem::fieldValue, FormatText("%d", exitCode));
            // The printed text goes into the second output parameter if there is one. A command
            // that printed nothing leaves that parameter as it was.
            if (children.size() >= 2 && !captured.empty())
                children[1]->SetString(DataItem::fieldValue, captured);
            SetOutputParameters(outputs.Get(), flowParameters, localVariables);
        }
        // The exit code is the flow's to judge; it is in the first output parameter.
        return 0;
    }
    case 65190:
        return CallLibraryFunction(*this, callRecord, policy);
    default:
        // An unknown number is an error that names it, so a flow calling an undefined operation
        // does not pass unnoticed.
        SetErrorMessage(FormatText("未定义的方法ID（%d）", operation));
        return -1;
    }
}
