// Local files for flows: a small text file read whole, a folder tree walked with a flow per file, and
// a file sent to the site's folders or into a database field. Every local path must lie inside the
// folders the policy allows.
#include <algorithm>
#include <cstdint>
#include <vector>
#include <filesystem>
#include <system_error>

#include "BaseLib/BaseClass/BaseFunctionPath.h"
#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/ClientProgram/ParserFamilyTextFunctions.h"
#include "BaseLib/ClientProgram/ParserFamilyTextSupport.h"
#include "BaseLib/Core/BaseFunctionFolder.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/HttpClient/FieldDataTransfer.h"
#include "BaseLib/HttpClient/ServerFileClient.h"
#include "Platform/PlatformFile.h"

namespace textfamily
{
namespace
{
// Counted in bytes, not characters, and inclusive: a file of 8000 bytes is delivered, one of 8001
// is refused.
constexpr std::int64_t kMaxReadContent = 8000;
// Bytes moved in one read and one write by UploadFileToDB; it is also the size of that function's
// buffer.
constexpr std::int32_t kUploadPiece = 4096;

struct TravelDirContext
{
    // Both pointers are borrowed. TravelDir keeps the call and a counted reference to the flow
    // alive on its own stack while the walk runs.
    FamilyCall *call;
    CExtendData *flow;
};

// Runs the flow once for one file. The untyped pointer must be the TravelDirContext that TravelDir
// passed to the walk.
int TravelDirFileCallback(const std::string &path, void *user)
{
    auto *context = static_cast<TravelDirContext *>(user);
    std::error_code error;
    // The overload with an error code is used so that a file that vanishes or can't be queried
    // doesn't throw; its size is then given to the flow as 0.
    const std::uintmax_t size =
        std::filesystem::file_size(platform::FilePath::Ansi(path).Native(), error);
    const std::uint32_t low = error ? 0u : static_cast<std::uint32_t>(size & 0xFFFFFFFFu);
    std::string fullName;
    std::string baseName;
    std::string extension;
    SplitFileName(path, fullName, baseName, extension);
    // The parameter set is built anew for this file, while the local variables passed below belong
    // to the calling flow, so one run can leave values there for the next.
    const RefPtr<CExtendData> parameters = NewFlowParameters();
    AddFlowParameter(parameters.Get(), "fullPathName", path);
    AddFlowParameter(parameters.Get(), "fileSize", FormatText("%d", static_cast<std::int32_t>(low)));
    AddFlowParameter(parameters.Get(), "fullFileName", fullName);
    AddFlowParameter(parameters.Get(), "fileName", baseName);
    AddFlowParameter(parameters.Get(), "fileExt", extension);
    CBase *runner = FlowRunner(*context->call);
    const std::int32_t result = runner->RunProgramFlowWithParameters(runner, context->flow, parameters.Get(),
                                                                     context->call->localVariables, nullptr);
    // The walk's convention differs from the flow's: a flow result of -1 becomes 0, and other
    // results become 1.
    return result == -1 ? 0 : 1;
}

template <typename Client> RefPtr<Client> MakeClient(const FamilyCall &call)
{
    auto client = MakeRef<Client>(call.parser.GetDesktopRegKey(), call.parser.GetDesktopID());
    // A client that already has a system URL keeps it; only an empty one is filled in from the
    // parser, so this must come before the client is used for a transfer.
    if (client->GetSystemURL().empty())
        client->SetWebSite(client->GetWebSiteRegKey(), call.parser.GetSystemURL());
    return client;
}
} // namespace

std::int32_t ReadFileContent(FamilyCall &call)
{
    const std::string path = ParamText(call, 0);
    if (path.empty())
        return Fail(call, "读取文件内容必须提供文件的路径名称");
    // The policy check comes before the open, so a refused path is never touched on disk.
    if (!CheckLocalPath(call, path))
        return -1;
    int error = 0;
    const platform::File file = platform::File::Open(platform::FilePath::Ansi(path), platform::File::Access::Read, error);
    if (!file.IsOpen())
        return Fail(call, FormatText("打开文件 %s 进行读错误！", path.c_str()));
    // Testing the size first avoids reading a large file into memory just to reject it.
    if (file.Size() > kMaxReadContent)
        return Fail(call, FormatText("文件 %s 的内容太多，不适合读取文件内容", path.c_str()));
    std::string text;
    // The limit is tested again on what was really read, because the file can grow between the
    // size query and the read.
    if (!file.ReadAll(text) || static_cast<std::int64_t>(text.size()) > kMaxReadContent)
        return Fail(call, FormatText("打开文件 %s 进行读错误！", path.c_str()));
    DeliverText(call, text);
    return 0;
}

std::int32_t TravelDir(FamilyCall &call)
{
    const std::string folder = ParamText(call, 0);
    if (folder.empty())
        return Fail(call, "遍历目库必须提供完整路径名称");
    const RefPtr<CExtendData> flow = ParamFlow(call, 1);
    // With no flow there is nothing to run for the files, so the call succeeds before the folder
    // is checked or walked.
    if (!flow)
        return 0;
    if (!CheckLocalPath(call, folder))
        return -1;
    TravelDirContext context{&call, flow.Get()};
    // Translates the walk's result into the family's convention: nonzero becomes 0 for success,
    // and 0 becomes -1.
    return TravelDirectory(folder, nullptr, nullptr, &TravelDirFileCallback, &context) != 0 ? 0 : -1;
}

std::int32_t UploadFileToURL(FamilyCall &call)
{
    if (!HasParam(call, 0))
        return Fail(call, "上传文件到服务器必须提供控制格式参数");
    const std::string localFile = ParamText(call, 0);
    if (localFile.empty())
        return Fail(call, "上传文件到服务器必须提供存在物理路径");
    if (!HasParam(call, 1))
        return Fail(call, "上传文件到服务器必须提供URL参数");
    const std::string target = ParamText(call, 1);
    if (target.empty())
        return Fail(call, "上传文件到服务器必须提供URL");
    // Both ends are checked before a client is made, the target in the form the flow gave it,
    // without the prefix added below.
    if (!CheckLocalPath(call, localFile) || !CheckSitePath(call, target))
        return -1;
    const RefPtr<CServerFileClient> client = MakeClient<CServerFileClient>(call);
    // The target is placed two levels up: "docs/a.txt" is sent as "../../docs/a.txt".
    const std::int32_t result = client->UploadVDirFile2(localFile, FormatText("../../%s", target.c_str()));
    if (result == -1)
        call.parser.SetErrorMessage(client->GetErrorMessage());
    return result;
}

std::int32_t UploadFileToDB(FamilyCall &call)
{
    const std::string path = ParamText(call, 0);
    if (path.empty())
        return Fail(call, "上传文件到数据库必须提供文件路径");
    std::string dataSource = ParamText(call, 1);
    if (dataSource.empty())
        dataSource = "system";
    const std::string sql = ParamText(call, 2);
    if (sql.empty())
        return Fail(call, "上传文件到数据库必须提供SQL语句");
    if (!CheckLocalPath(call, path))
        return -1;
    int error = 0;
    platform::File file = platform::File::Open(platform::FilePath::Ansi(path), platform::File::Access::Read, error);
    if (!file.IsOpen())
        return Fail(call, FormatText("打开文件%s错误", path.c_str()));
    const std::int64_t size = file.Size();
    // The receiver takes the total length as a 32-bit number, so a larger file is refused here
    // rather than having its size cut by the cast below.
    if (size < 0 || size > INT32_MAX)
        return Fail(call, FormatText("打开文件%s错误", path.c_str()));
    auto receiver = MakeRef<CFieldDataReceiver>(call.parser.GetDesktopRegKey(), call.parser.GetDesktopID(), sql,
                                                static_cast<std::int32_t>(size), dataSource);
    if (receiver->Open() == -1)
        return Fail(call, receiver->GetErrorMessage());
    std::int32_t result = 0;
    std::vector<char> buffer(kUploadPiece);
    // Sends exactly the size measured above, which the receiver was given at its creation. A file
    // of 10000 bytes goes as 4096, 4096 and 1808; an empty file skips the loop and goes straight
    // to Close.
    for (std::int64_t left = size; left > 0;)
    {
        const std::int32_t count = static_cast<std::int32_t>(std::min<std::int64_t>(left, kUploadPiece));
        std::size_t got = 0;
        // A short read counts as a failure too, since the announced length could no longer be met,
        // for instance when the file shrinks during the upload.
        if (!file.Read(buffer.data(), static_cast<std::size_t>(count), got) || got != static_cast<std::size_t>(count))
        {
            result = Fail(call, FormatText("上传文件%s的过程中出现错误：读取文件内容错误", path.c_str()));
            break;
        }
        result = receiver->Write(buffer.data(), count);
        if (result == -1)
        {
            std::string reason;
            receiver->TakeErrorMessage(reason);
            Fail(call, FormatText("上传文件%s的过程中出现错误：%s", path.c_str(), reason.c_str()));
            break;
        }
        left -= count;
    }
    // Close can still fail after all pieces were written, so its result decides the outcome. After
    // a write that returned -1 it is not called.
    if (result == 0)
    {
        result = receiver->Close();
        if (result == -1)
        {
            std::string reason;
            receiver->TakeErrorMessage(reason);
            Fail(call, FormatText("结束上传文件%s时出现错误：%s", path.c_str(), reason.c_str()));
        }
    }
    return result;
}
} // namespace textfamily
