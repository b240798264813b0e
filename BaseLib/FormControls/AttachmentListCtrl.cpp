#include "BaseLib/FormControls/AttachmentListCtrl.h"

#include "BaseLib/BaseClass/FileSystemPath.h"
#include "BaseLib/ClientProgram/LocalMachinePolicy.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DesktopInfo.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/FormControls/FormFileChooser.h"
#include "BaseLib/FormControls/FormFileText.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HttpClient/HttpDownload.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/HttpClient/ServerFileClient.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <cstdio>

namespace
{
RefPtr<CExtendDataSection> NewFormSection(int id)
{
    RefPtr<CExtendDataSection> section = MakeRef<CExtendDataSection>();
    section->SetID(id);
    return section;
}

constexpr std::int32_t kSaveContentPage = 506;
constexpr std::int32_t kPreUploadPage = 509;
constexpr int kFileSection = 22004;
constexpr int kRUIDItem = 10;
constexpr int kURLItem = 50;
constexpr int kCharDataItem = 100;
constexpr int kStringDataItem = 105;
constexpr int kFileNameItem = 2002;
constexpr int kFileSizeItem = 2016;
const char kDataSource[] = "system";
const char kFieldSeparator = '\x06';

std::string Quoted(const std::string &value)
{
    return SqlLiteral('C', value);
}

std::string ParameterText(CExtendData *parameters, int position)
{
    CExtendData *parameter = GetCallParameter(position, parameters);
    return parameter != nullptr ? parameter->GetString(callparam::kFieldValue) : std::string();
}

int ParameterInt(CExtendData *parameters, int position, int fallback)
{
    const std::string text = ParameterText(parameters, position);
    int value = fallback;
    return text.empty() || std::sscanf(text.c_str(), "%d", &value) != 1 ? fallback : value;
}

// The trailing fields every downloader address carries.
std::string AddressFields(const std::string &url)
{
    return url + kFieldSeparator + "0" + kFieldSeparator + "0" + kFieldSeparator + kFieldSeparator + kFieldSeparator;
}
} // namespace

const CHtmlCtrlTypeRecord *CHtmlAttachCtrl::s_typeRecord = nullptr;

void CHtmlAttachCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlAttachCtrl>(-1);
}

std::int32_t CHtmlAttachCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

std::string CHtmlAttachCtrl::PartID(const char *part, const std::string &fileRUID) const
{
    return "_ctrlPart_" + GetCtrlID() + "_" + part + "_" + fileRUID + "_";
}

const CHtmlAttachCtrl::FileItem *CHtmlAttachCtrl::FindItem(const std::string &fileRUID) const
{
    for (const FileItem &item : m_items)
        if (item.ruid == fileRUID)
            return &item;
    return nullptr;
}

std::string CHtmlAttachCtrl::FileURL(const FileItem &item)
{
    CParser *parser = GetParser();
    return SystemAddress(parser != nullptr ? parser->GetSystemURL() : GetProcessSystemURL()) + "/" + item.location;
}

std::int32_t CHtmlAttachCtrl::UpdateDisplay()
{
    std::string attachRUID;
    GetBindingValue(attachRUID);
    if (attachRUID.empty())
        return Success;
    m_items.clear();
    m_element.SetInnerHTML("");
    CParser *parser = GetParser();
    if (parser == nullptr)
        return Success;
    const RefPtr<CServerDataSource> source =
        MakeRef<CServerDataSource>(parser->GetDesktopRegKey(), parser->GetDesktopID());
    const RefPtr<CRecordSet3> records = MakeRef<CRecordSet3>();
    const std::string sql = "SELECT RUID,FILETYPE,FILENAME,FILESIZE,LOCATION FROM SYSTEM_FILE3 WHERE RUID "
                            "IN(SELECT FILERUID FROM SYSTEM_ATTACH2FILE3 WHERE ATTACHRUID=" +
                            Quoted(attachRUID) + ")";
    if (source->SelectRecordSet(records.Get(), sql, 0, 100, kDataSource) != 0)
    {
        SetErrorMessage(source->GetErrorMessage());
        return Success;
    }
    for (int index = 0; index < records->GetRecordCount() && index < 100; ++index)
    {
        CRecord3 *record = records->GetRecord(index);
        if (record == nullptr)
            continue;
        FileItem item;
        std::string size;
        record->GetFieldValue(0, item.ruid);
        record->GetFieldValue(1, item.fileType);
        record->GetFieldValue(2, item.fileName);
        record->GetFieldValue(3, size);
        record->GetFieldValue(4, item.location);
        long long bytes = 0;
        item.fileSize = std::sscanf(size.c_str(), "%lld", &bytes) == 1 ? bytes : 0;
        m_items.push_back(item);
        AddItemHtml(m_items.back());
    }
    return Success;
}

