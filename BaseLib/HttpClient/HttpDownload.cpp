/*
 * Fetches resources over HTTP into memory, into a receiver or into a local file that can be
 * resumed. Every request goes through Perform, which adds the stop flag, address rule and time
 * limit and may try a second time; the callers then judge the transfer code and the status.
 * DownloadFile asks for the size and date first, compares them with the local file and a small
 * side file, and fetches the missing part in consecutive ranges through RequestRange. The side
 * file records which version of the resource the partial bytes belong to and is removed after a
 * complete download.
 */
#include "BaseLib/HttpClient/HttpDownload.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "BaseLib/BaseClass/BaseFunctionFile.h"
#include "BaseLib/BaseClass/BaseFunctionPath.h"
#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/BaseClass/File.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataLimits.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/ProgressInfo.h"
#include "BaseLib/Core/ReplyBlock.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/DownloadRanges.h"
#include "BaseLib/HttpClient/FileDataReceiver.h"
#include "BaseLib/HttpClient/HttpTransfer.h"
#include "BaseLib/HttpClient/InternetError.h"
#include "BaseLib/HttpClient/URLInfo.h"
#include "Platform/AsciiCase.h"
#include "Platform/Clock.h"
#include "Platform/CodePage.h"
#include "Platform/DiskSpace.h"
#include "Platform/PlatformFile.h"

namespace
{
constexpr std::size_t kSideFileLimit = 102400;

// A body callback that returns false ends in CURLE_WRITE_ERROR and a stop in
// CURLE_ABORTED_BY_CALLBACK. Both still count as a reply once a status has arrived, so callers
// must check the status, and the code where completeness matters.
bool IsTransferred(int code, const HttpReply &reply)
{
    return (code == CURLE_OK || code == CURLE_WRITE_ERROR || code == CURLE_ABORTED_BY_CALLBACK) && reply.status != 0;
}

SYSTEMTIME ToLocalSystemTime(const std::string &httpDate)
{
    // An empty or unreadable date leaves all fields zero.
    SYSTEMTIME fields{};
    const std::time_t value = curl_getdate(httpDate.c_str(), nullptr);
    std::tm local{};
    if (httpDate.empty() || value == -1 || !platform::ToLocalTm(value, local))
        return fields;
    // std::tm counts years from 1900 and months from 0: 124 and 0 become 2024 and January as 1.
    fields.wYear = static_cast<uint16_t>(local.tm_year + 1900);
    fields.wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    fields.wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
    fields.wDay = static_cast<uint16_t>(local.tm_mday);
    fields.wHour = static_cast<uint16_t>(local.tm_hour);
    fields.wMinute = static_cast<uint16_t>(local.tm_min);
    fields.wSecond = static_cast<uint16_t>(local.tm_sec);
    return fields;
}

std::string SideFilePath(const std::string &localPath)
{
    return localPath + ".d&t";
}

// The size and Last-Modified text a side file recorded; false when it is absent or unreadable.
bool ReadSideFile(const std::string &path, std::int64_t &size, std::string &lastModified)
{
    std::string bytes;
    int error = 0;
    // An empty file or one of kSideFileLimit bytes or more is taken as no record at all.
    if (!platform::ReadWholeFile(platform::FilePath::Ansi(path), bytes, error) || bytes.empty() ||
        bytes.size() >= kSideFileLimit)
        return false;
    // A damaged block throws; the exception is swallowed so that the caller merely finds no record
    // to resume from.
    try
    {
        CExtendDataArray items;
        ParseVersioned(bytes.data(), bytes.size(), items);
        for (const RefPtr<CExtendData> &item : items)
        {
            if (!item || item->GetID() != DataItem::FileSection)
                continue;
            int low = 0;
            int high = 0;
            if (item->GetInt(DataItem::fileSize, low, 0) != 0 || item->GetInt(DataItem::fileSizeHigh, high, 0) < 0 ||
                item->GetString(DataItem::lastWriteTime, lastModified) < 0)
                return false;
            // Each half passes through an unsigned 32-bit type, or a low half above 2147483647,
            // stored as a negative int, would spread its sign over the high half. For 5000000000
            // bytes, high is 1 and low is 705032704.
            size = static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) |
                                             static_cast<std::uint32_t>(low));
            return true;
        }
    }
    catch (const CThrow &)
    {
    }
    return false;
}

