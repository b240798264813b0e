// Uploads through the file pages: a file in resumable pieces, a memory buffer, whole folders.
#include <fnmatch.h>

#include <limits>
#include <vector>

#include "BaseLib/BaseClass/BaseFunctionFile.h"
#include "BaseLib/BaseClass/BaseFunctionState.h"
#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/Core/BaseFunctionFolder.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/ProgressInfo.h"
#include "BaseLib/HttpClient/ServerFileClient.h"
#include "BaseLib/HttpClient/ServerFileItems.h"
#include "Platform/CodePage.h"

namespace
{
// UploadFile compares the progress state with this value before each attempt and gives up when
// they match.
constexpr std::int32_t kStoppedByUser = 3;

// What differs between the two ways of uploading: the page asked about the file first, the page
// that takes the pieces, and how often one piece is tried.
struct UploadVariant
{
    std::int32_t preparePage;
    std::int32_t uploadPage;
    int attempts;
};
constexpr UploadVariant kWithSystemName{1007, 1002, 10};
constexpr UploadVariant kWithProgress{1010, 1011, 20};

// The entries directly inside a folder, in name order.
struct FolderListing
{
    // Has to be spelled exactly as the walk reports it, because EnterFolder recognises the
    // starting folder by comparing strings.
    std::string root;
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

// Accepts both separators: "in/sub\a.txt" gives "a.txt". A path without a separator comes back
// whole, and one that ends in a separator gives an empty name.
std::string LastPart(const std::string &path)
{
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Keeps the walk on one level: the root is entered, while any other folder is only noted and not
// descended into. UploadFiles does the recursion itself, since it has to build a remote name for
// each level.
int EnterFolder(const std::string &path, int *descend, void *user)
{
    auto *listing = static_cast<FolderListing *>(user);
    if (path == listing->root)
        return 1;
    listing->folders.push_back(LastPart(path));
    *descend = 0;
    return 1;
}

int FoundFile(const std::string &path, void *user)
{
    static_cast<FolderListing *>(user)->files.push_back(LastPart(path));
    return 1;
}

bool MatchesMask(const std::string &mask, const std::string &name)
{
    // "*.*" has to be handled before fnmatch, which would demand a dot and so miss a name such as
    // "README".
    if (mask.empty() || mask == "*" || mask == "*.*")
        return true;
    return ::fnmatch(platform::ToUtf8(mask).c_str(), platform::ToUtf8(name).c_str(), 0) == 0;
}
} // namespace

// Makes a name fit for the pages. As a file, "my file.v1.2.txt" becomes "my_file-v1-2.txt",
// keeping the last dot for the extension; as a folder, "site v1.2" becomes "site_v1-2".
std::string CServerFileClient::ServerFileName(const std::string &name, bool folder)
{
    std::string renamed = name;
    const std::size_t lastDot = renamed.rfind('.');
    // Going byte by byte does not split GBK characters: their second byte is 0x40 or higher, above
    // the codes of space, '%' and '.'.
    for (std::size_t i = 0; i < renamed.size(); ++i)
    {
        char &c = renamed[i];
        if (c == ' ')
            c = '_';
        else if (c == '%')
            c = '-';
        else if (c == '.' && (folder || i != lastDot))
            c = '-';
    }
    return renamed;
}

// Asks the prepare page what the server already has, then posts the rest in pieces, each in its
// own request. Returns -1 on failure, 0 when nothing had to be sent, and otherwise the result of
// the last piece.
std::int32_t CServerFileClient::UploadFile(const std::string &localFile, const std::string &virtualPath,
                                           const std::string *systemName)
{
    const UploadVariant &variant = systemName != nullptr ? kWithSystemName : kWithProgress;
    // Progress is reported only without a system name; in the other variant the pointer stays null
    // and the stop check is skipped as well.
    CProgressInfo *progress = systemName == nullptr ? GetProgressInfo() : nullptr;
    std::string prepareURL;
    std::string uploadURL;
    // Both addresses are looked up before any request, so a missing upload page is noticed before
    // the server is asked to prepare.
    if (!FindPage(variant.preparePage, "没有设置准备上传文件的服务页面", prepareURL) ||
        !FindPage(variant.uploadPage, "没有设置上传文件的服务页面", uploadURL))
        return -1;
    WIN32_FIND_DATA found;
    if (!FindLocalFile(localFile, found))
        return -1;
    const std::int64_t size = (static_cast<std::int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    // The pages take sizes and positions as 32-bit numbers.
    if (size > std::numeric_limits<std::int32_t>::max())
    {
        SetErrorMessage(FormatText("要上传的文件 %s 太大", localFile.c_str()));
        return -1;
    }
    std::string written;
    FormatDateTime(FileTimeToTimeValue(found.ftLastWriteTime), written);

    RefPtr<CExtendDataSection> prepare = NewRequest();
    prepare->AddStringItem(DataItem::virtualDirName, virtualPath.c_str());
    if (systemName != nullptr)
        prepare->AddStringItem(DataItem::systemName, systemName->c_str());
    // The cast loses nothing, because sizes above 2147483647 were turned away before.
    prepare->AddInt4Item(DataItem::fileSize, static_cast<int>(size));
    prepare->AddStringItem(DataItem::lastWriteTime, written.c_str());
    RefPtr<CExtendDataSection> reply;
    const std::int32_t prepared = CallAndClose(prepareURL, prepare.Get(), reply);
    if (prepared == -1)
        return -1;
    // A call that did not fail may still leave no reply, so the pointer is tested before the
    // section is looked up.
    const RefPtr<CExtendData> state = reply ? AdoptRef(reply->FindChild(DataItem::FileSection)) : nullptr;
    if (!state)
    {
        SetErrorMessage("服务器没有返回要上传文件的存在情况");
        return -1;
    }
    // Without a state item the file counts as 'N', and without a readable position the upload
    // starts at byte 0.
    char exists = 'N';
    state->GetChar(DataItem::charData, exists, 'N');
    std::int64_t position = 0;
    if (!fileitems::ReadSize(state.Get(), DataItem::filePosition, position))
        position = 0;
    // 'X' ends the upload with success and no content sent. The progress still runs to its full
    // size so that an observer sees it finish.
    if (exists == 'X')
    {
        if (progress != nullptr)
        {
            progress->Start();
            progress->SetTotalSize(size);
            progress->SetDoneSize(size);
            progress->Complete();
        }
        return 0;
    }
    if (exists != 'N' && exists != 'P')
    {
        SetErrorMessage(FormatText("准备上传文件时，服务器端返回了错误的文件存在状态：%c", exists));
        return -1;
    }
    // The position comes from the server and is used for the seek and the subtraction below, so it
    // must lie within the file. Equal to the size is allowed: nothing remains and the loop does
    // not run.
    if (position < 0 || position > size)
    {
        SetErrorMessage(FormatText("准备上传文件时，服务器端返回了错误的续传位置：%lld", static_cast<long long>(position)));
        return -1;
    }
    // An empty file has no piece to post, so the prepare call was its only request.
    if (size == 0)
        return 0;

    if (progress != nullptr)
        progress->Start();
    CFile file;
    CFileException error;
    if (!file.Open(localFile, CFile::modeRead | CFile::shareDenyWrite, &error))
    {
        SetErrorMessage(FormatText("不能打开要上传的文件：%s", localFile.c_str()));
        return -1;
    }
    if (file.Seek(position, CFile::begin) != position)
    {
        SetErrorMessage(FormatText("从文件 %s 中读取内容错误", localFile.c_str()));
        return -1;
    }
    std::vector<unsigned char> buffer(static_cast<std::size_t>(kBufferSize));
    if (progress != nullptr)
        progress->SetTotalSize(size);
    std::int32_t result = 0;
    // With 1000000 bytes and a position of 600000, 400000 remain and the first piece is posted for
    // position 600000. position + remaining equals size before and after each piece.
    std::int64_t remaining = size - position;
    while (remaining > 0)
    {
        const auto piece = static_cast<std::int32_t>(std::min<std::int64_t>(kBufferSize, remaining));
        // Each piece is read once, outside the retry loop. Retries send the same buffer, so the
        // file pointer need not be moved back.
        if (file.Read(buffer.data(), static_cast<std::size_t>(piece)) != piece)
        {
            SetErrorMessage(FormatText("从文件 %s 中读取内容错误", localFile.c_str()));
            return -1;
        }
        bool sent = false;
        for (int attempt = 0; attempt < variant.attempts && !sent; ++attempt)
        {
            // Tested before each attempt, so a stop takes effect between requests and not within
            // one. It returns -1 without setting a message.
            if (progress != nullptr && progress->GetState() == kStoppedByUser)
                return -1;
            // A fresh client per attempt keeps the connection and error state of a failed try out
            // of the next one.
            auto client = MakeRef<CServerFileClient>();
            client->CopySettings(this);
            RefPtr<CExtendDataSection> request = NewRequest();
            request->AddStringItem(DataItem::virtualDirName, virtualPath.c_str());
            if (systemName != nullptr)
                request->AddStringItem(DataItem::systemName, systemName->c_str());
            // Here fileSize is the length of this piece, whereas the prepare request gave the
            // whole file's size under the same item.
            request->AddInt4Item(DataItem::fileSize, piece);
            request->AddInt4Item(DataItem::filePosition, static_cast<int>(position));
            // Only the last piece carries the write time.
            if (remaining == piece)
                request->AddStringItem(DataItem::lastWriteTime, written.c_str());
            // The piece follows the request block in the body, so its length has to be known
            // before the post begins.
            client->SetExtraContentLength(piece);
            CExtendDataSection *pieceReply = nullptr;
            std::int32_t outcome = client->BeginHttpFilePost(uploadURL, request.Get());
            if (outcome == 0)
                outcome = client->WriteHttpFile(buffer.data(), piece);
            if (outcome == 0)
                outcome = client->ReadHttpFileReply(pieceReply);
            const RefPtr<CExtendDataSection> confirmation = AdoptRef(pieceReply);
            client->Close();
            if (outcome == -1)
            {
                // The client goes away with this attempt, so its error is kept here; after the
                // last attempt the caller sees the latest failure.
                SetErrorCode(client->GetErrorCode());
                SetErrorMessage(client->GetErrorMessage());
                continue;
            }
            sent = true;
            result = outcome;
        }
        if (!sent)
            return -1;
        // Moves on only after a piece went through, so a retry repeats the same position.
        position += piece;
        remaining -= piece;
        if (progress != nullptr)
        {
            progress->SetDoneSize(position);
            if (remaining == 0)
                progress->Complete();
        }
    }
    return result;
}

std::int32_t CServerFileClient::UploadVDirFile(const std::string &localFile, const std::string &virtualPath,
                                               const std::string &systemName)
{
    // The address of a reference is never null, so even an empty systemName selects the system
    // name variant.
    return UploadFile(localFile, virtualPath, &systemName);
}

std::int32_t CServerFileClient::UploadVDirFile2(const std::string &localFile, const std::string &virtualPath)
{
    return UploadFile(localFile, virtualPath, nullptr);
}

// One request on this client itself, with no prepare call, no resuming and no retries. A null
// pointer is accepted only with length 0.
std::int32_t CServerFileClient::UploadVDirData(const void *bytes, std::int32_t length, const std::string &virtualPath)
{
    std::string url;
    if (!FindPage(1011, "没有设置上传文件的服务页面", url))
        return -1;
    if (length < 0 || (bytes == nullptr && length > 0))
        return -1;
    RefPtr<CExtendDataSection> request = NewRequest();
    request->AddStringItem(DataItem::virtualDirName, virtualPath.c_str());
    request->AddInt4Item(DataItem::fileSize, length);
    request->AddInt4Item(DataItem::filePosition, 0);
    SetExtraContentLength(length);
    std::int32_t result = PostRequest(url, request.Get());
    if (result == 0 && length > 0)
        result = SendData(bytes, length);
    // Sent is not stored: the page's confirmation decides.
    if (result == 0)
    {
        CExtendDataSection *replyPointer = nullptr;
        result = ReadReply(replyPointer);
        // The reply's content is not used; adopting it just releases it, and result alone tells
        // the outcome.
        const RefPtr<CExtendDataSection> reply = AdoptRef(replyPointer);
    }
    else if (GetErrorMessage().empty())
    {
        // Fills in the socket's text only when no message is set, so a more specific one is kept.
        SetErrorMessage(GetHttpSocket().GetErrorMessage());
    }
    // This client can be used again, so the extra length is cleared; otherwise a later request
    // would announce bytes that never follow.
    SetExtraContentLength(0);
    Close();
    return result;
}

// Uploads the matching files of one folder, then calls itself for the subfolders. Returns the
// number of files uploaded, or -1 at the first failure; files sent before it stay on the server.
std::int32_t CServerFileClient::UploadFiles(const std::string &pattern, const std::string &virtualDirectory,
                                            const std::string *systemName, bool recursive)
{
    std::size_t separator = pattern.rfind('\\');
    if (separator == std::string::npos)
        separator = pattern.rfind('/');
    const std::string folder = separator == std::string::npos ? std::string(".") : pattern.substr(0, separator);
    const std::string mask = separator == std::string::npos ? pattern : pattern.substr(separator + 1);
    std::string directory = virtualDirectory;
    // Targets are joined with '/', so "/docs/" is cut to "/docs" to avoid a double separator.
    if (!directory.empty() && directory.back() == '/')
        directory.pop_back();
    const bool renaming = systemName == nullptr;

    FolderListing listing;
    listing.root = folder;
    // The listing is complete before the first upload starts.
    TravelDirectory(folder, EnterFolder, nullptr, FoundFile, &listing);
    std::int32_t count = 0;
    for (const std::string &name : listing.files)
    {
        if (!MatchesMask(mask, name))
            continue;
        const std::string remote = renaming ? ServerFileName(name, false) : name;
        auto client = MakeRef<CServerFileClient>();
        client->CopySettings(this);
        const std::string local = FormatText("%s/%s", folder.c_str(), name.c_str());
        const std::string target = FormatText("%s/%s", directory.c_str(), remote.c_str());
        const std::int32_t result =
            renaming ? client->UploadVDirFile2(local, target) : client->UploadVDirFile(local, target, *systemName);
        if (result == -1)
        {
            SetErrorCode(client->GetErrorCode());
            SetErrorMessage(client->GetErrorMessage());
            return -1;
        }
        ++count;
    }
    if (!recursive)
        return count;
    for (const std::string &name : listing.folders)
    {
        // Skips "." and ".." along with hidden folders; files whose names start with a dot are not
        // skipped.
        if (name.empty() || name.front() == '.')
            continue;
        const std::string remote = renaming ? ServerFileName(name, true) : name;
        const std::int32_t below =
            UploadFiles(FormatText("%s/%s/*.*", folder.c_str(), name.c_str()),
                        FormatText("%s/%s", directory.c_str(), remote.c_str()), systemName, recursive);
        // The nested call ran on this same object, so the error is already in place.
        if (below == -1)
            return -1;
        count += below;
    }
    return count;
}

std::int32_t CServerFileClient::UploadVDirFiles2(const std::string &pattern, const std::string &virtualDirectory,
                                                 bool recursive)
{
    return UploadFiles(pattern, virtualDirectory, nullptr, recursive);
}

std::int32_t CServerFileClient::UploadVDirFiles(const std::string &pattern, const std::string &virtualDirectory,
                                                const std::string &systemName, bool recursive)
{
    return UploadFiles(pattern, virtualDirectory, &systemName, recursive);
}

std::int32_t CServerFileClient::UploadVDirFolder2(const std::string &localFolder, const std::string &virtualDirectory)
{
    // The folder's content goes straight into virtualDirectory: "/data/site/a.txt" sent to "/www"
    // becomes "/www/a.txt", without "site" in between.
    return UploadVDirFiles2(FormatText("%s/*.*", localFolder.c_str()), virtualDirectory, true);
}
