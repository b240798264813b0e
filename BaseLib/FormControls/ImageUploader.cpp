/*
 * Sends picture files to a server page and collects the id it answers for each. Upload builds a
 * request block describing the files and announces their total size; the OnBeforeReply hook then
 * streams the bytes of the same list. The file list and its size are therefore shared state,
 * filled by AddFile before the request and cleared after it. UploadImages and UploadImage differ
 * only in whether the id of a picture to replace goes along.
 */
#include "BaseLib/FormControls/ImageUploader.h"

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/HtmlDOM/HtmlText.h"

#include <QFile>
#include <QFileInfo>

namespace
{
RefPtr<CExtendDataSection> NewFormSection(int id)
{
    RefPtr<CExtendDataSection> section = MakeRef<CExtendDataSection>();
    section->SetID(id);
    return section;
}

constexpr std::int32_t kUploadImagePage = 500;
constexpr int kPieceSize = 4096;
} // namespace

std::int32_t CFileUploadClient::AddFile(const std::string &path)
{
    const QFileInfo info(htmltext::ToQString(path));
    // A missing path or a directory stops here, before the list or the total changes.
    if (!info.isFile())
    {
        SetErrorMessage("获取文件 " + path + " 的大小错误");
        return -1;
    }
    m_files.push_back(path);
    m_totalSize += info.size();
    return 0;
}

void CFileUploadClient::ClearFiles()
{
    m_files.clear();
    m_totalSize = 0;
}

std::int32_t CFileUploadClient::OnBeforeReply()
{
    char piece[kPieceSize];
    for (const std::string &path : m_files)
    {
        QFile file(htmltext::ToQString(path));
        if (!file.open(QIODevice::ReadOnly))
        {
            SetErrorMessage("不能打开文件：" + path);
            return -1;
        }
        // One buffer serves all files: a file of 10000 bytes goes out as 4096, 4096 and 1808. The
        // loop ends at 0 (end of file) or a negative result.
        for (qint64 read = file.read(piece, kPieceSize); read > 0; read = file.read(piece, kPieceSize))
            SendData(piece, static_cast<std::int32_t>(read));
    }
    return 0;
}

std::int32_t CImageUploader::UploadImages(const std::vector<std::string> &paths, std::vector<std::string> &ruids)
{
    return Upload(paths, nullptr, ruids);
}

std::int32_t CImageUploader::UploadImage(const std::string &path, std::string &ruid)
{
    std::vector<std::string> ruids;
    // The caller's ruid is both input and output: Upload reads it while building the request, and
    // it is overwritten only after success.
    if (Upload({path}, &ruid, ruids) != 0)
        return -1;
    // Success means one id per path, so exactly one is present here.
    ruid = ruids.front();
    return 0;
}

std::int32_t CImageUploader::Upload(const std::vector<std::string> &paths, const std::string *replaced,
                                    std::vector<std::string> &ruids)
{
    // An earlier call that failed in AddFile can leave files listed; without this they would be
    // sent again and counted in the size.
    ClearFiles();
    ruids.clear();
    if (GetDesktopID().empty() || GetSystemURL().empty())
    {
        SetErrorMessage("没有正确的设置桌面号");
        return -1;
    }
    std::string url;
    if (GetPageURL(kUploadImagePage, url) != 0)
    {
        SetErrorMessage("没有设置上传图像的服务页面");
        return -1;
    }
    const RefPtr<CExtendDataSection> request = NewFormSection(DataItem::RootSection);
    request->AddStringItem(DataItem::desktopID, GetDesktopID().c_str());
    for (const std::string &path : paths)
    {
        if (AddFile(path) != 0)
            return -1;
        // One section per file, in the order of paths, which is also the order in which
        // OnBeforeReply sends the bytes.
        CExtendData *general = request->AddSection(DataItem::GeneralSection);
        const QFileInfo info(htmltext::ToQString(path));
        general->AddStringItem(DataItem::fileName, htmltext::FromQString(info.fileName()).c_str());
        general->AddInt4Item(DataItem::fileSize, static_cast<std::int32_t>(info.size()));
        // Null means no RUID item at all, while an empty id is still sent as an empty item.
        if (replaced != nullptr)
            general->AddStringItem(DataItem::RUID, replaced->c_str());
    }
    // Must follow the loop, when the total is complete, and precede SendRequest. Files of 3000 and
    // 500 bytes announce 3500.
    SetExtraContentLength(GetTotalSize());
    CExtendDataSection *replyRaw = nullptr;
    const std::int32_t sent = SendRequest(url, request.Get(), replyRaw);
    const RefPtr<CExtendDataSection> reply = AdoptRef(replyRaw);
    // Reset whatever the outcome, so that a later request on this client does not announce these
    // bytes.
    SetExtraContentLength(0);
    ClearFiles();
    Close();
    if (sent != 0 || !reply)
        return -1;
    CExtendDataArray answered;
    reply->CollectChildren(DataItem::fileRUID, answered);
    for (const auto &item : answered)
        ruids.push_back(item->AsText());
    // Ids are matched to files by position, so a differing count makes them all unusable and none
    // is returned.
    if (ruids.size() != paths.size())
    {
        ruids.clear();
        SetErrorMessage("上载图像的服务页面返回的图像ID和上传文件的数目不一致");
        return -1;
    }
    return 0;
}
