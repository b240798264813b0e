/*
 * Runs one item form of a form list on the page's document: it builds controls from the format,
 * fills them from a record, writes edits back into the record fields and moves the focus between
 * controls and neighbouring forms. LoadForm is the entry and leaves the form showing a stored
 * record (mode 'R') or an empty new one ('N'). Controls in m_controls are tied to record fields
 * through the control entries of the format, so showing and storing values both depend on the
 * control ID. m_form links to the list item and can become null, after which questions for the
 * parent go to the base class.
 */
#include "BaseLibEx/Parser/EmbeddedFormParser.h"

#include "BaseLib/Core/BaseArray.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/FormControls/EmbeddedFormCtrl.h"
#include "BaseLib/FormControls/FormCtrlItemIds.h"
#include "BaseLib/FormControls/FormListCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HttpClient/Record3.h"

namespace
{
// The control entries of a format: the children of its ControlSection.
void CollectControlEntries(CExtendData *format, CExtendDataArray &entries)
{
    const RefPtr<CExtendData> list = AdoptRef(format->FindChild(formctrl::kControlSection));
    if (list)
        list->CollectChildren(formctrl::kControlSection, entries);
}
} // namespace

CEmbeddedFormParser::~CEmbeddedFormParser() = default;

CParser *CEmbeddedFormParser::GetParentParser()
{
    // DetachForm clears m_form, so the parent can vanish while this parser lives; the getters
    // below then answer from CFormParser.
    return m_form != nullptr ? m_form->GetParser() : nullptr;
}

// An item form's host calls (events, components, 'D' dialogs) go to the host of the page it sits in.
CParserHostDriver *CEmbeddedFormParser::GetHostDriver()
{
    ICtrlParser *parent = CtrlParserOf(GetParentParser());
    return parent != nullptr ? parent->GetHostDriver() : CFormParser::GetHostDriver();
}

std::string CEmbeddedFormParser::GetSystemURL()
{
    CParser *parent = GetParentParser();
    return parent != nullptr ? parent->GetSystemURL() : CFormParser::GetSystemURL();
}

std::string CEmbeddedFormParser::GetDesktopID()
{
    CParser *parent = GetParentParser();
    return parent != nullptr ? parent->GetDesktopID() : CFormParser::GetDesktopID();
}

std::string CEmbeddedFormParser::GetDesktopRegKey()
{
    CParser *parent = GetParentParser();
    return parent != nullptr ? parent->GetDesktopRegKey() : CFormParser::GetDesktopRegKey();
}

CBase *CEmbeddedFormParser::FindControl(const std::string &nameOrID, int flag)
{
    // The item's own controls come first, compared by ID without regard to case; one found here
    // hides a control of the same name that the base class would find.
    for (const RefPtr<CHtmlCtrl> &control : m_controls)
        if (EqualsNoCase(control->GetCtrlID(), nameOrID))
            return control.Get();
    return CFormParser::FindControl(nameOrID, flag);
}

void CEmbeddedFormParser::Destroy()
{
    // The closing flow still reaches the item form's controls.
    RunShutdownFlow();
    // Events are detached after the closing flow, which may still need them, and before the
    // references go, so a control still held elsewhere keeps no handlers.
    for (const RefPtr<CHtmlCtrl> &control : m_controls)
        control->DetachAllEvents();
    m_controls.clear();
    CFormParser::Destroy();
}

// Stores the edited value first, lets the base class handle the change, and only then decides on a
// further form. One is appended when the change did not fail, this form is in mode 'N', its record
// counts as modified and no form follows it. With forms 1, 2 and 3, where 3 is new, typing in 3
// opens form 4; more typing in 3 adds nothing, because GetNextForm now finds 4.
std::int32_t CEmbeddedFormParser::OnParametersChanged(CParser *source, CBase *other, CExtendData *changed,
                                                     CTransaction *transaction, std::int32_t kind)
{
    // A control bound to a field of the record writes its value into the record: the form is then changed.
    if (kind == kControlChanged)
        if (auto *control = dynamic_cast<CHtmlCtrl *>(other))
            if (const std::string field = FieldOfControl(control); !field.empty())
            {
                std::string value;
                control->GetBindingValue(value);
                // A field the record does not have yet is added without a value, so that
                // SetRecordFieldValue has an entry to fill.
                if (FindRecordField(field) == nullptr)
                    SetRecordField(field, nullptr);
                SetRecordFieldValue(field, value);
            }
    const std::int32_t result = CFormParser::OnParametersChanged(source, other, changed, transaction, kind);
    if (result == -1 || kind != kControlChanged || GetMode() != 'N' || IsRecordModified() != 1 ||
        m_form == nullptr || m_form->GetNextForm() != nullptr)
        return result;
    if (CHtmlFormListCtrl *list = m_form->GetOwnerList())
        list->AppendNewForm();
    return result;
}

