/*
 * Keeps a tree as two matching halves: div elements of type treeItem in the page, and nested
 * records in the control data. The GUID given to an inserted element is also written to its
 * record, and the selection is stored as an item id in a section of its own. Item objects are
 * views made on demand and attached to an element when a click, a lookup or a property needs one.
 * Clicks find their item, raise its events, and then expand, check or select unless a handler
 * refuses. A selection change runs under a transaction and is undone when the page's parser
 * reports failure.
 */
#include "BaseLib/HtmlCtrl/HtmlTreeCtrl.h"

#include "BaseLib/BaseClass/BaseFunctionText.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/ProgramFlowItems.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/HtmlCtrl/HtmlTreeItem.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlFormElements.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"

namespace
{
constexpr int kRecordSetSection = 23004;
constexpr std::int32_t kSelectionChangeKind = 50;

struct IdSearch
{
    const std::string *id;
    CExtendData *found;
};

// Traverse callback for FindItemRecord. The section id is tested first because the walk covers the
// whole control data, not just item records; setting goOn to 0 ends the walk at the first match.
void MatchRecordID(CExtendData *item, void *context, int &goOn)
{
    auto *search = static_cast<IdSearch *>(context);
    if (item->GetID() == CHtmlTreeCtrl::kChildItemSection &&
        EqualsNoCase(item->GetString(CHtmlTreeCtrl::kHtmlElementID), *search->id))
    {
        search->found = item;
        goOn = 0;
    }
}

// The result refers to the item by handle and doesn't hold it, so a caller must keep its own
// reference to the item for as long as handlers may read the parameters.
RefPtr<CExtendData> NewEventParameters(CHtmlTreeItem *item)
{
    RefPtr<CExtendData> parameters = NewExtendDataSection(flowitem::kGeneralSection);
    // The record keeps a 4-byte number: the item's handle, which resolves only while the item lives.
    parameters->SetInt(CHtmlTreeCtrl::kNewItem, CHandleTable::HandleOf(item));
    return parameters;
}

// Depth first, parent before children: records A (with A1, A2) and B are visited as A, A1, A2, B.
// A visitor that sets goOn to 0 stops the walk at every level.
void VisitRecords(CHtmlTreeCtrl *tree, CExtendData *section, CHtmlTreeCtrl::ItemVisitor visitor, void *context,
                  int &goOn)
{
    // The array holds references, so a visitor may take the current record out of the tree without
    // ending its life. The record's own children are collected only after its visit, so ones added
    // by the visitor are visited too.
    CExtendDataArray records;
    section->CollectChildren(CHtmlTreeCtrl::kChildItemSection, records);
    for (const RefPtr<CExtendData> &record : records)
    {
        if (goOn == 0)
            return;
        visitor(tree, record.Get(), context, goOn);
        if (goOn != 0)
            VisitRecords(tree, record.Get(), visitor, context, goOn);
    }
}
} // namespace

// Serves both as the property name GetObjectProperty answers to and as the prefix of the names in
// BuildSelectionNotice; both uses must stay the same text for dependants of the selected item to
// be matched.
const char *const CHtmlTreeCtrl::kSelectedItemName = "选中节点";
const CHtmlCtrlTypeRecord *CHtmlTreeCtrl::s_typeRecord = nullptr;

// A handler refuses by writing kTempResult into the event's parameters. A missing value, an empty
// text and "0" let the action go on; any other text, such as "1" or even "00", refuses it.
bool IsTreeEventRefused(CExtendData *parameters)
{
    std::string text;
    if (parameters == nullptr || parameters->GetString(CHtmlTreeCtrl::kTempResult, text) != 0)
        return false;
    return !text.empty() && text != "0";
}

// Fills the record that GetCtrlType takes its number from; until this has run that pointer is
// null.
void CHtmlTreeCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlTreeCtrl>(-1);
}

// Lays down the two sections that the lookups below search for. InsertItemElement uses the child
// section without a null test, so it depends on this. The empty selected id means that nothing is
// selected.
CHtmlTreeCtrl::CHtmlTreeCtrl()
{
    CExtendData *data = GetControlData();
    data->AddSection(kSelectedItemSection)->SetString(kTempResult, std::string());
    data->AddSection(kChildItemSection);
}

std::int32_t CHtmlTreeCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

