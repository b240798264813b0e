/*
 * Binds one form of a form list to an item element of the page, while a parser made by the
 * registered factory runs the form's controls and record. Load gives the elements of the control
 * entries fresh ids, carries these into a private copy of the format, and only then passes that
 * copy to the parser with the page's document and the record. Mouse and key events of the item end
 * up at a parser, a click first asking the form that is being left. The parser may be missing, so
 * each call into it follows a null test.
 */
#include "BaseLib/FormControls/EmbeddedFormCtrl.h"

#include "BaseLib/Core/BaseArray.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/FormControls/FormContainerCtrl.h"
#include "BaseLib/FormControls/FormCtrlItemIds.h"
#include "BaseLib/FormControls/FormListCtrl.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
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

// The search resumes behind the inserted text, so a replacement that itself contains the searched
// text is not replaced again. The searched text must not be empty, as it would match without end;
// a part prefix never is.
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

// The form control ------------------------------------------------------------------------------------

void CHtmlFormCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlFormCtrl>(-1);
}

// The factory's one reference is adopted here. Without a registered factory both pointers are
// null, since dynamic_cast of null gives null.
CHtmlFormCtrl::CHtmlFormCtrl()
    : m_formParser(AdoptRef(CreateEmbeddedFormParser(this))),
      m_embeddedParser(dynamic_cast<IEmbeddedFormParser *>(m_formParser.Get()))
{
}

// Another holder may keep the parser alive longer than this control, so its way back to the form
// is cut here.
CHtmlFormCtrl::~CHtmlFormCtrl()
{
    if (m_embeddedParser != nullptr)
        m_embeddedParser->DetachForm();
}

std::int32_t CHtmlFormCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

std::int32_t CHtmlFormCtrl::OnCreate()
{
    const std::int32_t created = CHtmlCtrl::OnCreate();
    AttachEventHandler(m_element, "onmousedown", static_cast<HtmlEventHandler>(&CHtmlFormCtrl::OnMouseDown),
                       nullptr);
    AttachEventHandler(m_element, "onkeydown", static_cast<HtmlEventHandler>(&CHtmlFormCtrl::OnKeyDown), nullptr);
    return created;
}

// The parser is destroyed before the base detaches, but stays referenced, so the destructor can
// still call DetachForm on it.
std::int32_t CHtmlFormCtrl::DetachAllEvents()
{
    if (m_embeddedParser != nullptr)
        m_embeddedParser->Destroy();
    return CHtmlCtrl::DetachAllEvents();
}

// The caller's format stays untouched: ids are rewritten in a clone, which becomes this form's
// own.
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
            // An entry without an id, or whose element is not inside the item, is passed over and
            // keeps its id.
            if (oldID.empty() || item.FindSubElementByID(oldID, element) != 0)
                continue;
            // With the id "qty" and a unique text "x9", the element becomes "qtyx9" and its part
            // "_ctrlPart_qty_Text_0" becomes "_ctrlPart_qtyx9_Text_0".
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
                // Areas and inner controls may name a part by its full id, so the format has to
                // follow each renamed part or a lookup by ctrlID would miss the element.
                RenameControlReferences(format.Get(), {formctrl::kAreaSection, formctrl::kControlSection}, partID,
                                        renamed);
            }
            entry->SetString(formctrl::kCtrlID, newID);
            // Field properties refer to the control by its own id, not by a part id, hence this
            // separate pass.
            RenameControlReferences(format.Get(), {formctrl::kFieldPropertySection}, oldID, newID);
        }
    }
    if (m_embeddedParser == nullptr)
        return;
    // The document stays null when the page's parser is no control parser or gives no display
    // document; the form is loaded all the same.
    RefPtr<CHtmlDocument> document;
    if (ICtrlParser *page = CtrlParserOf(GetParser()))
    {
        document = MakeRef<CHtmlDocument>();
        if (page->GetDisplayDocument(*document) != 0)
            document.Reset();
    }
    CParser *query = list != nullptr ? list->GetQueryParser() : nullptr;
    m_embeddedParser->LoadForm(document.Get(), format.Get(), query, record);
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
    CHtmlCtrl *first = m_embeddedParser != nullptr ? m_embeddedParser->GetFirstFocusControl() : nullptr;
    if (first == nullptr)
        return -1;
    first->SetFocus(1);
    return 0;
}

void CHtmlFormCtrl::OnMouseDown(CHtmlEventObj *event, CBase *)
{
    CParser *active = m_container != nullptr ? m_container->GetActiveFormParser() : nullptr;
    // Leave is asked only of a different form that is active in the container; clicks within the
    // active form skip this. An answer of -1 cancels the event's default action and its bubbling.
    if (active != nullptr && active != m_formParser.Get())
        if (auto *left = dynamic_cast<IEmbeddedFormParser *>(active); left != nullptr && left->ConfirmLeaveForm() == -1)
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
    if (m_embeddedParser != nullptr)
        m_embeddedParser->OnItemKeyDown(event);
}
