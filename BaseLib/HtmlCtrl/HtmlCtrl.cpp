/*
 * Keeps a form control's value as two texts, the stored (binding) one and the shown (display) one,
 * and mirrors them into an element of the page. The format and the element have to be in place
 * before OnCreate, which reads the format, fills in the first value and then hooks the page's
 * events. Later changes arrive as property calls, data notices or parent parameter changes. The
 * full path asks flows and handlers for consent, writes both texts with undo steps in a
 * transaction, tells the page's parser and redraws on commit; the quiet path translates, stores
 * and redraws at once. Rollback comes back through ExecOperation and takes the quiet path.
 */
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/ExtendDataSimple.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/ShowSwitch.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/HtmlCtrl/ContextMenuWnd.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/HtmlDOM/DomRef.h"
#include "BaseLib/HtmlDOM/FocusedElementLookup.h"
#include "BaseLib/HtmlDOM/HotKey.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlEventBinding.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlFormElements.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "BaseLib/HtmlDOM/HtmlTxtRange.h"
#include "BaseLib/HtmlDOM/PopupHtmlWnd.h"
#include "BaseLib/HtmlDOM/UniqueID.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "Platform/CodePage.h"
#include "Platform/StandardFolders.h"

#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWidget>

#include <cctype>
#include <exception>

namespace
{
// These numbers have to match the ones in the format data that OnCreate and FireEvent read; with a
// changed number a lookup finds nothing and the default or the "no entry" case applies.
constexpr int kEventName = 65006;
constexpr int kPropertyName = 65005;
constexpr int kRespondChange = 65020;
constexpr int kRespondMode = 65021;
constexpr int kHotKeySection = 23003;
// This is the id of an item in a property section; the next two constants are values that item can
// hold.
constexpr int kPropertyBaseType = 101;
constexpr int kObjectBaseType = 60;
constexpr int kPointerBaseType = 70;
constexpr int kFormatKind = 3;
constexpr int kFormatSubKind = 4;

const char *const kBindingValueName = "bindingValue";
const char *const kDisplayValueName = "displayValue";
const char *const kBindingValueChinese = "绑定值";
const char *const kDisplayValueChinese = "显示值";

// The English name matches in any letter case, the Chinese one exactly: "BINDINGVALUE" is accepted
// just like "bindingValue".
bool IsBindingValueName(const std::string &name)
{
    return EqualsNoCase(name, kBindingValueName) || name == kBindingValueChinese;
}

bool IsDisplayValueName(const std::string &name)
{
    return EqualsNoCase(name, kDisplayValueName) || name == kDisplayValueChinese;
}

// A format or control id may name one file in one folder: no separators, no parent steps.
bool IsSafeFileNamePart(const std::string &part)
{
    // Two dots are refused wherever they stand, so "a.b" passes and "a..b" does not. A NUL is
    // refused because C file functions would end the path there.
    return !part.empty() && part.find_first_of("/\\") == std::string::npos && part.find("..") == std::string::npos &&
           part.find('\0') == std::string::npos;
}
// The server the form came from as one file name part ("127.0.0.1_8080_app"), so that one user's settings
// for the same form on two servers stay apart; empty when the parser names none.
std::string SystemNamePart(CParser *parser)
{
    std::string address = parser != nullptr ? parser->GetSystemURL() : std::string();
    if (const std::size_t scheme = address.find("://"); scheme != std::string::npos)
        address.erase(0, scheme + 3);
    // Closing separators go before the replacement below; otherwise the same server written with
    // and without a final slash would get two different names.
    while (!address.empty() && (address.back() == '/' || address.back() == '\\'))
        address.pop_back();
    for (char &c : address)
    {
        // std::isalnum is defined for unsigned char values, and a plain char of a multi-byte text
        // may be negative.
        const auto byte = static_cast<unsigned char>(c);
        if (!std::isalnum(byte) && c != '.' && c != '-')
            c = '_';
    }
    // A name made up of dots and underscores alone tells no server apart and could be "." or "..",
    // which would move the path to another folder, so it counts as no name.
    return address.find_first_not_of("._") == std::string::npos ? std::string() : address;
}

// The control of the page's focused element, or of its nearest ancestor that is one; null for none.
CHtmlCtrl *ActiveControlOf(CParser *parser)
{
    // Without a page or a display document there is no focus to look up. In the lookup, an id that
    // belongs to a control of another class gives null from the cast, the same as an id with no
    // control.
    ICtrlParser *page = CtrlParserOf(parser);
    CHtmlDocument document;
    if (page == nullptr || page->GetDisplayDocument(document) != 0)
        return nullptr;
    return LookUpFromFocusedElement(
        document, [parser](const std::string &id) { return dynamic_cast<CHtmlCtrl *>(parser->FindControl(id, 1)); });
}
} // namespace

// Passed to the show switch for both sides of a translation, so a list keeps the same separator in
// the stored and in the shown text.
const char *const CHtmlCtrl::kListSeparator = "、";

CHtmlCtrl::CHtmlCtrl()
{
    // Both items exist from the start, so a read before the first value finds an empty text
    // instead of a missing item.
    m_controlData = NewExtendDataSection(htmlitem::kControlDataSection);
    m_controlData->SetString(kBindingValueItem, std::string());
    m_controlData->SetString(kDisplayValueItem, std::string());
}

CHtmlCtrl::~CHtmlCtrl() = default;

// The control takes its own reference to the format. With a null format the events find no flow
// and count as accepted, and the settings and data source steps end early.
void CHtmlCtrl::SetCtrlFormat(CExtendData *format)
{
    m_ctrlFormat = KeepRef(format);
}

// The element's own id becomes the control id, which later names the context menu, the settings
// file and the sender in change notices.
int CHtmlCtrl::AttachElement(CHtmlElement &element)
{
    if (m_element.Attach(element.GetHTMLElement()) != 0)
        return Failure;
    // The check runs before the id is read, so a refused element leaves m_ctrlID as it was.
    if (CheckElement(m_element) != 0)
        return Failure;
    std::string id;
    m_element.GetID(id);
    m_ctrlID = id;
    return Success;
}

std::int32_t CHtmlCtrl::CheckElement(CHtmlElement &element)
{
    return element.GetHTMLElement() != nullptr ? Success : Failure;
}

