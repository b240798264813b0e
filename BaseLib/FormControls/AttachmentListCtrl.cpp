/*
 * Shows the files of one attachment as a list in a page element and carries out what the user does
 * with them. UpdateDisplay reads the rows for the bound attachment id into m_items and builds each
 * file's HTML, with the operation and the file id written into the element ids. OnClick takes both
 * back out of the clicked link's id and calls InvokeMethod, which is also the entrance for calls
 * by method name. Opening, downloading and editing run in a separate download program, while
 * deleting changes the database directly. An added file is uploaded and listed first; SaveContent
 * then sends the listed ids and rebinds the attachment id.
 */
#include "BaseLib/FormControls/AttachmentListCtrl.h"

#include "BaseLib/BaseClass/FileSystemPath.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/DesktopInfo.h"
#include "BaseLib/Core/DownloadProgramFields.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/FormControls/AttachmentProgram.h"
#include "BaseLib/FormControls/FormFileChooser.h"
#include "BaseLib/FormControls/FormFileText.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"
#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"
#include "BaseLib/HttpClient/HttpDownload.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/HttpClient/ServerFileClient.h"
#include "Platform/CodePage.h"
#include "Platform/Prompter.h"

#include <QFileInfo>

#include <cstdio>

namespace
{
// Both uses start from this: the parameter tree OnClick builds for a method call and the requests
// sent to the server pages.
RefPtr<CExtendDataSection> NewFormSection(int id)
{
    RefPtr<CExtendDataSection> section = MakeRef<CExtendDataSection>();
    section->SetID(id);
    return section;
}

// The two page numbers are handed to GetPageURL, which gives the address a request is sent to; a
// nonzero result there ends the operation with a message.
constexpr std::int32_t kSaveContentPage = 506;
constexpr std::int32_t kPreUploadPage = 509;
constexpr int kFileSection = 22004;
// The same item number serves two ids: the attachment's in SaveContent's request and reply, and
// the new file's in the reply to an upload request.
constexpr int kRUIDItem = 10;
constexpr int kURLItem = 50;
constexpr int kStringDataItem = 105;
constexpr int kFileNameItem = 2002;
constexpr int kFileSizeItem = 2016;
const char kDataSource[] = "system";
const char kMessageCaption[] = "附件";

// Ids enter the SQL texts of this control through here, because the statements are put together as
// strings without bound parameters.
std::string Quoted(const std::string &value)
{
    return SqlLiteral('C', value);
}

// A parameter that was not passed reads as empty text, so callers treat missing and empty alike.
std::string ParameterText(CExtendData *parameters, int position)
{
    CExtendData *parameter = GetCallParameter(position, parameters);
    return parameter != nullptr ? parameter->GetString(callparam::kFieldValue) : std::string();
}

// Text that does not begin with a number gives the fallback, as empty text does. With fallback 6,
// "3" gives 3, while "" and "abc" give 6.
int ParameterInt(CExtendData *parameters, int position, int fallback)
{
    const std::string text = ParameterText(parameters, position);
    int value = fallback;
    return text.empty() || std::sscanf(text.c_str(), "%d", &value) != 1 ? fallback : value;
}

// A negative size is written as "0", so the download program's size field is a plain count without
// a sign.
std::string SizeField(std::int64_t size)
{
    return std::to_string(size > 0 ? size : 0);
}

// What the download program's exit code means to the user.
std::string ProgramFailure(int exitCode)
{
    // Zero has no case of its own: callers test for it first and ask for a text only after a
    // failure.
    switch (exitCode)
    {
    case 1: return "下载程序拒绝了这个请求：目标文件夹或文件名不能使用";
    case 2: return "没有从服务器取到文件：网络中断、文件不存在，或文件比记录的大小还大";
    case 3: return "文件已经取到，但没有打开它的程序";
    case 4: return "编辑后的文件没有保存到服务器（可能是网络中断），编辑的文件仍留在本机的缓存文件夹中";
    default: return FormatText("下载程序执行失败，退出代码：%d", exitCode);
    }
}

// A name the server gave, as a file name on this computer: no folder parts, no control characters, not
// hidden.
std::string LocalFileName(const std::string &name)
{
    std::string local;
    for (const char c : name)
    {
        // Plain char may be signed. Without the cast, bytes from 0x80 up, as in Chinese names,
        // would compare below 0x20 and be replaced.
        const auto byte = static_cast<unsigned char>(c);
        local += byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' ? '_' : c;
    }
    // Runs after the replacement, so "../a.txt" first becomes ".._a.txt" and then "_a.txt". A name
    // of dots and blanks alone finds no other character, is erased whole and takes the default
    // name.
    local.erase(0, local.find_first_not_of(". "));
    return local.empty() ? std::string("附件") : local;
}

void TellUser(const std::string &text, unsigned style)
{
    platform::Prompter::Current().ShowMessage(text, kMessageCaption, style);
}

// The result is inserted as HTML both when an item is built and after an edit, so the file name
// goes through formfiletext::Text first.
std::string LabelText(const std::string &fileName, std::int64_t size)
{
    return formfiletext::Text(fileName) + "（" + std::to_string(static_cast<std::int32_t>(size)) + "）";
}
} // namespace

