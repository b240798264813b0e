// Downloads through the file pages: ranged, packed as ZIP, and a directory tree mirrored onto a folder.
#include <filesystem>
#include <vector>

#include "BaseLib/BaseClass/BaseFunctionFile.h"
#include "BaseLib/BaseClass/BaseFunctionPath.h"
#include "BaseLib/BaseClass/BaseFunctionState.h"
#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/ProgressInfo.h"
#include "BaseLib/HttpClient/HttpDownload.h"
#include "BaseLib/HttpClient/ServerFileClient.h"
#include "BaseLib/HttpClient/ServerFileItems.h"
#include "Platform/PlatformFile.h"

namespace
{
// The progress state that means the user stopped the transfer. ReceiveInto looks for it after each
// piece, and DownloadFileInZIP leaves it in place when it reports the outcome.
constexpr std::int32_t kStoppedByUser = 3;
const char kStopped[] = "用户停止了下载文件";

// Removes one character at most, so "a//" becomes "a/". The text is taken by value and the
// caller's string stays as it is; the empty test is needed because back() on an empty string is
// undefined.
std::string TrimOne(std::string text, char last)
{
    if (!text.empty() && text.back() == last)
        text.pop_back();
    return text;
}

// The overload with an error code does not throw. A path that does not exist answers false, as it
// must for a file about to be downloaded for the first time.
bool IsLink(const std::string &path)
{
    std::error_code error;
    return std::filesystem::is_symlink(platform::FilePath::Ansi(path).Native(), error);
}
} // namespace

// Copies count bytes from the open connection to the file's current position. The caller must have
// sent the request with Call, which leaves the connection open, and must have positioned the file;
// closing both stays with the caller. The offset only shifts the progress display. With
// stopIsQuiet a stop by the user returns the bytes written so far instead of -1, though the error
// text is set either way.
std::int64_t CServerFileClient::ReceiveInto(CFile &file, std::int64_t count, std::int64_t offset, bool stopIsQuiet)
{
    // The announced file goes to disk, not memory: the reply may bring it beyond the reply limit.
    GetHttpSocket().AllowReplyFile(count);
    CProgressInfo *progress = GetProgressInfo();
    std::vector<unsigned char> buffer(static_cast<std::size_t>(kBufferSize));
    std::int64_t written = 0;
    while (written < count)
    {
        // The last piece is cut to what is still missing, so nothing beyond the file body is read:
        // 250000 bytes ask for at most 102400, 102400 and then 45200. The minimum is taken in 64
        // bits, before the cast, so a large remainder cannot overflow.
        const auto wanted = static_cast<std::int32_t>(std::min<std::int64_t>(kBufferSize, count - written));
        const std::int32_t got = ReadData(buffer.data(), wanted);
        // The loop runs only while bytes are missing, so zero is as much a failure as a negative
        // value; accepting it could repeat the read forever on a connection that has ended.
        if (got <= 0)
        {
            SetErrorMessage(FormatText("从服务器接收文件内容错误：实际接收到的数据（%lld）比需要的数据（%lld）少",
                                       static_cast<long long>(written), static_cast<long long>(count)));
            return -1;
        }
        if (!file.Write(buffer.data(), static_cast<std::size_t>(got)))
        {
            SetErrorMessage(FormatText("写入文件（%s）错误", file.GetFilePath().c_str()));
            return -1;
        }
        // A read may bring less than was wanted, so the count follows what really arrived.
        written += got;
        if (progress == nullptr)
            continue;
        // Counts from the start of the whole file: 500 bytes received after an offset of 1000 show
        // as 1500.
        progress->SetDoneSize(offset + written);
        if (progress->GetState() == kStoppedByUser)
        {
            SetErrorMessage(kStopped);
            return stopIsQuiet ? written : -1;
        }
    }
    return written;
}

