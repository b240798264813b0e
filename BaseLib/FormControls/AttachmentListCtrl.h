#pragma once

// The attachment control: the files attached to a record (its binding value is the attachment id), shown
// as items with an icon, a label and operation links; files are added by upload, opened, downloaded and
// edited through the downloader program, removed from the attachment, and the file list saved.

#include "BaseLib/HtmlCtrl/HtmlCtrl.h"

#include <sys/types.h>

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
    // The download program opens the file; a failure is told when it ends.
    std::int32_t OpenAttach(CExtendData *parameters);
    // Into the download folder under the name asked for (a taken name gets a number); where the file went,
    // or why it did not, is told when the download program ends.
    std::int32_t DownAttach(CExtendData *parameters);
    // Waits, the window answering, until the user has edited the file and the download program has stored
    // it back; then the sizes in the database follow.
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
    // The link that adds a file, under the files, while the form may change the attachment.
    void ShowAddLink();
    // Sets the icon's address again, twice, so that the page loads it anew.
    void ReloadImage(const std::string &imgID);
    // The downloader program's path, or empty with the message.
    std::string DownloaderPath();
    // Starts the download program with the option and its fields; false with the message.
    bool StartDownloader(const std::string &option, const std::vector<std::string> &fields, pid_t &pid);
    // The address of the system the files lie on, and a file's address below it.
    std::string SiteAddress();
    std::string FileURL(const FileItem &item);
    // -1 with a message for the user; the database's text goes to the log.
    std::int32_t DatabaseFailure(const std::string &whatHappened, const std::string &detail);

    std::vector<FileItem> m_items;
    bool m_editing = false;
};
