/*
 * Edits formatted text in an editable page element; the text itself is kept on a server under a
 * RUID held in the control's binding. Loading downloads and filters the markup, the method, event
 * and number entry points turn into editing commands on the document, and saving uploads new
 * pictures, filters the markup, sends it and binds the RUID of the reply. Two states join these
 * paths: m_storedContent, the markup last loaded or saved, and m_shownPictures, from a picture's
 * data address to its local file. Loading empties that map, so inserted pictures must be saved
 * before the display is updated.
 */
#include "BaseLib/FormControls/RichTextCtrl.h"

#include "BaseLib/BaseClass/BaseFunctionFile.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/FormControls/HtmlTransfer.h"
#include "BaseLib/FormControls/PictureTransfer.h"
#include "BaseLib/FormControls/RichTextAddressDialog.h"
#include "BaseLib/FormControls/RichTextCtrlElements.h"
#include "BaseLib/FormControls/UrlEntryParameters.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlScriptParameters.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/HtmlTxtRange.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"
#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"
#include "BaseLib/HtmlDOM/RichTextMarkup.h"
#include "BaseLib/HtmlDOM/WebPageDialog.h"
#include "BaseLib/HttpClient/URLInfo.h"
#include "Platform/PlatformFile.h"
#include "Platform/Prompter.h"

#include <QByteArray>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

const CHtmlCtrlTypeRecord *CHtmlRichTextCtrl::s_typeRecord = nullptr;

namespace
{
// Numbers for the browser's ExecWB, in the same series as 11 to 13 for the clipboard in
// RunCommand; they mean nothing to ExecCommand, which takes names.
constexpr int kUndoCommand = 15;
constexpr int kRedoCommand = 16;
// The service keeps no larger picture.
constexpr std::uint32_t kLargestPicture = 4 * 1024 * 1024;

// One prompt for the whole process, shared by the rich-text controls on every page. Being local to
// the function, it is made on first use, so it can be set at any point of start-up.
CHtmlRichTextCtrl::AddressPrompt &Prompt()
{
    static CHtmlRichTextCtrl::AddressPrompt prompt;
    return prompt;
}

// A prompt that has been set replaces both dialogs and is told the command's name. Without one,
// InsertImage gets the file chooser and every other command the link question.
std::string AskAddress(const std::string &command)
{
    if (Prompt())
        return Prompt()(command);
    return EqualsNoCase(command, "InsertImage") ? richtextdialog::AskPictureFile() : richtextdialog::AskLinkAddress();
}

void TellUser(const std::string &text)
{
    platform::Prompter::Current().ShowMessage(text, "简介", platform::kMessageIconError);
}

bool IsOneOf(const std::string &name, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const char *candidate) { return EqualsNoCase(name, candidate); });
}