// The order of the steps matters: the show switch and the saved settings must be in place before
// the first value is loaded, and the value before the created flows run, since those may read it.
std::int32_t CHtmlCtrl::OnCreate()
{
    m_name = "控件（" + m_ctrlID + "-" + GetCaption() + "）";
    if (CExtendData *format = m_ctrlFormat.Get())
    {
        // The last argument is what the member gets when the format lacks the item, for example
        // 'Y' for m_respondChange.
        format->GetInt(kFormatKind, m_formatKind, -1);
        format->GetInt(kFormatSubKind, m_formatSubKind, -1);
        format->GetInt(kRespondMode, m_respondMode, 8);
        format->GetChar(kRespondChange, m_respondChange, 'Y');
        CExtendDataArray properties;
        format->CollectChildren(htmlitem::kPropertySection, properties);
        for (const RefPtr<CExtendData> &property : properties)
        {
            const RefPtr<CExtendData> expression = AdoptRef(property->FindChild(DataItem::ExpressionSection));
            // Object and pointer properties are passed over because the expression result travels
            // on as text. A property that names no base type counts as 7 and is evaluated.
            int baseType = 7;
            property->GetCharAsInt(kPropertyBaseType, baseType, 7);
            if (!expression || baseType == kObjectBaseType || baseType == kPointerBaseType)
                continue;
            std::string text;
            std::int32_t valueType = 0;
            // An expression that fails skips its own property and the loop goes on. No show switch
            // has been loaded by this method yet, so a value property set here is stored and shown
            // as the same text.
            if (EvaluateExpression(expression.Get(), nullptr, text, valueType, nullptr, nullptr) == Success)
                SetProperty(property->GetString(kPropertyName), text, 0);
        }
        LoadShowSwitch();
        CExtendDataArray hotKeys;
        format->CollectChildren(kHotKeySection, hotKeys);
        for (const RefPtr<CExtendData> &definition : hotKeys)
            m_hotKeys.push_back(AdoptRef(new CHotKey(this, definition.Get())));
    }
    // Saved settings replace the format's client section, and LoadInitialValue looks there first.
    // Loaded any later, a default saved by the user would not be found.
    if (LoadCustomSettings() == Success)
        ApplyCustomSettings();
    LoadInitialValue();
    FireMessage(kCreatedMessage);
    FireEvent("OnCreate");
    // The page's events are hooked after the created flows, so a click or focus change cannot
    // reach the control while it is still being set up.
    AttachEventHandler(m_element, "onclick", static_cast<HtmlEventHandler>(&CHtmlCtrl::OnClick), nullptr);
    AttachEventHandler(m_element, "ondblclick", static_cast<HtmlEventHandler>(&CHtmlCtrl::OnDblClick), nullptr);
    AttachEventHandler(m_element, "oncontextmenu", static_cast<HtmlEventHandler>(&CHtmlCtrl::OnContextMenu), nullptr);
    AttachEventHandler(m_element, "onfocus", static_cast<HtmlEventHandler>(&CHtmlCtrl::OnFocus), nullptr);
    AttachEventHandler(m_element, "onblur", static_cast<HtmlEventHandler>(&CHtmlCtrl::OnBlur), nullptr);
    return InitAfterCreate();
}

void CHtmlCtrl::OnBlur(CHtmlEventObj *event, CBase *)
{
    // The flow runs only when the event can name its source element. Its answer is dropped, as the
    // focus has already moved.
    CHtmlElement source;
    if (event != nullptr && event->GetSrcElement(source) == 0)
        FireEvent("onblur");
}

void CHtmlCtrl::OnFocus(CHtmlEventObj *event, CBase *)
{
    CHtmlElement source;
    if (event != nullptr && event->GetSrcElement(source) == 0)
        FireEvent("onfocus");
}

void CHtmlCtrl::OnDblClick(CHtmlEventObj *, CBase *) {}

// A click on the page starts no flow from here; the click flows run through InvokeMethod with the
// name "OnClick".
void CHtmlCtrl::OnClick(CHtmlEventObj *, CBase *) {}

void CHtmlCtrl::SetContextMenuDefinition(CExtendData *definition)
{
    // A menu window that is already built gets the new definition at once; otherwise OnContextMenu
    // hands it over when it builds the window.
    m_contextMenuDefinition = KeepRef(definition);
    if (m_contextMenu)
        m_contextMenu->SetMenuDefinition(definition);
}

QWidget *CHtmlCtrl::GetPageWindow()
{
    // Follows the element to its frame, page and view to reach the top-level window. Any of these
    // can be null, for example before an element is attached, and then the base class answers.
    const DomRef *ref = m_element.GetHTMLElement();
    QWebFrame *frame = ref != nullptr ? ref->frame.data() : nullptr;
    if (frame != nullptr && frame->page() != nullptr && frame->page()->view() != nullptr)
        return frame->page()->view()->window();
    return CHtmlBase::GetPageWindow();
}

void CHtmlCtrl::OnContextMenu(CHtmlEventObj *event, CBase *)
{
    // With no definition the event is left untouched, so the browser's own menu can still open.
    if (!m_contextMenuDefinition)
        return;
    if (!m_contextMenu)
    {
        CParser *parser = GetParser();
        const std::string system = parser != nullptr ? parser->GetSystemURL() : std::string();
        // The window is built at the first right click and kept. Later clicks take the other
        // branch, which pops it up without loading its page again.
        m_contextMenu = std::make_unique<CContextMenuWnd>(this, m_ctrlID + "_MENU", m_contextMenuDefinition.Get());
        m_contextMenu->SetSystemAddress(QUrl(QString::fromStdString(platform::ToUtf8(SystemAddress(system)) + "/")));
        m_contextMenu->Create(this, QRect(0, 0, 300, 300));
        // The menu opens by itself once its page has loaded, after this page event has ended.
        const std::string address = SystemAddress(system) + "/format/system/public/ContextMenu.htm";
        // The menu is also the context object of the queued call, so Qt drops the call if the
        // window is destroyed before the event loop gets to it.
        CContextMenuWnd *menu = m_contextMenu.get();
        QMetaObject::invokeMethod(
            menu, [menu, address] { menu->Navigate2(address); }, Qt::QueuedConnection);
    }
    else
    {
        // Queued as well, so that the popup does not start while the page is still handling this
        // event.
        CContextMenuWnd *menu = m_contextMenu.get();
        QMetaObject::invokeMethod(
            menu, [menu] { menu->TrackPopup(true); }, Qt::QueuedConnection);
    }
    if (event != nullptr)
    {
        // The return value keeps the browser's menu away; stopping the bubbling keeps an enclosing
        // element from answering the same right click with its own menu.
        event->SetReturnValue(0);
        event->SetCancelBubble(1);
    }
}

