#include "BaseLib/HttpClient/ErrorPageFile.h"

#include "Platform/File.h"
#include "Platform/StandardFolders.h"
#include "Platform/TemporaryFile.h"

std::string KeepErrorPageFile(const std::string &page)
{
    const std::string folder = platform::LogFolder(platform::TemporaryFilesOwner());
    std::string path;
    int error = 0;
    if (folder.empty() || !platform::CreateTemporaryFile(folder, "httperror-", ".htm", path, error))
        return {};
    platform::File file = platform::File::Open(platform::FilePath::Utf8(path), platform::File::Access::ReadWrite, error);
    if (!file.IsOpen() || !file.Write(page))
        return {};
    return path;
}