std::string Upper(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The local path of a "file://" picture address, or of an absolute path as the file chooser gives it; empty
// for any other address.
std::string LocalPathOf(const std::string &src)
{
    static const std::string kPrefix = "FILE://";
    // A path from the chooser is returned as it is, without decoding: a "%20" in it is part of the
    // file's name, not an escape.
    if (!src.empty() && src[0] == '/')
        return src;
    if (Upper(src.substr(0, kPrefix.size())) != kPrefix)
        return std::string();
    std::string path = src.substr(kPrefix.size());
    // "file:///C:/..." names a drive path; "file:///home/..." an absolute path that keeps its slash.
    if (path.size() >= 3 && path[0] == '/' && path[2] == ':')
        path.erase(0, 1);
    // Escapes in an address are of UTF-8 bytes ("%20" a blank, "%E5%9B%BE" 图); the path is a text of the
    // system code page.
    return htmltext::FromQString(QUrl::fromPercentEncoding(htmltext::ToQString(path).toUtf8()));
}

// Judges by the first bytes of the file, never by the ending of its name. Null means an unknown
// kind; the other results are literals that the caller must not free.
const char *PictureType(const std::string &bytes)
{
    // The length test comes first, so a file shorter than the signature is no match. The
    // signatures are made from plain literals and end at a zero byte, so one that contains a zero
    // would need its length given.
    const auto at = [&bytes](std::size_t offset, std::string_view signature) {
        return bytes.size() >= offset + signature.size() && bytes.compare(offset, signature.size(), signature) == 0;
    };
    if (at(0, "\x89PNG\r\n\x1a\n"))
        return "image/png";
    if (at(0, "\xff\xd8\xff"))
        return "image/jpeg";
    if (at(0, "GIF87a") || at(0, "GIF89a"))
        return "image/gif";
    if (at(0, "BM"))
        return "image/bmp";
    // RIFF is a container that other formats such as WAV use too, so the name at offset 8 has to
    // match as well; the four bytes between hold a size.
    if (at(0, "RIFF") && at(8, "WEBP"))
        return "image/webp";
    return nullptr;
}

// The picture file as a data address: a page of the server may not show files of this machine, and the
// person sees the picture at once, long before saving uploads it.
int PictureDataAddress(const std::string &path, std::string &address, std::string &error)
{
    std::uint32_t size = 0;
    std::string bytes;
    int readError = 0;
    if (GetFileLength(path, size) != 0 || !platform::ReadWholeFile(platform::FilePath::Ansi(path), bytes, readError))
    {
        error = FormatText("不能读取图片文件 %s", path.c_str());
        return -1;
    }
    // The limit itself is still allowed: 4194304 bytes pass, one more is refused. An empty file is
    // told apart here, before its missing signature would give it the wrong message.
    if (bytes.empty() || bytes.size() > kLargestPicture)
    {
        error = FormatText("图片文件 %s 是空的或超过了 4 MB", path.c_str());
        return -1;
    }
    const char *type = PictureType(bytes);
    if (type == nullptr)
    {
        error = FormatText("%s 不是 PNG、JPEG、GIF、BMP 或 WebP 图片", path.c_str());
        return -1;
    }
    // Base64 makes four characters of three bytes, so a picture at the limit becomes an address of
    // about 5.6 million characters. This exact text is also the key by which UploadPictures later
    // finds the file again.
    address = std::string("data:") + type + ";base64," + QByteArray::fromStdString(bytes).toBase64().toStdString();
    return 0;
}

bool ContainsNoCase(const std::vector<std::string> &list, const std::string &text)
{
    return std::any_of(list.begin(), list.end(), [&](const std::string &item) { return EqualsNoCase(item, text); });
}

// Clients take the parser's desktop and, when the parser knows one, its server host.
template <class Client> void SelectParserSite(Client &client, CParser *parser)
{
    if (parser != nullptr && !parser->GetSystemURL().empty())
        client.SetWebSite(client.GetWebSiteRegKey(), parser->GetSystemURL());
}

// The address as written: the property would give it resolved against the page.
int ReadPictureSrc(CHtmlElement &element, bool, std::string &src)
{
    return element.GetAttributeValue("src", src);
}

// The flag chooses the way in: false writes the plain attribute, true goes through the image
// element and gives -1 when the element cannot be attached as one. Reading uses the attribute in
// both cases.
int WritePictureSrc(CHtmlElement &element, bool property, const std::string &src)
{
    if (!property)
        return element.SetAttributeValue("src", src);
    CHtmlImgElement image;
    if (image.Attach(element.GetHTMLElement()) != 0)
        return -1;
    return image.SetSrc(src);
}

// The count is taken once before the loop, so a visitor may change attributes but should not add
// or remove elements of this tag. A failed lookup looks like an empty list, and an element that
// cannot be fetched is passed over.
template <class Visit> void ForEachElement(CHtmlElement &content, const char *tag, Visit visit)
{
    CHtmlElementCollection items;
    int count = 0;
    if (content.GetElementsByTagName(tag, items) != 0 || items.GetLength(count) != 0)
        return;
    for (int index = 0; index < count; ++index)
    {
        CHtmlElement element;
        if (items.GetItem(index, element) == 0)
            visit(element);
    }
}
} // namespace

void CHtmlRichTextCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlRichTextCtrl>(-1);
}

// Holds for every rich-text control at once; an empty prompt brings the built-in dialogs back.
void CHtmlRichTextCtrl::SetAddressPrompt(AddressPrompt prompt)
{
    Prompt() = std::move(prompt);
}

std::int32_t CHtmlRichTextCtrl::GetCtrlType()
{
    return kCtrlType;
}

// Parts are found by a built id: control 7 and the kind Content give "_ctrlPart_7_Content_0". The
// search stays inside this control's own element, and 0 means found.
int CHtmlRichTextCtrl::GetPart(const char *kind, CHtmlElement &element)
{
    return m_element.FindSubElementByID(FormatText("_ctrlPart_%s_%s_0", GetCtrlID().c_str(), kind), element);
}

int CHtmlRichTextCtrl::GetContentPart(CHtmlElement &element)
{
    return GetPart("Content", element);
}

int CHtmlRichTextCtrl::GetToolbarPart(CHtmlElement &element)
{
    return GetPart("Toolbar", element);
}

// The target of the numbered methods and of SetControlData; the named methods work on the Content
// part instead.
int CHtmlRichTextCtrl::GetCommandArea(CHtmlElement &element)
{
    return m_element.GetFirstChildElementByTagName("div", element);
}

