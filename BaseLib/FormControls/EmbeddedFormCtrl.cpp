#include "BaseLib/FormControls/EmbeddedFormCtrl.h"

#include "BaseLib/Core/BaseArray.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/FormControls/FormContainerCtrl.h"
#include "BaseLib/FormControls/FormCtrlItemIds.h"
#include "BaseLib/FormControls/FormListCtrl.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/UniqueID.h"
#include "BaseLib/HttpClient/Record3.h"

const CHtmlCtrlTypeRecord *CHtmlFormCtrl::s_typeRecord = nullptr;

namespace
{
std::string PartPrefix(const std::string &controlID)
{
    return "_ctrlPart_" + controlID + "_";
}

void ReplaceAll(std::string &text, const std::string &from, const std::string &to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Every section of the tree (the root included) with one of the ids whose ctrlID is the old id gets the
// new one.
void RenameControlReferences(CExtendData *root, std::initializer_list<int> sectionIDs, const std::string &oldID,
                             const std::string &newID)
{
    if (!root->IsSection())
        return;
    for (int id : sectionIDs)
    {
        std::string current;
        if (root->GetID() == id && root->GetString(formctrl::kCtrlID, current) == 0 && current == oldID)
            root->SetString(formctrl::kCtrlID, newID);
    }
    CExtendDataArray children;
    root->CollectAllChildren(children);
    for (const RefPtr<CExtendData> &child : children)
        RenameControlReferences(child.Get(), sectionIDs, oldID, newID);
}

// The control entries of a format: the children of its ControlSection.
void CollectControlEntries(CExtendData *format, CExtendDataArray &entries)
{
    const RefPtr<CExtendData> list = AdoptRef(format->FindChild(formctrl::kControlSection));
    if (list)
        list->CollectChildren(formctrl::kControlSection, entries);
}
} // namespace

// The embedded parser ---------------------------------------------------------------------------------

CEmbeddedFormParser::~CEmbeddedFormParser() = default;

CParser *CEmbeddedFormParser::GetParentParser()
{
    return m_form != nullptr ? m_form->GetParser() : nullptr;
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
    for (const RefPtr<CHtmlCtrl> &control : m_controls)
        if (EqualsNoCase(control->GetCtrlID(), nameOrID))
            return control.Get();
    return CFormParser::FindControl(nameOrID, flag);
}

void CEmbeddedFormParser::Destroy()
{
    for (const RefPtr<CHtmlCtrl> &control : m_controls)
        control->DetachAllEvents();
    m_controls.clear();
    CFormParser::Destroy();
}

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
                if (FindRecordField(field) == nullptr)
                    SetRecordField(field, nullptr);
                SetRecordFieldValue(field, value);
            }
    const std::int32_t result = CFormParser::OnParametersChanged(source, other, changed, transaction, kind);
    if (result == -1 || kind != kControlChanged || GetMode() != 'N' || m_form == nullptr ||
        m_form->GetNextForm() != nullptr)
        return result;
    if (CHtmlFormListCtrl *list = m_form->GetOwnerList())
        list->AppendNewForm();
    return result;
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

void CEmbeddedFormParser::LoadItemRecord(CRecord3 *record)
{
    if (record == nullptr)
    {
        StartNewRecord();
        return;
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
        if (auto *control = dynamic_cast<CHtmlCtrl *>(FindControl(entry->GetString(formctrl::kCtrlID), 0)))
            control->SetBindingText(value);
    }
    SetMode('R');
    FireEvent("OnRecordLoaded", nullptr);
}

void CEmbeddedFormParser::StartNewRecord()
{
    for (const RefPtr<CHtmlCtrl> &control : m_controls)
        control->SetBindingText(std::string());
    SetMode('N');
}

std::int32_t CEmbeddedFormParser::ConfirmLeaveForm()
{
    if (CHtmlCtrl *active = GetActiveControl())
        active->SetFocus(0);
    return OnLeaveForm() == -1 ? -1 : 0;
}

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
    const RefPtr<CEmbeddedFormParser> keepAlive = KeepRef(this);
    m_itemKeyDown = true;
    OnBodyKeyDown(event);
    m_itemKeyDown = false;
}

std::int32_t CEmbeddedFormParser::InvokeMethod(CBase *caller, const std::string &methodName,
                                               CExtendData *parameters, CExtendData *flowParameters,
                                               CExtendData *localVariables, std::int32_t flag, CBase *runningFlow)
{
    if (EqualsNoCase(methodName, "TabNextCtrl"))
        return TabNextCtrl();
    if (EqualsNoCase(methodName, "NewForm"))
    {
        StartNewRecord();
        return 0;
    }
    return CFormParser::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag,
                                     runningFlow);
}

// The form control ------------------------------------------------------------------------------------

CHtmlCtrl *CHtmlFormCtrl::Create()
{
    return new CHtmlFormCtrl();
}

void CHtmlFormCtrl::RegisterCtrlType()
{
    s_typeRecord = ::RegisterCtrlType(kCtrlType, -1, &CHtmlFormCtrl::Create);
}

