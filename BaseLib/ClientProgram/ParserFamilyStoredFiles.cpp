// The stored-file functions: files the server keeps in its virtual directories, described by a file table
// and a directory-file table. Opening, editing and downloading go through the download program, started
// with an argument list; uploads and deletes go through the file pages and the "system" data source.
#include <vector>

#include "BaseLib/BaseClass/BaseFunctionFile.h"
#include "BaseLib/BaseClass/BaseFunctionPath.h"
#include "BaseLib/BaseClass/BaseFunctionText.h"
#include "BaseLib/ClientProgram/LocalProgramRun.h"
#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserFamilies.h"
#include "BaseLib/ClientProgram/ParserItems.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/DownloadProgramFields.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/HttpClient/ServerFileClient.h"
#include "BaseLib/HttpClient/URLInfo.h"
#include "Platform/CodePage.h"
#include "Platform/Prompter.h"

namespace
{
// Lets flows open, edit, download, delete and upload files kept on the server. Inputs are read by
// position, and an address may be full or relative to the system site. Work on a local copy is
// left to the download program, whose arguments StartDownloader builds and checks, while file
// contents and table rows on the server are changed through a file client and a data source. Table
// names from the flow pass CheckedNames before they enter a statement, and values go in as SQL
// literals. Failures answer -1 and a cancelled file prompt answers 2.
constexpr const char *kDataSource = "system";

// A missing parameter reads as an empty text, so the functions below treat "not given" and "given
// empty" alike.
std::string Text(FamilyCall &call, int position)
{
    CExtendData *parameter = GetCallParameter(position, call.callRecord);
    return parameter != nullptr ? parameter->GetString(DataItem::fieldValue) : std::string();
}

// A text with "://" after its first character is a full address; anything else lies on the system site.
std::string FileURL(FamilyCall &call)
{
    const std::string text = Text(call, 0);
    const std::size_t scheme = text.find("://");
    if (scheme != std::string::npos && scheme > 0)
        return text;
    return FormatText("%s/%s", SystemAddress(call.parser.GetSystemURL()).c_str(), text.c_str());
}

// The file client is given only this part of the address, not the whole of it.
std::string ObjectPath(const std::string &url)
{
    CURLInfo info;
    info.SetURL(url);
    return info.GetObject();
}

// Starts the download program with an option and its byte-6 fields. 0, or -1 with the reason.
std::int32_t StartDownloader(FamilyCall &call, const char *option, const std::vector<std::string> &fields, bool wait)
{
    const CLocalAccessPolicy &policy = CLocalAccessPolicy::Global();
    LocalProgramRun run;
    run.program = policy.GetDownloaderProgram();
    // A value that held the separator would move the fields after it (an address would name the target
    // folder or the open flag): such a value is refused.
    std::string joined;
    std::size_t refused = 0;
    if (!downloadfields::Join(fields, joined, refused))
    {
        // The index counts from zero: a refused third field has index 2 and is reported as number
        // 3.
        call.parser.SetErrorMessage(FormatText("下载程序的第 %d 个参数含有不能使用的字符", static_cast<int>(refused) + 1));
        return -1;
    }
    std::string text;
    // The fields are joined as ANSI text but passed on as UTF-8. Text that cannot be converted
    // stops the call before the program starts.
    if (!platform::AnsiToUtf8(joined, text))
    {
        call.parser.SetErrorMessage("下载程序的参数不是合法的文本");
        return -1;
    }
    // All fields travel in one argument, so the program can tell them apart only by position. A
    // caller must fill unused places with "" or "0" instead of leaving them out.
    run.arguments = {option, text};
    run.wait = wait;
    run.waitSeconds = policy.GetProgramWaitSeconds();
    if (RunLocalProgram(run) != 0)
    {
        call.parser.SetErrorMessage(run.error);
        return -1;
    }
    // An exit code means something only after waiting. Without waiting, 0 says the program was
    // started, not that its work succeeded.
    if (wait && run.exitCode != 0)
    {
        call.parser.SetErrorMessage(FormatText("下载程序执行失败，退出代码：%d", run.exitCode));
        return -1;
    }
    return 0;
}

// A table name cannot be quoted like a value, so it must pass as a plain SQL name before
// FormatText puts it into a statement. The first name refused ends the check.
bool CheckedNames(FamilyCall &call, std::initializer_list<const std::string *> names)
{
    for (const std::string *name : names)
        if (!IsSqlName(*name, call.parser))
            return false;
    return true;
}

std::int32_t OpenURL(FamilyCall &call)
{
    if (Text(call, 0).empty())
    {
        call.parser.SetErrorMessage("没有提供打开文件URL");
        return -1;
    }
    // Does not wait, so the flow goes on while the file is open.
    return StartDownloader(call, "/o", {FileURL(call), "0", "0", "", "", ""}, false);
}

std::int32_t EditURL(FamilyCall &call)
{
    if (Text(call, 0).empty())
    {
        call.parser.SetErrorMessage("没有提供编辑文件URL");
        return -1;
    }
    const std::string url = FileURL(call);
    // Waiting is essential here: the size read below is right only once editing has ended. This
    // option takes the registry key and desktop ID ahead of the address.
    std::int32_t result = StartDownloader(
        call, "/e", {call.parser.GetDesktopRegKey(), call.parser.GetDesktopID(), url, "0", "0", "", "", ""}, true);
    const std::string table = Text(call, 1);
    const std::string ruid = Text(call, 2);
    // The size is recorded only after a successful edit and when both table and RUID are given;
    // otherwise the result of the edit is the answer.
    if (result != 0 || table.empty() || ruid.empty())
        return result;
    if (!CheckedNames(call, {&table}))
        return -1;
    const RefPtr<CServerFileClient> files =
        MakeRef<CServerFileClient>(call.parser.GetDesktopRegKey(), call.parser.GetDesktopID());
    // Asked from the server, because the edit may have changed the stored file. A negative size
    // signals failure.
    const std::int64_t size = files->GetVDirFileSize2(ObjectPath(url));
    files->Close();
    if (size < 0)
    {
        call.parser.SetErrorMessage(files->GetErrorMessage());
        return -1;
    }
    // The cast makes the argument match %lld on platforms where std::int64_t is not long long.
    const std::string sql = FormatText("UPDATE %s SET FILESIZE=%lld WHERE RUID=%s", table.c_str(),
                                       static_cast<long long>(size), SqlLiteral('C', ruid).c_str());
    const RefPtr<CServerDataSource> source = call.parser.MakeDataSource(std::string());
    std::int32_t count = 0;
    result = source->ExecuteNonQuery(sql, count, kDataSource);
    if (result == -1)
    {
        std::string text;
        source->TakeErrorMessage(text);
        call.parser.SetErrorMessage(text);
    }
    return result;
}

std::int32_t DownloadFile(FamilyCall &call)
{
    if (Text(call, 0).empty())
    {
        call.parser.SetErrorMessage("没有提供下载文件URL");
        return -1;
    }
    std::string name = Text(call, 1);
    std::string folder = Text(call, 2);
    // One missing part is enough to ask the user; only a call that gives both name and folder runs
    // without a prompt.
    if (name.empty() || folder.empty())
    {
        platform::FilePrompt prompt;
        prompt.open = false;
        prompt.flags = 6;
        prompt.fileName = name.empty() ? (folder.empty() ? std::string() : folder + "/*.*") : name;
        std::vector<std::string> chosen;
        if (platform::Prompter::Current().ChooseFiles(prompt, chosen) && !chosen.empty())
        {
            // The chosen path replaces both parts, even one the flow had supplied.
            GetFileName(chosen.front(), name);
            GetFileDirectory(chosen.front(), folder);
        }
        else if (!name.empty())
        {
            // Clearing the name makes a cancelled prompt end in the empty-name test below, which
            // answers 2.
            name.clear();
        }
    }
    else
    {
        // Chosen by the flow, not by the user: the target must lie in an allowed folder.
        std::string reason;
        if (!CLocalAccessPolicy::Global().IsPathAllowed(folder + "/" + name, reason))
        {
            call.parser.SetErrorMessage(reason);
            return -1;
        }
    }
    if (name.empty())
        return 2;
    // Any text other than "1" counts as "0". The pointers refer to literals, so they outlive the
    // temporary text they are chosen from.
    const char *openFlag = Text(call, 4) == "1" ? "1" : "0";
    const char *replaceFlag = Text(call, 3) == "1" ? "1" : "0";
    // The order is fixed: address, open flag, "0", folder, replace flag, name.
    return StartDownloader(call, "/d", {FileURL(call), openFlag, "0", folder, replaceFlag, name}, false);
}

std::int32_t DeleteURL(FamilyCall &call)
{
    if (Text(call, 0).empty())
    {
        call.parser.SetErrorMessage("没有提供编辑文件URL");
        return -1;
    }
    const std::string fileTable = Text(call, 1);
    const std::string directoryTable = Text(call, 2);
    const std::string ruid = Text(call, 3);
    // The rows are removed only when both tables and the RUID are given; if one is missing, just
    // the file is deleted.
    const bool withRows = !fileTable.empty() && !directoryTable.empty() && !ruid.empty();
    // Checked before the file is touched, since a refused name found later would leave rows for a
    // file already gone.
    if (withRows && !CheckedNames(call, {&fileTable, &directoryTable}))
        return -1;
    const RefPtr<CServerFileClient> files =
        MakeRef<CServerFileClient>(call.parser.GetDesktopRegKey(), call.parser.GetDesktopID());
    // The file goes first: if that fails, the rows stay and still describe a file that may exist.
    if (files->DeleteVDirFile(ObjectPath(FileURL(call))) != 0)
    {
        call.parser.SetErrorMessage(files->GetErrorMessage());
        return -1;
    }
    if (!withRows)
        return 0;
    const std::string literal = SqlLiteral('C', ruid);
    const std::vector<std::string> statements = {
        FormatText("DELETE FROM %s WHERE RUID=%s", fileTable.c_str(), literal.c_str()),
        FormatText("DELETE FROM %s WHERE FILERUID=%s", directoryTable.c_str(), literal.c_str())};
    const RefPtr<CServerDataSource> source = call.parser.MakeDataSource(std::string());
    std::int32_t count = 0;
    // One transaction covers both tables, so the file's row and its directory entries disappear
    // together or not at all.
    const std::int32_t result = source->ExecuteTransaction(statements, count, kDataSource);
    if (result == -1)
    {
        std::string text;
        source->TakeErrorMessage(text);
        call.parser.SetErrorMessage(text);
    }
    return result;
}

std::int32_t UploadFile(FamilyCall &call)
{
    const std::string directory = Text(call, 0);
    const std::string fileTable = Text(call, 2);
    const std::string directoryTable = Text(call, 3);
    const std::string virtualDirectory = Text(call, 4);
    const std::pair<const std::string *, const char *> required[] = {{&directory, "没有设置文件所在的目录"},
                                                                     {&fileTable, "没有设置文件信息表名"},
                                                                     {&directoryTable, "没有设置文件目录对照表"},
                                                                     {&virtualDirectory, "没有设置保存文件的虚拟目录"}};
    // Stops at the first empty input, so the message names the earliest one missing.
    for (const auto &[value, message] : required)
    {
        if (value->empty())
        {
            call.parser.SetErrorMessage(message);
            return -1;
        }
    }
    if (!CheckedNames(call, {&fileTable, &directoryTable}))
        return -1;
    std::string list = Text(call, 1);
    bool chosenByUser = false;
    if (list.empty())
    {
        platform::FilePrompt prompt;
        prompt.flags = 6;
        std::vector<std::string> chosen;
        if (!platform::Prompter::Current().ChooseFiles(prompt, chosen) || chosen.empty())
            return 2;
        // The user's choice is put into the same form as a list from the flow, "a.txt|b.txt", so
        // one loop serves both.
        for (const std::string &path : chosen)
            list = list.empty() ? path : list + "|" + path;
        // Remembered because files picked by the user skip the allowed-folder test that files
        // named by the flow must pass.
        chosenByUser = true;
    }
    std::vector<std::string> paths;
    SplitString(list.c_str(), static_cast<int>(list.size()), '|', paths);
    const CLocalAccessPolicy &policy = CLocalAccessPolicy::Global();
    const RefPtr<CServerDataSource> source = call.parser.MakeDataSource(std::string());
    std::string ruids;
    std::int32_t result = 0;
    // Files are handled one after another and the first failure ends the loop. Those already sent
    // stay on the server.
    for (const std::string &path : paths)
    {
        result = 0;
        std::string reason;
        // Files the flow names (not the user) must lie in an allowed folder: nothing else leaves the machine.
        if (!chosenByUser && !policy.IsPathAllowed(path, reason))
        {
            call.parser.SetErrorMessage(reason);
            result = -1;
            break;
        }
        std::string name;
        GetFileName(path, name);
        // A file counts as present only if its name is linked to this directory; the same name in
        // another directory does not matter.
        const std::string sql =
            FormatText("SELECT LOCATION FROM %s WHERE FILENAME=%s AND RUID IN (SELECT FILERUID FROM %s WHERE "
                       "DIRRUID=%s)",
                       fileTable.c_str(), SqlLiteral('C', name).c_str(), directoryTable.c_str(),
                       SqlLiteral('C', directory).c_str());
        std::string location;
        if (source->ExecuteScalar(sql, location, kDataSource) == -1)
        {
            std::string text;
            source->TakeErrorMessage(text);
            call.parser.SetErrorMessage(FormatText("判断文件（%s）是否存在时发生错误:%s", path.c_str(), text.c_str()));
            result = -1;
            break;
        }
        std::string ruid;
        if (!location.empty())
        {
            // Declining skips just this file: the loop continues and the result stays 0. Accepting
            // keeps the location found above, so the transfer writes to the stored file's place.
            if (call.parser.Confirm(FormatText("文件（%s）已经存在，是否覆盖？", path.c_str())) == 0)
                continue;
        }
        else
        {
            const RefPtr<CServerFileClient> files =
                MakeRef<CServerFileClient>(call.parser.GetDesktopRegKey(), call.parser.GetDesktopID());
            std::string relationField;
            // For a new file the server must first supply the location the transfer needs,
            // together with the RUID that is reported.
            if (files->PrepareUploadFile3(directory, path, virtualDirectory, fileTable, directoryTable, location, ruid,
                                          relationField) == -1)
            {
                call.parser.SetErrorMessage(files->GetErrorMessage());
                result = -1;
                break;
            }
        }
        const RefPtr<CServerFileClient> transfer =
            MakeRef<CServerFileClient>(call.parser.GetDesktopRegKey(), call.parser.GetDesktopID());
        if (transfer->UploadVDirFile2(path, location) == -1)
        {
            // A failed transfer is reported with the transfer's own reason.
            call.parser.SetErrorMessage(transfer->GetErrorMessage());
            result = -1;
            break;
        }
        ruids = ruids.empty() ? ruid : ruids + "、" + ruid;
    }
    // Reached after a failure too, so the flow still receives the RUIDs gathered before it.
    call.parser.DeliverToOutputs(call.callRecord, ruids, call.flowParameters, call.localVariables);
    return result;
}

// Pairs the name a flow uses with the function that answers it; a further stored-file function
// needs an entry here to be found through this table.
constexpr FamilyFunctionEntry kStoredFileFunctions[] = {
    {"OpenURL", OpenURL},     {"EditURL", EditURL},       {"DownloadFile", DownloadFile},
    {"DeleteURL", DeleteURL}, {"UploadFile", UploadFile},
};
} // namespace

// The table has static storage, so what is returned can refer to it for as long as the program
// runs.
FamilyTable StoredFileFamily()
{
    return kStoredFileFunctions;
}
