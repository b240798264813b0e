#pragma once

// Moves files between the local disk and the virtual directories of the configured web site through the
// file pages: ranged and ZIP downloads, a directory tree mirrored onto a local folder, resumable uploads
// in pieces (two protocol variants), folder and memory uploads, sizes, file information, physical paths,
// deletes, upload registration for a record, and the icon page of a file type. Every operation is one or
// more independent page calls on the caller's thread.

#include <cstdint>
#include <string>

#include "BaseLib/BaseClass/BaseFunctionFile.h"
#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/HttpClient/ServerClient.h"

class CExtendData;

// File information as the information pages give it (times are UTC file times).
struct ServerFileInfo
{
    std::uint32_t attributes = 0;
    FILETIME creationTime{};
    FILETIME lastAccessTime{};
    FILETIME lastWriteTime{};
    std::uint32_t sizeHigh = 0;
    std::uint32_t sizeLow = 0;
    // The page's own code (100 when the server found the file); the call itself answers 0 or -1.
    std::int32_t pageCode = 0;
};

class CServerFileClient : public CServerClient
{
public:
    static constexpr std::int32_t kBufferSize = 102400;

    CServerFileClient() = default;
    CServerFileClient(const std::string &desktopsRegKey, const std::string &desktopID)
        : CServerClient(desktopsRegKey, desktopID)
    {
    }
    CServerFileClient(const std::string &desktopsRegKey, const std::string &desktopID, const std::string &webSiteName)
        : CServerClient(desktopsRegKey, desktopID, webSiteName)
    {
    }
    ~CServerFileClient() override = default;

    // Bytes written from the offset on (the first offset bytes of the local file stay), or -1.
    std::int64_t DownloadVDirFile(const std::string &virtualPath, const std::string &localPath, std::int64_t offset,
                                  std::int64_t count, const std::string &systemName);
    std::int64_t DownloadVDirFile(const std::string &virtualPath, const std::string &localPath,
                                  const std::string &systemName);
    std::int64_t GetVDirFileSize(const std::string &virtualPath, const std::string &systemName);
    std::int64_t GetVDirFileSize2(const std::string &virtualPath);
    // Bytes written, or -1 (also when the user stopped it, with a text that says so).
    std::int64_t DownloadFileInZIP(const std::string &virtualPath, const std::string &pathName,
                                   const std::string &localFile, const std::string &systemName,
                                   const std::string &versionText);
    // Files mirrored (downloaded or already current), or -1. Names from the server never leave the folder.
    std::int32_t DownloadVDirTree(const std::string &virtualDirectory, const std::string &localFolder,
                                  const std::string &systemName);

    // 0 when the server already had the file or it was sent (the last piece's confirmation read), or -1.
    std::int32_t UploadVDirFile(const std::string &localFile, const std::string &virtualPath,
                                const std::string &systemName);
    std::int32_t UploadVDirFile2(const std::string &localFile, const std::string &virtualPath);
    // The buffer as a file; the server's confirmation is read. 0, or -1.
    std::int32_t UploadVDirData(const void *bytes, std::int32_t length, const std::string &virtualPath);
    std::int32_t PrepareUploadFile3(const std::string &pathName, const std::string &localFile,
                                    const std::string &virtualPath, const std::string &tableName,
                                    const std::string &relationTable, std::string &url, std::string &ruid,
                                    std::string &relationField);
    // Files uploaded, or -1.
    std::int32_t UploadVDirFolder2(const std::string &localFolder, const std::string &virtualDirectory);
    std::int32_t UploadVDirFiles2(const std::string &pattern, const std::string &virtualDirectory, bool recursive);
    std::int32_t UploadVDirFiles(const std::string &pattern, const std::string &virtualDirectory,
                                 const std::string &systemName, bool recursive);