// Failures are not reported: the record serves only a later resume, and the download can go on
// without it.
void WriteSideFile(const std::string &path, std::int64_t size, const std::string &lastModified)
{
    try
    {
        auto root = MakeRef<CExtendDataSection>();
        root->SetID(DataItem::RootSection);
        CExtendDataSection *file = root->AddSection(DataItem::FileSection);
        // The size is split into two 32-bit items, the form ReadSideFile joins again.
        file->AddInt4Item(DataItem::fileSize, static_cast<int>(static_cast<std::uint32_t>(size)));
        file->AddInt4Item(DataItem::fileSizeHigh, static_cast<int>(static_cast<std::uint64_t>(size) >> 32));
        file->AddStringItem(DataItem::lastWriteTime, lastModified.c_str());
        const std::vector<unsigned char> block = MakeReplyBlock(root.Get());
        std::string folder;
        GetFileDirectory(path, folder);
        // The side file lies beside the target and is written before the target is opened, so this
        // also creates the folder the download itself needs. A bare file name has no folder to
        // create.
        if (!folder.empty() && folder != path)
            CreateDirectoryPath(folder + "/");
        int error = 0;
        platform::WriteFileAtomically(platform::FilePath::Ansi(path),
                                      std::string_view(reinterpret_cast<const char *>(block.data()), block.size()),
                                      error, 0644);
    }
    catch (const CThrow &)
    {
    }
}

bool SameModificationTime(const std::string &localPath, const SYSTEMTIME &remote, std::int32_t flags)
{
    struct stat status{};
    const std::string native = platform::ToUtf8(localPath);
    std::tm local{};
    if (native.empty() || ::stat(native.c_str(), &status) != 0 || !platform::ToLocalTm(status.st_mtime, local))
        return false;
    const std::pair<std::int32_t, bool> checks[] = {
        {CHttpDownload::CompareYear, local.tm_year + 1900 == remote.wYear},
        {CHttpDownload::CompareMonth, local.tm_mon + 1 == remote.wMonth},
        {CHttpDownload::CompareDay, local.tm_mday == remote.wDay},
        {CHttpDownload::CompareHour, local.tm_hour == remote.wHour},
        {CHttpDownload::CompareMinute, local.tm_min == remote.wMinute},
        {CHttpDownload::CompareSecond, local.tm_sec == remote.wSecond},
    };
    for (const auto &[bit, equal] : checks)
        if ((flags & bit) == 0 || !equal)
            return false;
    return true;
}

void SetModificationTime(const std::string &localPath, const std::string &httpDate)
{
    const std::time_t value = curl_getdate(httpDate.c_str(), nullptr);
    // Without a readable date the file keeps the time of its last write.
    if (value == -1)
        return;
    CFile file;
    if (!file.Open(localPath, CFile::modeRead | CFile::shareDenyNone))
        return;
    // The first entry is the access time, the second the modification time; both get the server's
    // date.
    const timespec times[2] = {{value, 0}, {value, 0}};
    ::futimens(file.GetHandle(), times);
}
} // namespace

void CHttpDownload::SetStatusCallback(StatusCallback callback, std::intptr_t userData)
{
    m_statusCallback = callback;
    m_statusUserData = userData;
}

void CHttpDownload::Notify(std::int32_t status, const std::string &information)
{
    if (m_statusCallback != nullptr)
        m_statusCallback(status, information.c_str(), static_cast<std::int32_t>(information.size()), m_statusUserData);
}

void CHttpDownload::FillInfo(const HttpReply &reply, HttpFileInfo &info) const
{
    info.contentType = reply.contentType;
    info.lastModifiedText = reply.lastModified;
    // An unknown length is reported as 0.
    info.size = reply.contentLength > 0 ? reply.contentLength : 0;
    info.lastModified = ToLocalSystemTime(reply.lastModified);
}

