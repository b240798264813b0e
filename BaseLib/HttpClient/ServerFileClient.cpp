// The file client's common request shape and its small page operations.
#include "BaseLib/HttpClient/ServerFileClient.h"

#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/HttpClient/ReplyResult.h"

#include <cerrno>
#include <cstdlib>

#include "BaseLib/BaseClass/BaseFunctionFile.h"
#include "BaseLib/BaseClass/BaseFunctionPath.h"
#include "BaseLib/BaseClass/BaseFunctionState.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/ProgressInfo.h"
#include "BaseLib/HttpClient/ReplyResult.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/HttpClient/ServerFileItems.h"
#include "Platform/AsciiCase.h"

namespace fileitems
{
// Reads a size sent as decimal text, so it can exceed 32 bits. On false, size keeps the value the
// caller gave it. A null reply counts as a missing item, which lets callers pass on the reply of a
// failed call without testing it first.
bool ReadSize(CExtendData *reply, int id, std::int64_t &size)
{
    const RefPtr<CExtendData> item = reply != nullptr ? AdoptRef(reply->FindChild(id)) : nullptr;
    if (!item)
        return false;
    const std::string text = item->AsText();
    if (text.empty())
        return false;
    char *end = nullptr;
    // strtoll reports overflow through errno but does not clear it on success; without this reset
    // an error left by an earlier call would reject a good number.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The whole text has to be the number: "1024" passes, "12KB" stops at the 'K' and fails, and a
    // text without digits leaves end at its start. A leading minus is accepted, so a caller that
    // needs zero or more tests for that itself.
    if (errno != 0 || end == text.c_str() || *end != '\0')
        return false;
    size = value;
    return true;
}
} // namespace fileitems

// Judges the text alone and does not look at the disk; MirrorLevel adds the test for links. Only
// the exact names "." and ".." are refused, so ".profile" and "a..b" pass.
bool CServerFileClient::IsPlainEntryName(const std::string &name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // Both separators are refused on every platform. A NUL inside the name would end it early once
    // it goes through c_str(), so the name tested and the name used would differ. "C:x" holds no
    // separator but still names a drive, hence the colon test.
    return name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos &&
           !(name.size() >= 2 && name[1] == ':');
}

// The common start of the requests: a root section that carries the desktop ID, to which each
// operation adds its own items.
RefPtr<CExtendDataSection> CServerFileClient::NewRequest()
{
    auto request = MakeRef<CExtendDataSection>();
    request->SetID(DataItem::RootSection);
    request->AddStringItem(DataItem::desktopID, GetDesktopID().c_str());
    return request;
}

// Operations call this before they send anything, so a false answer needs no Close; the caller's
// own text becomes the error message.
bool CServerFileClient::FindPage(std::int32_t pageID, const char *notConfigured, std::string &url)
{
    if (GetPageURL(pageID, url) == 0)
        return true;
    SetErrorMessage(notConfigured);
    return false;
}

std::int32_t CServerFileClient::Call(const std::string &url, CExtendDataSection *request,
                                     RefPtr<CExtendDataSection> &reply)
{
    CExtendDataSection *replyPointer = nullptr;
    const std::int32_t result = SendRequest(url, request, replyPointer);
    // SendRequest hands the reply out as a raw pointer. Adopting it here passes its reference to
    // the caller's RefPtr, whatever the result, and an earlier reply held there is released. The
    // reply is null when the call produced none, so callers test it separately from the result.
    reply = AdoptRef(replyPointer);
    return result;
}

std::int32_t CServerFileClient::CallAndClose(const std::string &url, CExtendDataSection *request,
                                             RefPtr<CExtendDataSection> &reply)
{
    const std::int32_t result = Call(url, request, reply);
    // The reply is held by its own reference and stays readable after the connection is closed.
    Close();
    return result;
}

