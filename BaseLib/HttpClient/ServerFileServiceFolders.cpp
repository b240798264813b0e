// Folder uploads through the file service: every matching file of a local folder (and of its subfolders
// when asked) goes to the same place under a physical or a virtual folder, with names the server takes.
#include <fnmatch.h>

#include <vector>

#include "BaseLib/Core/BaseFunctionFolder.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/HttpClient/ServerFileClient.h"
#include "Platform/CodePage.h"

namespace
{
// The entries directly inside a folder, in name order.
struct FolderEntries
{
    std::string folder;
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

// The walk reports "<folder>/<name>"; the name is what follows the folder as given.
std::string EntryName(const FolderEntries &entries, const std::string &path)
{
    return path.size() > entries.folder.size() ? path.substr(entries.folder.size() + 1) : std::string();
}

int EnterFolder(const std::string &path, int *descend, void *user)
{
    auto *entries = static_cast<FolderEntries *>(user);
    if (path == entries->folder)
        return 1;
    entries->folders.push_back(EntryName(*entries, path));
    *descend = 0;
    return 1;
}

int FoundFile(const std::string &path, void *user)
{
    auto *entries = static_cast<FolderEntries *>(user);
    entries->files.push_back(EntryName(*entries, path));
    return 1;
}

bool MatchesMask(const std::string &mask, const std::string &name)
{
    if (mask.empty() || mask == "*" || mask == "*.*")
        return true;
    return ::fnmatch(platform::ToUtf8(mask).c_str(), platform::ToUtf8(name).c_str(), 0) == 0;
}

// One name of the target path: besides the page renaming, "·" may become '_', and a separator or drive
// colon that a local name can hold on this system never reaches the server as one. GBK aware, so the
// second byte of a double-byte character is never taken for '\'.
std::string TargetName(const std::string &name, bool folder, bool replaceMiddleDot)
{
    const std::string renamed = CServerFileClient::ServerFileName(name, folder);
    std::string target;
    target.reserve(renamed.size());
    for (std::size_t i = 0; i < renamed.size(); ++i)
    {
        const auto lead = static_cast<unsigned char>(renamed[i]);
        if (lead >= 0x81 && lead <= 0xFE && i + 1 < renamed.size())
        {
            const bool middleDot = lead == 0xA1 && static_cast<unsigned char>(renamed[i + 1]) == 0xA4;
            if (middleDot && replaceMiddleDot)
                target += '_';
            else
                target.append(renamed, i, 2);
            ++i;
            continue;
        }
        const char c = renamed[i];
        target += (c == '\\' || c == '/' || c == ':') ? '_' : c;
    }
    return target;
}

// Whether the last character is that single-byte one (and not the second byte of a GBK character).
bool EndsWithSingleByte(const std::string &text, char c)
{
    std::size_t i = 0;
    bool last = false;
    while (i < text.size())
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        const bool pair = lead >= 0x81 && lead <= 0xFE && i + 1 < text.size();
        last = !pair && text[i] == c;
        i += pair ? 2 : 1;
    }
    return last;
}

struct WalkStyle
{
    char separator;
    bool replaceMiddleDot;
    std::int32_t (CServerFileClient::*upload)(const std::string &localFile, const std::string &target);
};
constexpr WalkStyle kPhysical{'\\', true, &CServerFileClient::ServiceUploadFile};
constexpr WalkStyle kVirtual{'/', false, &CServerFileClient::ServiceUploadVDirFile};

std::int32_t UploadWalk(CServerFileClient &client, const std::string &pattern, const std::string &targetFolder,
                        bool recursive, const WalkStyle &style)
{
    const std::size_t slash = pattern.find_last_of('/');
    FolderEntries entries;
    entries.folder = slash == std::string::npos ? std::string(".") : pattern.substr(0, slash);
    const std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    std::string target = targetFolder;
    if (EndsWithSingleByte(target, style.separator))
        target.pop_back();
    TravelDirectory(entries.folder, EnterFolder, nullptr, FoundFile, &entries);

    const char separator[2] = {style.separator, '\0'};
    std::int32_t count = 0;
    for (const std::string &name : entries.files)
    {
        if (name.empty() || !MatchesMask(mask, name))
            continue;
        auto fileClient = MakeRef<CServerFileClient>();
        fileClient->CopySettings(&client);
        const std::string local = FormatText("%s/%s", entries.folder.c_str(), name.c_str());
        const std::string remote = target + separator + TargetName(name, false, style.replaceMiddleDot);
        if (((*fileClient).*style.upload)(local, remote) == -1)
        {
            client.SetErrorCode(fileClient->GetErrorCode());
            client.SetErrorMessage(fileClient->GetErrorMessage());
            return -1;
        }
        ++count;
    }
    if (!recursive)
        return count;
    for (const std::string &name : entries.folders)
    {
        if (name.empty() || name.front() == '.')
            continue;
        const std::int32_t below =
            UploadWalk(client, FormatText("%s/%s/*.*", entries.folder.c_str(), name.c_str()),
                       target + separator + TargetName(name, true, style.replaceMiddleDot), recursive, style);
        if (below == -1)
            return -1;
        count += below;
    }
    return count;
}
} // namespace

std::int32_t CServerFileClient::ServiceUploadFiles(const std::string &pattern, const std::string &physicalFolder,
                                                   bool recursive)
{
    return UploadWalk(*this, pattern, physicalFolder, recursive, kPhysical);
}

std::int32_t CServerFileClient::ServiceUploadVDirFiles(const std::string &pattern, const std::string &virtualFolder,
                                                       bool recursive)
{
    return UploadWalk(*this, pattern, virtualFolder, recursive, kVirtual);
}