// The base class goes first and its result is what the caller gets. Either part may be absent from
// the page; its set-up is then left out without an error.
std::int32_t CHtmlRichTextCtrl::OnCreate()
{
    const std::int32_t result = CHtmlCtrl::OnCreate();
    CParser *parser = GetParser();
    CHtmlElement toolbar;
    if (GetToolbarPart(toolbar) == 0)
    {
        // The toolbar page finds this page's parser by its handle, never by an address.
        const std::string desktopID = parser != nullptr ? parser->GetDesktopID() : std::string();
        const std::string regKey = parser != nullptr ? parser->GetDesktopRegKey() : std::string();
        // The texts are encoded so that a "&" or "=" in an id cannot split the query; the handle
        // is a plain number and needs no encoding.
        toolbar.SetAttributeValue(
            "src", FormatText("../../release/format1/ctrlToolbar_richtext.htm?wndType=T&SubWndID=%s&desktopID=%s"
                              "&parentParser=%d&desktopRegKey=%s",
                              UrlEncoded(GetCtrlID()).c_str(), UrlEncoded(desktopID).c_str(), CHandleTable::HandleOf(parser),
                              UrlEncoded(regKey).c_str()));
    }
    CHtmlElement content;
    if (GetContentPart(content) == 0)
    {
        content.SetAttributeValue("contentEditable", "true");
        AttachEventHandler(content, "onkeydown", static_cast<HtmlEventHandler>(&CHtmlRichTextCtrl::OnContentKeyDown),
                           nullptr);
    }
    return result;
}

// Takes over the Enter key alone (code 13). Other keys, and an event whose document cannot be
// reached, return before anything is cancelled and so keep the engine's normal handling.
void CHtmlRichTextCtrl::OnContentKeyDown(CHtmlEventObj *event, CBase *)
{
    int key = 0;
    if (event == nullptr || event->GetKeyCode(key) != 0 || key != 13)
        return;
    CHtmlElement source;
    CHtmlDocument document;
    if (event->GetSrcElement(source) != 0 || source.GetDocument(document) != 0)
        return;
    // The engine's own line break: the caret goes to the new line also at the end of the text (where a
    // lone "<br>" shows nothing), and 撤销 takes it back.
    int done = -1;
    CHtmlTxtRange range;
    // The result starts at -1, so a call that succeeds but never fills it also counts as failed
    // and leads to the pasted "<br>".
    if ((document.ExecCommand("InsertLineBreak", 0, done) != 0 || done != 0) &&
        document.GetSelectionTextRange(range) == 0)
    {
        range.PasteHTML(std::string("<br>"));
        range.Select();
    }
    // Without a false return value the engine would add its own break for Enter after the one made
    // above. The key is swallowed even when both ways of making a break failed.
    event->SetCancelBubble(1);
    event->SetReturnValue(0);
}

// Gives 0 on every path, even when the Content part is missing or nothing could be loaded; a
// caller cannot tell a failed download from an empty text by the result.
std::int32_t CHtmlRichTextCtrl::UpdateDisplay()
{
    CHtmlElement content;
    if (GetContentPart(content) != 0)
        return 0;
    // Pictures of a loaded record are the server's, whatever their addresses say.
    m_insertedPictures.clear();
    m_shownPictures.clear();
    std::string ruid;
    GetBindingValue(ruid);
    // No RUID means that no text is bound, so the server is not asked. The emptied area is still
    // noted, or the next IsContentChanged would compare it with the record shown before.
    if (ruid.empty())
    {
        content.SetInnerHTML(std::string());
        NoteStoredContent(content);
        return 0;
    }
    CParser *parser = GetParser();
    CHtmlContentDownloader downloader(parser != nullptr ? parser->GetDesktopRegKey() : std::string(),
                                      parser != nullptr ? parser->GetDesktopID() : std::string());
    SelectParserSite(downloader, parser);
    // The text was written by people, not by the server: only its formatting is shown, never its code.
    std::string shown;
    // A failed download and markup the filter refuses end alike, in an empty area. That emptiness
    // is then noted as the stored state, so it does not count as an edit.
    if (downloader.Download(ruid) != 0 ||
        !richtextmarkup::KeepAllowed(downloader.GetContent(),
                                     parser != nullptr ? parser->GetSystemURL() : std::string(), shown))
        shown.clear();
    content.SetInnerHTML(shown);
    NoteStoredContent(content);
    return 0;
}

// Call it straight after the area has been filled: anything typed in between would become part of
// the stored state and no longer show as a change.
void CHtmlRichTextCtrl::NoteStoredContent(CHtmlElement &content)
{
    // Read back: the engine rewrites the markup it is given.
    m_storedContent.clear();
    content.GetInnerHTML(m_storedContent);
}

