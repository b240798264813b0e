#pragma once

// Picture files sent to the server: the file client streams the listed files right after the request
// block, the picture uploader posts them to the picture upload page and takes one picture id per file.

#include "BaseLib/HttpClient/ServerClient.h"

#include <cstdint>
#include <string>
#include <vector>

class CDataReceiver;

class CFileUploadClient : public CServerClient
{
public:
    CFileUploadClient() = default;
    CFileUploadClient(const std::string &desktopsRegKey, const std::string &desktopID)
        : CServerClient(desktopsRegKey, desktopID)
    {
    }

    // 0 added; -1 when the file's size cannot be read.
    std::int32_t AddFile(const std::string &path);
    // The listed files' bytes, file after file: over the connection, or to the receiver. 0, or -1 when a
    // file cannot be opened or read whole, or its size is no longer the one counted when it was added.
    virtual std::int32_t SendExtraContent();
    virtual std::int32_t WriteExtraContent(CDataReceiver *receiver);

    const std::vector<std::string> &GetFiles() const { return m_files; }
    std::uint32_t GetTotalSize() const { return m_totalSize; }

protected:
    void ClearFiles();
    // The bytes follow the request block before the reply is read.
    std::int32_t OnBeforeReply() override { return SendExtraContent(); }

private:
    template <class Sink> std::int32_t StreamFiles(Sink sink);

    std::vector<std::string> m_files;
    std::vector<std::uint32_t> m_sizes;
    std::uint32_t m_totalSize = 0;
};

class CImageUploader : public CFileUploadClient
{
public:
    static constexpr std::int32_t kUploadPage = 500;

    CImageUploader() = default;
    CImageUploader(const std::string &desktopsRegKey, const std::string &desktopID)
        : CFileUploadClient(desktopsRegKey, desktopID)
    {
    }

    // All files in one request; one picture id per file, in order. 0, or -1 with the error text.
    std::int32_t UploadImages(const std::vector<std::string> &paths, std::vector<std::string> &ids);
    // One file; the given RUID (empty for a new picture) is replaced by the server's. 0, or -1.
    std::int32_t UploadImage(const std::string &path, std::string &ruid);

private:
    std::int32_t Upload(const std::vector<std::string> &paths, const std::string *ruid, std::vector<std::string> &ids);
};

// The common checks of the transfer requests: desktop id and server host set, and the page's address.
// 0, or -1 with the message in the client's error text.
std::int32_t PrepareTransferRequest(CServerClient &client, std::int32_t pageID, const char *notConfigured,
                                    std::string &url);
