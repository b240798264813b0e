// File operations on physical paths through the file service: one connection per operation, one
// request block, one reply block, and for an upload the file's bytes right after an accepting reply.
#include <algorithm>
#include <vector>

#include "BaseLib/BaseClass/BaseFunctionFile.h"
#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/BaseClass/File.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/ProgressInfo.h"
#include "BaseLib/HttpClient/FileServiceClient3.h"
#include "BaseLib/HttpClient/ServerFileClient.h"

namespace
{
namespace operation
{
// These numbers go out as the messageID item of the request block, so they belong to the wire
// protocol and cannot be renumbered on this side alone.
constexpr int UploadFile = 1001;
constexpr int DeleteDirectory = 1028;
constexpr int PathPair = 1032;
constexpr int DeleteFile = 1033;
constexpr int GenerateSeedFile = 1034;
} // namespace operation

// ServiceUploadFile sends file bytes only after a reply with exactly this resultCode; 0 is a
// refusal there, unlike in PathRequest.
constexpr int kUploadAccepted = 20001;
constexpr const char *kNoDeleteDirectoryReply = "从服务器获取删除目录的返回消息错误";

// Copies the code and the text together while the service object still exists. The callers hold it
// in a local RefPtr, so the details have to move to the client before they return.
void TakeServiceError(CServerFileClient &client, CFileServiceClient3 &service)
{
    client.SetErrorCode(service.GetErrorCode());
    client.SetErrorMessage(service.GetErrorMessage());
}

// A connected service client, or null with the reason in the client.
RefPtr<CFileServiceClient3> ConnectService(CServerFileClient &client)
{
    auto service = MakeRef<CFileServiceClient3>();
    service->SetOwner(&client);
    if (service->Connect(nullptr) != 0)
    {
        TakeServiceError(client, *service);
        return nullptr;
    }
    return service;
}

// The part that all requests share. The caller adds the path items afterwards, and the desktopID
// is read from the client each time.
RefPtr<CExtendDataSection> ServiceRequest(CServerFileClient &client, int operationNumber)
{
    auto request = MakeRef<CExtendDataSection>();
    request->SetID(DataItem::RootSection);
    request->AddInt4Item(DataItem::messageID, operationNumber);
    request->AddStringItem(DataItem::desktopID, client.GetDesktopID().c_str());
    return request;
}

// Sends the request and reads the reply; null with the reason in the client.
RefPtr<CExtendDataSection> Exchange(CServerFileClient &client, CFileServiceClient3 &service,
                                    CExtendDataSection *request, const char *noReply)
{
    // SendBlock reports success as 0, the reverse of SendRaw, which returns 0 on failure.
    if (service.SendBlock(request) != 0)
    {
        TakeServiceError(client, service);
        return nullptr;
    }
    RefPtr<CExtendDataSection> reply = AdoptRef(service.ReceiveBlock(nullptr));
    // A missing reply replaces only the message with the text for this operation; the client's
    // error code stays as it was.
    if (!reply)
        client.SetErrorMessage(noReply);
    return reply;
}

// One request on a path (and a second path in fileName); 0 unless the service answered -1.
std::int32_t PathRequest(CServerFileClient &client, int operationNumber, const std::string &path,
                         const std::string *secondPath, const char *noReply)
{
    const RefPtr<CFileServiceClient3> service = ConnectService(client);
    if (!service)
        return -1;
    const RefPtr<CExtendDataSection> request = ServiceRequest(client, operationNumber);
    request->AddStringItem(DataItem::pathName, path.c_str());
    if (secondPath != nullptr)
        request->AddStringItem(DataItem::fileName, secondPath->c_str());
    const RefPtr<CExtendDataSection> reply = Exchange(client, *service, request.Get(), noReply);
    if (!reply)
        return -1;
    // Only an explicit -1 fails the operation. A reply without a readable resultCode, or with
    // another value such as 5, ends in 0, so the caller sees just 0 or -1.
    int resultCode = 0;
    if (reply->GetInt(DataItem::resultCode, resultCode, 0) != -1 && resultCode == -1)
    {
        client.SetErrorMessage(reply->GetString(DataItem::errorMessage));
        return -1;
    }
    return 0;
}

// The physical path of a virtual one: 0, or the page call's result (-1 also when it named no path).
std::int32_t Translate(CServerFileClient &client, const std::string &virtualPath, std::string &physicalPath)
{
    // A negative result is passed on unchanged with the error the page call left. Any other result
    // still needs a non-empty path, because an empty one would send the service a request without
    // a target.
    const std::int32_t result = client.GetVDirPhysicalPath(virtualPath, physicalPath);
    if (result < 0)
        return result;
    if (physicalPath.empty())
    {
        client.SetErrorMessage(FormatText("服务器没有返回虚拟目录（%s）的物理路径", virtualPath.c_str()));
        return -1;
    }
    return 0;
}

// B first, then A.
std::int32_t TranslatePair(CServerFileClient &client, const std::string &virtualPathA, const std::string &virtualPathB,
                           std::string &physicalA, std::string &physicalB)
{
    // When B fails, A is never asked for and physicalA keeps its old value. Callers may use the
    // two paths only after a result of 0.
    const std::int32_t translated = Translate(client, virtualPathB, physicalB);
    return translated != 0 ? translated : Translate(client, virtualPathA, physicalA);
}
} // namespace