// Value --------------------------------------------------------------------------------------------

bool CHtmlCtrl::HasShowSwitchSection()
{
    // Asks the format and not m_showSwitch, so the answer is yes even when the definition could
    // not be loaded.
    if (!m_ctrlFormat)
        return false;
    const RefPtr<CExtendData> section = AdoptRef(m_ctrlFormat->FindChild(DataItem::ShowSwitchSection));
    return static_cast<bool>(section);
}

// Without a show switch section both texts mean the same, so the display text can stand in for a
// missing binding text. With one, say "1" stored and "Yes" shown, that would return "Yes" as the
// stored value, so the failure is passed on instead.
std::int32_t CHtmlCtrl::GetBindingValue(std::string &text)
{
    text.clear();
    if (!m_controlData)
        return Failure;
    if (HasShowSwitchSection())
        return m_controlData->GetString(kBindingValueItem, text);
    if (m_controlData->GetString(kBindingValueItem, text) == Success)
        return Success;
    return m_controlData->GetString(kDisplayValueItem, text);
}

std::int32_t CHtmlCtrl::GetDisplayValue(std::string &text)
{
    text.clear();
    if (!m_controlData)
        return Failure;
    return m_controlData->GetString(kDisplayValueItem, text);
}

// The switch object is created once and reused for a new definition; m_showSwitchLoaded tells
// whether its definition can be used. When the format has no definition, the earlier state stays
// as it is.
std::int32_t CHtmlCtrl::LoadShowSwitch()
{
    if (!m_ctrlFormat)
        return Failure;
    const RefPtr<CExtendData> definition = AdoptRef(m_ctrlFormat->FindChild(DataItem::ShowSwitchSection));
    if (!definition)
        return Failure;
    if (!m_showSwitch)
        m_showSwitch = AdoptRef(NewShowSwitch(this));
    if (!m_showSwitch)
        return Failure;
    const int result = m_showSwitch->SetDefinition(definition.Get());
    m_showSwitchLoaded = result == Success;
    // The remembered first display was made with the earlier definition and may no longer fit.
    m_startingDisplay.reset();
    return result;
}

// Translates in place. With no loaded switch the text stays as it is and counts as translated.
std::int32_t CHtmlCtrl::ValueToDisplay(std::string &text)
{
    if (!m_showSwitch || !m_showSwitchLoaded)
        return Success;
    // Works on a copy, so a refused text comes back unchanged. Callers that ignore the result then
    // show the stored text itself.
    std::string converted = text;
    if (m_showSwitch->ValueToDisplay(converted, kListSeparator, kListSeparator) == Failure)
    {
        SetErrorMessage(m_showSwitch->GetErrorMessage());
        return Failure;
    }
    text = converted;
    return Success;
}

// The reverse of ValueToDisplay under the same rules: a shown text that the switch refuses is left
// as it is, so SetDisplayText stores it for both values.
std::int32_t CHtmlCtrl::DisplayToValue(std::string &text)
{
    if (!m_showSwitch || !m_showSwitchLoaded)
        return Success;
    std::string converted = text;
    if (m_showSwitch->DisplayToValue(converted, kListSeparator, kListSeparator) == Failure)
    {
        SetErrorMessage(m_showSwitch->GetErrorMessage());
        return Failure;
    }
    text = converted;
    return Success;
}

// The quiet setter: no flow, handler, parser notice or transaction takes part. First values, data
// refreshes and rollbacks use it.
std::int32_t CHtmlCtrl::SetBindingText(const std::string &text)
{
    if (!m_controlData)
        return Failure;
    std::string display = text;
    // Right after LoadInitialValue the same text often arrives again from the data source. If the
    // section still holds the remembered pair, say "1" and "Yes", the display is reused and not
    // translated anew. The pair is dropped either way, so this works for one call at most.
    const bool starting = m_startingDisplay && m_startingDisplay->first == text &&
                          m_controlData->GetString(kBindingValueItem) == text &&
                          m_controlData->GetString(kDisplayValueItem) == m_startingDisplay->second;
    m_startingDisplay.reset();
    if (starting)
        display = m_controlData->GetString(kDisplayValueItem);
    else
        ValueToDisplay(display);
    m_controlData->SetString(kBindingValueItem, text);
    m_controlData->SetString(kDisplayValueItem, display);
    UpdateDisplay();
    return Success;
}

// The quiet setter from the shown side; the stored text is derived from the shown one.
std::int32_t CHtmlCtrl::SetDisplayText(const std::string &text)
{
    if (!m_controlData)
        return Failure;
    try
    {
        // The translation comes before both writes, so if it throws, the old pair stays complete.
        std::string binding = text;
        DisplayToValue(binding);
        m_controlData->SetString(kDisplayValueItem, text);
        m_controlData->SetString(kBindingValueItem, binding);
        UpdateDisplay();
        return Success;
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        return Failure;
    }
}