CHtmlFormCtrl::CHtmlFormCtrl() : m_formParser(MakeRef<CEmbeddedFormParser>(this)) {}

CHtmlFormCtrl::~CHtmlFormCtrl()
{
    m_formParser->DetachForm();
}

std::int32_t CHtmlFormCtrl::GetCtrlType()
{
    return s_typeRecord != nullptr ? s_typeRecord->type : -1;
}

std::int32_t CHtmlFormCtrl::OnCreate()
{
    const std::int32_t created = CHtmlCtrl::OnCreate();
    AttachEventHandler(m_element, "onmousedown", static_cast<HtmlEventHandler>(&CHtmlFormCtrl::OnMouseDown),
                       nullptr);
    AttachEventHandler(m_element, "onkeydown", static_cast<HtmlEventHandler>(&CHtmlFormCtrl::OnKeyDown), nullptr);
    return created;
}

std::int32_t CHtmlFormCtrl::DetachAllEvents()
{
    m_formParser->Destroy();
    return CHtmlCtrl::DetachAllEvents();
}

void CHtmlFormCtrl::Load(CHtmlElement &item, CExtendData *itemFormat, CRecord3 *record, CHtmlFormListCtrl *list)
{
    m_ownerList = list;
    const RefPtr<CExtendData> format = itemFormat != nullptr ? AdoptRef(itemFormat->Clone()) : RefPtr<CExtendData>();
    if (format)
    {
        CExtendDataArray entries;
        CollectControlEntries(format.Get(), entries);
        for (const RefPtr<CExtendData> &entry : entries)
        {
            const std::string oldID = entry->GetString(formctrl::kCtrlID);
            CHtmlElement element;
            if (oldID.empty() || item.FindSubElementByID(oldID, element) != 0)
                continue;
            const std::string newID = oldID + CreateUniqueID();
            element.SetID(newID);
            const std::string oldPrefix = PartPrefix(oldID);
            const std::string newPrefix = PartPrefix(newID);
            CBaseArray parts;
            item.GetSubElementsByIDPrefix(oldPrefix, parts);
            for (int index = 0; index < parts.GetCount(); ++index)
            {
                auto *part = dynamic_cast<CHtmlElement *>(parts.GetAt(index));
                std::string partID;
                if (part == nullptr || part->GetID(partID) != 0)
                    continue;
                std::string renamed = partID;
                ReplaceAll(renamed, oldPrefix, newPrefix);
                part->SetID(renamed);
                RenameControlReferences(format.Get(), {formctrl::kAreaSection, formctrl::kControlSection}, partID,
                                        renamed);
            }
            entry->SetString(formctrl::kCtrlID, newID);
            RenameControlReferences(format.Get(), {formctrl::kFieldPropertySection}, oldID, newID);
        }
    }
    CEmbeddedFormParser &parser = *m_formParser;
    if (ICtrlParser *page = CtrlParserOf(GetParser()))
    {
        const RefPtr<CHtmlDocument> document = MakeRef<CHtmlDocument>();
        if (page->GetDisplayDocument(*document) == 0)
            parser.SetDisplayDocument(document.Get());
    }
    parser.SetCtrlFormat(format.Get());
    parser.Initialize();
    if (list != nullptr)
        if (CFormListParser *query = list->GetQueryParser())
            for (const CPageParser::NamedValue &entry : parser.GetParameters())
            {
                std::string value;
                if (query->GetParameterValue(entry.first, value) == 0)
                    parser.SetParameterValue(entry.first, value);
            }
    parser.CreateControls();
    parser.LoadItemRecord(record);
}

CHtmlFormCtrl *CHtmlFormCtrl::GetNextForm()
{
    return m_ownerList != nullptr ? m_ownerList->GetFormAfter(GetCtrlID()) : nullptr;
}

CHtmlFormCtrl *CHtmlFormCtrl::GetPrevForm()
{
    return m_ownerList != nullptr ? m_ownerList->GetFormBefore(GetCtrlID()) : nullptr;
}

std::int32_t CHtmlFormCtrl::FocusFirstControl()
{
    CHtmlCtrl *first = m_formParser->GetFirstFocusControl();
    if (first == nullptr)
        return -1;
    first->SetFocus(1);
    return 0;
}

void CHtmlFormCtrl::OnMouseDown(CHtmlEventObj *event, CBase *)
{
    CParser *active = m_container != nullptr ? m_container->GetActiveFormParser() : nullptr;
    if (active != nullptr && active != m_formParser.Get())
        if (auto *left = dynamic_cast<CEmbeddedFormParser *>(active); left != nullptr && left->ConfirmLeaveForm() == -1)
            if (event != nullptr)
            {
                event->SetReturnValue(0);
                event->SetCancelBubble(1);
            }
    CHtmlElement source;
    if (event != nullptr && event->GetSrcElement(source) == 0)
        source.SetActive();
}

void CHtmlFormCtrl::OnKeyDown(CHtmlEventObj *event, CBase *)
{
    m_formParser->OnItemKeyDown(event);
}
