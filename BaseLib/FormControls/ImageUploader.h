#pragma once

// Uploads picture files from the user's disk to the picture page: one request block naming each file,
// followed on the same connection by the files' bytes; the page answers a picture id per file.

#include "BaseLib/HttpClient/ServerClient.h"

#include <cstdint>
#include <string>
#include <vector>

class CFileUploadClient : public CServerClient
{
public:
    using CServerClient::CServerClient;

    // 0, or -1 with "获取文件 %s 的大小错误" when the file's size cannot be read.
    std::int32_t AddFile(const std::string &path);
    void ClearFiles();
    std::int64_t GetTotalSize() const { return m_totalSize; }
    const std::vector<std::string> &GetFiles() const { return m_files; }

    // Sends the listed files' bytes after the request block.
    std::int32_t OnBeforeReply() override;

private:
    std::vector<std::string> m_files;
    std::int64_t m_totalSize = 0;
};

class CImageUploader : public CFileUploadClient
{
public:
    using CFileUploadClient::CFileUploadClient;

    std::int32_t UploadImages(const std::vector<std::string> &paths, std::vector<std::string> &ruids);
    // ruid in: the picture to replace (empty for a new one); out: the page's picture id.
    std::int32_t UploadImage(const std::string &path, std::string &ruid);

private:
    std::int32_t Upload(const std::vector<std::string> &paths, const std::string *replaced,
                        std::vector<std::string> &ruids);
};