// The full change path from the stored side. The flows and the handler are asked before anything
// is written, so a refusal needs no undo.
std::int32_t CHtmlCtrl::SetBindingValue(const std::string &text, CTransaction *transaction)
{
    if (!m_controlData)
        return Failure;
    // Flows and handlers may drop the last outside reference to this control; without this one the
    // members used below could be gone.
    const RefPtr<CBase> keepAlive = KeepRef<CBase>(this);
    // A flow that refuses the change has had its say and the caller goes on; a refusing handler of the
    // page is the caller's failure.
    if (FireMessage(kValueChangingMessage) == Failure)
        return Success;
    if (FireEvent("onBindingValueChanging") == Failure)
        return Success;
    if (CallMessageHandler(kValueChangingMessage, nullptr) == Failure)
        return Failure;
    std::string display = text;
    ValueToDisplay(display);
    // A caller's transaction is shared, so its other steps and this change belong together;
    // without one, the change gets its own.
    RefPtr<CTransaction> held = transaction != nullptr ? KeepRef(transaction) : KeepRef(new CTransaction());
    std::string oldBinding;
    std::string oldDisplay;
    m_controlData->GetString(kBindingValueItem, oldBinding);
    m_controlData->GetString(kDisplayValueItem, oldDisplay);
    // Each old text is recorded before its item is overwritten. On rollback ExecOperation puts it
    // back through SetBindingText or SetDisplayText, so undoing starts no flows.
    held->AddRollbackText(this, oldBinding, kRestoreBindingText);
    m_controlData->SetString(kBindingValueItem, text);
    held->AddRollbackText(this, oldDisplay, kRestoreDisplayText);
    m_controlData->SetString(kDisplayValueItem, display);
    // The section already holds the new texts here, but the page element is redrawn on commit, so
    // a change that is rolled back first is not shown.
    held->AddCommitOperation(this, nullptr, kRedisplay);
    // The notice carries the transaction, so a receiver can add its own steps, as
    // OnParentParametersChanged does. A Failure answer skips the commit at this point.
    if (NotifyParser(true, held.Get()) != Failure)
        held->Commit();
    // The changed handler and flows come last and read the new value. The answer of the final
    // event is what the caller gets.
    OnBindingValueSet();
    CallMessageHandler(kValueChangedMessage, nullptr);
    FireMessage(kValueChangedMessage);
    return FireEvent("onBindingValueChanged");
}

// The full change path from the shown side. Unlike SetBindingValue it asks the handler before the
// flows, reports each refusal as Failure, and tells the parser after the changed flow has run.
std::int32_t CHtmlCtrl::SetDisplayValue(const std::string &text, CTransaction *transaction)
{
    if (!m_controlData)
        return Failure;
    const RefPtr<CBase> keepAlive = KeepRef<CBase>(this);
    RefPtr<CTransaction> held = transaction != nullptr ? KeepRef(transaction) : KeepRef(new CTransaction());
    std::string binding = text;
    DisplayToValue(binding);
    if (CallMessageHandler(kValueChangingMessage, nullptr) == Failure)
        return Failure;
    if (FireMessage(kValueChangingMessage) == Failure)
        return Failure;
    // The answer is kept because it decides twice: Failure stops the change, and the other values
    // settle below whether the shown text is replaced too.
    const std::int32_t changing = FireEvent("onBindingValueChanging");
    if (changing == Failure)
        return Failure;
    std::string oldBinding;
    std::string oldDisplay;
    m_controlData->GetString(kBindingValueItem, oldBinding);
    m_controlData->GetString(kDisplayValueItem, oldDisplay);
    held->AddRollbackText(this, oldBinding, kRestoreBindingText);
    m_controlData->SetString(kBindingValueItem, binding);
    // Any other answer of the changing flow takes the stored value and leaves the text shown as it was.
    if (changing == 0 || changing == 1)
    {
        held->AddRollbackText(this, oldDisplay, kRestoreDisplayText);
        m_controlData->SetString(kDisplayValueItem, text);
        held->AddCommitOperation(this, nullptr, kRedisplay);
    }
    CallMessageHandler(kValueChangedMessage, nullptr);
    FireMessage(kValueChangedMessage);
    const std::int32_t changed = FireEvent("onBindingValueChanged");
    // An answer other than 0 or 1 skips both the notice and the commit here; the notice is not
    // even sent, because of the short-circuit.
    if ((changed == 0 || changed == 1) && NotifyParser(false, held.Get()) != Failure)
        held->Commit();
    return changed;
}

// Builds one entry for each changed name, with the control id, the name and, where there is one,
// the RUID. The caller receives the reference and has to release it, which NotifyParser does by
// adopting it.
CExtendData *CHtmlCtrl::BuildChangeNotice(bool withProperties)
{
    RefPtr<CExtendData> notice = NewExtendDataSection(DataItem::RootSection);
    const auto add = [&](const std::string &name, const std::string &ruid) {
        CExtendData *entry = notice->AddSection(htmlitem::kControlDataSection);
        entry->SetString(DataItem::ctrlID, m_ctrlID);
        entry->SetString(DataItem::stringData, name);
        if (!ruid.empty())
            entry->SetString(DataItem::RUID, ruid);
    };
    add(kBindingValueName, std::string());
    add(kDisplayValueName, std::string());
    if (withProperties && m_ctrlFormat)
    {
        CExtendDataArray properties;
        m_ctrlFormat->CollectChildren(htmlitem::kPropertySection, properties);
        for (const RefPtr<CExtendData> &property : properties)
        {
            const std::string name = property->GetString(kPropertyName);
            // The two value names were added above, so a format that also lists them must not add
            // them twice: properties "bindingValue" and "color" give the entries bindingValue,
            // displayValue and color.
            if (!EqualsNoCase(name, kBindingValueName) && !EqualsNoCase(name, kDisplayValueName))
                add(name, property->GetString(DataItem::RUID));
        }
    }
    return notice.Detach();
}

// A control with no page parser has no one to tell, which counts as Success so that its change can
// still be committed. The control passes itself as the source, which lets receivers recognise
// their own change.
std::int32_t CHtmlCtrl::NotifyParser(bool withProperties, CTransaction *transaction)
{
    CParser *parser = GetParser();
    ICtrlParser *page = CtrlParserOf(parser);
    if (page == nullptr)
        return Success;
    const RefPtr<CExtendData> notice = AdoptRef(BuildChangeNotice(withProperties));
    return page->OnParametersChanged(parser, this, notice.Get(), transaction, ICtrlParser::kControlChanged);
}

// An element that is not attached gives Failure, but the stored pair is unaffected and is drawn by
// a later call.
std::int32_t CHtmlCtrl::UpdateDisplay()
{
    std::string display;
    GetDisplayValue(display);
    if (m_element.GetHTMLElement() == nullptr)
        return Failure;
    std::string tag;
    m_element.GetTagName(tag);
    if (EqualsNoCase(tag, "input"))
    {
        CHtmlInputElement input;
        if (input.Attach(m_element.GetHTMLElement()) != 0)
            return Failure;
        return input.SetValue(display);
    }
    // A select picks its option by the option's value and not by its label, so it gets the stored
    // text: with "1" stored and "Yes" shown, an input receives "Yes" and a select receives "1".
    if (EqualsNoCase(tag, "select"))
    {
        CHtmlSelectElement select;
        if (select.Attach(m_element.GetHTMLElement()) != 0)
            return Failure;
        std::string binding;
        if (GetBindingValue(binding) == Failure)
            binding = display;
        return select.SetValue(binding);
    }
    // A record value is text: markup in it must not become elements (or run as script).
    return m_element.SetInnerText(display);
}