// Compares markup, not visible text, so making a word bold is a change, while an edit taken back
// to the very same markup is none. Without a Content part there is nothing to save and the answer
// is false.
bool CHtmlRichTextCtrl::IsContentChanged()
{
    CHtmlElement content;
    if (GetContentPart(content) != 0)
        return false;
    std::string shown;
    content.GetInnerHTML(shown);
    return shown != m_storedContent;
}

// Handles only the read-only and the writable state and leaves other flags to the base class. The
// text stays visible in both; what read-only takes away is the editing and the toolbar's row. The
// result is that of the editing attribute, so a missing toolbar is no error.
std::int32_t CHtmlRichTextCtrl::SetStatusFlag(char status)
{
    if (status != kReadOnly && status != kWritable)
        return CHtmlCtrl::SetStatusFlag(status);
    CHtmlElement content;
    if (GetContentPart(content) != 0)
        return -1;
    CHtmlStyle style;
    if (content.GetStyle(style) == 0)
        style.SetDisplay("block");
    const bool readOnly = status == kReadOnly;
    const int result = content.SetAttributeValue("contentEditable", readOnly ? "FALSE" : "TRUE");
    CHtmlElement toolbar;
    CHtmlElement row;
    CHtmlStyle rowStyle;
    // A table row shown with "block" would leave the table's layout: showing it again clears the value.
    if (GetToolbarPart(toolbar) == 0 && toolbar.GetSuperiorElementByTagName("tr", row) == 0 &&
        row.GetStyle(rowStyle) == 0)
        rowStyle.SetDisplay(readOnly ? "none" : "");
    return result;
}

// Runs one editing command and gives the document's own result, where 0 is success. It stays -1
// when there is no document or target, or when the command reports nothing.
std::int32_t CHtmlRichTextCtrl::RunCommand(CHtmlElement &target, const std::string &command, int showInterface,
                                           const std::string *value)
{
    CHtmlDocument document;
    if (m_element.GetDocument(document) != 0 || target.GetHTMLElement() == nullptr)
        return -1;
    // Editing commands work on the current selection, so the target must have the focus before one
    // runs. It gets the focus again afterwards, so that typing can go on there.
    target.Focus();
    int done = -1;
    // Pages may not reach the clipboard by script: these go through the browser's own actions.
    static const std::array<std::pair<const char *, int>, 3> kClipboard = {{{"Cut", 11}, {"Copy", 12}, {"Paste", 13}}};
    const auto clipboard = std::find_if(kClipboard.begin(), kClipboard.end(),
                                        [&](const auto &entry) { return EqualsNoCase(command, entry.first); });
    // For these three the value and the interface flag play no part. The names are matched without
    // regard to case, so "paste" from a flow also takes this way.
    if (clipboard != kClipboard.end())
    {
        QVariant out;
        done = document.ExecWB(clipboard->second, 0, QVariant(), out);
    }
    else if (value != nullptr)
        document.ExecCommand(command, showInterface, *value, done);
    else
        document.ExecCommand(command, showInterface, done);
    target.Focus();
    return done;
}

// The same steps as RunCommand, for commands that are known to the browser by number; undo and
// redo come here.
std::int32_t CHtmlRichTextCtrl::RunBrowserCommand(CHtmlElement &target, int command)
{
    CHtmlDocument document;
    if (m_element.GetDocument(document) != 0 || target.GetHTMLElement() == nullptr)
        return -1;
    target.Focus();
    QVariant out;
    const int result = document.ExecWB(command, 0, QVariant(), out);
    target.Focus();
    return result;
}

// Takes the address given or asks for one, then goes one of two ways: a link or a web picture is
// handed to the command as it is, a local picture is first turned into a data address. A cancelled
// question gives -1 without an error message.
std::int32_t CHtmlRichTextCtrl::RunAddressCommand(CHtmlElement &target, const std::string &command,
                                                  const std::string &address)
{
    // The engine has no dialog of its own for these: an empty address asks the user.
    const bool asked = address.empty();
    const std::string chosen = asked ? AskAddress(command) : address;
    if (chosen.empty())
        return -1;
    const std::string path = EqualsNoCase(command, "InsertImage") ? LocalPathOf(chosen) : std::string();
    if (path.empty())
        return RunCommand(target, command, 0, &chosen);
    // A picture the user picked may come from anywhere; one a flow names is uploaded on saving only
    // from the folders flows may read.
    std::string reason;
    std::string shown;
    // The order matters: a path that the policy refuses is never opened, because the reading
    // stands behind the "||". A path the person picked skips the policy and is only checked as a
    // picture.
    if ((!asked && !CLocalAccessPolicy::Global().IsPathAllowed(path, reason)) || PictureDataAddress(path, shown, reason) != 0)
    {
        // A refused file always leaves its reason as the control's error message; the message box
        // comes only when the person was asked, so a running flow is not stopped by it.
        SetErrorMessage(reason);
        if (asked)
            TellUser(reason);
        return -1;
    }
    const std::int32_t result = RunCommand(target, command, 0, &shown);
    // Noted only after the picture is really in the text. Two files with the same bytes share one
    // data address; the later path takes the place of the earlier, and the upload sends the same
    // picture either way.
    if (result == 0)
    {
        m_insertedPictures.insert(Upper(path));
        m_shownPictures[shown] = path;
    }
    return result;
}

