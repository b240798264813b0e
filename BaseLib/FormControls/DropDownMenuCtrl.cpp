/*
 * Shows a menu in a frame whose page has a parser of its own. OnCreate points the frame at the
 * menu page with the control's id and its parser's handle in the address; AttachToOwnerMenu uses
 * these two to find the control again from the page's side. TakeMenuParser then remembers the
 * page's parser by handle, gathers the menu definition from the format or the server, hands it to
 * the page as a parameter and builds the items. LoadUserMenuFormat stands apart: it fills a
 * definition its caller owns and reports errors by throwing.
 */
#include "BaseLib/FormControls/DropDownMenuCtrl.h"

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/ParserDrivers.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Core/UrlEncoding.h"
#include "BaseLib/FormControls/FormCtrlItemIds.h"
#include "BaseLib/FormControls/MenuItemCtrl.h"
#include "BaseLib/FormControls/UrlEntryParameters.h"
#include "BaseLib/HtmlCtrl/UserMenuLoader.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlFrameElement.h"
#include "BaseLib/HttpClient/ExtendDataObject.h"
#include "Platform/CodePage.h"
#include "Platform/StandardFolders.h"

#include <QUrl>
#include <QUrlQuery>

namespace
{
constexpr int kErrorMessage = 40;
constexpr int kMenuPageURL = 5057;
constexpr int kLoadFlag = 50006;
constexpr int kMenuSection = 86009;
constexpr int kMenuItemSection = 86010;
const char kMenuParameter[] = "_ctrlFmt_";

// A page parameter of an address ("name=value" after '?'), decoded; empty when absent.
std::string AddressParameter(const std::string &address, const char *name)
{
    // The query stays percent-encoded until UrlDecode, so a value is decoded exactly once: "%2541"
    // gives "%41", where a second pass would make it "A". The name is compared without regard to
    // letter case, and the first match wins.
    const QUrlQuery query(QUrl(QString::fromLatin1(address.c_str())).query(QUrl::FullyEncoded));
    for (const auto &[key, value] : query.queryItems(QUrl::FullyEncoded))
        if (EqualsNoCase(key.toStdString(), name))
        {
            std::string decoded;
            UrlDecode(value.toLatin1().constData(), decoded);
            return decoded;
        }
    return std::string();
}

// The menu server page's address for a menu and the page's signed-in user, every value encoded.
std::string UserMenuAddress(CParser *parser, const std::string &menuRUID)
{
    CDesktopInfo *desktop = parser != nullptr ? parser->GetDesktopInfo() : nullptr;
    std::string posts;
    if (desktop != nullptr)
        for (const std::string &post : desktop->GetPostIDs())
            posts += (posts.empty() ? "" : ",") + post;
    return FormatText("%s/system/Format/LoadMenu.aspx?MenuRUID=%s&UserRUID=%s&PostIDs=%s",
                      SystemAddress(desktop != nullptr ? desktop->GetSystemURL() : std::string()).c_str(),
                      UrlEncoded(menuRUID).c_str(),
                      UrlEncoded(desktop != nullptr ? desktop->GetUserID() : std::string()).c_str(),
                      UrlEncoded(posts).c_str());
}

// The last downloaded menu is kept in the user's cache folder for inspection; a failed write changes nothing.
void SaveMenuCopy(CExtendData *menu)
{
    std::string folder;
    if (!platform::Utf8ToAnsi(platform::CacheFolder("forms"), folder) || folder.empty())
        return;
    try
    {
        menu->SaveToFile(folder + "/menu.xml");
    }
    catch (const CThrow &)
    {
    }
}
} // namespace