// An exact match is answered directly; otherwise the type table decides whether this control's
// type is a kind of the one asked for.
std::int32_t CHtmlCtrl::CheckCtrlType(std::int32_t type)
{
    if (type == GetCtrlType())
        return Success;
    return IsCtrlTypeKindOf(GetCtrlType(), type);
}

// Goes through SetProperty, so a change asked for by number passes the same consents and
// transaction as one asked for by name.
std::int32_t CHtmlCtrl::SetControlData(std::int32_t kind, const std::string &text)
{
    if (kind == kBindingValueKind)
        return SetProperty(kBindingValueName, text, 0);
    if (kind == kDisplayValueKind)
        return SetProperty(kDisplayValueName, text, 0);
    SetErrorMessage("不认识的控件数据类型 " + std::to_string(kind) + " ");
    return Failure;
}

// Flag 0 brings the data source's text into the control; other flags do nothing at this level.
// When no text can be found, the current value stays.
std::int32_t CHtmlCtrl::UpdateData(std::int32_t flag)
{
    if (flag != 0)
        return Success;
    std::string text;
    const std::int32_t found = GetDataSourceText(text);
    if (found != Failure)
        SetBindingText(text);
    return found;
}

// Zero means leaving the control: UpdateData(1) comes before the blur so that input is taken while
// the element still has the focus.
std::int32_t CHtmlCtrl::SetFocus(std::int32_t flag)
{
    if (flag != 0)
        return m_element.Focus();
    UpdateData(1);
    return m_element.Blur();
}

// The text is cleared first, so a caller that ignores a Failure for a missing format or data
// source sees an empty text and not an old one.
std::int32_t CHtmlCtrl::GetDataSourceText(std::string &text)
{
    text.clear();
    if (!m_ctrlFormat)
        return Failure;
    const RefPtr<CExtendData> source = AdoptRef(m_ctrlFormat->FindChild(DataItem::DataSourceSection));
    if (!source)
        return Failure;
    return CalcDataSourceText(source.Get(), text);
}

// Tries three sources in turn: the default in the client section, the format's default value
// expression, then the data source. A text that was found but is empty still counts as found and
// ends the search.
std::int32_t CHtmlCtrl::LoadInitialValue()
{
    std::string text;
    std::int32_t found = Failure;
    if (const RefPtr<CExtendData> client = AdoptRef(GetClientSection()))
        found = client->GetString(DataItem::defaultValue, text);
    if (found == Failure && m_ctrlFormat)
    {
        const RefPtr<CExtendData> defaults = AdoptRef(m_ctrlFormat->FindChild(DataItem::DefaultValueSection));
        const RefPtr<CExtendData> expression =
            defaults ? AdoptRef(defaults->FindChild(DataItem::ExpressionSection)) : RefPtr<CExtendData>();
        if (expression)
        {
            std::int32_t valueType = 0;
            found = EvaluateExpression(expression.Get(), nullptr, text, valueType, nullptr, nullptr);
        }
    }
    if (found == Failure)
        found = GetDataSourceText(text);
    if (found == Failure)
        return Failure;
    const std::int32_t result = SetBindingText(text);
    // Has to follow SetBindingText, which drops the remembered pair itself. It is worth keeping
    // only when a loaded switch made the display.
    if (result == Success && m_showSwitch && m_showSwitchLoaded)
        m_startingDisplay.emplace(text, m_controlData->GetString(kDisplayValueItem));
    return result;
}

// Reads the data source again and ignores both kinds of default value, which apply at creation
// alone.
std::int32_t CHtmlCtrl::Refresh(CBase *)
{
    std::string text;
    const std::int32_t found = GetDataSourceText(text);
    if (found != Failure)
        SetBindingText(text);
    return found;
}

std::int32_t CHtmlCtrl::OnDataChanged(std::int32_t kind, CBase *source, CBase *second, CExtendData *data)
{
    // The control's own change comes back here as a notice; answering it would calculate the value
    // again from inside that change.
    if (source == this)
        return Success;
    const std::int32_t result = CHtmlBase::OnDataChanged(kind, source, second, data);
    if ((result != 0 && result != 1) || !m_ctrlFormat)
        return result;
    const RefPtr<CExtendData> dataSource = AdoptRef(m_ctrlFormat->FindChild(DataItem::DataSourceSection));
    if (!dataSource)
        return result;
    std::string text;
    std::string binding;
    GetBindingValue(binding);
    // A text that differs from the stored one in letter case alone counts as unchanged. A new one
    // is set quietly, so this reaction starts no change flows and sends no further notice.
    if (CalcDataSourceText(dataSource.Get(), text) != Failure && !EqualsNoCase(text, binding))
        SetBindingText(text);
    return result;
}

// Recalculates the value when something its data source expression uses has changed. Notices the
// control sent itself and notices with no change lists are left alone.
std::int32_t CHtmlCtrl::OnParentParametersChanged(CBase *sender, CBase *, CExtendData *changedParameters,
                                                  CExtendData *changedFields, CExtendData *changedControls,
                                                  CTransaction *transaction)
{
    if (sender == this || !m_ctrlFormat ||
        (changedParameters == nullptr && changedFields == nullptr && changedControls == nullptr))
        return Success;
    const RefPtr<CExtendData> dataSource = AdoptRef(m_ctrlFormat->FindChild(DataItem::DataSourceSection));
    if (!dataSource)
        return Success;
    int kind = 0;
    dataSource->GetInt(DataItem::dsType, kind, 0);
    const RefPtr<CExtendData> expression = AdoptRef(dataSource->FindChild(DataItem::ExpressionSection));
    // The number is compared with the character '1', so the item must hold 49 and not 1. The
    // expression test then spares controls whose expression uses none of the changed names.
    if (kind != '1' || !expression ||
        ExpressionUsesChanges(expression.Get(), changedControls, changedFields, changedParameters) != Success)
        return Success;
    std::string text;
    std::string binding;
    GetBindingValue(binding);
    // An equal text ends the round here. When two controls depend on each other, this stops them
    // from updating each other once their values have settled.
    if (CalcDataSourceText(dataSource.Get(), text) == Failure || EqualsNoCase(text, binding))
        return Success;
    // Takes the full path with the sender's transaction, so this control's own flows run and its
    // dependents hear of the change within the same transaction.
    const std::int32_t result = SetBindingValue(text, transaction);
    if (result == Success && transaction != nullptr)
        transaction->AddCommitOperation(this, nullptr, kRedisplay);
    return result;
}