// FindChild hands over a reference, which is released on return. The caller gets a borrowed
// pointer, good only while the control data keeps the section, and must not release it.
CExtendData *CHtmlTreeCtrl::ChildItemSection()
{
    const RefPtr<CExtendData> section = AdoptRef(GetControlData()->FindChild(kChildItemSection));
    return section.Get();
}

CExtendData *CHtmlTreeCtrl::SelectedItemSection()
{
    const RefPtr<CExtendData> section = AdoptRef(GetControlData()->FindChild(kSelectedItemSection));
    return section.Get();
}

std::string CHtmlTreeCtrl::GetSelectedID()
{
    CExtendData *section = SelectedItemSection();
    return section != nullptr ? section->GetString(kTempResult) : std::string();
}

void CHtmlTreeCtrl::SetSelectedID(const std::string &id)
{
    if (CExtendData *section = SelectedItemSection())
        section->SetString(kTempResult, id);
}

// Builds the tree in a new div at the end of the parent. OnCreate comes last, so that it finds the
// element, the parser and the id already in place.
std::int32_t CHtmlTreeCtrl::CreateInElement(CHtmlElement &parent, const std::string &id, CParser *parser)
{
    CHtmlElement element;
    if (parent.AppendNewChild("div", element) != 0)
        return Failure;
    element.SetID(id);
    if (AttachElement(element) != 0)
        return Failure;
    SetParser(parser);
    SetCtrlID(id);
    OnCreate();
    return Success;
}

// The first reference belongs to the caller, which is why callers in this class wrap the result in
// AdoptRef.
CHtmlTreeItem *CHtmlTreeCtrl::CreateItemObject()
{
    return new CHtmlTreeItem();
}

// Appends at the top level. Only the text bit is in the mask, so the empty image names are mere
// placeholders.
void CHtmlTreeCtrl::InsertItem(const std::string &text, CHtmlTreeItem *item)
{
    if (InsertItemElement(item, CHtmlTreeItem::kLastChild, true, nullptr) == Success)
        item->SetItem(CHtmlTreeItem::kMaskText, text, {}, {}, -1, 0);
}

void CHtmlTreeCtrl::InsertItem(const std::string &text, const std::string &image, const std::string &selectedImage,
                               CHtmlTreeItem *item)
{
    if (InsertItemElement(item, CHtmlTreeItem::kLastChild, true, nullptr) == Success)
        item->SetItem(CHtmlTreeItem::kMaskText | CHtmlTreeItem::kMaskImage | CHtmlTreeItem::kMaskSelectedImage, text,
                      image, selectedImage, -1, 0);
}

// Gives the item an element, an id and a record under the tree's child section. With create set, a
// new div goes right after the relative element for positions 10, 11 and 13, provided there is
// one; otherwise it becomes the last child of the tree's element. Without create, the item's
// present element is emptied and used again.
std::int32_t CHtmlTreeCtrl::InsertItemElement(CHtmlTreeItem *item, int position, bool create, CHtmlElement *relative)
{
    if (item == nullptr)
        return Failure;
    CHtmlElement element;
    if (create)
    {
        const bool besideRelative = (position == 10 || position == 11 || position == 13) && relative != nullptr;
        const int made = besideRelative ? relative->InsertNewAdjacentElement("div", "afterEnd", element)
                                        : m_element.AppendNewChild("div", element);
        if (made != 0)
            return Failure;
    }
    else
    {
        if (item->GetHtmlElement(element) != 0)
            return Failure;
        element.SetInnerHTML(std::string());
    }
    // This id joins the two halves: it is set on the element here and stored in the record below,
    // where FindItemRecord looks for it. A reused element gets a new id as well.
    std::string guid;
    CreateGuidString(guid);
    element.SetID(guid);
    // GetFirstItem and ItemUnderClick accept a div as an item only by this mark.
    element.SetAttributeValue("type", "treeItem");
    if (item->AttachElement(element) != 0)
        return Failure;
    item->SetOwnerTree(this);
    item->SetParentRecord(ChildItemSection());
    item->PrepareItemSpan();
    item->GetItemRecord()->SetString(kHtmlElementID, guid);
    ChildItemSection()->AddChild(item->GetItemRecord());
    return Success;
}

// Ties an item to its existing record. The item must already have its control id, since the record
// is looked up by it; when no record matches, the item is left unchanged.
std::int32_t CHtmlTreeCtrl::BindItem(CHtmlTreeItem *item)
{
    CExtendData *record = FindItemRecord(item->GetCtrlID());
    if (record == nullptr)
        return Failure;
    item->SetOwnerTree(this);
    item->SetParser(GetParser());
    item->SetItemRecord(record);
    return Success;
}