// A colour that is given is used directly. An empty one opens the colour page only if the caller
// allows it, as InvokeMethod does and the numbered methods do not; with no colour in the end the
// result is -1 and the text stays as it was.
std::int32_t CHtmlRichTextCtrl::RunColorCommand(CHtmlElement &target, const std::string &command, std::string color,
                                                bool askWhenEmpty)
{
    if (color.empty() && askWhenEmpty)
    {
        CParser *parser = GetParser();
        const bool back = EqualsNoCase(command, "BackColor");
        // The page starts from white for a background and from black for text.
        const std::string url =
            FormatText("%s/format/system/public/selectcolor.htm?SelRGB=%s",
                       SystemAddress(parser != nullptr ? parser->GetSystemURL() : std::string()).c_str(),
                       back ? "#ffffff" : "#000000");
        CWebPageDialog dialog(url, "dialogWidth:400;dialogHeight:470", parser, nullptr);
        // Only the result 1 means that a colour was chosen; otherwise the text stays empty and the
        // test below ends the command.
        if (dialog.DoModal() == 1)
            dialog.GetReturnString(color);
    }
    if (color.empty())
        return -1;
    return RunCommand(target, command, 0, &color);
}

// Goes through the selected range, since the engine's own font size command knows only the steps 1
// to 7 and no points: "12" is set as "12pt". Without a selection range the result is -1.
std::int32_t CHtmlRichTextCtrl::RunFontSize(CHtmlElement &target, const std::string &size)
{
    CHtmlDocument document;
    CHtmlTxtRange range;
    if (m_element.GetDocument(document) != 0 || target.GetHTMLElement() == nullptr)
        return -1;
    target.Focus();
    const int result =
        document.GetSelectionTextRange(range) == 0 ? range.SetFontSize(FormatText("%spt", size.c_str())) : -1;
    target.Focus();
    return result;
}

// Methods by name, in any case of letters. Editing methods give -1 when the page has no Content
// part; SaveContent makes that check itself, and a name not known here goes on to the base class.
// Only the first parameter is used, as address, colour, font name or size.
std::int32_t CHtmlRichTextCtrl::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                             CExtendData *flowParameters, CExtendData *localVariables,
                                             std::int32_t flag, CBase *runningFlow)
{
    const std::string first = htmlscript::ParameterText(0, parameters);
    CHtmlElement content;
    const bool hasContent = GetContentPart(content) == 0;
    if (IsOneOf(methodName, {"Cut", "Copy", "Paste", "Delete", "Bold", "Italic", "Underline", "Indent"}))
        return hasContent ? RunCommand(content, methodName, 0, nullptr) : -1;
    if (EqualsNoCase(methodName, "InsertHorizotalRule"))
        return -1;
    // The name is passed on in one fixed spelling, whatever the caller wrote, and an empty first
    // parameter makes RunAddressCommand ask the person.
    if (EqualsNoCase(methodName, "InsertImage") || EqualsNoCase(methodName, "CreateLink"))
        return hasContent ? RunAddressCommand(
                                content, EqualsNoCase(methodName, "InsertImage") ? "InsertImage" : "CreateLink", first)
                          : -1;
    if (IsOneOf(methodName, {"JustifyCenter", "JustifyLeft", "JustifyRight", "Outdent"}))
        return hasContent ? RunCommand(content, methodName, 0, nullptr) : -1;
    if (EqualsNoCase(methodName, "Redo") || EqualsNoCase(methodName, "Undo"))
        return hasContent ? RunBrowserCommand(content, EqualsNoCase(methodName, "Redo") ? kRedoCommand : kUndoCommand)
                          : -1;
    if (EqualsNoCase(methodName, "BackColor") || EqualsNoCase(methodName, "ForeColor"))
        return hasContent ? RunColorCommand(content, EqualsNoCase(methodName, "BackColor") ? "BackColor" : "ForeColor",
                                            first, true)
                          : -1;
    if (EqualsNoCase(methodName, "FontName"))
        return hasContent ? RunCommand(content, "FontName", 0, &first) : -1;
    if (EqualsNoCase(methodName, "FontSize"))
        return hasContent ? RunFontSize(content, first) : -1;
    if (EqualsNoCase(methodName, "SaveContent"))
        return SaveContent();
    return CHtmlCtrl::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}

