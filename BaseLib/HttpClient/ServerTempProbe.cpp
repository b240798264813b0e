// Whether the server and this computer share the temporary folder.
#include <unistd.h>

#include "BaseLib/BaseClass/BaseFunctionFile.h"
#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "BaseLib/HttpClient/ServerFileClient.h"
#include "Platform/PlatformFile.h"

namespace
{
// The file-information page's answer for a file it found.
constexpr std::int32_t kFileFound = 100;
} // namespace

// Makes a file named after the current time in the local temporary folder and asks the server
// about that same path. Returns 0 when the server finds it and 1 when it answers otherwise; a
// failure to create the file or to ask is thrown.
std::int32_t CServerClient::ProbeTempFileOnServer()
{
    std::string folder;
    std::string stamp;
    GetCurrentTimeStamp(stamp);
    CFile file;
    if (GetTempFolder(folder) != 0 ||
        OpenFileWithPath(file, folder + "/" + stamp + ".id", CFile::modeReadWrite | CFile::shareDenyNone, 0) != 0)
    {
        SetErrorMessage("创建临时文件错误");
        throw CThrow(-1, "创建临时文件错误");
    }
    const std::string path = file.GetFilePath();
    // Closing leaves the file on disk. It must stay there until the query has returned, and is
    // then deleted before any outcome is handled.
    file.Close();
    auto client = MakeRef<CServerFileClient>();
    client->CopySettings(this);
    ServerFileInfo info;
    const std::int32_t result = client->GetFileInfo(path, info);
    ::unlink(platform::FilePath::Ansi(path).Native().c_str());
    if (result != -1 && info.pageCode == kFileFound)
        return 0;
    if (result == -1)
    {
        SetErrorCode(client->GetErrorCode());
        SetErrorMessage(client->GetErrorMessage());
        // An error code of 0 is replaced by -1, so the exception never carries the success value.
        throw CThrow(client->GetErrorCode() != 0 ? client->GetErrorCode() : -1, client->GetErrorMessage());
    }
    return 1;
}