// Ids are compared without regard to case. An empty id finds nothing, so records without an id
// can't match by accident. The pointer returned is borrowed from the control data.
CExtendData *CHtmlTreeCtrl::FindItemRecord(const std::string &id)
{
    IdSearch search{&id, nullptr};
    if (!id.empty())
        GetControlData()->Traverse(&MatchRecordID, &search);
    return search.found;
}

// Attaches the caller's item object to the selected element. Fails when nothing is selected, and
// also when the stored id has no element below the tree any more.
std::int32_t CHtmlTreeCtrl::GetSelectedItem(CHtmlTreeItem *item)
{
    const std::string id = GetSelectedID();
    if (id.empty())
        return Failure;
    CHtmlElement element;
    if (m_element.FindSubElementByID(id, element) != 0 || element.GetHTMLElement() == nullptr)
        return Failure;
    return item->AttachToElement(element, this);
}

// Lists the selected item's fields that the format's record sets use, so that the parser can tell
// which expressions the new selection affects. The caller owns the result; without a format it is
// an empty root.
CExtendData *CHtmlTreeCtrl::BuildSelectionNotice()
{
    RefPtr<CExtendData> notice = NewExtendDataSection(DataItem::RootSection);
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return notice.Detach();
    const int path[] = {kItemSection, kRecordSetSection, htmlitem::kExpressionSection, htmlitem::kFieldProperty};
    CExtendDataArray level{KeepRef(format)};
    // Each pass replaces the level with all children of the next id, so every branch is followed
    // at once: two record sets with three matching fields each end up as six entries.
    for (const int id : path)
    {
        CExtendDataArray next;
        for (const RefPtr<CExtendData> &section : level)
            section->CollectChildren(id, next);
        level = std::move(next);
    }
    CExtendDataArray fields;
    for (const RefPtr<CExtendData> &section : level)
        section->CollectChildren(htmlitem::kFieldProperty, fields);
    for (const RefPtr<CExtendData> &field : fields)
    {
        CExtendData *entry = notice->AddSection(htmlitem::kControlDataSection);
        entry->SetString(htmlitem::kCtrlID, GetCtrlID());
        // Names the field as an expression would, the item name, a dot and the field name: a field
        // Code gives "选中节点.Code".
        entry->SetString(htmlitem::kStringData,
                         std::string(kSelectedItemName) + "." + field->GetString(htmlitem::kFieldName));
    }
    return notice.Detach();
}

// Moves the selection in a fixed order: changing events, the new id stored, the page told, then
// commit, changed events and redrawing. Choosing the selected item again returns Failure without
// raising an event, so Failure doesn't always mean a refusal.
std::int32_t CHtmlTreeCtrl::SelectItem(CHtmlTreeItem *item)
{
    if (GetControlData() == nullptr || item == nullptr)
        return Failure;
    // Handlers run below may drop the last outside reference to the tree; this one keeps it alive
    // until the method returns.
    const RefPtr<CBase> keepAlive = KeepRef<CBase>(this);
    const std::string newID = item->GetCtrlID();
    const RefPtr<CHtmlTreeItem> old = AdoptRef(CreateItemObject());
    // Empty too when the stored id has lost its element, so such a selection counts as none and no
    // unselect events are raised for it.
    const std::string oldID = GetSelectedItem(old.Get()) == Success ? old->GetCtrlID() : std::string();
    if (EqualsNoCase(newID, oldID))
        return Failure;
    const RefPtr<CExtendData> parameters = NewEventParameters(item);
    if (!oldID.empty())
    {
        old->FireItemMessage(kItemUnselChanging);
        old->FireItemEvent("onItemUnselChanging");
        CallMessageHandler(kItemSelChanging, parameters.Get());
    }
    item->FireItemMessage(kItemSelChanging);
    item->FireItemEvent("onItemSelChanging");
    FireMessage(kItemSelChanging);
    FireEvent("onItemSelChanging");
    const RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
    // The stored id is what the selection was before, so a refused change leaves both halves as they were.
    const std::string storedID = GetSelectedID();
    // Stored before the page is told, so that whatever is recalculated during the notice already
    // reads the new selection.
    SetSelectedID(newID);
    const RefPtr<CExtendData> notice = AdoptRef(BuildSelectionNotice());
    CParser *parser = GetParser();
    ICtrlParser *page = CtrlParserOf(parser);
    // A control without a page parser has nobody to ask, and its change is committed directly.
    if (page != nullptr &&
        page->OnParametersChanged(parser, this, notice.Get(), transaction.Get(), kSelectionChangeKind) == Failure)
    {
        transaction->Rollback();
        SetSelectedID(storedID);
        return Failure;
    }
    transaction->Commit();
    if (!oldID.empty())
    {
        old->FireItemMessage(kItemUnselChanged);
        old->FireItemEvent("onItemUnselChanged");
        // Clears only the selected bit; the item's other state bits stay as they are. The new
        // item's bit is set the same way below.
        old->SetState(old->GetState() & ~CHtmlTreeItem::kSelected);
        old->Render();
    }
    item->FireItemMessage(kItemSelChanged);
    item->FireItemEvent("onItemSelChanged");
    item->SetState(item->GetState() | CHtmlTreeItem::kSelected);
    item->Render();
    CallMessageHandler(kItemSelChanged, parameters.Get());
    return Success;
}