void LoadUserMenuFormat(CParser *parser, CExtendData *menuDefinition)
{
    if (menuDefinition == nullptr)
        return;
    const std::string formatID = menuDefinition->GetString(formctrl::kFormatID);
    char flag = 'U';
    // 'U' stands for a menu still to be loaded and is also assumed when the flag is absent; 'D' is
    // set after loading. A second call on the same definition therefore does nothing, while a call
    // that threw leaves the flag alone and can be repeated.
    menuDefinition->GetChar(kLoadFlag, flag, 'U');
    if (formatID.empty() || flag != 'U')
        return;
    const RefPtr<CExtendDataObject> loader = KeepRef(new CExtendDataObject());
    if (loader->LoadFromURL(UserMenuAddress(parser, formatID), CHtmlDropDownMenuCtrl::kMenuTimeoutMs) != 0)
    {
        std::string reason;
        loader->TakeErrorMessage(reason);
        throw CThrow(-1, reason);
    }
    CExtendData *reply = loader->GetData();
    // A download that worked can still carry an error text from the server, which counts as a
    // failure too.
    const std::string message = reply->GetString(kErrorMessage);
    if (!message.empty())
        throw CThrow(-1, message);
    if (const RefPtr<CExtendData> items = AdoptRef(reply->FindChild(kMenuItemSection)))
        menuDefinition->AddChild(items.Get());
    menuDefinition->SetChar(kLoadFlag, 'D');
}

const CHtmlCtrlTypeRecord *CHtmlDropDownMenuCtrl::s_typeRecord = nullptr;

void CHtmlDropDownMenuCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlDropDownMenuCtrl>(-1);
}

void RegisterHtmlDropDownMenuCtrlType()
{
    CHtmlDropDownMenuCtrl::RegisterCtrlType();
    RegisterHtmlMenuItemCtrlTypes();
    SetUserMenuLoader(&LoadUserMenuFormat);
}

// Made once here and then emptied and refilled by LoadMenuFormat, which is why the methods use it
// without a null check.
CHtmlDropDownMenuCtrl::CHtmlDropDownMenuCtrl() : m_menuDefinition(NewExtendDataSection(formctrl::kRootSection)) {}

CHtmlDropDownMenuCtrl::~CHtmlDropDownMenuCtrl() = default;

std::int32_t CHtmlDropDownMenuCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

CParser *CHtmlDropDownMenuCtrl::GetMenuParser()
{
    // The parser is looked up by handle on each call, so no pointer to it is kept between calls.
    // Callers must expect null: before a page has attached, after DetachAllEvents, or when the
    // handle names something that is not a parser.
    return m_menuParserHandle != 0 ? dynamic_cast<CParser *>(CHandleTable::ObjectOf(m_menuParserHandle)) : nullptr;
}

int CHtmlDropDownMenuCtrl::GetMenuDocument(CHtmlDocument &document)
{
    ICtrlParser *page = CtrlParserOf(GetMenuParser());
    return page != nullptr ? page->GetDisplayDocument(document) : -1;
}

CParserHostDriver *CHtmlDropDownMenuCtrl::GetMenuHostDriver()
{
    ICtrlParser *page = CtrlParserOf(GetMenuParser());
    return page != nullptr ? page->GetHostDriver() : nullptr;
}

std::int32_t CHtmlDropDownMenuCtrl::GetMenuParserCOM(CParserComDriver &component)
{
    CParserHostDriver *host = GetMenuHostDriver();
    return host != nullptr ? host->GetParserCOM(component) : Failure;
}

std::int32_t CHtmlDropDownMenuCtrl::OnCreate()
{
    const std::int32_t created = CHtmlCtrl::OnCreate();
    std::string address;
    int changed = 0;
    BuildMenuPageURL(address, changed);
    CHtmlFrameElement frame;
    // The address is empty when the control has no format or no parser; the frame then keeps the
    // source it has.
    if (!address.empty() && frame.Attach(m_element.GetHTMLElement()) == 0)
    {
        m_menuPageURL = address;
        frame.SetSrc(m_menuPageURL);
    }
    return created;
}