// The order matters: Initialize sets the mode back to 'E', the controls need the format, and
// LoadItemRecord needs the controls to show its values in and settles the final mode.
void CEmbeddedFormParser::LoadForm(CHtmlDocument *document, CExtendData *format, CParser *query, CRecord3 *record)
{
    if (document != nullptr)
        SetDisplayDocument(document);
    SetCtrlFormat(format);
    Initialize();
    if (query != nullptr)
        for (const NamedValue &entry : GetParameters())
        {
            // Just the parameters this form already has are looked up in the query; one the query
            // cannot answer keeps its value.
            std::string value;
            if (query->GetParameterValue(entry.first, value) == 0)
                SetParameterValue(entry.first, value);
        }
    CreateControls();
    LoadItemRecord(record);
}

void CEmbeddedFormParser::CreateControls()
{
    m_controls.clear();
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return;
    CExtendDataArray entries;
    CollectControlEntries(format, entries);
    for (const RefPtr<CExtendData> &entry : entries)
    {
        // The throw is caught per entry, so a control that cannot be made leaves its error on the
        // parser and the entries after it are still tried.
        try
        {
            RefPtr<CHtmlCtrl> control = AdoptRef(CreateCtrlFromFormat(entry.Get(), this));
            if (control)
                m_controls.push_back(control);
        }
        catch (const CThrow &failure)
        {
            SetError(failure);
        }
    }
}

// Fills the record fields in two passes: by position for the record's named fields, then by the
// field names of the control entries, which also puts each text into its control. An entry whose
// field the record cannot deliver is skipped.
void CEmbeddedFormParser::LoadItemRecord(CRecord3 *record)
{
    if (record == nullptr)
    {
        StartNewRecord();
        return;
    }
    // Every field of the record is the form's, shown or not: the key names the record when it is saved.
    if (CFieldInfoList *fields = record->GetFieldInfoList())
        for (int index = 0; index < fields->GetFieldCount(); ++index)
        {
            const CFieldInfo *field = fields->GetFieldInfo(index);
            std::string value;
            if (field != nullptr && !field->GetFieldName().empty() && record->GetFieldValue(index, value) == 0)
                SetRecordField(field->GetFieldName(), &value);
        }
    CExtendDataArray entries;
    if (CExtendData *format = GetCtrlFormat())
        CollectControlEntries(format, entries);
    for (const RefPtr<CExtendData> &entry : entries)
    {
        const std::string field = entry->GetString(formctrl::kFieldName);
        std::string value;
        if (field.empty() || record->GetFieldValueByName(field, value) != 0)
            continue;
        SetRecordField(field, &value);
        if (auto *control = dynamic_cast<CHtmlCtrl *>(FindControl(entry->GetString(formctrl::kCtrlID), 1)))
            control->SetBindingText(value);
    }
    // The mode changes before the event is fired, so a flow run by OnRecordLoaded already finds a
    // stored record.
    SetMode('R');
    FireEvent("OnRecordLoaded", nullptr);
}

void CEmbeddedFormParser::StartNewRecord()
{
    // Every field of the record starts again, shown or not: a key or any other value of the record shown
    // before must not go into the new one.
    CFormParser::NewForm(nullptr, nullptr, nullptr, nullptr);
    // NewForm refreshes the window's controls through UpdateControls; this item's controls live in
    // m_controls and need a pass of their own.
    ShowRecordFields();
}

void CEmbeddedFormParser::ShowRecordFields()
{
    for (const RefPtr<CHtmlCtrl> &control : m_controls)
    {
        // The text is made anew for each control, so an unbound control is emptied and does not
        // repeat its neighbour's value.
        std::string value;
        if (const std::string field = FieldOfControl(control.Get()); !field.empty())
            GetRecordFieldValue(field, value);
        control->SetBindingText(value);
    }
}

std::int32_t CEmbeddedFormParser::ConfirmLeaveForm()
{
    // Taking the focus away makes the active control hand over pending input before OnLeaveForm
    // tests the record for changes.
    if (CHtmlCtrl *active = GetActiveControl())
        active->SetFocus(0);
    return OnLeaveForm() == -1 ? -1 : 0;
}

// Searches the format's entries on each call, and the first entry with the control's ID wins, so
// two entries with one ID would both lead to the first one's field.
std::string CEmbeddedFormParser::FieldOfControl(CHtmlCtrl *control)
{
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr || control == nullptr)
        return std::string();
    CExtendDataArray entries;
    CollectControlEntries(format, entries);
    for (const RefPtr<CExtendData> &entry : entries)
        if (EqualsNoCase(entry->GetString(formctrl::kCtrlID), control->GetCtrlID()))
            return entry->GetString(formctrl::kFieldName);
    return std::string();
}

bool CEmbeddedFormParser::CanFocus(CHtmlCtrl *control)
{
    if (control == nullptr || control->IsTabStop() == 0 || control->GetElement().GetHTMLElement() == nullptr)
        return false;
    // Starts at 0, so an element that gives no answer counts as enabled.
    int disabled = 0;
    control->GetElement().GetDisabled(disabled);
    return disabled == 0;
}