// Fetches a part of a file into the same place of the local file. How much is read follows the
// size the server announces in its reply, not the count that was asked for.
std::int64_t CServerFileClient::DownloadVDirFile(const std::string &virtualPath, const std::string &localPath,
                                                 std::int64_t offset, std::int64_t count,
                                                 const std::string &systemName)
{
    std::string url;
    if (!FindPage(1001, "没有设置下载文件的服务页面", url))
        return -1;
    if (offset < 0)
        offset = 0;
    RefPtr<CExtendDataSection> request = NewRequest();
    request->AddStringItem(DataItem::virtualDirName, virtualPath.c_str());
    request->AddStringItem(DataItem::systemName, systemName.c_str());
    request->AddInt4Item(DataItem::filePosition, static_cast<int>(offset));
    request->AddInt4Item(DataItem::fileSize, static_cast<int>(count));
    RefPtr<CExtendDataSection> reply;
    std::int64_t announced = -1;
    // The local file is opened only after the server has announced a size, so a refused request
    // leaves it untouched. Call does not close the connection, which is why each early return from
    // here on closes it.
    if (Call(url, request.Get(), reply) == -1 || !fileitems::ReadSize(reply.Get(), DataItem::fileSize, announced) ||
        announced < 0)
    {
        Close();
        return -1;
    }
    CFile file;
    // modeNoTruncate keeps the existing bytes, since those before the offset belong to the result.
    if (OpenFileWithPath(file, localPath, CFile::modeReadWrite | CFile::shareDenyNone | CFile::modeNoTruncate, 4) != 0)
    {
        std::string text;
        // The last error is fetched before Close, because further calls may replace it.
        TakeLastErrorText(text);
        SetErrorMessage(text);
        Close();
        return -1;
    }
    CProgressInfo *progress = GetProgressInfo();
    if (progress != nullptr)
    {
        progress->Start();
        progress->SetTotalSize(offset + announced);
    }
    std::int64_t written = -1;
    // Without the right position the data would overwrite the part that has to stay, so nothing is
    // received when the seek lands elsewhere.
    if (file.Seek(offset, CFile::begin) == offset)
        written = ReceiveInto(file, announced, offset, false);
    else
        SetErrorMessage(FormatText("写入文件（%s）错误", localPath.c_str()));
    file.SetLength(static_cast<std::uint64_t>(offset + announced));
    file.Close();
    Close();
    if (progress != nullptr)
    {
        // A failed transfer has -1 in written, which counts as zero here so that the display does
        // not fall below the offset.
        progress->SetDoneSize(offset + std::max<std::int64_t>(written, 0));
        progress->Complete();
    }
    return written;
}

std::int64_t CServerFileClient::DownloadVDirFile(const std::string &virtualPath, const std::string &localPath,
                                                 const std::string &systemName)
{
    // The -1 goes to the server as the requested size; reading still ends at the size the reply
    // announces.
    return DownloadVDirFile(virtualPath, localPath, 0, -1, systemName);
}

// Receives the packed file from its beginning, without an offset. Once the page is found, every
// outcome runs through the one Close and progress report at the end, and written stays -1 until
// ReceiveInto has delivered.
std::int64_t CServerFileClient::DownloadFileInZIP(const std::string &virtualPath, const std::string &pathName,
                                                  const std::string &localFile, const std::string &systemName,
                                                  const std::string &versionText)
{
    std::string url;
    if (!FindPage(1004, "没有设置下载文件的服务页面", url))
        return -1;
    CProgressInfo *progress = GetProgressInfo();
    if (progress != nullptr)
        progress->Start();
    RefPtr<CExtendDataSection> request = NewRequest();
    request->AddStringItem(DataItem::virtualDirName, virtualPath.c_str());
    request->AddStringItem(DataItem::systemName, systemName.c_str());
    request->AddStringItem(DataItem::pathName, pathName.c_str());
    // The version section is left out altogether when there is no version text, instead of being
    // sent empty.
    if (!versionText.empty())
        request->AddSection(DataItem::VersionSection)->AddStringItem(DataItem::stringData, versionText.c_str());
    RefPtr<CExtendDataSection> reply;
    std::int64_t announced = -1;
    std::int64_t written = -1;
    if (Call(url, request.Get(), reply) != -1 && fileitems::ReadSize(reply.Get(), DataItem::fileSize, announced) &&
        announced >= 0)
    {
        CFile file;
        if (OpenFileWithPath(file, localFile, CFile::modeReadWrite | CFile::shareDenyNone, 0) != 0)
        {
            std::string text;
            TakeLastErrorText(text);
            SetErrorMessage(text);
        }
        else
        {
            // The total is known only from the reply, so it is set here and not together with
            // Start.
            if (progress != nullptr)
                progress->SetTotalSize(announced);
            written = ReceiveInto(file, announced, 0, false);
            file.Close();
        }
    }
    Close();
    if (progress != nullptr)
    {
        // An empty file gives 0 and counts as finished; only -1 is a failure.
        if (written == -1)
        {
            // A stop by the user ends as stopped, not as a finished file.
            progress->SetMessage(GetErrorMessage());
            if (progress->GetState() != kStoppedByUser)
                progress->SetState(10);
        }
        else
        {
            progress->Complete();
        }
    }
    return written;
}

// One request brings the directory tree; the files themselves are then fetched by URL in
// MirrorLevel, each by a download object of its own, so this connection can be closed before the
// first of them.
std::int32_t CServerFileClient::DownloadVDirTree(const std::string &virtualDirectory, const std::string &localFolder,
                                                 const std::string &systemName)
{
    std::string url;
    if (!FindPage(1005, "没有设置获取虚拟目录文件结构的服务页面", url))
        return -1;
    RefPtr<CExtendDataSection> request = NewRequest();
    request->AddStringItem(DataItem::virtualDirName, virtualDirectory.c_str());
    request->AddStringItem(DataItem::systemName, systemName.c_str());
    RefPtr<CExtendDataSection> reply;
    const std::int32_t result = CallAndClose(url, request.Get(), reply);
    // MirrorLevel uses the tree without a null test, so a missing reply has to end here.
    if (result == -1 || !reply)
        return -1;
    const std::string base = FormatText("%s://%s/%s", GetSystemScheme().c_str(), GetSystemURL().c_str(),
                                        virtualDirectory.c_str());
    return MirrorLevel(reply.Get(), base, localFolder);
}

