/*
 * Turns the pointer events of a menu entry's element into an item state, a delayed page script
 * and, on a click, the entry's action. The item holds a reference to its record but only a handle
 * to its owner menu, so every use of the menu looks it up again and copes with its absence.
 * StartPopupTimer takes the state from the menu's active item, which is why the menu has to be
 * told of the pointer first. The derived kinds reuse all of this under their own type numbers, and
 * 50182 alone supplies a script for the timer.
 */
#include "BaseLib/FormControls/MenuItemCtrl.h"

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/FormControls/DropDownMenuCtrl.h"
#include "BaseLib/FormControls/FormCtrlItemIds.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"

namespace
{
constexpr int kStatusSection = 25025;

// Text for a double-quoted script string inside the single-quoted script of the hover timer: letters,
// digits, '_' and '-' as they are, every other character as a \\uXXXX escape, which the timer's string
// reads as \uXXXX and the inner string as the character.
std::string ScriptTextInQuotedTimer(const std::string &text)
{
    std::string out;
    const QString wide = htmltext::ToQString(text);
    for (const QChar character : wide)
    {
        const ushort code = character.unicode();
        if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') ||
            code == '_' || code == '-')
            out += static_cast<char>(code);
        else
            out += FormatText("\\\\u%04x", static_cast<unsigned>(code));
    }
    return out;
}
} // namespace

const CHtmlCtrlTypeRecord *CHtmlMenuItemCtrl::s_typeRecord = nullptr;
const CHtmlCtrlTypeRecord *CHtmlMenuItem50182Ctrl::s_kindRecord = nullptr;
const CHtmlCtrlTypeRecord *CHtmlMenuItem50183Ctrl::s_kindRecord = nullptr;
const CHtmlCtrlTypeRecord *CHtmlMenuItem50184Ctrl::s_kindRecord = nullptr;

void CHtmlMenuItemCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlMenuItemCtrl>(-1);
}

CHtmlMenuItemCtrl::CHtmlMenuItemCtrl() = default;
CHtmlMenuItemCtrl::~CHtmlMenuItemCtrl() = default;

std::int32_t CHtmlMenuItemCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

void CHtmlMenuItemCtrl::SetItemRecord(CExtendData *record)
{
    m_itemRecord = KeepRef(record);
}

void CHtmlMenuItemCtrl::SetOwnerMenu(CHtmlDropDownMenuCtrl *menu)
{
    // The handle doesn't keep the menu alive; 0 stands for no menu.
    m_ownerHandle = menu != nullptr ? CHandleTable::HandleOf(menu) : 0;
}

CHtmlDropDownMenuCtrl *CHtmlMenuItemCtrl::GetOwnerMenu() const
{
    // The cast also gives null when the handle names an object of another class.
    return m_ownerHandle != 0 ? dynamic_cast<CHtmlDropDownMenuCtrl *>(CHandleTable::ObjectOf(m_ownerHandle))
                              : nullptr;
}

std::int32_t CHtmlMenuItemCtrl::OnCreate()
{
    const std::int32_t result = CHtmlCtrl::OnCreate();
    AttachEventHandler(m_element, "onmouseover", static_cast<HtmlEventHandler>(&CHtmlMenuItemCtrl::OnMouseOver),
                       nullptr);
    AttachEventHandler(m_element, "onmouseout", static_cast<HtmlEventHandler>(&CHtmlMenuItemCtrl::OnMouseOut),
                       nullptr);
    return result;
}

void CHtmlMenuItemCtrl::OnClick(CHtmlEventObj *, CBase *)
{
    // The action may take the menu page down and release this item; the local reference puts off
    // its destruction until RunItem has returned.
    const RefPtr<CBase> keepAlive = KeepRef<CBase>(this);
    RunItem();
}

void CHtmlMenuItemCtrl::OnMouseOver(CHtmlEventObj *, CBase *)
{
    // Comes before the timer: StartPopupTimer compares the menu's active item with this one to
    // pick the state.
    if (CHtmlDropDownMenuCtrl *menu = GetOwnerMenu())
        menu->SetActiveItem(this);
    StartPopupTimer();
}

void CHtmlMenuItemCtrl::OnMouseOut(CHtmlEventObj *, CBase *)
{
    CancelPopupTimer();
}

char CHtmlMenuItemCtrl::ApplyStatus()
{
    // An item with no record, or whose record has no status section, keeps 'W' and is shown.
    char status = 'W';
    if (m_itemRecord && AdoptRef(m_itemRecord->FindChild(kStatusSection)).Get() != nullptr)
        CalcStatusFlag(m_itemRecord.Get(), status, nullptr, nullptr);
    CHtmlStyle style;
    // An empty display value removes the inline setting, so the page's style sheet decides again.
    // The letter is answered even when no style can be had.
    if (m_element.GetStyle(style) == 0)
        style.SetDisplay(status == 'R' || status == 'W' ? std::string() : std::string("none"));
    return status;
}