// Flows, messages and hot keys -----------------------------------------------------------------------

std::int32_t CHtmlCtrl::RunShieldedFlow(CExtendData *flow)
{
    // Flows are started from page and Qt events, through which a C++ exception must not escape.
    // Each kind is turned into an error text and Failure, and the extra reference keeps the
    // control alive so the text can be stored afterwards.
    const RefPtr<CBase> keepAlive = KeepRef<CBase>(this);
    try
    {
        return RunProgramFlow(this, flow, nullptr, nullptr);
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
    }
    catch (const std::exception &failure)
    {
        SetErrorMessage(failure.what());
    }
    catch (...)
    {
        SetErrorMessage("程序流程异常结束");
    }
    return Failure;
}

// Having no format, map or matching entry gives Success, so an event without a flow never blocks a
// change. Event names are compared without regard to case.
std::int32_t CHtmlCtrl::FireEvent(const std::string &eventName)
{
    if (!m_ctrlFormat)
        return Success;
    const RefPtr<CExtendData> map = AdoptRef(m_ctrlFormat->FindChild(DataItem::MessageMapSection));
    if (!map)
        return Success;
    // FindChildWhere lends its result, so a reference is added; FindChild hands one over, so that
    // one is adopted.
    const RefPtr<CExtendData> entry = KeepRef(map->FindChildWhere([&](CExtendData *candidate) {
        return candidate->IsSection() && EqualsNoCase(candidate->GetString(kEventName), eventName);
    }));
    if (!entry)
        return Success;
    const RefPtr<CExtendData> flow = AdoptRef(entry->FindChild(DataItem::ProgramFlowSection));
    return RunShieldedFlow(flow.Get());
}

// Works like FireEvent, but finds the entry by its message number.
std::int32_t CHtmlCtrl::FireMessage(std::int32_t message)
{
    if (!m_ctrlFormat)
        return Success;
    const RefPtr<CExtendData> map = AdoptRef(m_ctrlFormat->FindChild(DataItem::MessageMapSection));
    if (!map)
        return Success;
    const RefPtr<CExtendData> entry = KeepRef(map->FindChildWhere([&](CExtendData *candidate) {
        // The lookup must succeed as well as match: an entry without a number would otherwise read
        // as 0 and answer message 0.
        int number = 0;
        return candidate->IsSection() && candidate->GetInt(DataItem::messageType, number, 0) == Success &&
               number == message;
    }));
    if (!entry)
        return Success;
    const RefPtr<CExtendData> flow = AdoptRef(entry->FindChild(DataItem::ProgramFlowSection));
    return RunShieldedFlow(flow.Get());
}

// Registering the same message again does not replace the older record; it is hidden, because
// CallMessageHandler searches from the newest.
void CHtmlCtrl::AddMessageHandler(CBase *target, std::int32_t message, MessageHandler handler)
{
    m_handlers.push_back({target, message, handler});
}

// Only the newest usable handler for a message is called: if A and then B were added, B answers
// and A is not asked. No handler at all means consent.
std::int32_t CHtmlCtrl::CallMessageHandler(std::int32_t message, CExtendData *argument)
{
    for (auto record = m_handlers.rbegin(); record != m_handlers.rend(); ++record)
        if (record->message == message && record->target != nullptr && record->handler != nullptr)
            return (record->target->*(record->handler))(record->target, argument);
    return Success;
}

// Stops at the first hot key that answers 1, so when two definitions share a key combination, the
// one that comes first in the format wins.
std::int32_t CHtmlCtrl::ProcessHotKeys(const unsigned char keyState[256])
{
    for (const RefPtr<CHotKey> &hotKey : m_hotKeys)
        if (hotKey->Check(keyState) == 1)
            return 1;
    return 0;
}

// Custom settings ----------------------------------------------------------------------------------

CExtendData *CHtmlCtrl::GetClientSection()
{
    // The caller receives a reference of its own and has to adopt it, unlike with
    // GetStatusSection.
    return m_ctrlFormat ? m_ctrlFormat->FindChild(DataItem::ClientSection) : nullptr;
}

// The form's id comes from the parser's format and not from the control's. Both ids become parts
// of a path, so both must pass the file name test; false means the settings have no place to go.
bool CHtmlCtrl::GetSettingsFormatID(std::string &formatID)
{
    CParser *parser = GetParser();
    CExtendData *parserFormat = parser != nullptr ? parser->GetCtrlFormat() : nullptr;
    if (parserFormat == nullptr)
        return false;
    formatID = parserFormat->GetString(DataItem::formatID);
    return IsSafeFileNamePart(formatID) && IsSafeFileNamePart(m_ctrlID);
}

// Follows the same levels as the file path: server, form, control. Server "srv_app", form "F1" and
// control "edtName" end in "srv_app\F1\edtName"; without a server name that level is left out.
std::string CHtmlCtrl::GetFormSetupKey()
{
    std::string formatID;
    if (!GetSettingsFormatID(formatID))
        return std::string();
    const std::string system = SystemNamePart(GetParser());
    return "SOFTWARE\\TivraSoft\\FormSetup\\" + (system.empty() ? std::string() : system + "\\") + formatID + "\\" +
           m_ctrlID;
}

// An empty result means there is nowhere to keep settings; loading then fails quietly and saving
// reports an error. With the names "srv_app", "F1" and "edtName" the path ends in
// "/CustomForm/srv_app/F1/edtName.xml".
std::string CHtmlCtrl::GetCustomSettingsPath()
{
    std::string formatID;
    if (!GetSettingsFormatID(formatID))
        return std::string();
    std::string folder;
    // The folder is converted from UTF-8 to the ANSI code page before the ids are joined to it; a
    // folder that cannot be converted gives no path.
    if (!platform::Utf8ToAnsi(platform::DataHome(), folder) || folder.empty())
        return std::string();
    const std::string system = SystemNamePart(GetParser());
    return folder + "/CustomForm/" + (system.empty() ? std::string() : system + "/") + formatID + "/" + m_ctrlID +
           ".xml";
}