std::int32_t CHtmlDropDownMenuCtrl::BuildMenuPageURL(std::string &address, int &changed)
{
    address.clear();
    changed = 0;
    CExtendData *format = GetCtrlFormat();
    CParser *parser = GetParser();
    if (format == nullptr || parser == nullptr)
        return Success;
    address = format->GetString(kMenuPageURL);
    if (address.empty())
        address = kDefaultMenuPage;
    // An address starting with '/' lies below the system's format folder: "/a/menu.htm" becomes
    // the system address followed by "/format/a/menu.htm". Other addresses are used as they are.
    if (address[0] == '/')
        address = FormatText("%s/format%s", SystemAddress(parser->GetSystemURL()).c_str(), address.c_str());
    // The parameter names MenuWndID and parentParser must match those read in AttachToOwnerMenu.
    // The '?' is added unconditionally, so the configured address has to come without a query.
    address = FormatText("%s?wndType=M&MenuWndID=%s&desktopID=%s&parentParser=%d&desktopRegKey=%s", address.c_str(),
                         UrlEncoded(GetCtrlID()).c_str(), UrlEncoded(parser->GetDesktopID()).c_str(),
                         CHandleTable::HandleOf(parser), UrlEncoded(parser->GetDesktopRegKey()).c_str());
    // Compared with the address last put into the frame. Before OnCreate has stored one, the
    // result is 1.
    changed = EqualsNoCase(address, m_menuPageURL) ? 0 : 1;
    return Success;
}

std::int32_t CHtmlDropDownMenuCtrl::DownloadMenu(const std::string &address)
{
    const RefPtr<CExtendDataObject> loader = KeepRef(new CExtendDataObject());
    if (loader->LoadFromURL(address, kMenuTimeoutMs) != 0)
    {
        std::string reason;
        loader->TakeErrorMessage(reason);
        SetErrorMessage(reason);
        return Failure;
    }
    CExtendData *reply = loader->GetData();
    const std::string message = reply->GetString(kErrorMessage);
    if (!message.empty())
    {
        SetErrorMessage(message);
        return Failure;
    }
    // A reply without this section adds no menu but still counts as success.
    if (const RefPtr<CExtendData> menu = AdoptRef(reply->FindChild(kMenuItemSection)))
    {
        // The downloaded items get the section id that an inline menu has in the format, so both
        // kinds lie in the definition under the same id.
        menu->SetID(kMenuSection);
        SaveMenuCopy(menu.Get());
        // Marks the menu as loaded, so LoadUserMenuFormat would skip it. The saved copy is written
        // before this and does not carry the mark.
        menu->SetChar(kLoadFlag, 'D');
        m_menuDefinition->AddChild(menu.Get());
    }
    return Success;
}

std::int32_t CHtmlDropDownMenuCtrl::LoadMenuFormat(int &changed)
{
    std::int32_t result = Success;
    changed = 0;
    // Emptied first, or a reload would put the new menus beside the old ones.
    while (m_menuDefinition->GetChildCount() > 0)
        m_menuDefinition->RemoveChildAt(m_menuDefinition->GetChildCount() - 1);
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return result;
    // A menu written into the format itself takes precedence: the address entries are then not
    // looked at, and changed stays 0.
    if (const RefPtr<CExtendData> inline_ = AdoptRef(format->FindChild(kMenuSection)))
    {
        m_menuDefinition->AddChild(inline_.Get());
        return result;
    }
    CParser *parser = GetParser();
    CExtendDataArray entries;
    format->CollectChildren(formctrl::kUrlSection, entries);
    for (const RefPtr<CExtendData> &entry : entries)
    {
        if (!entry->GetString(formctrl::kUrl).empty())
            continue;
        // Each entry's menu comes from its own address.
        std::string address;
        // The expression's value counts only when it starts with '/'; with another value the
        // address stays empty and the entry is skipped. The entry's own id is used only when it
        // has no expression.
        if (const RefPtr<CExtendData> expression = AdoptRef(entry->FindChild(formctrl::kUrlSection)))
        {
            std::string value;
            std::int32_t valueType = 0;
            EvaluateExpression(expression.Get(), nullptr, value, valueType, nullptr, nullptr);
            if (!value.empty() && value[0] == '/' && parser != nullptr)
                address = FormatText("%s/format%s", SystemAddress(parser->GetSystemURL()).c_str(), value.c_str());
        }
        else if (const std::string ruid = entry->GetString(formctrl::kRuid); !ruid.empty())
        {
            address = UserMenuAddress(parser, ruid);
        }
        if (address.empty())
            continue;
        changed = 1;
        // One failed download does not stop the others. If the second of three fails, the first
        // and third are in the definition, but the result is Failure and the callers do not hand
        // the menu to the page.
        if (DownloadMenu(address) != Success)
            result = Failure;
    }
    return result;
}