// Null until RegisterCtrlType has run; GetCtrlType reads the control's type through it.
const CHtmlCtrlTypeRecord *CHtmlAttachCtrl::s_typeRecord = nullptr;

void CHtmlAttachCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlAttachCtrl>(-1);
}

std::int32_t CHtmlAttachCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

// Builds the id that ties an element to its file, and OnClick depends on this exact shape. Control
// "a", part "OpOpen" and file "7" give "_ctrlPart_a_OpOpen_7_". The add link belongs to no file
// and leaves the last part empty: "_ctrlPart_a_OpAdd__".
std::string CHtmlAttachCtrl::PartID(const char *part, const std::string &fileRUID) const
{
    return "_ctrlPart_" + GetCtrlID() + "_" + part + "_" + fileRUID + "_";
}

// The pointer goes into m_items itself and is valid only until the list is next changed. Callers
// that wait or erase copy what they need first.
const CHtmlAttachCtrl::FileItem *CHtmlAttachCtrl::FindItem(const std::string &fileRUID) const
{
    for (const FileItem &item : m_items)
        if (item.ruid == fileRUID)
            return &item;
    return nullptr;
}

// A control without a parser falls back to the address set for the whole process.
std::string CHtmlAttachCtrl::SiteAddress()
{
    CParser *parser = GetParser();
    return SystemAddress(parser != nullptr ? parser->GetSystemURL() : GetProcessSystemURL());
}

std::string CHtmlAttachCtrl::FileURL(const FileItem &item)
{
    return SiteAddress() + "/" + item.location;
}

// Rebuilds the list from the database when an attachment id is bound. With an empty binding it
// returns before anything is cleared, so files that were uploaded but not yet saved under an
// attachment stay in m_items and on the page.
std::int32_t CHtmlAttachCtrl::UpdateDisplay()
{
    std::string attachRUID;
    GetBindingValue(attachRUID);
    if (attachRUID.empty())
    {
        ShowAddLink();
        return Success;
    }
    m_items.clear();
    m_element.SetInnerHTML("");
    // Clearing the element has removed the add link too, so it is put back before the items;
    // AddItemHtml then places each item above it.
    ShowAddLink();
    CParser *parser = GetParser();
    if (parser == nullptr)
        return Success;
    const RefPtr<CServerDataSource> source =
        MakeRef<CServerDataSource>(parser->GetDesktopRegKey(), parser->GetDesktopID());
    const RefPtr<CRecordSet3> records = MakeRef<CRecordSet3>();
    // The column order is fixed by the numbered reads below: 0 is RUID, 1 FILETYPE, 2 FILENAME, 3
    // FILESIZE and 4 LOCATION. A column added in the middle would shift the fields of every item.
    const std::string sql = "SELECT RUID,FILETYPE,FILENAME,FILESIZE,LOCATION FROM SYSTEM_FILE3 WHERE RUID "
                            "IN(SELECT FILERUID FROM SYSTEM_ATTACH2FILE3 WHERE ATTACHRUID=" +
                            Quoted(attachRUID) + ")";
    if (source->SelectRecordSet(records.Get(), sql, 0, 100, kDataSource) != 0)
    {
        SetErrorMessage(source->GetErrorMessage());
        return Success;
    }
    // The limit of 100 matches the one given to the query, so a larger attachment shows its first
    // 100 records.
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
        // A size that is empty or not a number counts as 0, and the file is still listed.
        item.fileSize = std::sscanf(size.c_str(), "%lld", &bytes) == 1 ? bytes : 0;
        m_items.push_back(item);
        AddItemHtml(m_items.back());
    }
    return Success;
}