// Without a client section there is nothing to save, and that counts as Success.
std::int32_t CHtmlCtrl::SaveCustomSettings()
{
    const RefPtr<CExtendData> client = AdoptRef(GetClientSection());
    if (!client)
        return Success;
    const std::string path = GetCustomSettingsPath();
    if (path.empty())
    {
        SetErrorMessage("控件（" + m_ctrlID + "）的设置不能保存：表单或控件标识不能作为文件名");
        return Failure;
    }
    if (client->SaveToFile(path) != 0)
    {
        SetErrorMessage(client->GetErrorMessage());
        return Failure;
    }
    return Success;
}

std::int32_t CHtmlCtrl::LoadCustomSettings()
{
    if (!m_ctrlFormat)
        return Failure;
    const std::string path = GetCustomSettingsPath();
    if (path.empty())
        return Failure;
    // The file is read into a new section first, so a missing or unreadable file leaves the format
    // with the client section it had.
    RefPtr<CExtendData> section = NewExtendDataSection(DataItem::ClientSection);
    try
    {
        CExtendDataArray items;
        ::LoadFromFile(path, items);
        section->AdoptChildren(items);
    }
    catch (...)
    {
        return Failure;
    }
    // The user's settings come before the format's own, so they are the ones found.
    const RefPtr<CExtendData> own = AdoptRef(m_ctrlFormat->FindChild(DataItem::ClientSection));
    // The old section is taken out before the new one goes in, so later searches for the client
    // section do not meet the format's own.
    if (own)
        m_ctrlFormat->RemoveChild(own.Get());
    m_ctrlFormat->AddChild(section.Get());
    return Success;
}

// Events --------------------------------------------------------------------------------------------

void CHtmlCtrl::RecordBinding(CHtmlElement &element, const std::string &eventName, std::int32_t binding)
{
    // Notes how to find the element again when its events are detached. An empty id stands for the
    // control's own element; another element without an id is given a unique one, since
    // DetachEvents could not find it otherwise.
    std::string id;
    element.GetID(id);
    if (element.GetHTMLElement() != nullptr && m_element.GetHTMLElement() != nullptr &&
        *element.GetHTMLElement() == *m_element.GetHTMLElement())
        id.clear();
    else if (id.empty())
    {
        id = CreateUniqueID();
        element.SetID(id);
    }
    GetEventBindings().Add(AdoptRef(new CHtmlEventBinding(id, eventName, binding)).Get());
}

std::int32_t CHtmlCtrl::AttachEventHandler(CHtmlElement &element, const std::string &eventName,
                                           HtmlEventHandler handler, CBase *extra)
{
    // A binding of 0 means that nothing was attached, so no record is made for DetachEvents to
    // undo.
    const std::int32_t binding = CHtmlBase::AttachEventHandler(element, eventName, handler, extra);
    if (binding != 0)
        RecordBinding(element, eventName, binding);
    return binding;
}

std::int32_t CHtmlCtrl::AttachEventCallback(CHtmlElement &element, const std::string &eventName,
                                            HtmlEventCallback callback, void *data)
{
    const std::int32_t binding = CHtmlBase::AttachEventCallback(element, eventName, callback, data);
    if (binding != 0)
        RecordBinding(element, eventName, binding);
    return binding;
}

// Goes through the recorded bindings, finds each element by its id and releases the binding there.
// The list is emptied after the loop, so a second call finds nothing to do.
std::int32_t CHtmlCtrl::DetachEvents()
{
    CBaseArray &bindings = GetEventBindings();
    for (int index = 0; index < bindings.GetCount(); ++index)
    {
        auto *record = static_cast<CHtmlEventBinding *>(bindings.GetAt(index));
        if (record == nullptr)
            continue;
        const std::string &id = record->GetElementID();
        if (id.empty() || EqualsNoCase(id, m_ctrlID))
        {
            m_element.DetachEvent(record->GetBinding());
            continue;
        }
        CHtmlElement other;
        // The control's own content is searched first and the whole document after it. An element
        // that has left the page in the meantime is passed over.
        if (m_element.FindSubElementByID(id, other) != 0)
        {
            CHtmlDocument document;
            if (m_element.GetDocument(document) != 0 || document.GetElementByID(id, other) != 0)
                continue;
        }
        other.DetachEvent(record->GetBinding());
    }
    bindings.RemoveAll();
    return Success;
}

// Status ------------------------------------------------------------------------------------------

CExtendData *CHtmlCtrl::GetStatusSection()
{
    if (!m_ctrlFormat)
        return nullptr;
    // Borrowed: the format keeps the section.
    const RefPtr<CExtendData> section = AdoptRef(m_ctrlFormat->FindChild(DataItem::StatusSection));
    // The local reference ends on return, so the caller must not release the pointer and can use
    // it only while the format holds the section.
    return section.Get();
}

std::int32_t CHtmlCtrl::SetStatusFlag(char status)
{
    CHtmlStyle style;
    if (m_element.GetStyle(style) != 0)
        return Success;
    std::string original;
    // The element's first display style is stored in an attribute once and read from there
    // afterwards. Reading the style every time would pick up "none" after a hide, and the control
    // could not be shown again.
    if (m_element.GetAttributeValue("origDisplay", original) != 0)
    {
        style.GetDisplay(original);
        m_element.SetAttributeValue("origDisplay", original);
    }
    switch (status)
    {
    case kHidden:
    case kHiddenToo:
        style.SetDisplay("none");
        return Success;
    // Read-only clears the inline display, so the style sheet decides how the element is laid out,
    // and disables it. Of the cases below, visible restores the display but leaves the disabled
    // state alone, while writable also enables the element.
    case kReadOnly:
        style.SetDisplay(std::string());
        m_element.SetDisabled(1);
        return Success;
    case kVisible:
        style.SetDisplay(original);
        return Success;
    case kWritable:
        style.SetDisplay(original);
        m_element.SetDisabled(0);
        return Success;
    default:
        return CHtmlBase::SetStatusFlag(status);
    }
}

// Script interface -----------------------------------------------------------------------------------

