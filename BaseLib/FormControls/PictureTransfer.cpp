/*
 * Sends picture files to the server's upload page and collects the ids that come back. AddFile
 * records a path together with its size at that moment; Upload lists names and sizes in the
 * request block and announces their sum as extra content; StreamFiles then delivers the bytes from
 * within SendRequest, through OnBeforeReply. The path list, the size list and the total are shared
 * between these steps, so Upload empties them before it lists anything.
 */
#include "BaseLib/FormControls/PictureTransfer.h"

#include "BaseLib/BaseClass/BaseFunctionFile.h"
#include "BaseLib/BaseClass/BaseFunctionPath.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/DataReceiver.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/RefPtr.h"
#include "Platform/PlatformFile.h"

#include <fstream>

namespace
{
constexpr std::int32_t kPieceSize = 4096;
} // namespace

// Both the desktop id and the system address must be set before the page address is looked up. The
// caller supplies the text for a missing page, so each transfer can name its own service.
std::int32_t PrepareTransferRequest(CServerClient &client, std::int32_t pageID, const char *notConfigured,
                                    std::string &url)
{
    if (client.GetDesktopID().empty() || client.GetSystemURL().empty())
    {
        client.SetErrorMessage("没有正确的设置桌面号");
        return -1;
    }
    if (client.GetPageURL(pageID, url) != 0)
    {
        client.SetErrorMessage(notConfigured);
        return -1;
    }
    return 0;
}

std::int32_t CFileUploadClient::AddFile(const std::string &path)
{
    // The size is read before anything is stored, so a failed call leaves the lists as they were.
    // m_files and m_sizes run in parallel: entry n of one belongs to entry n of the other.
    std::uint32_t size = 0;
    if (GetFileLength(path, size) != 0)
    {
        SetErrorMessage(FormatText("获取文件 %s 的大小错误", path.c_str()));
        return -1;
    }
    m_files.push_back(path);
    m_sizes.push_back(size);
    m_totalSize += size;
    return 0;
}

void CFileUploadClient::ClearFiles()
{
    m_files.clear();
    m_sizes.clear();
    m_totalSize = 0;
}

// Hands the files to the sink in pieces of at most kPieceSize: a file of 10000 bytes goes out as
// 4096, 4096 and 1808. A failure at a later file does not take back the pieces already passed on.
template <class Sink> std::int32_t CFileUploadClient::StreamFiles(Sink sink)
{
    std::vector<char> piece(kPieceSize);
    for (std::size_t index = 0; index < m_files.size(); ++index)
    {
        const std::string &path = m_files[index];
        // The request announced the sizes counted when the files were added: exactly those bytes follow it,
        // and a file that changed since cannot be sent whole.
        const std::uint32_t length = m_sizes[index];
        std::uint32_t now = 0;
        if (GetFileLength(path, now) != 0 || now != length)
        {
            SetErrorMessage(FormatText("文件 %s 在发送前改变了大小，没有发送", path.c_str()));
            return -1;
        }
        // Paths are in the system code page; the file system wants its own names.
        const platform::FilePath native = platform::FilePath::Ansi(path);
        std::ifstream file(native.Valid() ? native.Native() : path, std::ios::binary);
        if (!file)
        {
            SetErrorMessage(FormatText("不能打开文件 %s", path.c_str()));
            return -1;
        }
        std::uint32_t sent = 0;
        while (sent < length)
        {
            // The limit length - sent keeps a file that grows during the loop from putting more
            // bytes on the connection than were announced.
            file.read(piece.data(), std::min<std::uint32_t>(kPieceSize, length - sent));
            const std::streamsize got = file.gcount();
            if (got <= 0)
                break;
            sink(piece.data(), static_cast<std::int32_t>(got));
            sent += static_cast<std::uint32_t>(got);
        }
        // The loop ended early because a read brought nothing, so the announced byte count was not
        // reached.
        if (sent < length)
        {
            SetErrorMessage(FormatText("文件 %s 没有读完，没有发送完", path.c_str()));
            return -1;
        }
    }
    return 0;
}

std::int32_t CFileUploadClient::SendExtraContent()
{
    return StreamFiles([this](const char *data, std::int32_t length) { SendData(data, length); });
}

std::int32_t CFileUploadClient::WriteExtraContent(CDataReceiver *receiver)
{
    if (receiver == nullptr)
        return -1;
    return StreamFiles([receiver](const char *data, std::int32_t length) { receiver->Write(data, length); });
}

std::int32_t CImageUploader::UploadImages(const std::vector<std::string> &paths, std::vector<std::string> &ids)
{
    return Upload(paths, nullptr, ids);
}

// The caller's ruid goes out with the request and is overwritten only after success; on failure it
// keeps its old value. ids.front() exists because Upload succeeds only with as many ids as paths,
// here one.
std::int32_t CImageUploader::UploadImage(const std::string &path, std::string &ruid)
{
    std::vector<std::string> ids;
    if (Upload({path}, &ruid, ids) != 0)
        return -1;
    ruid = ids.front();
    return 0;
}

std::int32_t CImageUploader::Upload(const std::vector<std::string> &paths, const std::string *ruid,
                                    std::vector<std::string> &ids)
{
    // An uploader can be used again: files left from an earlier call would otherwise be sent and
    // counted once more.
    ClearFiles();
    ids.clear();
    std::string url;
    if (PrepareTransferRequest(*this, kUploadPage, "没有设置上传图像的服务页面", url) != 0)
        return -1;
    auto request = MakeRef<CExtendDataSection>();
    request->SetID(DataItem::RootSection);
    request->AddStringItem(DataItem::desktopID, GetDesktopID().c_str());
    for (const std::string &path : paths)
    {
        CExtendData *file = request->AddSection(DataItem::GeneralSection);
        // The file's own size is the growth of the total: 3000 before and 5000 after AddFile gives
        // 2000.
        const std::uint32_t before = GetTotalSize();
        if (AddFile(path) != 0)
            return -1;
        std::string name;
        GetFileName(path, name);
        file->AddStringItem(DataItem::fileName, name.c_str());
        file->AddInt4Item(DataItem::fileSize, static_cast<int>(GetTotalSize() - before));
        if (ruid != nullptr)
            file->AddStringItem(DataItem::RUID, ruid->c_str());
    }
    // Must be set before SendRequest, during which the file bytes follow the block.
    SetExtraContentLength(GetTotalSize());
    CExtendDataSection *replyPointer = nullptr;
    const std::int32_t result = SendRequest(url, request.Get(), replyPointer);
    // The reply is adopted before the result is looked at, so it is released on the error returns
    // too.
    const RefPtr<CExtendDataSection> reply = AdoptRef(replyPointer);
    Close();
    if (result != 0)
        return -1;
    CExtendDataArray returned;
    if (reply)
        reply->CollectChildren(DataItem::fileRUID, returned);
    // Ids are matched to files by position alone, so a differing count makes the whole answer
    // unusable. A missing reply counts as no ids.
    if (returned.size() != paths.size())
    {
        SetErrorMessage("上载图像的服务页面返回的图像ID和上传文件的数目不一致");
        return -1;
    }
    for (const RefPtr<CExtendData> &item : returned)
    {
        std::string id;
        item->GetText(id);
        ids.push_back(id);
    }
    return 0;
}