// Runs one request under the object's settings, overwriting the request's own keepGoing and
// allowAddress. It returns the transfer code only; judging the status is left to the caller.
int CHttpDownload::Perform(HttpTransferRequest &request, HttpReply &reply)
{
    request.keepGoing = [this] { return !m_stop.load(); };
    request.allowAddress = m_addressRule;
    // Without a positive limit the request keeps the total time it came with.
    if (m_timeLimit > 0)
        request.totalSeconds = m_timeLimit;
    Notify(30, "");
    int code = PerformHttpTransfer(request, reply);
    // A repeat is allowed only while no status has arrived, because otherwise the body callback
    // may already have passed bytes on and they would be delivered twice. The codes listed here
    // would fail the same way again, and a requested stop must not start a new attempt.
    if (reply.status == 0 && !m_stop && code != CURLE_OK && code != CURLE_URL_MALFORMAT &&
        code != CURLE_UNSUPPORTED_PROTOCOL && code != CURLE_PEER_FAILED_VERIFICATION &&
        code != kHttpTransferRefusedAddress)
    {
        // One second attempt, after a pause when the first one ran out of time.
        if (interneterror::FromCurlCode(code) == interneterror::kTimeout)
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        code = PerformHttpTransfer(request, reply);
    }
    Notify(100, "");
    return code;
}

// The result has three sources: 2 for a URL that cannot be split, an internet error number when no
// reply came, and otherwise the HTTP status. A status outside the accepted range is returned too,
// together with an error text.
std::int32_t CHttpDownload::OpenRequest(const std::string &url, const std::string &headers)
{
    std::string scheme, server, object;
    std::uint16_t port = 0;
    if (!SplitURL(url, scheme, server, port, object))
        return 2;
    HttpTransferRequest request;
    request.url = url;
    if (headers.size() > 1)
        request.headers.push_back(headers);
    // The first piece of the body is refused, so only the header information is obtained;
    // IsTransferred accepts the write error this causes.
    request.body = [](const HttpReply &, const unsigned char *, std::size_t) { return false; };
    HttpReply reply;
    const int code = Perform(request, reply);
    if (!IsTransferred(code, reply))
    {
        const std::int32_t number = interneterror::FromCurlCode(code);
        SetErrorMessage(FormatText("获取头信息错误：%d", number));
        return number;
    }
    if (reply.status < 200 || reply.status > 300)
    {
        SetErrorMessage(FormatText("返回状态码错误：%d", reply.status));
        return reply.status;
    }
    FillInfo(reply, m_lastReply);
    return reply.status;
}

// Returns the whole body in a buffer the caller owns, or null with length 0.
std::unique_ptr<unsigned char[]> CHttpDownload::GetContent(const std::string &url, std::int64_t &length)
{
    length = 0;
    std::vector<unsigned char> content;
    bool tooLarge = false;
    HttpTransferRequest request;
    request.url = url;
    request.body = [&](const HttpReply &reply, const unsigned char *data, std::size_t count) {
        // The page sent with any other status is not collected.
        if (reply.status != 200)
            return false;
        // Checked before the bytes are added, so the collected content never exceeds the limit.
        if (content.size() + count > extenddata::GetItemLimit())
        {
            tooLarge = true;
            return false;
        }
        content.insert(content.end(), data, data + count);
        return true;
    };
    HttpReply reply;
    const int code = Perform(request, reply);
    // A stop is not treated as an error: null is returned without setting a message.
    if (m_stop)
        return nullptr;
    // Tested before the code and status, since refusing the data looks like an ordinary reply with
    // status 200 to IsTransferred.
    if (tooLarge)
    {
        SetErrorMessage(FormatText("下载内容时出现错误：内容超过了允许的最大长度（%u）", extenddata::GetItemLimit()));
        return nullptr;
    }
    if (!IsTransferred(code, reply))
    {
        SetErrorMessage(FormatText("下载内容时出现错误：%d", interneterror::FromCurlCode(code)));
        return nullptr;
    }
    if (reply.status != 200 || code != CURLE_OK)
    {
        SetErrorMessage(FormatText("返回状态码错误：%d", reply.status));
        return nullptr;
    }
    // One extra zero byte lets the content be read as a C string; it is not counted, so "abc"
    // takes 4 bytes and gives length 3.
    auto buffer = std::make_unique<unsigned char[]>(content.size() + 1);
    std::copy(content.begin(), content.end(), buffer.get());
    buffer[content.size()] = 0;
    length = static_cast<std::int64_t>(content.size());
    return buffer;
}