// Can be called again at any time: it looks for the link first, so a second call adds no second
// one. When the status is not 'W', a link left from an earlier status is removed.
void CHtmlAttachCtrl::ShowAddLink()
{
    CHtmlElement shown;
    const bool there = m_element.FindSubElementByID(PartID("Add", ""), shown) == 0;
    if (GetStatusFlag() != 'W')
    {
        if (there)
            shown.RemoveNode(1);
        return;
    }
    // A form that may change the attachment can always take a file, also after its last one was deleted.
    if (!there)
        m_element.InsertAdjacentHTML(
            "beforeEnd", "<div id=\"" + formfiletext::Attribute(PartID("Add", "")) + "\" class=\"AttachAdd\"><a id=\"" +
                             formfiletext::Attribute(PartID("OpAdd", "")) +
                             "\" class=\"AttachItemOperate\" href=\"javascript:\">添加</a></div>");
}

// Inserts an empty element for the file, finds it again by its id and fills it with icon, label
// and links. The ids are escaped for the HTML text but searched for unescaped, since the parsed
// document holds the plain value.
void CHtmlAttachCtrl::AddItemHtml(const FileItem &item)
{
    const std::string itemID = PartID("Item", item.ruid);
    const std::string itemHtml = "<div id=\"" + formfiletext::Attribute(itemID) + "\" class=\"AttachItem\"></div>";
    // The items stay above the add link.
    CHtmlElement addLink;
    if (m_element.FindSubElementByID(PartID("Add", ""), addLink) == 0)
        addLink.InsertAdjacentHTML("beforeBegin", itemHtml);
    else
        m_element.InsertAdjacentHTML("beforeEnd", itemHtml);
    CHtmlElement itemElement;
    if (m_element.FindSubElementByID(itemID, itemElement) != 0)
        return;
    CParser *parser = GetParser();
    std::string iconURL;
    if (parser != nullptr)
    {
        const RefPtr<CServerFileClient> files =
            MakeRef<CServerFileClient>(parser->GetDesktopRegKey(), parser->GetDesktopID());
        // The icon is optional: if its address cannot be found, the item is shown without a
        // picture.
        if (files->GetFileIconURL(item.fileName, iconURL) != 0)
            iconURL.clear();
    }
    if (!iconURL.empty())
    {
        const std::string imgID = PartID("Img", item.ruid);
        itemElement.InsertAdjacentHTML("afterBegin", "<img id=\"" + formfiletext::Attribute(imgID) +
                                                         "\" class=\"AttachItemImg\" src=\"" +
                                                         formfiletext::Attribute(iconURL) + "\">");
        ReloadImage(imgID);
    }
    if (!item.fileName.empty())
        itemElement.InsertAdjacentHTML(
            "beforeEnd", "<span id=\"" + formfiletext::Attribute(PartID("Label", item.ruid)) +
                             "\" class=\"AttachItemLabel\">" + LabelText(item.fileName, item.fileSize) + "</span>");
    // Without a location there is no address to fetch the file from, so the item keeps its label
    // but gets no operations.
    if (item.location.empty())
        return;
    // Each part name here must have its branch in OnClick, which ignores parts it does not know.
    std::vector<std::pair<const char *, const char *>> links = {{"OpOpen", "打开"}, {"OpDown", "下载"}};
    // Deleting and editing change stored data, so their links appear only in status 'W', the same
    // condition that shows the add link.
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

// Assigns the picture's address to itself by script, which makes the page load it again. The id
// goes through ScriptString because it becomes part of the script's text.
void CHtmlAttachCtrl::ReloadImage(const std::string &imgID)
{
    CHtmlDocument document;
    CHtmlWindow window;
    if (m_element.GetDocument(document) != 0 || document.GetParentWindow(window) != 0)
        return;
    const std::string find = "document.getElementById(" + formfiletext::ScriptString(imgID) + ")";
    const std::string script = find + ".src=" + find + ".src";
    window.ExecScript(script, "javascript");
    window.ExecScript(script, "javascript");
}

// Turns a click on one of the links into a method call with the file id as its first parameter.
// Clicks on other elements, and links whose ids do not have the shape PartID gives, are left to
// the base class, which has already been called.
void CHtmlAttachCtrl::OnClick(CHtmlEventObj *event, CBase *extra)
{
    CHtmlCtrl::OnClick(event, extra);
    CHtmlElement source;
    std::string tag;
    int trusted = 0;
    // A click made by a script of the page is nobody's: a file is opened, sent or changed only on input.
    if (event == nullptr || event->GetSrcElement(source) != 0 || source.GetTagName(tag) != 0 ||
        !EqualsNoCase(tag, "a") || event->GetIsTrusted(trusted) != 0 || trusted == 0)
        return;
    std::string id;
    source.GetID(id);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Cuts the id at each '_'. "_ctrlPart_a_OpOpen_7_" gives "", "ctrlPart", "a", "OpOpen" and
    // "7", so the operation is the fourth piece and the file id the fifth. The empty pieces count:
    // "_ctrlPart_a_OpAdd__" also reaches five, the last one empty.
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
        // Only the answer 1 goes on; without a parser to ask through, nothing is deleted.
        if (pageParser == nullptr || pageParser->Confirm("附件删除之后不能恢复，是否继续？") != 1)
            return;
        method = "DeleteAttach";
    }
    else if (operation == "OpAdd")
        method = "AppendAttachByDialog";
    else
        return;
    // The parameters are laid out as ParameterText reads them, with the file id at position 0. For
    // the add link that text is empty, so AppendAttachByDialog falls back to its defaults.
    const RefPtr<CExtendDataSection> parameters = NewFormSection(callparam::kParameterSection);
    CExtendData *input = parameters->AddSection(callparam::kInputSection)->AddSection(callparam::kParameterSection);
    input->AddStringItem(callparam::kFieldValue, fileRUID.c_str());
    // A method may wait for the user, as EditAttach does, and the page can go away meanwhile. This
    // reference keeps the control valid for reading the error message after the call.
    const RefPtr<CHtmlAttachCtrl> alive = KeepRef(this);
    if (InvokeMethod(this, method, parameters.Get(), nullptr, nullptr, 0, nullptr) == Failure)
        if (CParser *parser = GetParser())
            parser->Alert(GetErrorMessage());
}