// Checks and opens the local file, announces its size and time, waits for the accepting reply and
// then streams the content from byte 0 over the same connection. Returns 0 or -1, with the reason
// in this client.
std::int32_t CServerFileClient::ServiceUploadFile(const std::string &localFile, const std::string &physicalPath)
{
    WIN32_FIND_DATA found;
    CFile file;
    CFileException error;
    // The order matters: PathExists fills the find data that the directory test reads, and the
    // open comes last. Other openers are denied writing while the handle is held, which keeps the
    // content stable during the transfer.
    if (PathExists(localFile, found) != 0 || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !file.Open(localFile, CFile::modeRead | CFile::shareDenyWrite, &error))
    {
        SetErrorMessage(FormatText("不能打开文件 %s 进行读", localFile.c_str()));
        return -1;
    }
    // Widening the high half before the shift keeps its bits. With high 1 and low 705032704 the
    // size is 4294967296 + 705032704 = 5000000000.
    const std::int64_t size = (static_cast<std::int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    std::string written;
    FormatDateTime(FileTimeToTimeValue(found.ftLastWriteTime), written);

    // The connection is made only after the file is open, so an unreadable file costs no network
    // traffic.
    const RefPtr<CFileServiceClient3> service = ConnectService(*this);
    if (!service)
        return -1;
    const RefPtr<CExtendDataSection> request = ServiceRequest(*this, operation::UploadFile);
    request->AddStringItem(DataItem::pathName, physicalPath.c_str());
    // The block carries 32-bit items, so the size travels as two halves. A size of 3000000000
    // gives a low item of -1294967296 and a high item of 0; the receiver has to read the low half
    // as unsigned.
    request->AddInt4Item(DataItem::fileSize, static_cast<int>(static_cast<std::uint32_t>(size & 0xFFFFFFFF)));
    request->AddInt4Item(DataItem::fileSizeHigh, static_cast<int>(static_cast<std::uint64_t>(size) >> 32));
    request->AddStringItem(DataItem::lastWriteTime, written.c_str());
    const RefPtr<CExtendDataSection> reply = Exchange(*this, *service, request.Get(), "从服务器获取上传的握手消息错误");
    if (!reply)
        return -1;
    int resultCode = 0;
    // Stricter than PathRequest: a reply without a resultCode is a refusal too, since sending raw
    // bytes to a service that is not waiting for them would break the exchange.
    if (reply->GetInt(DataItem::resultCode, resultCode, 0) == -1 || resultCode != kUploadAccepted)
    {
        // The server's own reason is preferred; the general handshake text stands in when the
        // reply has none, so that a refusal never leaves an empty message.
        const std::string refusal = reply->GetString(DataItem::errorMessage);
        SetErrorMessage(refusal.empty() ? std::string("从服务器获取上传的握手消息错误") : refusal);
        return -1;
    }

    CProgressInfo *progress = GetProgressInfo();
    if (progress != nullptr)
    {
        progress->SetTotalSize(size);
        progress->Start();
    }
    std::vector<unsigned char> buffer(static_cast<std::size_t>(kBufferSize));
    std::int64_t sent = 0;
    // Sends exactly the announced number of bytes. A file of two and a half buffers goes out as
    // full, full and half; an empty file skips the loop, and the accepted handshake is the whole
    // upload.
    while (sent < size)
    {
        const auto piece = static_cast<std::int32_t>(std::min<std::int64_t>(kBufferSize, size - sent));
        // A short read means that the announced size can no longer be met, so the upload ends
        // instead of sending a partial piece.
        if (file.Read(buffer.data(), static_cast<std::size_t>(piece)) != piece)
        {
            SetErrorMessage(FormatText("从文件 %s 中读取内容错误", localFile.c_str()));
            return -1;
        }
        // Here 0 is the failure. The message gives the count of bytes sent before this piece,
        // because sent grows only after a successful call.
        if (service->SendRaw(buffer.data(), piece) == 0)
        {
            SetErrorCode(service->GetErrorCode());
            SetErrorMessage(FormatText("向服务器发送文件内容%lld的过程中出现错误：%s，错误代码：%d",
                                       static_cast<long long>(sent), service->GetErrorMessage().c_str(),
                                       service->GetErrorCode()));
            return -1;
        }
        sent += piece;
        if (progress != nullptr)
        {
            progress->SetDoneSize(sent);
            if (sent == size)
                progress->Complete();
        }
    }
    // Reaching this point means that SendRaw took each piece; no second reply is read after the
    // content.
    return 0;
}

std::int32_t CServerFileClient::ServiceUploadVDirFile(const std::string &localFile, const std::string &virtualPath)
{
    std::string physicalPath;
    const std::int32_t translated = Translate(*this, virtualPath, physicalPath);
    if (translated != 0)
    {
        // The reason is copied out first because SetErrorMessage replaces the text that it is
        // being built into.
        const std::string reason = GetErrorMessage();
        SetErrorMessage(FormatText("获取上传文件（%s）的物理路径错误：%s！", virtualPath.c_str(), reason.c_str()));
        return translated;
    }
    return ServiceUploadFile(localFile, physicalPath);
}

// The path is already physical and goes to the service as given; the virtual variant below
// translates first and then ends up here.
std::int32_t CServerFileClient::ServiceDeleteDirectory(const std::string &physicalDirectory)
{
    return PathRequest(*this, operation::DeleteDirectory, physicalDirectory, nullptr, kNoDeleteDirectoryReply);
}

std::int32_t CServerFileClient::ServiceDeleteVDirDirectory(const std::string &virtualDirectory)
{
    std::string physicalPath;
    const std::int32_t translated = Translate(*this, virtualDirectory, physicalPath);
    if (translated != 0)
        return translated;
    return ServiceDeleteDirectory(physicalPath);
}

std::int32_t CServerFileClient::ServiceDeleteVDirFile(const std::string &virtualPath)
{
    std::string physicalPath;
    const std::int32_t translated = Translate(*this, virtualPath, physicalPath);
    if (translated != 0)
        return translated;
    return PathRequest(*this, operation::DeleteFile, physicalPath, nullptr, "从服务器获取删除文件的返回消息错误");
}

std::int32_t CServerFileClient::ServicePathPair(const std::string &virtualPathA, const std::string &virtualPathB)
{
    std::string physicalA;
    std::string physicalB;
    const std::int32_t translated = TranslatePair(*this, virtualPathA, virtualPathB, physicalA, physicalB);
    if (translated != 0)
    {
        SetErrorMessage(FormatText("获取上传文件（%s）的物理路径错误！", virtualPathB.c_str()));
        return translated;
    }
    // A travels as pathName and B as fileName, so swapping the arguments changes the meaning of
    // the request.
    return PathRequest(*this, operation::PathPair, physicalA, &physicalB, kNoDeleteDirectoryReply);
}

std::int32_t CServerFileClient::ServiceGenerateSeedFile(const std::string &virtualPath,
                                                        const std::string &virtualSeedFolder)
{
    std::string physicalPath;
    std::string physicalFolder;
    const std::int32_t translated = TranslatePair(*this, virtualPath, virtualSeedFolder, physicalPath, physicalFolder);
    if (translated != 0)
    {
        SetErrorMessage(FormatText("获取生成种子目录（%s）的物理路径错误！", virtualSeedFolder.c_str()));
        return translated;
    }
    // The file's path goes in pathName and the seed folder in fileName, the same layout as in
    // ServicePathPair.
    return PathRequest(*this, operation::GenerateSeedFile, physicalPath, &physicalFolder,
                       "从服务器获取生成种子文件的返回消息错误");
}

std::int32_t CServerFileClient::ServiceUploadFolder(const std::string &localFolder, const std::string &virtualFolder)
{
    std::string physicalFolder;
    const std::int32_t translated = Translate(*this, virtualFolder, physicalFolder);
    if (translated != 0)
    {
        SetErrorMessage(FormatText("获取上传虚拟目录（%s）的物理路径错误！", virtualFolder.c_str()));
        return translated;
    }
    // The added mask takes in all names, and true includes the subfolders. For "/data/site" the
    // walk starts in "/data/site" itself. Success is therefore the number of uploaded files, which
    // may be 0, and not a plain 0 as in the single-file calls.
    return ServiceUploadFiles(FormatText("%s/*.*", localFolder.c_str()), physicalFolder, true);
}