// Streams the body to the receiver piece by piece, without holding it in memory. The result is 0
// only when the transfer ended normally and the byte count matches the announced length.
std::int32_t CHttpDownload::Download(const std::string &url, CDataReceiver *receiver, ProgressFunction progress,
                                     std::intptr_t userData)
{
    std::int64_t received = 0;
    bool receiverFailed = false;
    HttpTransferRequest request;
    request.url = url;
    request.body = [&](const HttpReply &reply, const unsigned char *data, std::size_t count) {
        if (reply.status != 200)
            return false;
        if (receiver->Write(data, static_cast<std::int32_t>(count)) != 0)
        {
            receiverFailed = true;
            return false;
        }
        received += static_cast<std::int64_t>(count);
        // The total is passed as 0 when the server announced none, so a progress function must not
        // divide by it unchecked.
        if (progress != nullptr)
            progress(reply.contentLength > 0 ? reply.contentLength : 0, received, userData);
        return true;
    };
    HttpReply reply;
    const int code = Perform(request, reply);
    // The receiver's failure comes first because it also ends the transfer with a write error,
    // which IsTransferred lets through.
    if (receiverFailed)
    {
        SetErrorMessage(FormatText("向数据接收者输出数据错误：%s", receiver->GetErrorMessage().c_str()));
        return -1;
    }
    if (!IsTransferred(code, reply))
    {
        SetErrorMessage(FormatText("获取头信息错误：%d", interneterror::FromCurlCode(code)));
        return -1;
    }
    if (reply.status != 200)
    {
        SetErrorMessage(FormatText("返回状态码错误：%d", reply.status));
        return -1;
    }
    if (m_stop || code != CURLE_OK)
        return -1;
    return received == (reply.contentLength > 0 ? reply.contentLength : 0) ? 0 : -1;
}

std::int32_t CHttpDownload::QueryHead(const std::string &url, HttpFileInfo &info)
{
    // Reset first, so a failed query leaves no values from an earlier one.
    info = HttpFileInfo();
    std::string scheme, server, object;
    std::uint16_t port = 0;
    if (!SplitURL(url, scheme, server, port, object))
    {
        SetErrorMessage("URL不正确");
        return -1;
    }
    HttpTransferRequest request;
    request.url = url;
    request.method = "HEAD";
    HttpReply reply;
    const int code = Perform(request, reply);
    if (!IsTransferred(code, reply))
    {
        std::string text;
        GetInternetErrorText(interneterror::FromCurlCode(code), text);
        // The general text for the error class is preferred; the transfer's own text is used where
        // there is none.
        SetErrorMessage(text.empty() ? HttpTransferErrorText(code) : text);
        return -1;
    }
    if (reply.status < 200 || reply.status > 300)
    {
        SetErrorMessage(FormatText("返回状态码错误：%d", reply.status));
        return -1;
    }
    FillInfo(reply, info);
    return 0;
}

// Empties the target so that the resource can be written from its first byte. Only a file receiver
// with a file can do that; any other receiver makes this false.
bool CHttpDownload::ReceiverRestart(CDataReceiver *receiver)
{
    auto *fileReceiver = dynamic_cast<CFileDataReceiver *>(receiver);
    if (fileReceiver == nullptr || fileReceiver->GetFile() == nullptr)
        return false;
    CFile *file = fileReceiver->GetFile();
    // Both steps are needed: after truncation alone the file position would stay, and the next
    // write would leave a gap before it.
    return file->SetLength(0) && file->Seek(0, CFile::begin) == 0;
}

