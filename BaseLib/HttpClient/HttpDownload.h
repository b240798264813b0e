#pragma once

// Fetches web resources over HTTP and HTTPS: whole into memory, streamed into a data receiver, as byte
// ranges, and into a local file with resume. The resume record is a side file "<target>.d&t" that holds
// the resource's size and Last-Modified text as extend data; a download whose record still matches the
// server continues from the bytes on disk.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/Core/Base.h"

class CDataReceiver;
class CProgressInfo;
struct HttpReply;

struct HttpFileInfo
{
    std::string contentType;
    std::string lastModifiedText;
    std::int64_t size = 0; // 0 when the reply names no length
    SYSTEMTIME lastModified{}; // local time
};

class CHttpDownload : public CBase
{
public:
    // Told about the steps of a transfer: a status number (GetStatusText), a text and its length, the user value.
    using StatusCallback = void (*)(std::int32_t status, const char *information, std::int32_t length,
                                    std::intptr_t userData);
    // The announced total, the bytes so far and the user value.
    using ProgressFunction = void (*)(std::int64_t total, std::int64_t received, std::intptr_t userData);

    // Bits of the compare flags: the parts of the modification time that must agree for a file of the
    // right size to count as complete.
    enum CompareFlags : std::int32_t
    {
        CompareYear = 1,
        CompareMonth = 2,
        CompareDay = 4,
        CompareHour = 8,
        CompareMinute = 16,
        CompareSecond = 32,
        CompareAll = 63,
    };

    CHttpDownload() = default;
    ~CHttpDownload() override = default;

    void Close() {}
    // Ends a running transfer at its next piece (callable from another thread).
    void Stop() { m_stop = true; }
    void SetStatusCallback(StatusCallback callback, std::intptr_t userData);
    std::int32_t GetTag() const { return m_tag; }
    void SetTag(std::int32_t tag) { m_tag = tag; }
    // Addresses the requests may go to, the redirects' included (unset: any http or https address).
    void SetAddressRule(std::function<bool(const std::string &url)> rule) { m_addressRule = std::move(rule); }
    // Each exchange ends with a time-out after this many seconds (0: no limit).
    void SetTimeLimit(long seconds) { m_timeLimit = seconds; }

    // Asks for the resource with GET (the body is not read) and answers the HTTP status, an internet error
    // number when the exchange failed, or 2 for an address that does not split.
    std::int32_t OpenRequest(const std::string &url, const std::string &headers);
    // The whole resource, or null (length 0).
    std::unique_ptr<unsigned char[]> GetContent(const std::string &url, std::int64_t &length);
    std::int32_t Download(const std::string &url, CDataReceiver *receiver, ProgressFunction progress,
                          std::intptr_t userData);
    std::int32_t QueryHead(const std::string &url, HttpFileInfo &info);
    // Bytes start..end (end -1: to the end) into the receiver. A server that answers a range with the
    // whole resource restarts a file receiver from its first byte.
    std::int32_t RequestRange(const std::string &url, CDataReceiver *receiver, CProgressInfo *progress,
                              std::int64_t start, std::int64_t end);
    std::int32_t DownloadFile(const std::string &url, const std::string &localPath, CProgressInfo *progress,
                              std::int32_t compareFlags);

    static std::int32_t GetStatusText(std::int32_t status, const std::string &information, std::string &text);
    const HttpFileInfo &GetLastReply() const { return m_lastReply; }

    // Resources above this size are fetched in ranges of this size.
    static constexpr std::int64_t kRangeSize = 0x40000000;
    // Free space that must remain on the target's file system beyond the bytes still to come.
    static constexpr std::int64_t kFreeSpaceMargin = 52428800;

private:
    void Notify(std::int32_t status, const std::string &information);
    void FillInfo(const HttpReply &reply, HttpFileInfo &info) const;
    int Perform(struct HttpTransferRequest &request, HttpReply &reply);
    bool ReceiverRestart(CDataReceiver *receiver);

    std::int32_t m_tag = 0;
    std::atomic<bool> m_stop{false};
    StatusCallback m_statusCallback = nullptr;
    std::intptr_t m_statusUserData = 0;
    HttpFileInfo m_lastReply;
    bool m_wholeResourceReceived = false;
    std::function<bool(const std::string &url)> m_addressRule;
    long m_timeLimit = 0;
};