// Serves both size pages. Every failure gives -1: no page, a failed call, or a reply without a
// readable size. An empty file gives 0, so callers must compare with -1 and not with zero.
std::int64_t CServerFileClient::FetchFileSize(std::int32_t pageID, const std::string &virtualPath,
                                              const std::string *systemName)
{
    std::string url;
    if (!FindPage(pageID, "没有设置获取文件大小的服务页面", url))
        return -1;
    RefPtr<CExtendDataSection> request = NewRequest();
    request->AddStringItem(DataItem::virtualDirName, virtualPath.c_str());
    // An empty name is still sent as an item; only null leaves it out.
    if (systemName != nullptr)
        request->AddStringItem(DataItem::systemName, systemName->c_str());
    RefPtr<CExtendDataSection> reply;
    const std::int32_t result = CallAndClose(url, request.Get(), reply);
    std::int64_t size = -1;
    if (result == -1 || !fileitems::ReadSize(reply.Get(), DataItem::fileSize, size))
        return -1;
    return size;
}

std::int64_t CServerFileClient::GetVDirFileSize(const std::string &virtualPath, const std::string &systemName)
{
    return FetchFileSize(1003, virtualPath, &systemName);
}

std::int64_t CServerFileClient::GetVDirFileSize2(const std::string &virtualPath)
{
    // Null instead of an empty text, so that the request to this page has no systemName item at
    // all.
    return FetchFileSize(1015, virtualPath, nullptr);
}

// The caller chooses the item that carries the path: pathName for GetFileInfo, virtualDirName for
// GetVDirFileInfo2. Items the reply lacks leave their fields as they were, so a reused info can
// mix old and new values; pass a fresh one.
std::int32_t CServerFileClient::FetchFileInfo(std::int32_t pageID, std::int32_t pathItem, const std::string &path,
                                              ServerFileInfo &info)
{
    std::string url;
    if (!FindPage(pageID, "没有设置获取文件信息的服务页面", url))
        return -1;
    if (CProgressInfo *progress = GetProgressInfo())
        progress->Start();
    RefPtr<CExtendDataSection> request = NewRequest();
    request->AddStringItem(pathItem, path.c_str());
    RefPtr<CExtendDataSection> reply;
    const std::int32_t result = CallAndClose(url, request.Get(), reply);
    // The test is on the reply and not on the result: without one info stays untouched, while a
    // reply that did arrive is evaluated even when the result is -1.
    if (!reply)
        return result;
    info.pageCode = GetReplyPageCode(reply.Get());
    std::int64_t size = 0;
    if (fileitems::ReadSize(reply.Get(), DataItem::fileSize, size) && size >= 0)
    {
        // Splits the size into two 32-bit halves: 5368709120 is 0x140000000, which gives sizeLow
        // 0x40000000 and sizeHigh 1.
        info.sizeLow = static_cast<std::uint32_t>(size & 0xFFFFFFFF);
        info.sizeHigh = static_cast<std::uint32_t>(static_cast<std::uint64_t>(size) >> 32);
    }
    // Pairs each time item with the field it fills, so one loop handles all three and a missing
    // item skips just its own field.
    const std::pair<int, FILETIME *> times[] = {{DataItem::createTime, &info.creationTime},
                                                {DataItem::lastAccessTime, &info.lastAccessTime},
                                                {DataItem::lastWriteTime, &info.lastWriteTime}};
    for (const auto &[id, target] : times)
    {
        std::string text;
        if (reply->GetString(id, text) != -1)
            ParseFileTimeString(text.c_str(), *target);
    }
    int attributes = 0;
    // The default of 0 only reaches the local variable; when the item is missing, info.attributes
    // keeps its value.
    if (reply->GetInt(DataItem::fileAttributes, attributes, 0) != -1)
        info.attributes = static_cast<std::uint32_t>(attributes);
    return result;
}

std::int32_t CServerFileClient::GetFileInfo(const std::string &pathName, ServerFileInfo &info)
{
    return FetchFileInfo(1008, DataItem::pathName, pathName, info);
}

