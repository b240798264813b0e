/*
 * Saves the page text under one fixed name in the log folder; a missing folder and a failed write
 * both give an empty path.
 */
#include "BaseLib/HttpClient/ErrorPageFile.h"

#include "Platform/PlatformFile.h"
#include "Platform/StandardFolders.h"
#include "Platform/TemporaryFile.h"

std::string KeepErrorPageFile(const std::string &page)
{
    const std::string folder = platform::LogFolder(platform::TemporaryFilesOwner());
    if (folder.empty())
        return {};
    const std::string path = folder + "/httperror.htm";
    int error = 0;
    if (!platform::WriteFileAtomically(platform::FilePath::Utf8(path), page, error))
        return {};
    return path;
}