const std::string &CHtmlCtrl::GetCaption()
{
    // Read from the format at first use and then kept, so a later change of the format's name is
    // not picked up; an empty caption is looked up again each time.
    if (m_caption.empty() && m_ctrlFormat)
        m_caption = m_ctrlFormat->GetString(DataItem::externalName);
    return m_caption;
}

std::int32_t CHtmlCtrl::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                     CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                     CBase *runningFlow)
{
    // Accepted so that callers can send it to any control; there is no content to save at this
    // level.
    if (EqualsNoCase(methodName, "SaveContent"))
        return Success;
    if (EqualsNoCase(methodName, "SaveAsDefault"))
    {
        if (!m_ctrlFormat)
            return Failure;
        RefPtr<CExtendData> client = AdoptRef(GetClientSection());
        // AddSection lends its result, so a reference is added here, while the section from
        // GetClientSection is adopted.
        if (!client)
            client = KeepRef<CExtendData>(m_ctrlFormat->AddSection(DataItem::ClientSection));
        std::string binding;
        GetBindingValue(binding);
        // LoadInitialValue reads this item first, so the value saved now is the one the control
        // starts with when the form is next opened.
        client->SetString(DataItem::defaultValue, binding);
        return SaveCustomSettings();
    }
    if (EqualsNoCase(methodName, "OnClick"))
    {
        const std::int32_t result = FireMessage(kButtonClickMessage);
        // These answers of the message flow end the click, and the "onClick" event flow is not
        // run; other answers let it follow.
        if (result == 10 || result == 2 || result == 11 || result == Failure)
            return result;
        return FireEvent("onClick");
    }
    if (EqualsNoCase(methodName, "SetFocus"))
    {
        // What the person typed into the control being left is taken before the focus moves.
        if (CHtmlCtrl *active = ActiveControlOf(GetParser()))
        {
            // Holds the control being left while its UpdateData runs, so that it cannot be freed
            // halfway.
            const RefPtr<CHtmlCtrl> held = KeepRef(active);
            active->UpdateData(1);
        }
        return SetFocus(1);
    }
    if (EqualsNoCase(methodName, "DropDownContextMenu"))
    {
        // A call without a parameter opens the menu with an empty text.
        CExtendData *first = GetCallParameter(0, parameters);
        return DropDownContextMenu(first != nullptr ? first->GetString(callparam::kFieldValue) : std::string());
    }
    if (EqualsNoCase(methodName, "MoveCursorToEnd"))
    {
        MoveCursorToEnd();
        return Success;
    }
    return CHtmlBase::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}

// A transaction calls back here: on commit to redraw, on rollback to put an old text back.
std::int32_t CHtmlCtrl::ExecOperation(CExtendData *operand, std::int32_t operation)
{
    if (operation == kRedisplay)
        return UpdateDisplay();
    if (operation == kRestoreBindingText || operation == kRestoreDisplayText)
    {
        if (operand == nullptr)
            return Failure;
        std::string text;
        // The operand may be a section holding the text as a field or a simple item that is the
        // text itself; if it cannot be read, the current value stays.
        if (operand->IsSection() ? operand->GetString(DataItem::fieldValue, text) != Success
                                 : operand->GetText(text) != Success)
            return Failure;
        return operation == kRestoreBindingText ? SetBindingText(text) : SetDisplayText(text);
    }
    return CHtmlBase::ExecOperation(operand, operation);
}

// A name that is not the binding value's is taken as the display value's, so callers check the
// name first, as SetProperty does.
std::int32_t CHtmlCtrl::SetValueProperty(const std::string &name, const std::string &value, CTransaction *transaction)
{
    const bool binding = IsBindingValueName(name);
    // With a caller's transaction the result is passed on unchanged and the caller decides what
    // follows. With its own, each result other than Success is reported as Failure.
    if (transaction != nullptr)
        return binding ? SetBindingValue(value, transaction) : SetDisplayValue(value, transaction);
    const RefPtr<CTransaction> own = KeepRef(new CTransaction());
    const std::int32_t result = binding ? SetBindingValue(value, own.Get()) : SetDisplayValue(value, own.Get());
    if (result != Success)
        return Failure;
    own->Commit();
    return Success;
}

std::int32_t CHtmlCtrl::SetProperty(const std::string &name, const std::string &value, std::int32_t flag)
{
    if (IsBindingValueName(name) || IsDisplayValueName(name))
        return SetValueProperty(name, value, nullptr);
    return CHtmlBase::SetProperty(name, value, flag);
}

// Looks at the two values first, then at the element's attributes and last at the base class. A
// value that cannot be read falls through to the next source.
std::int32_t CHtmlCtrl::GetProperty(const std::string &name, std::string &value)
{
    if (IsBindingValueName(name) && GetBindingValue(value) != Failure)
        return Success;
    if (IsDisplayValueName(name) && GetDisplayValue(value) != Failure)
        return Success;
    if (m_element.GetHTMLElement() != nullptr && m_element.GetAttributeValue(name, value) == Success)
        return Success;
    return CHtmlBase::GetProperty(name, value);
}

CBase *CHtmlCtrl::GetObjectProperty(const std::string &name)
{
    if (EqualsNoCase(name, "_parentWnd_"))
    {
        CParser *parser = GetParser();
        // The returned object carries a reference for the caller, so one is added to the parser,
        // which this control merely borrows.
        if (parser != nullptr)
            parser->AddRef();
        return parser;
    }
    return CHtmlBase::GetObjectProperty(name);
}

std::int32_t CHtmlCtrl::GetOwnItemData(std::int32_t kind, RefPtr<CExtendData> &value)
{
    std::string text;
    std::int32_t result = Failure;
    if (kind == kBindingValueKind)
        result = GetBindingValue(text);
    else if (kind == kDisplayValueKind)
        result = GetDisplayValue(text);
    else
        return Failure;
    // Only 0 and 1 produce an item; with other results the caller's pointer is left as it was.
    if (result != 0 && result != 1)
        return result;
    value = AdoptRef<CExtendData>(new CExtendDataSimple());
    value->SetID(kControlDataItem);
    value->SetTextValue(text);
    return result;
}

std::int32_t CHtmlCtrl::GetItemData(std::int32_t kind, RefPtr<CExtendData> &value, CExtendData *context)
{
    // A request with a context is not answered at this level, so the plain value is not mistaken
    // for one that belongs to that context.
    if (context != nullptr)
        return Failure;
    return GetOwnItemData(kind, value);
}