std::int32_t CServerFileClient::GetVDirFileInfo2(const std::string &virtualPath, ServerFileInfo &info)
{
    return FetchFileInfo(1016, DataItem::virtualDirName, virtualPath, info);
}

std::int32_t CServerFileClient::FetchPhysicalPath(CExtendDataSection *request, std::string &physicalPath)
{
    // Emptied before anything can fail, so a missing page or reply does not leave an earlier path
    // in the caller's string.
    physicalPath.clear();
    std::string url;
    if (!FindPage(1009, "没有设置获取虚拟目录的物理路径名称的服务页面", url))
        return -1;
    RefPtr<CExtendDataSection> reply;
    const std::int32_t result = CallAndClose(url, request, reply);
    if (reply)
        reply->GetString(DataItem::pathName, physicalPath);
    return result;
}

// Asks the same page as GetVDirPhysicalPath; the requests differ in that this one names the system
// and the other carries a version section.
std::int32_t CServerFileClient::GetVDirPathName(const std::string &virtualPath, std::string &physicalPath,
                                                const std::string &systemName)
{
    RefPtr<CExtendDataSection> request = NewRequest();
    request->AddStringItem(DataItem::systemName, systemName.c_str());
    request->AddStringItem(DataItem::virtualDirName, virtualPath.c_str());
    return FetchPhysicalPath(request.Get(), physicalPath);
}

std::int32_t CServerFileClient::GetVDirPhysicalPath(const std::string &virtualPath, std::string &physicalPath)
{
    // Built by hand because NewRequest would put the desktop ID in first, and here the version
    // section goes ahead of it.
    auto request = MakeRef<CExtendDataSection>();
    request->SetID(DataItem::RootSection);
    request->AddSection(DataItem::VersionSection)->AddStringItem(DataItem::stringData, "3");
    request->AddStringItem(DataItem::desktopID, GetDesktopID().c_str());
    request->AddStringItem(DataItem::virtualDirName, virtualPath.c_str());
    return FetchPhysicalPath(request.Get(), physicalPath);
}

// Directory and file deletes share this code and differ only in the page and its error text, so
// the page number alone decides what is deleted. A missing page returns before the progress is
// started.
std::int32_t CServerFileClient::DeleteOnServer(std::int32_t pageID, const char *notConfigured,
                                               const std::string &virtualPath)
{
    std::string url;
    if (!FindPage(pageID, notConfigured, url))
        return -1;
    CProgressInfo *progress = GetProgressInfo();
    if (progress != nullptr)
        progress->Start();
    RefPtr<CExtendDataSection> request = NewRequest();
    request->AddStringItem(DataItem::virtualDirName, virtualPath.c_str());
    RefPtr<CExtendDataSection> reply;
    const std::int32_t result = CallAndClose(url, request.Get(), reply);
    if (progress != nullptr)
    {
        if (result == -1)
        {
            // The text is set before the state, so that whoever reacts to the new state already
            // finds the reason.
            progress->SetMessage(GetErrorMessage());
            progress->SetState(10);
        }
        else
        {
            progress->Complete();
        }
    }
    return result;
}

std::int32_t CServerFileClient::DeleteVDirDirectory(const std::string &virtualDirectory)
{
    return DeleteOnServer(1013, "没有设置删除目录的服务页面", virtualDirectory);
}

std::int32_t CServerFileClient::DeleteVDirFile(const std::string &virtualPath)
{
    return DeleteOnServer(1014, "没有设置删除文件的服务页面", virtualPath);
}