// Method names are matched without regard to case, and names not handled here go on to the base
// class. The flow parameters, local variables and running flow matter only to the base class.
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

// Reads the file id from position 0 and sets the message for a missing id or for one that is not
// listed. Callers can return Failure at once on null. The result points into m_items, as with
// FindItem.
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

// Returns empty text when the program cannot be run, with the error message already set;
// StartDownloader relies on that and adds none of its own.
std::string CHtmlAttachCtrl::DownloaderPath()
{
    // The same download program the stored-file functions of program flows start.
    const std::string path = CLocalAccessPolicy::Global().GetDownloaderProgram();
    if (!QFileInfo(QString::fromStdString(path)).isExecutable())
    {
        SetErrorMessage("没有找到要执行的程序：" + FromFileSystemText(path));
        return {};
    }
    return path;
}

// Joins the fields into one text and starts the program with the option and that text as its two
// arguments. The meaning of a field lies in its position, so callers pass "" for one they do not
// use. On false the message is set and pid must not be waited for.
bool CHtmlAttachCtrl::StartDownloader(const std::string &option, const std::vector<std::string> &fields, pid_t &pid)
{
    const std::string program = DownloaderPath();
    if (program.empty())
        return false;
    // Every value stays one field: one that holds the separator (or another control character) would move
    // the fields after it, so it is refused.
    std::string joined;
    std::size_t refused = 0;
    if (!downloadfields::Join(fields, joined, refused))
    {
        SetErrorMessage("附件的文件信息含有不能使用的字符，没有启动下载程序");
        // The log names the field by its number and does not print its value, which holds the
        // control character.
        std::fprintf(stderr, "attachment: field %zu of the download program's %s request holds a control character\n",
                     refused, option.c_str());
        return false;
    }
    if (!attachprogram::Start(program, {option, joined}, pid))
    {
        SetErrorMessage("启动程序失败：" + FromFileSystemText(program));
        return false;
    }
    return true;
}