// Turns an event into the method of the same name by dropping the first two letters: "OnBold" runs
// "Bold". An event outside the list gives 0 and does nothing, so "OnSaveContent" does not save.
std::int32_t CHtmlRichTextCtrl::OnNamedEvent(const std::string &eventName, CExtendData *parameters)
{
    static const char *const kEvents[] = {"OnCut",          "OnCopy",          "OnPaste",
                                          "OnDelete",       "OnBold",          "OnItalic",
                                          "OnUnderline",    "OnIndent",        "OnInsertHorizotalRule",
                                          "OnInsertImage",  "OnJustifyCenter", "OnJustifyLeft",
                                          "OnJustifyRight", "OnOutdent",       "OnRedo",
                                          "OnUndo",         "OnCreateLink",    "OnBackColor",
                                          "OnForeColor",    "OnFontName",      "OnFontSize"};
    if (std::none_of(std::begin(kEvents), std::end(kEvents),
                     [&](const char *name) { return EqualsNoCase(eventName, name); }))
        return 0;
    return InvokeMethod(this, eventName.substr(2), parameters, nullptr, nullptr, 0, nullptr);
}

// Methods by number; 52501 to 52522 belong to this control and the rest go to the base. Saving,
// uploading and Cut are answered before the command area is looked up, so they work without one,
// and Cut acts on the Content part by way of InvokeMethod. A number in the range without a case,
// such as 52507, gives -1.
std::int32_t CHtmlRichTextCtrl::CallMethodByID(CBase *caller, std::int32_t methodID, CExtendData *parameters,
                                               CExtendData *callParameters, CExtendData *localVariables)
{
    if (methodID < 52501 || methodID > 52522)
        return CHtmlBase::CallMethodByID(caller, methodID, parameters, callParameters, localVariables);
    if (methodID == 52501)
        return SaveContent();
    if (methodID == 52502)
        return UploadLocalImages();
    if (methodID == 52504)
        return InvokeMethod(caller, "Cut", parameters, callParameters, localVariables, 0, nullptr);
    CHtmlElement area;
    if (GetCommandArea(area) != 0)
        return -1;
    const std::string first = htmlscript::ParameterText(0, parameters);
    switch (methodID)
    {
    case 52503:
        return RunCommand(area, "Copy", 0, nullptr);
    case 52505:
        return RunCommand(area, "Delete", 0, nullptr);
    case 52506:
        return RunCommand(area, "Indent", 0, nullptr);
    case 52508:
        return RunAddressCommand(area, "InsertImage", first);
    case 52509:
        return RunCommand(area, "JustifyCenter", 0, nullptr);
    case 52510:
        return RunCommand(area, "JustifyLeft", 0, nullptr);
    case 52511:
        return RunCommand(area, "JustifyRight", 0, nullptr);
    case 52512:
        return RunCommand(area, "Outdent", 0, nullptr);
    case 52513:
        return RunCommand(area, "Paste", 0, nullptr);
    case 52515:
        return RunBrowserCommand(area, kRedoCommand);
    case 52516:
        return RunBrowserCommand(area, kUndoCommand);
    case 52517:
        return RunCommand(area, "Bold", 0, nullptr);
    case 52518:
        return RunCommand(area, "Italic", 0, nullptr);
    case 52519:
        return RunCommand(area, "Underline", 0, nullptr);
    case 52520:
        return RunAddressCommand(area, "CreateLink", first);
    // Unlike the same methods called by name, the two colours never open the colour page here: an
    // empty parameter gives -1.
    case 52521:
        return RunColorCommand(area, "BackColor", first, false);
    case 52522:
        return RunColorCommand(area, "ForeColor", first, false);
    default:
        return -1;
    }
}

// These kinds are a numbering of their own, though the values overlap with CallMethodByID: 52502
// is Bold here and the picture upload there. The range test leaves only 52504, the font size, for
// the default case.
std::int32_t CHtmlRichTextCtrl::SetControlData(std::int32_t kind, const std::string &text)
{
    if (kind < 52501 || kind > 52504)
        return -1;
    CHtmlElement area;
    if (GetCommandArea(area) != 0)
        return -1;
    switch (kind)
    {
    case 52501:
        // An empty text is passed as no value at all, which makes RunCommand use the form of the
        // command without one.
        return RunCommand(area, "BackColor", 0, text.empty() ? nullptr : &text);
    case 52502:
        return RunCommand(area, "Bold", 0, nullptr);
    case 52503:
        return RunCommand(area, "FontName", 0, &text);
    default:
        return RunFontSize(area, text);
    }
}