// Fetches one piece and appends it to the receiver, which must already stand at start. It also
// notes in m_wholeResourceReceived when the server answered a range with the full resource.
std::int32_t CHttpDownload::RequestRange(const std::string &url, CDataReceiver *receiver, CProgressInfo *progress,
                                         std::int64_t start, std::int64_t end)
{
    m_wholeResourceReceived = false;
    HttpTransferRequest request;
    request.url = url;
    // Start 0 with end -1 is the full resource and goes out without a Range header. The end of a
    // range is inclusive: 0 to 999 asks for 1000 bytes, and start 1000 with end -1 gives
    // "bytes=1000-".
    const bool ranged = !(start == 0 && end == -1);
    if (end == -1 && ranged)
        request.headers.push_back(FormatText("Range: bytes=%lld-", static_cast<long long>(start)));
    else if (ranged)
        request.headers.push_back(
            FormatText("Range: bytes=%lld-%lld", static_cast<long long>(start), static_cast<long long>(end)));
    // The resource position of the first byte received, so progress shows base + received: 1000
    // bytes of a range from 4096 give 5096.
    std::int64_t base = start;
    std::int64_t received = 0;
    bool started = false;
    std::string failure;
    if (progress != nullptr)
        progress->SetDoneSize(start);
    request.body = [&](const HttpReply &reply, const unsigned char *data, std::size_t count) {
        if (!started)
        {
            // The status is judged once, before the first byte reaches the receiver. A reply
            // without a body never gets here, which is why the status is tested again after the
            // transfer.
            started = true;
            if (reply.status != 200 && reply.status != 206)
                return false;
            if (reply.status == 200 && ranged)
            {
                // The server sent the whole resource: it replaces the bytes on disk instead of following them.
                if (start > 0 && !ReceiverRestart(receiver))
                {
                    failure = "服务器不支持断点续传，不能重新开始下载";
                    return false;
                }
                base = 0;
                m_wholeResourceReceived = true;
            }
        }
        // Returning false here ends the transfer with a code other than CURLE_OK, which is
        // reported as an aborted download below.
        if (progress != nullptr && progress->GetState() == CProgressInfo::Stopped)
            return false;
        if (receiver->Write(data, static_cast<std::int32_t>(count)) != 0)
        {
            failure = FormatText("向数据接收者输出数据错误：%s", receiver->GetErrorMessage().c_str());
            return false;
        }
        received += static_cast<std::int64_t>(count);
        if (progress != nullptr)
            progress->SetDoneSize(base + received);
        return true;
    };
    HttpReply reply;
    const int code = Perform(request, reply);
    // The callback's own reason is reported first; the transfer code would say only that writing
    // failed.
    if (!failure.empty())
    {
        SetErrorMessage(failure);
        return -1;
    }
    if (!IsTransferred(code, reply))
    {
        SetErrorMessage(FormatText("获取头信息错误：%d", interneterror::FromCurlCode(code)));
        return -1;
    }
    if (reply.status != 200 && reply.status != 206)
    {
        SetErrorMessage(FormatText("返回状态码错误：%d", reply.status));
        return -1;
    }
    FillInfo(reply, m_lastReply);
    if (m_stop || code != CURLE_OK)
    {
        SetErrorMessage("下载被中止");
        return -1;
    }
    // For a range the announced length is that of the piece, not of the whole resource, so it is
    // compared with the bytes of this request alone and not with base + received.
    const std::int64_t expected = reply.contentLength > 0 ? reply.contentLength : 0;
    if (received != expected)
    {
        SetErrorMessage(FormatText("下载的数据（%lld）与服务器声明的长度（%lld）不符", static_cast<long long>(received),
                                   static_cast<long long>(expected)));
        return -1;
    }
    return 0;
}