    std::int32_t GetFileInfo(const std::string &pathName, ServerFileInfo &info);
    std::int32_t GetVDirFileInfo2(const std::string &virtualPath, ServerFileInfo &info);
    std::int32_t GetVDirPathName(const std::string &virtualPath, std::string &physicalPath,
                                 const std::string &systemName);
    std::int32_t GetVDirPhysicalPath(const std::string &virtualPath, std::string &physicalPath);
    std::int32_t DeleteVDirDirectory(const std::string &virtualDirectory);
    std::int32_t DeleteVDirFile(const std::string &virtualPath);
    std::int32_t GetFileIconURL(const std::string &fileName, std::string &url);

    // Through the file service on the web site's machine, one connection per file or request: 0, or -1
    // with the error text. A virtual path that cannot be translated gives the page call's result; the
    // folder uploads give the number of files sent.
    std::int32_t ServiceUploadFile(const std::string &localFile, const std::string &physicalPath);
    std::int32_t ServiceUploadVDirFile(const std::string &localFile, const std::string &virtualPath);
    std::int32_t ServiceUploadFiles(const std::string &pattern, const std::string &physicalFolder, bool recursive);
    std::int32_t ServiceUploadVDirFiles(const std::string &pattern, const std::string &virtualFolder, bool recursive);
    std::int32_t ServiceUploadFolder(const std::string &localFolder, const std::string &virtualFolder);
    std::int32_t ServiceDeleteVDirDirectory(const std::string &virtualDirectory);
    std::int32_t ServiceDeleteDirectory(const std::string &physicalDirectory);
    std::int32_t ServiceDeleteVDirFile(const std::string &virtualPath);
    std::int32_t ServicePathPair(const std::string &virtualPathA, const std::string &virtualPathB);
    std::int32_t ServiceGenerateSeedFile(const std::string &virtualPath, const std::string &virtualSeedFolder);

    // The name a file or folder of a folder upload gets on the server: ' ' becomes '_', '%' and every '.'
    // but a file's last one become '-' (a folder with a '.' loses them all).
    static std::string ServerFileName(const std::string &name, bool folder);
    // Whether a name from the server may become one entry of a local folder: no separators, no "." or
    // "..", nothing absolute.
    static bool IsPlainEntryName(const std::string &name);

private:
    RefPtr<CExtendDataSection> NewRequest();
    bool FindPage(std::int32_t pageID, const char *notConfigured, std::string &url);
    // The file's details for an upload; false with the reason as error message when it is missing or a folder.
    bool FindLocalFile(const std::string &localFile, WIN32_FIND_DATA &found);
    // Call leaves the connection open for a file body that follows the reply; CallAndClose is for
    // requests whose reply is all.
    std::int32_t Call(const std::string &url, CExtendDataSection *request, RefPtr<CExtendDataSection> &reply);
    std::int32_t CallAndClose(const std::string &url, CExtendDataSection *request, RefPtr<CExtendDataSection> &reply);
    std::int32_t FetchPhysicalPath(CExtendDataSection *request, std::string &physicalPath);
    std::int32_t DeleteOnServer(std::int32_t pageID, const char *notConfigured, const std::string &virtualPath);
    std::int64_t ReceiveInto(CFile &file, std::int64_t count, std::int64_t offset, bool stopIsQuiet);
    std::int32_t MirrorLevel(CExtendData *tree, const std::string &baseURL, const std::string &localFolder);
    std::int32_t UploadFile(const std::string &localFile, const std::string &virtualPath,
                            const std::string *systemName);
    // A systemName of null leaves the item out (the second size page has none).
    std::int64_t FetchFileSize(std::int32_t pageID, const std::string &virtualPath, const std::string *systemName);
    std::int32_t FetchFileInfo(std::int32_t pageID, std::int32_t pathItem, const std::string &path,
                               ServerFileInfo &info);
    std::int32_t UploadFiles(const std::string &pattern, const std::string &virtualDirectory,
                             const std::string *systemName, bool recursive);
};