void CHtmlAttachCtrl::AddItemHtml(const FileItem &item)
{
    const std::string itemID = PartID("Item", item.ruid);
    m_element.InsertAdjacentHTML("beforeEnd", "<div id=\"" + formfiletext::Attribute(itemID) +
                                                  "\" class=\"AttachItem\"></div>");
    CHtmlElement itemElement;
    if (m_element.FindSubElementByID(itemID, itemElement) != 0)
        return;
    CParser *parser = GetParser();
    std::string iconURL;
    if (parser != nullptr)
    {
        const RefPtr<CServerFileClient> files =
            MakeRef<CServerFileClient>(parser->GetDesktopRegKey(), parser->GetDesktopID());
        if (files->GetFileIconURL(item.fileName, iconURL) != 0)
            iconURL.clear();
    }
    if (!iconURL.empty())
        itemElement.InsertAdjacentHTML("afterBegin", "<img id=\"" + formfiletext::Attribute(PartID("Img", item.ruid)) +
                                                         "\" class=\"AttachItemImg\" src=\"" +
                                                         formfiletext::Attribute(iconURL) + "\">");
    if (!item.fileName.empty())
        itemElement.InsertAdjacentHTML("beforeEnd", "<span id=\"" +
                                                        formfiletext::Attribute(PartID("Label", item.ruid)) +
                                                        "\" class=\"AttachItemLabel\">" +
                                                        formfiletext::Text(item.fileName) + "（" +
                                                        std::to_string(item.fileSize) + "）</span>");
    if (item.location.empty())
        return;
    std::vector<std::pair<const char *, const char *>> links = {{"OpOpen", "打开"}, {"OpDown", "下载"}};
    if (GetStatusFlag() == 'W')
    {
        links.emplace_back("OpDelete", "删除");
        links.emplace_back("OpEdit", "编辑");
    }
    for (const auto &[part, caption] : links)
        itemElement.InsertAdjacentHTML("beforeEnd", "<a id=\"" + formfiletext::Attribute(PartID(part, item.ruid)) +
                                                        "\" class=\"AttachItemOperate\" href=\"javascript:\">" +
                                                        caption + "</a>");
}

void CHtmlAttachCtrl::OnClick(CHtmlEventObj *event, CBase *extra)
{
    CHtmlCtrl::OnClick(event, extra);
    CHtmlElement source;
    std::string tag;
    if (event == nullptr || event->GetSrcElement(source) != 0 || source.GetTagName(tag) != 0 ||
        !EqualsNoCase(tag, "a"))
        return;
    std::string id;
    source.GetID(id);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t cut = id.find('_'); cut != std::string::npos; cut = id.find('_', start))
    {
        pieces.push_back(id.substr(start, cut - start));
        start = cut + 1;
    }
    if (start < id.size())
        pieces.push_back(id.substr(start));
    if (pieces.size() < 5)
        return;
    const std::string &operation = pieces[3];
    // The control id may hold '_' itself: the file id is what follows the operation's part.
    const std::string prefix = "_ctrlPart_" + GetCtrlID() + "_" + operation + "_";
    const std::string fileRUID = id.starts_with(prefix) && id.ends_with("_") && id.size() > prefix.size()
                                     ? id.substr(prefix.size(), id.size() - prefix.size() - 1)
                                     : pieces[4];
    std::string method;
    if (operation == "OpOpen")
        method = "OpenAttach";
    else if (operation == "OpDown")
        method = "DownAttach";
    else if (operation == "OpEdit")
        method = "EditAttach";
    else if (operation == "OpDelete")
    {
        ICtrlParser *pageParser = CtrlParserOf(GetParser());
        if (pageParser == nullptr || pageParser->Confirm("附件删除之后不能恢复，是否继续？") != 1)
            return;
        method = "DeleteAttach";
    }
    else
        return;
    const RefPtr<CExtendDataSection> parameters = NewFormSection(callparam::kParameterSection);
    CExtendData *input = parameters->AddSection(callparam::kInputSection)->AddSection(callparam::kParameterSection);
    input->AddStringItem(callparam::kFieldValue, fileRUID.c_str());
    const RefPtr<CHtmlAttachCtrl> alive = KeepRef(this);
    if (InvokeMethod(this, method, parameters.Get(), nullptr, nullptr, 0, nullptr) == Failure)
        if (CParser *parser = GetParser(); parser != nullptr)
            parser->Alert(GetErrorMessage());
}