std::int32_t CHtmlDropDownMenuCtrl::HandMenuToParser()
{
    CParser *menuParser = GetMenuParser();
    ICtrlParser *page = CtrlParserOf(menuParser);
    const RefPtr<CHtmlDocument> document = MakeRef<CHtmlDocument>();
    if (page == nullptr || page->GetDisplayDocument(*document) != 0)
        return Failure;
    // The definition travels inside a fresh root section, as the object value of a parameter named
    // "_ctrlFmt_".
    const RefPtr<CExtendData> handed = NewExtendDataSection(formctrl::kRootSection);
    CExtendData *parameter = handed->AddSection(formctrl::kParameterSection);
    parameter->SetString(formctrl::kParamName, kMenuParameter);
    parameter->SetObject(formctrl::kFieldValue, m_menuDefinition.Get());
    page->SetParameters(handed.Get());
    // The items of the previous menu go before new ones are built, so that the two sets never
    // stand side by side.
    DeleteAllItems();
    m_pageItems.Build(menuParser, this);
    return Success;
}

std::int32_t CHtmlDropDownMenuCtrl::TakeMenuParser(CParser *parser)
{
    // Stored before anything else, because HandMenuToParser finds the page through this handle. A
    // null parser stores 0, and handing over then ends in Failure.
    m_menuParserHandle = parser != nullptr ? CHandleTable::HandleOf(parser) : 0;
    int changed = 0;
    if (LoadMenuFormat(changed) != Success)
        return Failure;
    return HandMenuToParser();
}

void CHtmlDropDownMenuCtrl::AttachMenuParser(CParser *parser)
{
    TakeMenuParser(parser);
}

// Gives -1 for a parser that is no page parser or is the control's own, 1 when the page has taken
// the menu, and 0 when loading or handing over failed.
std::int32_t CHtmlDropDownMenuCtrl::AttachStartingMenuParser(CParser *child)
{
    if (CtrlParserOf(child) == nullptr || child == GetParser())
        return -1;
    // Handing the menu over starts the page again.
    return TakeMenuParser(child) == Success ? 1 : 0;
}

std::int32_t CHtmlDropDownMenuCtrl::AttachToOwnerMenu(CParser *child, const std::string &pageAddress)
{
    if (child == nullptr)
        return -1;
    std::string error;
    auto *owner = dynamic_cast<CParser *>(
        CHandleTable::ObjectFromText(AddressParameter(pageAddress, "parentParser"), std::string(), error));
    // A page that names itself as its parent is refused like one whose handle leads to no parser.
    if (owner == nullptr || owner == child)
    {
        child->SetErrorMessage("菜单页面地址没有指明有效的父页面解析器");
        return -1;
    }
    const std::string id = AddressParameter(pageAddress, "MenuWndID");
    // The cast also turns away a control that has the right id but is not a drop-down menu.
    auto *menu = dynamic_cast<CHtmlDropDownMenuCtrl *>(id.empty() ? nullptr : owner->FindControl(id, 1));
    if (menu == nullptr)
    {
        child->SetErrorMessage("父页面中没有下拉菜单控件 " + id);
        return -1;
    }
    // The parent is set before the menu is attached, since attaching starts the page again and it
    // should know its parent by then.
    if (ICtrlParser *page = CtrlParserOf(child))
        page->SetParentParser(owner);
    menu->AttachMenuParser(child);
    return 0;
}