std::int32_t CHtmlAttachCtrl::OpenAttach(CExtendData *parameters)
{
    const FileItem *item = LookUpItem(parameters, "没有提供打开附件文件的唯一编号", "不存在要打开的文件");
    if (item == nullptr)
        return Failure;
    pid_t pid = 0;
    if (!StartDownloader("/o", {FileURL(*item), "0", SizeField(item->fileSize), "", "", ""}, pid))
        return Failure;
    // The name is copied into the callback, which runs when the program ends. By then the item, or
    // the control itself, may be gone, so the callback uses neither.
    const std::string name = item->fileName;
    attachprogram::Watch(pid, [name](int exitCode) {
        if (exitCode != 0)
            TellUser("没有打开附件（" + name + "）：" + ProgramFailure(exitCode), platform::kMessageIconError);
    });
    return Success;
}

std::int32_t CHtmlAttachCtrl::DownAttach(CExtendData *parameters)
{
    const FileItem *item = LookUpItem(parameters, "没有提供下载附件文件的唯一编号", "不存在要下载的文件");
    if (item == nullptr)
        return Failure;
    // The parameter at position 2 can give another name to save under; otherwise the listed name
    // is used. A click passes only position 0 and so takes the listed name.
    std::string saveName = ParameterText(parameters, 2);
    if (saveName.empty())
        saveName = item->fileName;
    const std::string folder = FromFileSystemText(CLocalAccessPolicy::DownloadFolder());
    if (folder.empty())
    {
        SetErrorMessage("没有保存下载文件的文件夹");
        return Failure;
    }
    // Into the download folder under a plain name; a file already there keeps its name and the download
    // takes a numbered one.
    const std::string targetName = LocalFileName(saveName);
    pid_t pid = 0;
    if (!StartDownloader("/d", {FileURL(*item), "0", SizeField(item->fileSize), folder, "0", targetName}, pid))
        return Failure;
    const std::string name = item->fileName;
    attachprogram::Watch(pid, [name, folder](int exitCode) {
        if (exitCode == 0)
            TellUser("附件（" + name + "）已下载到文件夹：" + folder, 0);
        else
            TellUser("附件（" + name + "）没有下载：" + ProgramFailure(exitCode), platform::kMessageIconError);
    });
    return Success;
}

