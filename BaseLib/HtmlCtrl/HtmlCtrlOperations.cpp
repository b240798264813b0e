// Operations of the control base beyond its value: areas of the element named by the format, handlers of
// the parser on the element, a popup window that follows the element's focus, and menus dropped down
// under the control, and the caret of its text input.

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/UserMenuLoader.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/HtmlFormElements.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/HtmlTxtRange.h"
#include "BaseLib/HtmlDOM/PopupHtmlWnd.h"

namespace
{
constexpr int kMenuSection = 86009;
constexpr int kPositionSection = 86001;
constexpr int kPositionType = 66001;

// One hook for the whole process, null until SetUserMenuLoader is called. DropDownContextMenu
// tests it before each use, so a program without user menus need not set it.
UserMenuLoader g_userMenuLoader = nullptr;

// Attach runs before the type is tested, so the caller may use input only after a true result.
bool IsTextInput(CHtmlElement &element, CHtmlInputElement &input)
{
    std::string type;
    return input.Attach(element.GetHTMLElement()) == 0 && input.GetType(type) == 0 && EqualsNoCase(type, "text");
}

// Looks for the text input behind a control whose element may be the input itself or a container
// around it. The element itself wins. Otherwise the first fitting input in collection order is
// taken: for a hidden input followed by two text inputs, the first of the two.
bool FindTextInput(CHtmlElement &element, CHtmlInputElement &input)
{
    if (IsTextInput(element, input))
        return true;
    CHtmlElementCollection inputs;
    int count = 0;
    if (element.GetElementsByTagName("input", inputs) != 0 || inputs.GetLength(count) != 0)
        return false;
    for (int index = 0; index < count; ++index)
    {
        CHtmlElement candidate;
        if (inputs.GetItem(index, candidate) == 0 && IsTextInput(candidate, input))
            return true;
    }
    return false;
}

// The first section at any depth whose RUID is the key.
CExtendData *FindByRuid(CExtendData *section, const std::string &key)
{
    for (int index = 0; index < section->GetChildCount(); ++index)
    {
        // The reference taken here ends with each pass, so the pointer returned below carries none
        // of its own. It is good only while the tree that holds the section lives.
        const RefPtr<CExtendData> child = AdoptRef(section->GetChildAt(index));
        if (!child || !child->IsSection())
            continue;
        // A section is tested before its children and the children before the next sibling, so a
        // match deep inside the first child wins over one in the second.
        if (child->GetString(htmlitem::kRuid) == key)
            return child.Get();
        if (CExtendData *found = FindByRuid(child.Get(), key))
            return found;
    }
    return nullptr;
}
} // namespace

// Goes in two steps from the key to the element: the key finds an area section by RUID, and that
// section's ctrlID finds the element below the control's own. The returned section is borrowed
// from the format, so the caller must not release it.
CExtendData *CHtmlCtrl::FindAreaElement(const std::string &key, CHtmlElement &element)
{
    CExtendData *format = GetCtrlFormat();
    const RefPtr<CExtendData> areas = AdoptRef(format != nullptr ? format->FindChild(DataItem::AreaSection) : nullptr);
    if (!areas)
        return nullptr;
    CExtendData *area = FindByRuid(areas.Get(), key);
    if (area == nullptr)
        return nullptr;
    const std::string id = area->GetString(DataItem::ctrlID);
    if (id.empty() || m_element.FindSubElementByID(id, element) != 0)
        return nullptr;
    return area;
}

// A null callback attaches nothing and answers 0.
std::int32_t CHtmlCtrl::AttachElementEvent(const std::string &eventName, HtmlEventCallback callback, void *data)
{
    if (callback == nullptr)
        return 0;
    return AttachEventCallback(m_element, eventName, callback, data);
}

void CHtmlCtrl::SetPopupWindow(std::unique_ptr<CPopupHtmlWnd> window)
{
    // Tested before the new window is stored: exchanging one window for another keeps the single
    // blur handler instead of adding a second. The assignment below destroys the window held
    // before.
    if (!m_popupWindow)
        AttachEventHandler(m_element, "onblur", static_cast<HtmlEventHandler>(&CHtmlCtrl::OnPopupOwnerBlur), nullptr);
    m_popupWindow = std::move(window);
}