std::int32_t CHtmlAttachCtrl::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                           CExtendData *flowParameters, CExtendData *localVariables,
                                           std::int32_t flag, CBase *runningFlow)
{
    if (EqualsNoCase(methodName, "AppendAttachByDialog"))
        return AppendAttachByDialog(parameters);
    if (EqualsNoCase(methodName, "OpenAttach"))
        return OpenAttach(parameters);
    if (EqualsNoCase(methodName, "DownAttach"))
        return DownAttach(parameters);
    if (EqualsNoCase(methodName, "EditAttach"))
        return EditAttach(parameters);
    if (EqualsNoCase(methodName, "DeleteAttach"))
        return DeleteAttach(parameters);
    if (EqualsNoCase(methodName, "SaveContent"))
        return SaveContent();
    return CHtmlCtrl::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}

const CHtmlAttachCtrl::FileItem *CHtmlAttachCtrl::LookUpItem(CExtendData *parameters, const char *noRUID,
                                                             const char *notListed)
{
    const std::string ruid = ParameterText(parameters, 0);
    if (ruid.empty())
    {
        SetErrorMessage(noRUID);
        return nullptr;
    }
    const FileItem *item = FindItem(ruid);
    if (item == nullptr)
        SetErrorMessage(notListed);
    return item;
}

std::string CHtmlAttachCtrl::DownloaderPath()
{
    // The same download program the stored-file functions of program flows start.
    const std::string path = CLocalMachinePolicy::FromSettings().GetDownloaderProgram();
    if (!QFileInfo(QString::fromStdString(path)).isExecutable())
    {
        SetErrorMessage("没有找到要执行的程序：" + FromFileSystemText(path));
        return {};
    }
    return path;
}