// Works in three steps: collect the local files behind the pictures of this tag, upload them
// together, then point the elements at the server. The ids must come back in the order of the
// paths, because the last step pairs them by index. With nothing to upload it gives 0 and sends no
// request.
std::int32_t CHtmlRichTextCtrl::UploadPictures(CHtmlElement &content, const char *tag, bool property)
{
    std::vector<std::string> paths;
    // Only pictures inserted in this session go up: an address stored with the record may name any file.
    ForEachElement(content, tag, [&](CHtmlElement &element) {
        std::string src;
        const auto inserted =
            ReadPictureSrc(element, property, src) == 0 ? m_shownPictures.find(src) : m_shownPictures.end();
        // A picture inserted twice is listed once: both elements have the same source, one file
        // goes up, and the last step gives both the same RUID.
        if (inserted != m_shownPictures.end() && !ContainsNoCase(paths, inserted->second))
            paths.push_back(inserted->second);
    });
    if (paths.empty())
        return 0;
    CParser *parser = GetParser();
    CImageUploader uploader(parser != nullptr ? parser->GetDesktopRegKey() : std::string(),
                            parser != nullptr ? parser->GetDesktopID() : std::string());
    SelectParserSite(uploader, parser);
    std::vector<std::string> ids;
    if (uploader.UploadImages(paths, ids) != 0)
    {
        SetErrorMessage(uploader.GetErrorMessage());
        return -1;
    }
    std::string page;
    // Checked before any element is touched. When the upload or this lookup fails, the pictures
    // keep their data addresses, stay visible and are found again by the next save.
    if (uploader.GetServerPagePath(kImageDownloadPage, page) != 0 || page.empty())
    {
        SetErrorMessage("没有设置下载图像的服务页面");
        return -1;
    }
    ForEachElement(content, tag, [&](CHtmlElement &element) {
        std::string src;
        // The count is asked first because reading the map with [] would add an empty entry for an
        // address it does not know.
        if (ReadPictureSrc(element, property, src) != 0 || m_shownPictures.count(src) == 0)
            return;
        const std::string &path = m_shownPictures[src];
        for (std::size_t index = 0; index < paths.size(); ++index)
            if (EqualsNoCase(paths[index], path))
            {
                // With the page "a/b.aspx" and the id 5 the source becomes
                // "../../../a/b.aspx?RUID=5". That is no key of the map, so a later save does not
                // upload the picture again.
                WritePictureSrc(element, property, FormatText("../../../%s?RUID=%s", page.c_str(), ids[index].c_str()));
                break;
            }
    });
    return 0;
}

// Two passes, since pictures can stand in "imagedata" elements, written by attribute, or in "img"
// elements, written by property. A failure in the first pass is returned and the second does not
// run.
std::int32_t CHtmlRichTextCtrl::UploadLocalImages()
{
    CHtmlElement content;
    if (GetContentPart(content) != 0)
        return -1;
    const std::int32_t result = UploadPictures(content, "imagedata", false);
    return result == 0 ? UploadPictures(content, "img", true) : result;
}

// Adds to the list instead of replacing it, so one list can gather both tags. The source may be
// relative and is therefore read against the page's address.
void CHtmlRichTextCtrl::CollectPictureIDs(CHtmlElement &content, const char *tag, bool property,
                                          const std::string &base, std::vector<std::string> &ids)
{
    ForEachElement(content, tag, [&](CHtmlElement &element) {
        std::string src;
        if (ReadPictureSrc(element, property, src) != 0)
            return;
        const CURLInfo address(base, src);
        std::string ruid;
        address.GetParameterValue("RUID", ruid);
        // Only a picture served by this page counts: "../../../x/DownloadImage.aspx?RUID=7" adds 7
        // once, while a RUID in the address of another page is ignored.
        if (!ruid.empty() && EqualsNoCase(address.GetFileName(), "DownloadImage.aspx") && !ContainsNoCase(ids, ruid))
            ids.push_back(ruid);
    });
}