// On true, found holds the size and write time that the caller sends on. A folder of that name is
// refused just like a missing file.
bool CServerFileClient::FindLocalFile(const std::string &localFile, WIN32_FIND_DATA &found)
{
    if (PathExists(localFile, found) == 0 && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return true;
    std::string text;
    TakeLastErrorText(text);
    SetErrorMessage(FormatText("获取要上传文件 %s 的信息错误：%s", localFile.c_str(), text.c_str()));
    return false;
}

// Announces an upload: only the file's details go to the server, none of its contents. The page is
// looked up before the disk is touched.
std::int32_t CServerFileClient::PrepareUploadFile3(const std::string &pathName, const std::string &localFile,
                                                   const std::string &virtualPath, const std::string &tableName,
                                                   const std::string &relationTable, std::string &url,
                                                   std::string &ruid, std::string &relationField)
{
    std::string page;
    if (!FindPage(1017, "没有设置准备上传文件的服务页面", page))
        return -1;
    WIN32_FIND_DATA found;
    if (!FindLocalFile(localFile, found))
        return -1;
    std::string name;
    // The name sent is taken from the local file, not from pathName or virtualPath.
    GetFileName(localFile, name);
    std::string written;
    FormatDateTime(FileTimeToTimeValue(found.ftLastWriteTime), written);
    RefPtr<CExtendDataSection> request = NewRequest();
    request->AddStringItem(DataItem::pathName, pathName.c_str());
    request->AddStringItem(DataItem::virtualDirName, virtualPath.c_str());
    request->AddInt4Item(DataItem::fileSize, static_cast<int>(found.nFileSizeLow));
    request->AddStringItem(DataItem::fileName, name.c_str());
    request->AddStringItem(DataItem::lastWriteTime, written.c_str());
    request->AddStringItem(DataItem::tableName, tableName.c_str());
    request->AddStringItem(DataItem::relationTable, relationTable.c_str());
    RefPtr<CExtendDataSection> reply;
    const std::int32_t result = CallAndClose(page, request.Get(), reply);
    // The three outputs are read from any reply that arrived, even when the result is -1; without
    // a reply they keep the caller's values.
    if (reply)
    {
        reply->GetString(DataItem::RUID, ruid);
        reply->GetString(DataItem::URL, url);
        reply->GetString(DataItem::relationField, relationField);
    }
    return result;
}

// Looks up the icon page by a key made from the extension, through a query on the "system" data
// source. When the query yields an empty value, url is left as it was, so the result alone does
// not show whether an icon was found.
std::int32_t CServerFileClient::GetFileIconURL(const std::string &fileName, std::string &url)
{
    const std::size_t dot = fileName.rfind('.');
    // Only the part after the last dot counts: "report.docx" gives ICON_DOCX, "a.tar.gz" gives
    // ICON_GZ, and a name without a dot is used whole, so "readme" gives ICON_README.
    const std::string key =
        "ICON_" + platform::UpperAscii(dot == std::string::npos ? fileName : fileName.substr(dot + 1));
    // FormatSqlValue rewrites its argument in place, so it works on a copy of the key.
    std::string literal = key;
    // The key comes from a file name: it goes into the statement only as a quoted literal.
    if (CExtendData::FormatSqlValue('C', literal) != 0)
        return -1;
    // The query runs on a client object of its own, which takes over this one's settings. Its
    // error text lives in that object and has to be copied back below before the object is
    // released.
    auto source = MakeRef<CServerDataSource>(GetDesktopsRegKey(), GetDesktopID());
    source->CopySettings(this);
    std::string answer;
    const std::int32_t result = source->ExecuteScalar(
        FormatText("SELECT XMLURL FROM SYSTEM_FORMAT3 WHERE RUID=%s", literal.c_str()), answer, "system");
    if (result == -1)
        SetErrorMessage(source->GetErrorMessage());
    // No slash is put between "format" and the stored value, so the value has to bring its own:
    // "/docx.xml" ends the URL in "format/docx.xml".
    if (!answer.empty())
        url = FormatText("%s://%s/format%s", GetSystemScheme().c_str(), GetSystemURL().c_str(), answer.c_str());
    return result;
}