CHtmlCtrl *CEmbeddedFormParser::GetActiveControl()
{
    CHtmlDocument document;
    CHtmlElement active;
    if (GetDisplayDocument(document) != 0 || document.GetActiveElement(active) != 0)
        return nullptr;
    for (const RefPtr<CHtmlCtrl> &control : m_controls)
    {
        // The focus can rest on an inner element, such as an input box within the control, hence a
        // containment test and not a comparison of elements.
        CHtmlElement &element = control->GetElement();
        if (element.GetHTMLElement() != nullptr && active.IsContainedBy(element) != 0)
            return control.Get();
    }
    return nullptr;
}

CHtmlCtrl *CEmbeddedFormParser::GetFirstFocusControl()
{
    for (const RefPtr<CHtmlCtrl> &control : m_controls)
        if (CanFocus(control.Get()))
            return control.Get();
    return nullptr;
}

// Searches forward from the active control and does not wrap. With controls A, B, C and the focus
// in A, start is 1; if B is disabled, the target is C. With the focus in C, start is 3, nothing is
// found, and the next form gets the focus unless ConfirmLeaveForm refuses. Without an active
// control start stays 0 and the first focusable control is taken.
std::int32_t CEmbeddedFormParser::TabNextCtrl()
{
    CHtmlCtrl *active = GetActiveControl();
    std::size_t start = 0;
    for (std::size_t index = 0; index < m_controls.size(); ++index)
        if (m_controls[index].Get() == active)
            start = index + 1;
    CHtmlCtrl *target = nullptr;
    for (std::size_t index = start; index < m_controls.size() && target == nullptr; ++index)
        if (CanFocus(m_controls[index].Get()))
            target = m_controls[index].Get();
    if (target != nullptr)
    {
        if (active != nullptr && active != target)
            active->SetFocus(0);
        if (active != target)
            target->SetFocus(1);
        return 0;
    }
    if (ConfirmLeaveForm() != 0 || m_form == nullptr)
        return 0;
    if (CHtmlFormCtrl *next = m_form->GetNextForm())
        next->FocusFirstControl();
    return 0;
}

// Returns 1 when a key was used. The form's own hot keys go before the arrows, and Up goes before
// Down when both are held; bit 0x80 of a state byte marks a key that is down. An arrow counts as
// used only if the neighbour exists and accepts the focus, so Up in the first form returns 0.
int CEmbeddedFormParser::ProcessHotKeys(const unsigned char keyState[256])
{
    if (!m_itemKeyDown)
        return 0;
    if (CFormParser::ProcessHotKeys(keyState) != 0)
        return 1;
    constexpr int kUpKey = 38;
    constexpr int kDownKey = 40;
    CHtmlFormCtrl *target = nullptr;
    if (m_form != nullptr && (keyState[kUpKey] & 0x80) != 0)
        target = m_form->GetPrevForm();
    else if (m_form != nullptr && (keyState[kDownKey] & 0x80) != 0)
        target = m_form->GetNextForm();
    return target != nullptr && target->FocusFirstControl() == 0 ? 1 : 0;
}

void CEmbeddedFormParser::OnItemKeyDown(CHtmlEventObj *event)
{
    // A key may start a flow that closes this form; the extra reference keeps the object alive
    // until the flag is cleared. ProcessHotKeys answers 0 outside this call.
    const RefPtr<CEmbeddedFormParser> keepAlive = KeepRef(this);
    m_itemKeyDown = true;
    OnBodyKeyDown(event);
    m_itemKeyDown = false;
}

// Adds TabNextCtrl and extends two commands of the base class. NewForm is followed by
// ShowRecordFields because the base command does not fill this item's controls. SaveForm first
// takes the typed data out of the controls, walking a copy of the list: an update may run handlers
// that rebuild m_controls, which would break a loop over the list itself.
std::int32_t CEmbeddedFormParser::InvokeMethod(CBase *caller, const std::string &methodName,
                                               CExtendData *parameters, CExtendData *flowParameters,
                                               CExtendData *localVariables, std::int32_t flag, CBase *runningFlow)
{
    if (EqualsNoCase(methodName, "TabNextCtrl"))
        return TabNextCtrl();
    if (EqualsNoCase(methodName, "NewForm"))
    {
        const std::int32_t result = CFormParser::NewForm(parameters, flowParameters, localVariables, runningFlow);
        ShowRecordFields();
        return result;
    }
    // What is typed into the control that has the focus (a key of the form saves) is saved too.
    if (EqualsNoCase(methodName, "SaveForm"))
        for (const RefPtr<CHtmlCtrl> &control : std::vector<RefPtr<CHtmlCtrl>>(m_controls))
            control->UpdateData(1);
    return CFormParser::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag,
                                     runningFlow);
}