// The order is fixed: pictures go up first so that the markup read afterwards holds server
// addresses, then it is filtered, checked and sent, and only a good reply changes m_storedContent
// and the binding. A failure on the way returns non-zero and the text still counts as changed.
std::int32_t CHtmlRichTextCtrl::SaveContent()
{
    const std::int32_t uploaded = UploadLocalImages();
    if (uploaded != 0)
        return uploaded;
    CHtmlElement content;
    if (GetContentPart(content) != 0)
        return -1;
    CParser *parser = GetParser();
    const std::string systemURL = parser != nullptr ? parser->GetSystemURL() : std::string();
    // The editing attribute stays out of the saved text; the area keeps the state it had.
    std::string editable;
    const bool hadEditable = content.GetAttributeValue("contentEditable", editable) == 0 && !editable.empty();
    content.RemoveAttribute("contentEditable");
    std::string html;
    content.GetInnerHTML(html);
    if (hadEditable)
        content.SetAttributeValue("contentEditable", editable);

    // Stays empty when the page's address cannot be had; the sources are then read without a base.
    std::string base;
    CHtmlDocument document;
    CHtmlLocation location;
    if (m_element.GetDocument(document) == 0 && document.GetLocation(location) == 0)
        location.GetPageURL(base);
    std::vector<std::string> pictureIDs;
    // Reads the live elements, not the markup string, so it has to come after the upload has
    // rewritten their sources.
    CollectPictureIDs(content, "imagedata", false, base, pictureIDs);
    CollectPictureIDs(content, "img", true, base, pictureIDs);
    // Stored as it will be shown: only the markup people may write.
    std::string kept;
    if (!richtextmarkup::KeepAllowed(html, systemURL, kept))
    {
        SetErrorMessage("简介太长或格式太复杂，不能保存");
        return -1;
    }
    // A picture that is not on the server now would be lost with the save: the person is told instead.
    const auto pictures = [](const std::string &markup) {
        std::size_t count = 0;
        // Each search starts behind the last "<img". An "<imagedata" is not counted, as it differs
        // in the fourth character, and lower case is enough because the engine writes HTML tag
        // names that way.
        for (std::size_t at = markup.find("<img"); at != std::string::npos; at = markup.find("<img", at + 4))
            ++count;
        return count;
    };
    // Three pictures in the area and two after filtering give 1, and the save stops before the
    // text is sent. The subtraction is unsigned, so it relies on the filter only taking pictures
    // away.
    if (const std::size_t unstored = pictures(html) - pictures(kept); unstored > 0)
    {
        SetErrorMessage(FormatText("简介里有 %d 张图片不能保存到服务器（图片只能用“图片”按钮从本机的图片文件插入），"
                                   "请删除后再保存",
                                   static_cast<int>(unstored)));
        return -1;
    }

    CHtmlContentUploader uploader(parser != nullptr ? parser->GetDesktopRegKey() : std::string(),
                                  parser != nullptr ? parser->GetDesktopID() : std::string());
    SelectParserSite(uploader, parser);
    // Counted in bytes of the filtered markup, not in characters. The content, the extra length
    // and the size in the request must all carry this one number.
    const auto length = static_cast<std::int32_t>(kept.size());
    uploader.SetContent(kept.data(), length);
    uploader.SetExtraContentLength(length);
    std::string url;
    if (uploader.GetPageURL(kSaveContentPage, url) != 0)
    {
        SetErrorMessage("没有设置保存超文本内容的服务页面");
        return -1;
    }
    // A text saved before sends its RUID along; for a new one the item is left out rather than
    // sent empty.
    std::string current;
    GetBindingValue(current);
    auto request = MakeRef<CExtendDataSection>();
    request->SetID(DataItem::RootSection);
    request->AddStringItem(DataItem::desktopID, uploader.GetDesktopID().c_str());
    if (!current.empty())
        request->AddStringItem(DataItem::RUID, current.c_str());
    request->AddInt4Item(DataItem::fileSize, length);
    if (!pictureIDs.empty())
    {
        std::string joined;
        // The ids 5 and 8 are sent as "5,8"; without pictures the whole section is missing.
        for (const std::string &id : pictureIDs)
            joined += (joined.empty() ? "" : ",") + id;
        request->AddSection(kImgSection)->AddStringItem(DataItem::stringData, joined.c_str());
    }
    CExtendDataSection *replyPointer = nullptr;
    const std::int32_t sent = uploader.SendRequest(url, request.Get(), replyPointer);
    // Takes over the reply's reference before the first return below, so it is released on the
    // failing paths too.
    const RefPtr<CExtendDataSection> reply = AdoptRef(replyPointer);
    uploader.Close();
    if (sent != 0 || !reply)
    {
        // The uploader's own message is preferred; the fixed text stands in when it has none.
        SetErrorMessage(uploader.GetErrorMessage().empty() ? std::string("保存超文本内容失败")
                                                           : uploader.GetErrorMessage());
        return -1;
    }
    // The markup as the area shows it, not the filtered text that was sent: IsContentChanged
    // compares with the area, and anything the filter had altered would look like a new edit.
    m_storedContent = html;
    const std::string saved = reply->GetString(DataItem::htmlRUID);
    // The binding is written only when the server answers with another RUID, as for a text that
    // had none; the same RUID in other letter case needs no transaction.
    if (!EqualsNoCase(saved, current))
    {
        // Transactions start without a reference.
        const RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
        // Committed only if the binding took the value; otherwise the transaction is let go at the
        // end of the block.
        if (SetBindingValue(saved, transaction.Get()) == 0)
            transaction->Commit();
    }
    return 0;
}