std::int32_t CHtmlAttachCtrl::StartDownloader(const std::vector<std::string> &arguments, bool wait)
{
    const std::string program = DownloaderPath();
    if (program.empty())
        return Failure;
    // One argument per field: addresses and names from the server never become extra arguments.
    QStringList list;
    for (const std::string &argument : arguments)
        list << htmltext::ToQString(argument);
    const QString path = QString::fromStdString(program);
    if (!wait)
    {
        if (QProcess::startDetached(path, list))
            return Success;
        SetErrorMessage("启动程序失败：" + FromFileSystemText(program));
        return Failure;
    }
    QProcess process;
    process.start(path, list);
    if (!process.waitForStarted())
    {
        SetErrorMessage("启动程序失败：" + FromFileSystemText(program));
        return Failure;
    }
    // The window keeps answering while the program runs: an edit may take as long as the user likes.
    const RefPtr<CBase> keepAlive = KeepRef<CBase>(this);
    QEventLoop waiting;
    QObject::connect(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &waiting, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        waiting.exec();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    {
        SetErrorMessage(FormatText("下载程序执行失败，退出代码：%d", process.exitCode()));
        return Failure;
    }
    return Success;
}

std::int32_t CHtmlAttachCtrl::OpenAttach(CExtendData *parameters)
{
    const FileItem *item = LookUpItem(parameters, "没有提供打开附件文件的唯一编号", "不存在要打开的文件");
    if (item == nullptr)
        return Failure;
    return StartDownloader({"/o", AddressFields(FileURL(*item))}, false);
}

std::int32_t CHtmlAttachCtrl::DownAttach(CExtendData *parameters)
{
    const FileItem *item = LookUpItem(parameters, "没有提供下载附件文件的唯一编号", "不存在要下载的文件");
    if (item == nullptr)
        return Failure;
    std::string saveName = ParameterText(parameters, 2);
    if (saveName.empty())
        saveName = item->fileName;
    // The download program refuses a download without a target folder: that is told before it starts.
    const std::string folder = FromFileSystemText(CLocalMachinePolicy::DownloadFolder());
    if (folder.empty())
    {
        SetErrorMessage("没有保存下载文件的文件夹");
        return Failure;
    }
    const std::string fields = FileURL(*item) + kFieldSeparator + "0" + kFieldSeparator + "0" + kFieldSeparator +
                               folder + kFieldSeparator + kFieldSeparator + saveName;
    return StartDownloader({"/d", fields}, false);
}

std::int32_t CHtmlAttachCtrl::EditAttach(CExtendData *parameters)
{
    const FileItem *found = LookUpItem(parameters, "没有提供编辑附件文件的唯一编号", "不存在要编辑的文件");
    if (found == nullptr)
        return Failure;
    const FileItem item = *found;
    CParser *parser = GetParser();
    if (parser == nullptr)
        return Failure;
    const std::string address = parser->GetDesktopRegKey() + kFieldSeparator + parser->GetDesktopID() +
                                kFieldSeparator + AddressFields(FileURL(item));
    if (const std::int32_t started = StartDownloader({"/e", address}, true); started != Success)
        return started;
    const RefPtr<CServerFileClient> files =
        MakeRef<CServerFileClient>(parser->GetDesktopRegKey(), parser->GetDesktopID());
    const std::int64_t newSize = files->GetVDirFileSize2(item.location);
    if (newSize < 0)
    {
        SetErrorMessage(files->GetErrorMessage());
        return Failure;
    }
    const RefPtr<CServerDataSource> source =
        MakeRef<CServerDataSource>(parser->GetDesktopRegKey(), parser->GetDesktopID());
    std::string oldText;
    if (source->ExecuteScalar("SELECT FILESIZE FROM SYSTEM_FILE3 WHERE RUID=" + Quoted(item.ruid), oldText,
                              kDataSource) != 0)
    {
        SetErrorMessage(source->GetErrorMessage());
        return Failure;
    }
    long long oldSize = 0;
    if (std::sscanf(oldText.c_str(), "%lld", &oldSize) != 1)
        return Failure;
    const std::string difference = std::to_string(newSize - oldSize);
    std::int32_t count = 0;
    if (source->ExecuteTransaction(
            {"UPDATE SYSTEM_FILE3 SET FILESIZE=FILESIZE+" + difference + " WHERE RUID=" + Quoted(item.ruid),
             "UPDATE SYSTEM_ATTACH3 SET ATTACHSIZE=ATTACHSIZE+" + difference +
                 " WHERE RUID IN(SELECT ATTACHRUID FROM SYSTEM_ATTACH2FILE3 WHERE FILERUID=" + Quoted(item.ruid) +
                 ")"},
            count, kDataSource) != 0)
    {
        SetErrorMessage(source->GetErrorMessage());
        return Failure;
    }
    return Success;
}

std::int32_t CHtmlAttachCtrl::DeleteAttach(CExtendData *parameters)
{
    const FileItem *found = LookUpItem(parameters, "没有提供删除附件文件的唯一编号", "不存在要删除的文件");
    if (found == nullptr)
        return Failure;
    const std::string fileRUID = found->ruid;
    std::string attachRUID;
    GetBindingValue(attachRUID);
    if (!attachRUID.empty())
    {
        CParser *parser = GetParser();
        if (parser == nullptr)
            return Failure;
        const RefPtr<CServerDataSource> source =
            MakeRef<CServerDataSource>(parser->GetDesktopRegKey(), parser->GetDesktopID());
        const std::string attach = Quoted(attachRUID);
        const std::string file = Quoted(fileRUID);
        std::int32_t count = 0;
        if (source->ExecuteTransaction(
                {"UPDATE SYSTEM_FILE3 SET REFCOUNT=REFCOUNT-1 WHERE RUID=" + file,
                 "DELETE FROM SYSTEM_ATTACH2FILE3 WHERE ATTACHRUID=" + attach + " AND FILERUID=" + file,
                 "UPDATE SYSTEM_ATTACH3 SET ATTACHSIZE=(SELECT SUM(FILESIZE) FROM SYSTEM_FILE3 WHERE RUID "
                 "IN(SELECT FILERUID FROM SYSTEM_ATTACH2FILE3 WHERE ATTACHRUID=" +
                     attach + ")) WHERE RUID=" + attach},
                count, kDataSource) != 0)
        {
            SetErrorMessage(source->GetErrorMessage());
            return Failure;
        }
    }
    CHtmlElement itemElement;
    if (m_element.FindSubElementByID(PartID("Item", fileRUID), itemElement) == 0)
        itemElement.RemoveNode(1);
    std::erase_if(m_items, [&](const FileItem &item) { return item.ruid == fileRUID; });
    return Success;
}

std::int32_t CHtmlAttachCtrl::AppendAttachByDialog(CExtendData *parameters)
{
    FormFileChoice choice;
    choice.open = ParameterInt(parameters, 0, 1) != 0;
    choice.defaultExtension = ParameterText(parameters, 1);
    choice.initialName = ParameterText(parameters, 2);
    choice.flags = ParameterInt(parameters, 3, 6);
    choice.filter = ParameterText(parameters, 4);
    std::vector<std::string> paths;
    if (!ChooseFormFiles(choice, paths))
        return 2;
    CParser *parser = GetParser();
    if (parser == nullptr)
        return Failure;
    const RefPtr<CServerFileClient> files =
        MakeRef<CServerFileClient>(parser->GetDesktopRegKey(), parser->GetDesktopID());
    std::string pageURL;
    if (files->GetPageURL(kPreUploadPage, pageURL) != 0)
    {
        SetErrorMessage("没有设置上传附件文件的服务页面");
        return Failure;
    }
    std::int32_t result = Success;
    for (const std::string &path : paths)
    {
        const QFileInfo info(htmltext::ToQString(path));
        if (!info.isFile())
        {
            SetErrorMessage("获取文件（" + path + "）的信息错误");
            return Failure;
        }
        FileItem item;
        item.fileName = htmltext::FromQString(info.fileName());
        item.fileSize = info.size();
        const RefPtr<CExtendDataSection> request = NewFormSection(DataItem::RootSection);
        request->AddInt4Item(kFileSizeItem, static_cast<std::int32_t>(item.fileSize));
        request->AddStringItem(kFileNameItem, item.fileName.c_str());
        CExtendDataSection *replyRaw = nullptr;
        const std::int32_t sent = files->SendRequest(pageURL, request.Get(), replyRaw);
        const RefPtr<CExtendDataSection> reply = AdoptRef(replyRaw);
        if (sent != 0 || !reply)
        {
            SetErrorMessage(files->GetErrorMessage());
            result = Failure;
            continue;
        }
        item.location = reply->GetString(kURLItem);
        item.ruid = reply->GetString(kRUIDItem);
        if (item.location.empty() || item.ruid.empty())
        {
            SetErrorMessage("准备上传文件（" + path + "）时发生错误：没有返回要上传文件的位置");
            return Failure;
        }
        files->Close();
        if (files->UploadVDirFile2(path, item.location) != 0)
        {
            SetErrorMessage("上传文件（" + path + "）时发生错误：" + files->GetErrorMessage());
            return Failure;
        }
        m_items.push_back(item);
        AddItemHtml(m_items.back());
    }
    return result;
}

std::int32_t CHtmlAttachCtrl::SaveContent()
{
    CParser *parser = GetParser();
    if (parser == nullptr)
        return Failure;
    const RefPtr<CServerClient> client = MakeRef<CServerClient>(parser->GetDesktopRegKey(), parser->GetDesktopID());
    std::string pageURL;
    if (client->GetPageURL(kSaveContentPage, pageURL) != 0)
    {
        SetErrorMessage("没有设置保存附件内容的服务页面");
        return Failure;
    }
    std::string attachRUID;
    GetBindingValue(attachRUID);
    const RefPtr<CExtendDataSection> request = NewFormSection(DataItem::RootSection);
    request->AddStringItem(kRUIDItem, attachRUID.c_str());
    if (!m_items.empty())
    {
        std::string joined;
        for (const FileItem &item : m_items)
            joined += (joined.empty() ? "" : ",") + item.ruid;
        request->AddSection(kFileSection)->AddStringItem(kStringDataItem, joined.c_str());
    }
    CExtendDataSection *replyRaw = nullptr;
    const std::int32_t sent = client->SendRequest(pageURL, request.Get(), replyRaw);
    const RefPtr<CExtendDataSection> reply = AdoptRef(replyRaw);
    if (sent != 0 || !reply)
    {
        SetErrorMessage(client->GetErrorMessage());
        return Failure;
    }
    const std::string newRUID = reply->GetString(kRUIDItem);
    if (!EqualsNoCase(newRUID, attachRUID))
    {
        const RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
        if (SetBindingValue(newRUID, transaction.Get()) == 0)
            transaction->Commit();
    }
    return Success;
}

std::int32_t CHtmlAttachCtrl::DownloadItem(const std::string &fileRUID, const std::string &localPath)
{
    const FileItem *item = FindItem(fileRUID);
    CParser *parser = GetParser();
    if (item == nullptr || parser == nullptr)
        return Failure;
    const RefPtr<CHttpDownload> download = MakeRef<CHttpDownload>();
    if (download->DownloadFile(FileURL(*item), localPath, nullptr, 0) != 0)
    {
        SetErrorMessage(download->GetErrorMessage());
        return Failure;
    }
    return Success;
}