// Mirrors one directory, first its files and then, by recursion, its subdirectories, and returns
// the number of files below it. The first error ends the whole run with -1; files already fetched
// stay on disk. Local files that the server does not list are not removed.
std::int32_t CServerFileClient::MirrorLevel(CExtendData *tree, const std::string &baseURL,
                                            const std::string &localFolder)
{
    // Removes a closing slash so that joining adds just one: "docs/" and "a.txt" give
    // "docs/a.txt", not "docs//a.txt".
    const std::string base = TrimOne(baseURL, '/');
    const std::string folder = TrimOne(TrimOne(localFolder, '\\'), '/');
    // Created before the entries are looked at, so a directory without files also appears locally.
    if (CreateDirectoryPath(folder) != 0)
    {
        std::string text;
        TakeLastErrorText(text);
        SetErrorMessage(text);
        return -1;
    }
    std::int32_t count = 0;
    CExtendDataArray files;
    tree->CollectByPath(files, DataItem::FileSection, DataItem::FileSection, -1);
    for (const RefPtr<CExtendData> &entry : files)
    {
        const std::string name = entry->GetString(DataItem::fileName);
        const std::string written = entry->GetString(DataItem::lastWriteTime);
        std::int64_t size = 0;
        // An entry that lacks its name, time or a readable size is passed over and not counted; it
        // does not end the run.
        if (name.empty() || written.empty() || !fileitems::ReadSize(entry.Get(), DataItem::fileSize, size))
            continue;
        const std::string local = FormatText("%s/%s", folder.c_str(), name.c_str());
        // The name is tested before anything is read or written under it. The link test is needed
        // as well, because writing to a link would change the file it points to, which may lie
        // outside the folder.
        if (!IsPlainEntryName(name) || IsLink(local))
        {
            SetErrorMessage(FormatText("服务器返回的文件名（%s）不能用作本地文件名", name.c_str()));
            return -1;
        }
        WIN32_FIND_DATA found;
        std::time_t serverTime = 0;
        // A file counts as current when it is no folder, its write time equals the server's and
        // the low 32 bits of the size agree. If one of these tests fails, or the server's time
        // cannot be parsed, the file goes to the download below.
        if (PathExists(local, found) == 0 && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            ParseTimeString(written.c_str(), serverTime) == 0 &&
            FileTimeToTimeValue(found.ftLastWriteTime) == serverTime &&
            found.nFileSizeLow == static_cast<std::uint32_t>(size & 0xFFFFFFFF))
        {
            ++count;
            continue;
        }
        const std::string fileURL = FormatText("%s/%s", base.c_str(), name.c_str());
        auto download = MakeRef<CHttpDownload>();
        if (download->DownloadFile(fileURL, local, GetProgressInfo(), CHttpDownload::CompareAll) < 0)
        {
            // The reason lives in the download object, so it is copied into this client's message
            // together with the URL before the object is released.
            SetErrorMessage(FormatText("下载文件（%s）时出现错误：%s", fileURL.c_str(),
                                       download->GetErrorMessage().c_str()));
            return -1;
        }
        ++count;
    }
    CExtendDataArray directories;
    tree->CollectByPath(directories, DataItem::DirectorySection, DataItem::DirectorySection, -1);
    for (const RefPtr<CExtendData> &entry : directories)
    {
        std::string name;
        // The directory's own name item comes first; fileName is only asked for when that is
        // missing.
        if (entry->GetString(DataItem::virtualDirName, name) == -1)
            entry->GetString(DataItem::fileName, name);
        // Unlike an incomplete file entry, this ends the run: with an empty name the local path
        // would be the folder itself, and the subdirectory's contents would land among its
        // parent's files.
        if (name.empty())
        {
            SetErrorMessage("扩展数据中不包含子目录名称");
            return -1;
        }
        const std::string local = FormatText("%s/%s", folder.c_str(), name.c_str());
        // Tested before the recursion, which would otherwise create and fill folders wherever a
        // link of that name points.
        if (!IsPlainEntryName(name) || IsLink(local))
        {
            SetErrorMessage(FormatText("服务器返回的目录名（%s）不能用作本地目录名", name.c_str()));
            return -1;
        }
        // The entry serves as the tree of the next level, with its name added to both the URL and
        // the local path, so the two stay in step.
        const std::int32_t below = MirrorLevel(entry.Get(), FormatText("%s/%s", base.c_str(), name.c_str()), local);
        // Caught before the addition, where -1 would merely lower the count by one and hide the
        // failure.
        if (below == -1)
            return -1;
        count += below;
    }
    return count;
}
