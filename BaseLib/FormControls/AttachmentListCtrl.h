#pragma once

// The attachment control: the files attached to a record (its binding value is the attachment id), shown
// as items with an icon, a label and operation links; files are added by upload, opened, downloaded and
// edited through the downloader program, removed from the attachment, and the file list saved.

#include "BaseLib/HtmlCtrl/HtmlCtrl.h"

#include <string>
#include <vector>

struct CHtmlCtrlTypeRecord;

class CHtmlAttachCtrl : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 62;
    static void RegisterCtrlType();

    struct FileItem
    {
        std::string ruid;
        std::string fileType;
        std::string fileName;
        std::int64_t fileSize = 0;
        std::string location;
    };

    std::int32_t GetCtrlType() override;
    std::int32_t UpdateDisplay() override;
    void OnClick(CHtmlEventObj *event, CBase *extra) override;
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;

    std::int32_t AppendAttachByDialog(CExtendData *parameters);
    std::int32_t OpenAttach(CExtendData *parameters);
    // Into the user's download folder; waits for the download program and fails when it fails.
    std::int32_t DownAttach(CExtendData *parameters);
    std::int32_t EditAttach(CExtendData *parameters);
    std::int32_t DeleteAttach(CExtendData *parameters);
    std::int32_t SaveContent();
    // The item's file into the local path; -1 for an id that is not listed or a failed download.
    std::int32_t DownloadItem(const std::string &fileRUID, const std::string &localPath);

    const std::vector<FileItem> &GetItems() const { return m_items; }
    // The element id of an item part ("Item", "Img", "Label", "OpOpen", ...).
    std::string PartID(const char *part, const std::string &fileRUID) const;

private:
    static const CHtmlCtrlTypeRecord *s_typeRecord;

    const FileItem *FindItem(const std::string &fileRUID) const;
    // The listed item of parameter 0, or null with the method's message.
    const FileItem *LookUpItem(CExtendData *parameters, const char *noRUID, const char *notListed);
    void AddItemHtml(const FileItem &item);
    // The downloader program's path, or empty with the message.
    std::string DownloaderPath();
    std::int32_t StartDownloader(const std::vector<std::string> &arguments, bool wait);
    std::string FileURL(const FileItem &item);

    std::vector<FileItem> m_items;
};