// Runs the download program, waits for it to end and then brings the stored sizes and the label up
// to date. The order matters: the new size is asked from the server only after exit code 0, when
// the edited file has been saved there.
std::int32_t CHtmlAttachCtrl::EditAttach(CExtendData *parameters)
{
    const FileItem *found = LookUpItem(parameters, "没有提供编辑附件文件的唯一编号", "不存在要编辑的文件");
    if (found == nullptr)
        return Failure;
    if (m_editing)
    {
        SetErrorMessage("附件正在编辑：请先关闭编辑它的程序");
        return Failure;
    }
    // Everything the edit needs after the wait is held here: the page may be closed or loaded again
    // while the user edits, and the parser and the item list with it.
    const FileItem item = *found;
    const RefPtr<CParser> parser = KeepRef(GetParser());
    if (!parser)
        return Failure;
    // Read before the wait, so that the requests afterwards do not depend on a page that may have
    // been closed.
    const std::string desktopsKey = parser->GetDesktopRegKey();
    const std::string desktopID = parser->GetDesktopID();
    const std::string site = SiteAddress();
    pid_t pid = 0;
    if (!StartDownloader("/e", {desktopsKey, desktopID, site + "/" + item.location, "0", SizeField(item.fileSize), site,
                                "", ""},
                         pid))
        return Failure;
    const RefPtr<CHtmlAttachCtrl> alive = KeepRef(this);
    // Set only once the program has started and cleared straight after the wait, so no later
    // return leaves the control locked. While it is set, a second edit from this control is
    // refused.
    m_editing = true;
    const int exitCode = attachprogram::WaitAnswering(pid);
    m_editing = false;
    if (exitCode != 0)
    {
        SetErrorMessage("附件（" + item.fileName + "）的编辑没有保存：" + ProgramFailure(exitCode));
        return Failure;
    }
    const RefPtr<CServerFileClient> files = MakeRef<CServerFileClient>(desktopsKey, desktopID);
    // A negative size means the request failed; 0 is accepted as the size of an emptied file.
    const std::int64_t newSize = files->GetVDirFileSize2(item.location);
    if (newSize < 0)
    {
        SetErrorMessage(files->GetErrorMessage());
        return Failure;
    }
    const RefPtr<CServerDataSource> source = MakeRef<CServerDataSource>(desktopsKey, desktopID);
    // The old size comes from the database and not from the list, which may be out of date after a
    // long edit.
    std::string oldText;
    if (source->ExecuteScalar("SELECT FILESIZE FROM SYSTEM_FILE3 WHERE RUID=" + Quoted(item.ruid), oldText,
                              kDataSource) != 0)
        return DatabaseFailure("编辑后的文件已经保存，但没有读到它原来的大小", source->GetErrorMessage());
    long long oldSize = 0;
    if (std::sscanf(oldText.c_str(), "%lld", &oldSize) != 1)
        return Failure;
    // Both tables are changed by the difference, so each attachment that holds the file is
    // corrected without adding up its files again. From 1000 to 1500 bytes gives "+500"; from 1000
    // to 800 gives "FILESIZE+-200", which SQL reads as subtracting 200.
    const std::string difference = std::to_string(newSize - oldSize);
    std::int32_t count = 0;
    if (source->ExecuteTransaction(
            {"UPDATE SYSTEM_FILE3 SET FILESIZE=FILESIZE+" + difference + " WHERE RUID=" + Quoted(item.ruid),
             "UPDATE SYSTEM_ATTACH3 SET ATTACHSIZE=ATTACHSIZE+" + difference +
                 " WHERE RUID IN(SELECT ATTACHRUID FROM SYSTEM_ATTACH2FILE3 WHERE FILERUID=" + Quoted(item.ruid) +
                 ")"},
            count, kDataSource) != 0)
        return DatabaseFailure("编辑后的文件已经保存，但服务器的数据库没有记下它的新大小", source->GetErrorMessage());
    // The list is searched again by id because it may have been rebuilt during the wait. If the
    // file is no longer in it, nothing changes here.
    for (FileItem &listed : m_items)
        if (listed.ruid == item.ruid)
            listed.fileSize = newSize;
    // The size shown is the stored one.
    CHtmlElement label;
    if (alive->m_element.FindSubElementByID(PartID("Label", item.ruid), label) == 0)
        label.SetInnerHTML(LabelText(item.fileName, newSize));
    return Success;
}