// Asks the handlers first, and a refusal leaves everything as it was. After that the selection is
// cleared if needed, then the record and the element are removed.
std::int32_t CHtmlTreeCtrl::DeleteItem(CHtmlTreeItem *item)
{
    if (item == nullptr)
        return Failure;
    const RefPtr<CExtendData> parameters = NewEventParameters(item);
    FireMessage(kItemDelete);
    FireEvent("onItemDelete");
    CallMessageHandler(kItemDelete, parameters.Get());
    if (IsTreeEventRefused(parameters.Get()))
        return Failure;
    // A deleted item, or one below it, must not stay the selection.
    const std::string selected = GetSelectedID();
    if (!selected.empty())
    {
        CHtmlElement selectedElement;
        CHtmlElement itemElement;
        // The subtree is searched because the selection may sit on a descendant that disappears
        // with the item. It is cleared directly, without selection events.
        if (EqualsNoCase(selected, item->GetCtrlID()) ||
            (item->GetHtmlElement(itemElement) == 0 && itemElement.FindSubElementByID(selected, selectedElement) == 0 &&
             selectedElement.GetHTMLElement() != nullptr))
            SetSelectedID(std::string());
    }
    if (CExtendData *record = item->GetItemRecord())
        if (CExtendDataSection *parent = record->GetParent())
            parent->RemoveChild(record);
    CHtmlElement element;
    if (item->GetHtmlElement(element) != 0)
        return Failure;
    return element.RemoveNode(1);
}

// Not a yes/no value: 0 means that the enclosing div is a child container, 1 that it is some other
// div, and Failure that there is none.
std::int32_t CHtmlTreeCtrl::IsInChildContainer(CHtmlElement &element)
{
    CHtmlElement div;
    if (element.GetSuperiorElementByTagName("div", div) != 0 || div.GetHTMLElement() == nullptr)
        return Failure;
    std::string type;
    div.GetAttributeValue("type", type);
    return EqualsNoCase(type, "childcontainer") ? 0 : 1;
}

// Looks at the first div only and gives null when that isn't an item; it doesn't search on. The
// caller owns the returned object.
CHtmlTreeItem *CHtmlTreeCtrl::GetFirstItem()
{
    CHtmlElement first;
    if (m_element.GetFirstChildElementByTagName("div", first) != 0 || first.GetHTMLElement() == nullptr)
        return nullptr;
    std::string type;
    first.GetAttributeValue("type", type);
    if (!EqualsNoCase(type, "treeItem"))
        return nullptr;
    RefPtr<CHtmlTreeItem> item = AdoptRef(CreateItemObject());
    if (item->AttachToElement(first, this) != 0)
        return nullptr;
    return item.Detach();
}

// Walks the records rather than the page elements, so the visitor gets data records and no item
// objects.
void CHtmlTreeCtrl::ForEachItem(ItemVisitor visitor, void *context)
{
    int goOn = 1;
    if (CExtendData *section = ChildItemSection())
        VisitRecords(this, section, visitor, context, goOn);
}