std::int32_t CHtmlMenuItemCtrl::GetPopupScript(std::string &script)
{
    // Success with an empty text still starts the timer, which then runs its own clean-up and
    // nothing else.
    script.clear();
    return Success;
}

std::string CHtmlMenuItemCtrl::UserFunctionName(const std::string &ruid)
{
    // "ab_12" gives "ab"; "_12" and "ab" come back whole.
    const std::string::size_type mark = ruid.find('_');
    return mark != std::string::npos && mark > 0 ? ruid.substr(0, mark) : ruid;
}

std::int32_t CHtmlMenuItemCtrl::RunItem()
{
    if (!m_itemRecord)
        return Success;
    // A reference of its own keeps the record and its flow section alive if the action replaces or
    // drops m_itemRecord.
    const RefPtr<CExtendData> record = m_itemRecord;
    char kind = 'C';
    record->GetChar(formctrl::kCharData, kind, 'C');
    // Any letter but 'U', the default 'C' included, falls through to the program flow; an entry
    // without a flow does nothing and succeeds.
    if (kind == 'U')
        return CallUserFunction(this, UserFunctionName(record->GetString(formctrl::kRuid)), nullptr, nullptr);
    if (const RefPtr<CExtendData> flow = AdoptRef(record->FindChild(formctrl::kProgramFlowSection)))
        return RunProgramFlow(this, flow.Get(), nullptr, nullptr);
    return Success;
}

int CHtmlMenuItemCtrl::RunPageScript(const std::string &script)
{
    CHtmlDocument document;
    CHtmlWindow window;
    if (m_element.GetDocument(document) != 0 || document.GetParentWindow(window) != 0)
        return Failure;
    return window.ExecScript(script, "javascript");
}

void CHtmlMenuItemCtrl::StartPopupTimer()
{
    // Without a living owner menu neither the state nor the timer changes.
    CHtmlDropDownMenuCtrl *menu = GetOwnerMenu();
    if (menu == nullptr)
        return;
    SetItemState(menu->GetActiveItem() == this ? kActiveState : kNormalState);
    std::string script;
    // The script text is an argument, not part of the format, so a '%' in it does no harm. It
    // lands between single quotes and therefore must not hold a bare one. The timer fires after
    // 500 milliseconds.
    if (GetPopupScript(script) == Success)
        RunPageScript(FormatText("popTimer=setTimeout('%sclearTimeout(popTimer);',500)", script.c_str()));
}

void CHtmlMenuItemCtrl::CancelPopupTimer()
{
    RunPageScript("clearTimeout(popTimer);");
    SetItemState(kTimerCancelledState);
}

void CHtmlMenuItem50182Ctrl::RegisterCtrlType()
{
    s_kindRecord = RegisterCtrlClass<CHtmlMenuItem50182Ctrl>(CHtmlMenuItemCtrl::kCtrlType);
}

std::int32_t CHtmlMenuItem50182Ctrl::GetCtrlType()
{
    return RegisteredCtrlType(s_kindRecord);
}

// The script clears the inline "none" that the build put on the list. Its if(m) test covers a list
// taken off the page before the timer fires. Without a sub-menu id the base's empty script is
// used.
std::int32_t CHtmlMenuItem50182Ctrl::GetPopupScript(std::string &script)
{
    if (m_subMenuID.empty())
        return CHtmlMenuItemCtrl::GetPopupScript(script);
    // The script goes into a single-quoted text that setTimeout runs: the id is written with escapes that
    // survive both readings.
    script = FormatText("var m=document.getElementById(\"%s\");if(m)m.style.display=\"\";",
                        ScriptTextInQuotedTimer(m_subMenuID).c_str());
    return Success;
}

void CHtmlMenuItem50183Ctrl::RegisterCtrlType()
{
    s_kindRecord = RegisterCtrlClass<CHtmlMenuItem50183Ctrl>(CHtmlMenuItemCtrl::kCtrlType);
}

std::int32_t CHtmlMenuItem50183Ctrl::GetCtrlType()
{
    return RegisteredCtrlType(s_kindRecord);
}

void CHtmlMenuItem50184Ctrl::RegisterCtrlType()
{
    s_kindRecord = RegisterCtrlClass<CHtmlMenuItem50184Ctrl>(CHtmlMenuItemCtrl::kCtrlType);
}

std::int32_t CHtmlMenuItem50184Ctrl::GetCtrlType()
{
    return RegisteredCtrlType(s_kindRecord);
}

void RegisterHtmlMenuItemCtrlTypes()
{
    // The kinds pass this class's type number when they register, so it goes first.
    CHtmlMenuItemCtrl::RegisterCtrlType();
    CHtmlMenuItem50182Ctrl::RegisterCtrlType();
    CHtmlMenuItem50183Ctrl::RegisterCtrlType();
    CHtmlMenuItem50184Ctrl::RegisterCtrlType();
}