void CHtmlCtrl::OnPopupOwnerBlur(CHtmlEventObj *, CBase *)
{
    // The handler stays attached when the window is replaced by null, so a blur can arrive with no
    // window to close.
    if (m_popupWindow && m_popupWindow->isVisible())
        m_popupWindow->TrackPopup(false);
}

void SetUserMenuLoader(UserMenuLoader loader)
{
    g_userMenuLoader = loader;
}

// Finds or builds an entry for the menu in the control data, lets the loader work on it and passes
// it to the page to show. A control without data answers Success and shows nothing. A CThrow
// raised on the way becomes the control's error and Failure.
std::int32_t CHtmlCtrl::DropDownContextMenu(const std::string &menuRUID)
{
    if (menuRUID.empty())
    {
        SetErrorMessage("弹出下拉菜单必须提供菜单格式RUID");
        return Failure;
    }
    CExtendData *data = GetControlData();
    if (data == nullptr)
        return Success;
    try
    {
        // The two wrappers follow who owns the reference: FindChild hands one over, which is
        // adopted, while AddSection and FindChildWhere give a borrowed pointer, which gets a
        // reference of its own. Swapping them would leak a section or release it once too often.
        RefPtr<CExtendData> menus = AdoptRef(data->FindChild(kMenuSection));
        if (!menus)
            menus = KeepRef<CExtendData>(data->AddSection(kMenuSection));
        // The entry stays in the control data after the call, so dropping down the same RUID again
        // finds it and adds no duplicate.
        RefPtr<CExtendData> entry = KeepRef(menus->FindChildWhere([&](CExtendData *candidate) {
            return candidate->IsSection() && candidate->GetString(DataItem::formatID) == menuRUID;
        }));
        if (!entry)
        {
            entry = KeepRef<CExtendData>(menus->AddSection(kMenuSection));
            entry->SetString(DataItem::formatID, menuRUID);
            entry->SetString(htmlitem::kRuid, menuRUID);
            // The position names this control by its id. It is written once, when the entry is
            // made, and later calls use it as it is.
            CExtendData *position = entry->AddSection(kPositionSection);
            position->AddCharItem(kPositionType, 'C');
            position->SetString(DataItem::ctrlID, GetCtrlID());
        }
        CParser *parser = GetParser();
        ICtrlParser *page = CtrlParserOf(parser);
        if (page == nullptr)
        {
            SetErrorMessage("控件没有表单解析器，不能弹出菜单");
            return Failure;
        }
        // Must come before TrackPopupMenu, which gets the same entry and so sees what the loader
        // put into it. It runs on every call, also for an entry that already existed.
        if (g_userMenuLoader != nullptr)
            g_userMenuLoader(parser, entry.Get());
        if (page->TrackPopupMenu(this, entry.Get()) != 0)
        {
            // The page reports its failure through the parser, so the text is copied to the
            // control, where the caller looks for it.
            SetErrorMessage(parser->GetErrorMessage());
            return Failure;
        }
        return Success;
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        return Failure;
    }
}

// Does nothing when the control has no text input.
void CHtmlCtrl::MoveCursorToEnd()
{
    CHtmlInputElement input;
    if (!FindTextInput(m_element, input))
        return;
    std::string value;
    input.GetValue(value);
    // The range below is taken from the document's selection, so the focus has to be in this input
    // first. Otherwise the range would belong to whatever was selected before.
    input.Focus();
    CHtmlDocument document;
    CHtmlTxtRange range;
    if (m_element.GetDocument(document) != 0 || document.GetSelectionTextRange(range) != 0)
        return;
    int moved = 0;
    // The length is counted on the QString, in UTF-16 units and not in bytes: "ab中" moves by 3
    // although its std::string is longer. A step of the full length reaches the end from wherever
    // the caret stood.
    range.Move("character", static_cast<int>(htmltext::ToQString(value).size()), moved);
    range.Collapse(0);
    range.Select();
}