// Brings the local file up to date with the URL and returns 0 also when nothing had to be fetched.
// After a failed range the partial file and its side file stay, and the next call can continue
// from them.
std::int32_t CHttpDownload::DownloadFile(const std::string &url, const std::string &localPath,
                                         CProgressInfo *progress, std::int32_t compareFlags)
{
    HttpFileInfo info;
    if (QueryHead(url, info) != 0)
    {
        SetErrorMessage(FormatText("获取 %s 文件信息错误：%s", url.c_str(), GetErrorMessage().c_str()));
        return -1;
    }
    const std::string sidePath = SideFilePath(localPath);
    std::uint64_t localSize = 0;
    const bool localExists = GetFileLength64(localPath, localSize) == 0;
    std::int64_t recordedSize = 0;
    std::string recordedModified;
    // Partial bytes may be continued only if the server still offers the recorded size and
    // Last-Modified text; otherwise old and new content would be joined in one file.
    bool resume = ReadSideFile(sidePath, recordedSize, recordedModified) && recordedSize == info.size &&
                  platform::EqualsAsciiNoCase(recordedModified, info.lastModifiedText);
    std::int64_t start = 0;
    if (resume)
    {
        // Bytes are appended in order, so the file's length is the position to continue at: 300 of
        // 1000 bytes present means start 300.
        start = localExists ? static_cast<std::int64_t>(localSize) : 0;
        if (start == info.size)
            return 0;
        // A file longer than the resource cannot be a beginning of it, so the download starts
        // afresh.
        if (start > info.size)
        {
            resume = false;
            start = 0;
        }
    }
    else if (localExists && static_cast<std::int64_t>(localSize) == info.size)
    {
        // For a file of equal size without a matching record, 0 accepts the size alone, -1 forces
        // a download, and other values leave the decision to SameModificationTime.
        if (compareFlags == 0)
            return 0;
        if (compareFlags != -1 && SameModificationTime(localPath, info.lastModified, compareFlags))
            return 0;
    }
    // Recorded before the first byte is fetched, so that an interruption at any later point leaves
    // a file the next call can identify.
    if (!resume)
        WriteSideFile(sidePath, info.size, info.lastModifiedText);

    CFileDataReceiver receiver;
    // Resuming opens the existing file at its end and creates it if it is missing; otherwise the
    // file is created anew.
    const std::int32_t opened =
        resume ? receiver.OpenWriteFile(localPath, CFile::modeReadWrite | CFile::shareDenyWrite, true)
               : receiver.CreateWriteFile(localPath, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite);
    if (opened != 0)
    {
        SetErrorCode(receiver.GetErrorCode());
        SetErrorMessage(receiver.GetErrorMessage());
        return -1;
    }
    if (progress != nullptr)
    {
        progress->Start();
        progress->SetTotalSize(info.size);
    }

    std::string folder;
    GetFileDirectory(localPath, folder);
    platform::DiskSpace space;
    // Only the missing bytes count: with 300 of 1000 present, more than 700 plus kFreeSpaceMargin
    // must be free. If the space cannot be determined, the download goes ahead.
    if (platform::QueryDiskSpace(platform::ToUtf8(folder.empty() ? std::string(".") : folder), space) &&
        static_cast<std::uint64_t>(info.size - start) + static_cast<std::uint64_t>(kFreeSpaceMargin) >=
            space.freeBytes)
    {
        SetErrorMessage(FormatText("目的盘（%s）中的可用空间太小，请选择另外的存储路径！",
                                   platform::FromUtf8(space.mountPoint).c_str()));
        return -1;
    }

    // The ranges must run one after another in rising order, because the receiver only writes on
    // from where it stands.
    for (const DownloadRange &range : PlanDownloadRanges(start, info.size, kRangeSize))
    {
        if (RequestRange(url, &receiver, progress, range.start, range.end) != 0)
            return -1;
        // The full resource has replaced the file's content, so a further range would append bytes
        // already present.
        if (m_wholeResourceReceived)
            break;
    }
    // Closed before the time is set below, so that no later write through this file can change it
    // again.
    receiver.Close();
    if (progress != nullptr)
        progress->Complete();
    ::unlink(platform::ToUtf8(sidePath).c_str());
    // Done last; a failure to set the date does not affect the result.
    if (!info.lastModifiedText.empty())
        SetModificationTime(localPath, info.lastModifiedText);
    return 0;
}

// Turns a status number of the callback into text; information is used only for 10 and 11. Perform
// itself sends 30 before and 100 after a request. Unknown numbers get a text as well, so the
// result is 0 in every case.
std::int32_t CHttpDownload::GetStatusText(std::int32_t status, const std::string &information, std::string &text)
{
    switch (status)
    {
    case 10:
        text = FormatText("resolving name for %s", information.c_str());
        break;
    case 11:
        text = FormatText("resolved name for %s!", information.c_str());
        break;
    case 20:
        text = "Connecting to server...";
        break;
    case 21:
        text = "Connected to server!";
        break;
    case 30:
        text = "Sending request...";
        break;
    case 31:
        text = "Request sent";
        break;
    case 40:
        text = "Receiving response...";
        break;
    case 41:
        text = "Response received!";
        break;
    case 50:
        text = "Closing connection...";
        break;
    case 51:
        text = "Connection close!";
        break;
    case 60:
        text = "Connection created!";
        break;
    case 70:
        text = "Closing Connection...";
        break;
    case 100:
        text = "request complete";
        break;
    case 110:
        text = "Redirected to URL";
        break;
    case 200:
        text = "Busy";
        break;
    default:
        text = FormatText("Unknown status: %d", status);
        break;
    }
    return 0;
}