// Finds the item whose div encloses the clicked element. The outputs may be partly filled on false
// and are to be used only on true. bindAgain also demands that the item has a record in this tree.
bool CHtmlTreeCtrl::ItemUnderClick(CHtmlEventObj *event, RefPtr<CHtmlTreeItem> &item, RefPtr<CExtendData> &parameters,
                                   CHtmlElement &source, bool bindAgain)
{
    if (event == nullptr || event->GetSrcElement(source) != 0)
        return false;
    item = AdoptRef(CreateItemObject());
    CHtmlElement div;
    if (source.GetSuperiorElementByTagName("div", div) != 0 || div.GetHTMLElement() == nullptr)
        return false;
    if (item->AttachToElement(div, this) != 0)
        return false;
    std::string type;
    div.GetAttributeValue("type", type);
    if (!EqualsNoCase(type, "treeItem"))
        return false;
    if (bindAgain && BindItem(item.Get()) != 0)
        return false;
    std::string sourceType;
    source.GetAttributeValue("type", sourceType);
    parameters = NewEventParameters(item.Get());
    // The clicked element's own type travels with the event; OnClick reads it back to choose
    // between expanding, checking and selecting.
    parameters->SetString(htmlitem::kStringData, sourceType);
    return true;
}

// Tells the item first, then the tree, then the message handler. Only the last is given the
// parameters, and true means that they came back with a refusal.
bool CHtmlTreeCtrl::RaiseInFull(CHtmlTreeItem *item, std::int32_t message, const char *eventName,
                                CExtendData *parameters)
{
    item->FireItemMessage(message);
    item->FireItemEvent(eventName);
    FireMessage(message);
    FireEvent(eventName);
    CallMessageHandler(message, parameters);
    return IsTreeEventRefused(parameters);
}

// A refused click ends here, before anything expands, is checked or is selected. The expanding
// event can still stop the button's action, while the answer to the expanded event is ignored
// because the change is already made.
void CHtmlTreeCtrl::OnClick(CHtmlEventObj *event, CBase *)
{
    const RefPtr<CBase> keepAlive = KeepRef<CBase>(this);
    RefPtr<CHtmlTreeItem> item;
    RefPtr<CExtendData> parameters;
    CHtmlElement source;
    if (!ItemUnderClick(event, item, parameters, source, false))
        return;
    if (RaiseInFull(item.Get(), kItemClick, "onItemClick", parameters.Get()))
        return;
    const std::string type = parameters->GetString(htmlitem::kStringData);
    if (EqualsNoCase(type, "btn"))
    {
        if (RaiseInFull(item.Get(), kItemExpanding, "onItemExpanding", parameters.Get()))
            return;
        if (item->Expand(CHtmlTreeItem::kToggle) == Success)
            RaiseInFull(item.Get(), kItemExpanded, "onItemExpanded", parameters.Get());
    }
    else if (EqualsNoCase(type, "checkBox"))
    {
        CHtmlInputElement input;
        int checked = 0;
        if (input.Attach(source.GetHTMLElement()) == 0 && input.GetChecked(checked) == 0)
            item->SetCheck(checked != 0 ? 0 : -1);
    }
    else
        SelectItem(item.Get());
}

void CHtmlTreeCtrl::OnDblClick(CHtmlEventObj *event, CBase *)
{
    const RefPtr<CBase> keepAlive = KeepRef<CBase>(this);
    RefPtr<CHtmlTreeItem> item;
    RefPtr<CExtendData> parameters;
    CHtmlElement source;
    if (ItemUnderClick(event, item, parameters, source, true))
        RaiseInFull(item.Get(), kItemDblClick, "onItemDblClick", parameters.Get());
}

// The caller owns the returned item. Null comes with an error message on the control, which starts
// with its caption.
CHtmlTreeItem *CHtmlTreeCtrl::SelectedItemOrError()
{
    RefPtr<CHtmlTreeItem> item = AdoptRef(CreateItemObject());
    if (GetSelectedItem(item.Get()) != Success)
    {
        SetErrorMessage(GetCaption() + "没有选中节点");
        return nullptr;
    }
    return item.Detach();
}

CBase *CHtmlTreeCtrl::GetObjectProperty(const std::string &name)
{
    if (!EqualsNoCase(name, kSelectedItemName) && !EqualsNoCase(name, "SelectedItem"))
        return CHtmlCtrl::GetObjectProperty(name);
    return SelectedItemOrError();
}

// Reaches the selected item by section id, as GetObjectProperty does by name; on Failure for that
// section the object is set to null.
std::int32_t CHtmlTreeCtrl::GetSectionObject(std::int32_t sectionID, CBase *&object, CExtendData *parameters)
{
    if (sectionID != kSelectedItemSection)
        return CHtmlCtrl::GetSectionObject(sectionID, object, parameters);
    object = SelectedItemOrError();
    return object != nullptr ? Success : Failure;
}
