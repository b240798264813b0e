// The window's controls: made from the control format at start-up, kept in creation order (the Tab
// order), found by ID or external name, and shown again from their data sources.
#include "BaseLib/ClientProgram/WindowParser.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/FormControls/FormContainerCtrl.h"
#include "BaseLib/FormControls/StepProgressCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"
#include "BaseLib/HtmlDOM/FocusedElementLookup.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"

namespace
{
// InitParameters turns the children of this section of the window's format into controls.
constexpr int kControlSection = 70001;

// A data grid or a form container whose query condition now differs from the one of its last load shows
// the first page again. A grid that is to load only on demand and never did stays empty.
void ReloadWhenConditionChanged(CHtmlCtrl &control)
{
    // CheckCtrlType answers 0 for a match, so both type tests here compare with 0, not with true.
    if (control.CheckCtrlType(CHtmlDataGridCtrl::kCtrlType) == 0)
    {
        auto *grid = dynamic_cast<CHtmlDataGridCtrl *>(&control);
        if (grid == nullptr || (grid->GetLoadType() == 'C' && grid->GetLoadSequence() == 0))
            return;
        // An answer other than exactly 1 leaves the loaded rows as they are.
        if (grid->IsDataConditionChanged() == 1)
            grid->LoadData(0, nullptr);
        return;
    }
    if (control.CheckCtrlType(CHtmlFormContainerCtrl::kCtrlType) == 0)
        if (auto *container = dynamic_cast<CHtmlFormContainerCtrl *>(&control))
            if (container->IsDataConditionChanged() == 1)
                container->LoadPage(0, 0);
}
} // namespace

CWindowParser::CWindowParser() = default;

CWindowParser::~CWindowParser()
{
    // Emptied in the body, while the window's other members and its base still exist: each control
    // was given this window through SetParser, so the list's references go before the window is
    // taken apart.
    m_controls.clear();
}

// Compares addresses, not IDs. The methods that add to the list refuse null, so a null argument
// gives -1; GetNextTabCtrl relies on that when no control has the focus.
int CWindowParser::IndexOfControl(const CHtmlCtrl *control) const
{
    for (std::size_t index = 0; index < m_controls.size(); ++index)
        if (m_controls[index].Get() == control)
            return static_cast<int>(index);
    return -1;
}

// Compares the control ID when byID is nonzero, otherwise the caption, both without regard to
// case. With duplicates the control created first wins. The pointer is borrowed: a caller that may
// cause the control's removal must hold its own reference.
CHtmlCtrl *CWindowParser::FindHtmlCtrl(const std::string &nameOrID, int byID)
{
    // Without this, an empty name would match the first control whose ID or caption is blank.
    if (nameOrID.empty())
        return nullptr;
    for (const RefPtr<CHtmlCtrl> &control : m_controls)
    {
        if (byID != 0)
        {
            if (EqualsNoCase(control->GetCtrlID(), nameOrID))
                return control.Get();
        }
        else if (EqualsNoCase(control->GetCaption(), nameOrID))
            return control.Get();
    }
    return nullptr;
}

CBase *CWindowParser::FindControl(const std::string &nameOrID, int flag)
{
    return FindHtmlCtrl(nameOrID, flag != 0 ? 1 : 0);
}

// A step progress control on the page shows the parser's progress: flows and copies report into it.
void CWindowParser::TakeProgressControl(CHtmlCtrl *control)
{
    if (auto *progress = dynamic_cast<CHtmlStepProgressCtrl *>(control))
        SetProgressCtrl(progress);
}

// The list keeps the control alive and the caller gets a borrowed pointer. Null means either that
// no control was made or that a CThrow was caught, in which case its code and text are stored on
// the window through SetError; other exceptions pass through.
CHtmlCtrl *CWindowParser::CreateControl(CExtendData *format)
{
    try
    {
        // AdoptRef takes over the reference that came with the new control; the list then adds its
        // own, so the local one can go at the end of the block.
        RefPtr<CHtmlCtrl> control = AdoptRef(CreateCtrlFromFormat(format, this));
        if (!control)
            return nullptr;
        control->SetParser(this);
        m_controls.push_back(control);
        TakeProgressControl(control.Get());
        return control.Get();
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        return nullptr;
    }
}

// Follows the steps and error handling of CreateControl, but starts from a page element and an
// explicit type instead of a format.
CHtmlCtrl *CWindowParser::CreateControlOnElement(CHtmlElement &element, std::int32_t type)
{
    try
    {
        RefPtr<CHtmlCtrl> control = AdoptRef(CreateCtrlOnElement(element, type, this));
        if (!control)
            return nullptr;
        control->SetParser(this);
        m_controls.push_back(control);
        TakeProgressControl(control.Get());
        return control.Get();
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        return nullptr;
    }
}

// A control whose ID is already listed takes over that entry's position, so the Tab order is kept:
// adding a new "b" to A, B, C gives A, b, C. An unknown ID goes to the end. Null, or a control
// already in the list, changes nothing.
void CWindowParser::AddControl(CHtmlCtrl *control)
{
    if (control == nullptr || IndexOfControl(control) >= 0)
        return;
    RefPtr<CHtmlCtrl> held = KeepRef(control);
    bool replaced = false;
    for (RefPtr<CHtmlCtrl> &entry : m_controls)
        if (EqualsNoCase(entry->GetCtrlID(), control->GetCtrlID()))
        {
            entry = held;
            replaced = true;
            break;
        }
    if (!replaced)
        m_controls.push_back(held);
    control->SetParser(this);
}