void CHtmlDropDownMenuCtrl::SetActiveItem(CHtmlMenuItemCtrl *item)
{
    // Setting the active item again changes nothing, and its sub-menus are left alone as well.
    if (item == m_activeItem.Get())
        return;
    // The old item returns to normal before the new one is marked, so at most one item is shown
    // active. With null the old item is only cleared and no sub-menu is closed.
    if (m_activeItem)
        m_activeItem->SetItemState(CHtmlMenuItemCtrl::kNormalState);
    m_activeItem = KeepRef(item);
    if (m_activeItem)
        m_activeItem->SetItemState(CHtmlMenuItemCtrl::kActiveState);
    // Sub-menus off the way to the new item close at once; its own opens when its hover timer fires.
    if (item != nullptr)
        m_pageItems.ShowPathTo(item);
}

std::int32_t CHtmlDropDownMenuCtrl::InvokeMethod(CBase *caller, const std::string &methodName,
                                                 CExtendData *parameters, CExtendData *flowParameters,
                                                 CExtendData *localVariables, std::int32_t flag, CBase *runningFlow)
{
    CParser *menuParser = GetMenuParser();
    if (EqualsNoCase(methodName, "ResetCtrlFmt"))
    {
        int changed = 0;
        // The definition is loaded before any item is removed, so after a failed load the items
        // already on the page stay.
        if (menuParser == nullptr || LoadMenuFormat(changed) != Success)
            return Failure;
        // Holds the parser through the calls below, in case one of them gives up the last other
        // reference to it.
        const RefPtr<CBase> keepAlive = KeepRef<CBase>(menuParser);
        menuParser->InvokeMethod(this, "DeleteAllItems", nullptr, nullptr, nullptr, 0, nullptr);
        DeleteAllItems();
        return HandMenuToParser();
    }
    // The page's parser knows no such method: the items this control built in it are taken off here.
    if (EqualsNoCase(methodName, "DeleteAllItems"))
    {
        DeleteAllItems();
        return Success;
    }
    if (menuParser != nullptr)
    {
        const RefPtr<CBase> keepAlive = KeepRef<CBase>(menuParser);
        const std::int32_t result =
            menuParser->InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
        // The page's parser has the first say. Failure from it may mean an unknown method or one
        // that went wrong; in both cases the base class is tried next.
        if (result != Failure)
            return result;
    }
    return CHtmlCtrl::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}

std::int32_t CHtmlDropDownMenuCtrl::Refresh(CBase *)
{
    CParser *menuParser = GetMenuParser();
    ICtrlParser *page = CtrlParserOf(menuParser);
    // With no menu page attached there is nothing to refresh, which is not an error.
    if (page == nullptr)
        return Success;
    if (CParser *own = GetParser())
        menuParser->GetDesktopInfo()->LoadWebSite(own->GetDesktopID(), 0);
    return page->Refresh();
}

void CHtmlDropDownMenuCtrl::DeleteAllItems()
{
    // Comes first, so the active item gets its normal state back while it still exists, and the
    // control holds no reference to a deleted item.
    SetActiveItem(nullptr);
    m_pageItems.DeleteAll();
}

std::int32_t CHtmlDropDownMenuCtrl::DetachAllEvents()
{
    // The reference is dropped without SetActiveItem, so no item state is set on a page that may
    // be going away. Once the handle is 0, GetMenuParser gives null and InvokeMethod passes calls
    // to the base class alone, apart from the two names it handles itself.
    m_activeItem.Reset();
    m_pageItems.DeleteAll();
    m_menuParserHandle = 0;
    return CHtmlCtrl::DetachAllEvents();
}