// Always returns Failure, so a caller can report and return in one statement.
std::int32_t CHtmlAttachCtrl::DatabaseFailure(const std::string &whatHappened, const std::string &detail)
{
    // The database's own text is for the log: the user is told what it means for the attachment.
    std::fprintf(stderr, "attachment: %s\n", platform::ToUtf8(detail).c_str());
    SetErrorMessage(whatHappened + "。请稍后再试；再不行，请告诉系统管理员。");
    return Failure;
}

// Takes the file out of the attachment in the database, then off the page and out of the list.
// With no attachment bound there is no link to remove, so only the page and the list change. A
// failed transaction returns before either is touched.
std::int32_t CHtmlAttachCtrl::DeleteAttach(CExtendData *parameters)
{
    const FileItem *found = LookUpItem(parameters, "没有提供删除附件文件的唯一编号", "不存在要删除的文件");
    if (found == nullptr)
        return Failure;
    // Copied because erasing from m_items below ends the life of the item found points to, while
    // the id is still being compared.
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
        // The link is deleted before the sum is taken, so the attachment's new size no longer
        // includes this file. The file's own row stays and only its REFCOUNT goes down by one.
        if (source->ExecuteTransaction(
                {"UPDATE SYSTEM_FILE3 SET REFCOUNT=REFCOUNT-1 WHERE RUID=" + file,
                 "DELETE FROM SYSTEM_ATTACH2FILE3 WHERE ATTACHRUID=" + attach + " AND FILERUID=" + file,
                 "UPDATE SYSTEM_ATTACH3 SET ATTACHSIZE=(SELECT SUM(FILESIZE) FROM SYSTEM_FILE3 WHERE RUID "
                 "IN(SELECT FILERUID FROM SYSTEM_ATTACH2FILE3 WHERE ATTACHRUID=" +
                     attach + ")) WHERE RUID=" + attach},
                count, kDataSource) != 0)
            return DatabaseFailure("附件（" + found->fileName + "）没有删除：服务器的数据库没有执行删除",
                                   source->GetErrorMessage());
    }
    CHtmlElement itemElement;
    if (m_element.FindSubElementByID(PartID("Item", fileRUID), itemElement) == 0)
        itemElement.RemoveNode(1);
    std::erase_if(m_items, [&](const FileItem &item) { return item.ruid == fileRUID; });
    return Success;
}

// Lets the user choose files and uploads them one after another. For each, the server page first
// answers with an id and a location, then the content is sent to that location. A file enters the
// list only after its upload succeeded, and files finished before a later failure stay listed.
std::int32_t CHtmlAttachCtrl::AppendAttachByDialog(CExtendData *parameters)
{
    FormFileChoice choice;
    // A missing first parameter counts as 1, which asks for an open dialog; the flags default to
    // 6.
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
        // Takes over the reply before the result is tested, so a reply that came with an error is
        // released as well.
        const RefPtr<CExtendDataSection> reply = AdoptRef(replyRaw);
        if (sent != 0 || !reply)
        {
            SetErrorMessage(files->GetErrorMessage());
            // A refused request skips this file and goes on with the next, yet the call still ends
            // in Failure. The other errors in this loop stop at once.
            result = Failure;
            continue;
        }
        item.location = reply->GetString(kURLItem);
        item.ruid = reply->GetString(kRUIDItem);
        // Both are needed: the upload goes to the location, and the id is what SaveContent later
        // sends.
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

// Sends the attachment id and the ids of the listed files to the server page, and binds the id it
// answers with. An attachment not stored yet is sent with an empty id.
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
    // Ids are joined with commas, so files "a" and "b" give "a,b". With no files the section is
    // left out altogether.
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
    // The binding is written only when the id really changed; a difference in case alone does not
    // count. The transaction is committed only if the binding took the value.
    if (!EqualsNoCase(newRUID, attachRUID))
    {
        const RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
        if (SetBindingValue(newRUID, transaction.Get()) == 0)
            transaction->Commit();
    }
    return Success;
}

// Fetches a listed file within this process to the path the caller gives, without the download
// program and its messages. It returns once DownloadFile has finished, and a failure leaves the
// download's error text in the control.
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