// Erases the first match only and returns at once, because erase invalidates the iterator. Only
// the list's reference is dropped: a control held elsewhere, as in the copy UpdateControls walks,
// lives on until that is released.
void CWindowParser::RemoveControl(const std::string &ctrlID)
{
    for (auto entry = m_controls.begin(); entry != m_controls.end(); ++entry)
        if (EqualsNoCase((*entry)->GetCtrlID(), ctrlID))
        {
            m_controls.erase(entry);
            return;
        }
}

CHtmlCtrl *CWindowParser::GetControlAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_controls.size()))
        return nullptr;
    return m_controls[static_cast<std::size_t>(index)].Get();
}

CHtmlCtrl *CWindowParser::GetActiveControl()
{
    CHtmlDocument document;
    if (GetDisplayDocument(document) != 0)
        return nullptr;
    // The lookup starts at the focused element and tests IDs through this callback, so only
    // controls in this window's list can be the answer.
    return LookUpFromFocusedElement(document, [this](const std::string &id) { return FindHtmlCtrl(id, 1); });
}

// Searches from the control after the active one to the end, then wraps round to the start. With
// four controls and index 2 active the order is 3, 0, 1, 2: the active control comes last and is
// returned if it is the only Tab stop. With none active, start is 0 and the first loop covers the
// whole list.
CHtmlCtrl *CWindowParser::GetNextTabCtrl()
{
    const int active = IndexOfControl(GetActiveControl());
    const std::size_t start = active >= 0 ? static_cast<std::size_t>(active) + 1 : 0;
    for (std::size_t index = start; index < m_controls.size(); ++index)
        if (m_controls[index]->IsTabStop() != 0)
            return m_controls[index].Get();
    for (std::size_t index = 0; index < start && index < m_controls.size(); ++index)
        if (m_controls[index]->IsTabStop() != 0)
            return m_controls[index].Get();
    return nullptr;
}

// With flag 0 values go to the controls: changed grids and containers reload and bound texts are
// shown again. With another flag the window's parameters and record fields are recomputed from
// their expressions.
void CWindowParser::UpdateControls(int flag)
{
    if (flag == 0)
    {
        // A flow run by one control may remove another: walk over a copy.
        const std::vector<RefPtr<CHtmlCtrl>> controls = m_controls;
        for (const RefPtr<CHtmlCtrl> &control : controls)
        {
            ReloadWhenConditionChanged(*control);
            std::string text;
            // On -1 there is no text to show, and the control keeps what it displays.
            if (control->GetDataSourceText(text) != -1)
                control->SetBindingText(text);
        }
        return;
    }
    for (const NamedValue &entry : GetParameters())
    {
        std::string text;
        std::string current;
        if (!entry.second || EvaluateParameterExpression(entry.second.Get(), text) != 0)
            continue;
        // Written only if the current value cannot be read or differs, so an unchanged parameter
        // is not set again. The comparison ignores case: "abc" against "ABC" counts as unchanged.
        if (GetParameterValue(entry.first, current) != 0 || !EqualsNoCase(current, text))
            SetParameterValue(entry.first, text);
    }
    // Comes after the parameters, so a field expression that reads one meets the value just
    // written.
    for (const NamedValue &entry : GetRecordFields())
    {
        std::string text;
        std::string current;
        if (!entry.second || EvaluateFieldExpression(entry.second.Get(), text) != 0)
            continue;
        if (GetRecordFieldValue(entry.first, current) != 0 || !EqualsNoCase(current, text))
            SetRecordFieldValue(entry.first, text);
    }
}

// An unknown ID leaves text as the caller passed it in.
void CWindowParser::GetControlBindingValue(const std::string &ctrlID, std::string &text)
{
    if (CHtmlCtrl *control = FindHtmlCtrl(ctrlID, 1))
        control->GetBindingValue(text);
}

void CWindowParser::SetControlBindingText(const std::string &ctrlID, const std::string &text)
{
    if (CHtmlCtrl *control = FindHtmlCtrl(ctrlID, 1))
        control->SetBindingText(text);
}

void CWindowParser::AttachControlEvent(const std::string &ctrlID, const std::string &eventName, CBase *target,
                                       CHtmlBase::HtmlEventHandler handler)
{
    // The event is attached to the control's own element; an unknown ID is ignored.
    if (CHtmlCtrl *control = FindHtmlCtrl(ctrlID, 1))
        control->AttachEventHandler(control->GetElement(), eventName, handler, target);
}

void CWindowParser::MapControlMessage(const std::string &ctrlID, CBase *target, std::int32_t message,
                                      CHtmlCtrl::MessageHandler handler)
{
    if (CHtmlCtrl *control = FindHtmlCtrl(ctrlID, 1))
        control->AddMessageHandler(target, message, handler);
}

void CWindowParser::InitParameters()
{
    CPageParser::InitParameters();
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return;
    // The list must be empty, so a second call does not create every control twice. Windows of
    // type 'P' get no controls here.
    if (m_controls.empty() && GetWndType() != 'P')
    {
        CExtendDataArray items;
        format->CollectChildren(kControlSection, items);
        for (const RefPtr<CExtendData> &item : items)
        {
            std::string id;
            std::int32_t type = 0;
            if (item->GetString(DataItem::ctrlID, id) != 0 || item->GetInt(DataItem::ctrlType, type, 0) != 0)
                continue;
            // The result is not needed: a control that fails with a CThrow leaves its error on the
            // window and the loop goes on with the next item.
            CreateControl(item.Get());
        }
    }
    // Runs after the loop, when all controls exist, and also when none was created here, so a
    // repeated call refreshes the existing ones.
    UpdateControls(0);
}
