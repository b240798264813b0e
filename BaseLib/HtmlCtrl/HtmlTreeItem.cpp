/*
 * Keeps a tree item's record and its div in step: the setters store content in the record, and
 * Render turns it into the markup of the item's content span. Later lookups find the parts by the
 * type attributes Render wrote. An existing div is bound with AttachToElement, where the tree
 * supplies the record; a new one comes from InsertChildElement, which gives div and record the
 * same GUID so that such a binding can work later. Expand changes button, child container and
 * state in place, without Render.
 */
#include "BaseLib/HtmlCtrl/HtmlTreeItem.h"

#include "BaseLib/BaseClass/BaseFunctionText.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSimple.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlCtrl/HtmlTreeCtrl.h"
#include "BaseLib/HtmlDOM/HtmlFormElements.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HtmlDOM/HtmlMarkup.h"

namespace
{
constexpr int kCssClass = 50001;
constexpr int kLoadFlag = 50006;
// Keys of the item record. The same numbers serve as message codes in CHtmlTreeCtrl, so the two
// sets must not be mixed.
constexpr int kItemState = 51001;
constexpr int kItemText = 51002;
constexpr int kItemImage = 51003;
constexpr int kItemSelectedImage = 51004;
constexpr int kItemCheckBox = 51005;
constexpr int kImgSection = 71004;
constexpr int kCheckBoxSection = 71005;
constexpr int kExpandButtonSection = 71006;
constexpr int kCollapseButtonSection = 71007;
constexpr int kLabelSection = 71009;

// The class attribute's value, quoted: a class name from the format stays one attribute value.
std::string PartClass(CExtendData *style, int section, const char *selected, const char *normal, bool isSelected)
{
    std::string css = isSelected ? selected : normal;
    if (style != nullptr)
    {
        // The caller has already picked the style for the selection state, so one class per
        // section is enough here; a missing section or empty class keeps the built-in name.
        const RefPtr<CExtendData> entry = AdoptRef(style->FindChild(section));
        if (entry && !entry->GetString(kCssClass).empty())
            css = entry->GetString(kCssClass);
    }
    return "\"" + htmlmarkup::EncodeEntities(css) + "\"";
}

void MatchType(CHtmlElement *element, const std::string &type, int *goOn)
{
    std::string value;
    if (element->GetAttributeValue("type", value) == 0 && EqualsNoCase(value, type))
        *goOn = 0;
}
} // namespace

// The item starts with a fresh record, which InsertChildElement files under a parent;
// SetItemRecord replaces it with an existing one.
CHtmlTreeItem::CHtmlTreeItem() : m_record(NewExtendDataSection(CHtmlTreeCtrl::kChildItemSection)) {}

// m_tree is a plain pointer without a reference, so just the records are let go; the tree must
// outlive the use of its items.
CHtmlTreeItem::~CHtmlTreeItem()
{
    m_record.Reset();
    m_parentRecord.Reset();
}

std::int32_t CHtmlTreeItem::AttachToElement(CHtmlElement &element, CHtmlTreeCtrl *tree)
{
    if (AttachElement(element) != 0 || tree == nullptr)
        return Failure;
    return tree->BindItem(this);
}

void CHtmlTreeItem::SetItemRecord(CExtendData *record)
{
    m_record = KeepRef(record);
    // The old format is dropped before the early return, so an item given a null record does not
    // go on with its former format.
    SetCtrlFormat(nullptr);
    if (!m_record)
        return;
    const RefPtr<CExtendData> format = AdoptRef(m_record->FindChild(CHtmlTreeCtrl::kItemSection));
    SetCtrlFormat(format.Get());
    Render();
}

CExtendData *CHtmlTreeItem::GetParentRecord()
{
    if (m_parentRecord)
        return m_parentRecord.Get();
    return m_record ? m_record->GetParent() : nullptr;
}

std::int32_t CHtmlTreeItem::GetItemData(std::int32_t kind, RefPtr<CExtendData> &value, CExtendData *context)
{
    return m_tree != nullptr ? m_tree->GetItemData(kind, value, context) : Failure;
}

CParser *CHtmlTreeItem::GetParser()
{
    return m_tree != nullptr ? m_tree->GetParser() : nullptr;
}

int CHtmlTreeItem::GetState()
{
    int state = 0;
    if (m_record)
        m_record->GetInt(kItemState, state, 0);
    return state;
}

void CHtmlTreeItem::SetState(int state)
{
    if (m_record)
        m_record->SetInt(kItemState, state);
}

// Fields whose mask bit is clear keep their stored values: mask 7 (1 + 2 + 4) writes the text and
// both images and ignores state and check. Render runs whatever the mask is.
void CHtmlTreeItem::SetItem(int mask, const std::string &text, const std::string &image,
                            const std::string &selectedImage, int state, int check)
{
    if (m_record)
    {
        if ((mask & kMaskText) != 0)
            m_record->SetString(kItemText, text);
        if ((mask & kMaskImage) != 0)
            m_record->SetString(kItemImage, image);
        if ((mask & kMaskSelectedImage) != 0)
            m_record->SetString(kItemSelectedImage, selectedImage);
        if ((mask & kMaskState) != 0)
            m_record->SetInt(kItemState, state);
        if ((mask & kMaskCheck) != 0)
            m_record->SetBool(kItemCheckBox, check != 0 ? 1 : 0);
    }
    Render();
}

// Requires a record, which Render checks before calling. An announced count above 0 is enough, so
// an item whose child records do not exist yet still gets a button to expand it.
bool CHtmlTreeItem::HasChildren()
{
    CExtendDataArray children;
    m_record->CollectChildren(CHtmlTreeCtrl::kChildItemSection, children);
    if (!children.empty())
        return true;
    int announced = 0;
    m_record->GetInt(htmlitem::kInt4Data, announced, 0);
    return announced > 0;
}

bool CHtmlTreeItem::ContentSpan(CHtmlElement &span)
{
    // Span and child container are told apart by tag name alone, so the content span must stay the
    // first span below the item div, and the container the first div.
    return m_element.GetFirstChildElementByTagName("span", span) == 0 && span.GetHTMLElement() != nullptr;
}

bool CHtmlTreeItem::ChildContainer(CHtmlElement &container)
{
    return m_element.GetFirstChildElementByTagName("div", container) == 0 && container.GetHTMLElement() != nullptr;
}

// Rebuilds the content span alone, so the child container and its items survive. The check mark
// comes from the kChecked bit, not from the page: a box ticked by the user has to be recorded
// before the next Render or the tick is lost.
void CHtmlTreeItem::Render()
{
    if (m_element.GetHTMLElement() == nullptr)
        return;
    CHtmlElement span;
    if (!ContentSpan(span) && m_element.AppendNewChild("span", span) != 0)
        return;
    span.SetAttributeValue("style", "word-break:keep-all;DISPLAY: inline;");
    if (!m_record)
        return;
    // Selection picks both the format section and the fallback class names. For an item with
    // children, state 3 (expanded and selected) falls back on TreeCtrlSelectedExpandButton with
    // "-", state 2 on TreeCtrlSelectedCollapseButton with "+"; the expand names belong to an open
    // item.
    const int state = GetState();
    const bool selected = (state & kSelected) != 0;
    const RefPtr<CExtendData> style = AdoptRef(
        m_record->FindChild(selected ? CHtmlTreeCtrl::kSelectedItemSection : CHtmlTreeCtrl::kNormalItemSection));
    std::string markup = "<span class=TreeCtrlItemSpace><span type=btn class=";
    if (!HasChildren())
        markup += "TreeCtrlSpaceButton>.";
    else if ((state & kExpanded) != 0)
        markup += PartClass(style.Get(), kExpandButtonSection, "TreeCtrlSelectedExpandButton", "TreeCtrlExpandButton",
                            selected) +
                  ">-";
    else
        markup += PartClass(style.Get(), kCollapseButtonSection, "TreeCtrlSelectedCollapseButton",
                            "TreeCtrlCollapseButton", selected) +
                  ">+";
    markup += "</span></span>";
    int checkBox = 0;
    m_record->GetCharAsInt(kItemCheckBox, checkBox, 0);
    if (checkBox != 0)
        markup += "<input type=checkbox class=" +
                  PartClass(style.Get(), kCheckBoxSection, "TreeCtrlSelectedCheckBox", "TreeCtrlCheckBox", selected) +
                  " " + ((state & kChecked) != 0 ? " CHECKED" : "") + ">";
    // Image and text are encoded so that quotes or angle brackets in them cannot end the attribute
    // or open a tag.
    const std::string image = m_record->GetString(kItemImage);
    if (!image.empty())
        markup += "<span type=icon class=" +
                  PartClass(style.Get(), kImgSection, "TreeCtrlSelectedImg", "TreeCtrlImg", selected) +
                  "><img type=icon src=\"" + htmlmarkup::EncodeEntities(image) + "\"></span>";
    const std::string text = m_record->GetString(kItemText);
    if (!text.empty())
        markup += "<span type=label class=" +
                  PartClass(style.Get(), kLabelSection, "TreeCtrlSelectedLabel", "TreeCtrlLabel", selected) + ">" +
                  htmlmarkup::EncodeEntities(text) + "</span>";
    span.SetInnerHTML(markup);
}

std::int32_t CHtmlTreeItem::GetText(std::string &text)
{
    text.clear();
    if (!m_record)
        return Failure;
    return m_record->GetString(kItemText, text) == 0 ? Success : 1;
}

std::int32_t CHtmlTreeItem::SetText(const std::string &text)
{
    if (!m_record)
        return Failure;
    m_record->SetString(kItemText, text);
    // An existing label is changed in place, leaving the other parts untouched. Without one a full
    // Render is needed, since Render leaves the label out for empty text.
    CHtmlElement label;
    if (GetPartElement("label", label) == 0)
        return label.SetInnerHTML(htmlmarkup::EncodeEntities(text));
    Render();
    return Success;
}

std::int32_t CHtmlTreeItem::SetImages(const std::string &image, const std::string &selectedImage)
{
    if (!m_record)
        return Failure;
    m_record->SetString(kItemImage, image);
    m_record->SetString(kItemSelectedImage, selectedImage);
    Render();
    return Success;
}

std::int32_t CHtmlTreeItem::GetCheck()
{
    // The answer comes from the input element in the page, not from the record, so it includes a
    // tick the user has just made.
    CHtmlElement box;
    if (GetPartElement("checkbox", box) != 0)
        return Failure;
    CHtmlInputElement input;
    int checked = 0;
    if (input.Attach(box.GetHTMLElement()) != 0 || input.GetChecked(checked) != 0)
        return Failure;
    return checked == 1 ? Success : Failure;
}

std::int32_t CHtmlTreeItem::SetCheck(int flag)
{
    CHtmlElement box;
    if (GetPartElement("checkbox", box) != 0)
        return Failure;
    CHtmlInputElement input;
    if (input.Attach(box.GetHTMLElement()) != 0)
        return Failure;
    // 0 means checked here as in GetCheck's result, so that result can be passed straight in. The
    // other state bits are kept: 3 becomes 11 on checking, and 11 becomes 3 on clearing.
    const bool checked = flag == 0;
    const int result = input.SetChecked(checked ? 1 : 0);
    SetState(checked ? (GetState() | kChecked) : (GetState() & ~kChecked));
    return result;
}

std::int32_t CHtmlTreeItem::GetPartElement(const std::string &type, CHtmlElement &part)
{
    // Releasing the part first makes a null element afterwards mean "no match", even when the
    // caller reuses an object. The search starts at the content span, so parts of child items,
    // which lie in the child container, are not picked up.
    part.ReleaseInterfaces();
    CHtmlElement span;
    if (!ContentSpan(span))
        return Failure;
    span.FindElement(&MatchType, part, type);
    return part.GetHTMLElement() != nullptr ? Success : Failure;
}

std::int32_t CHtmlTreeItem::PrepareItemSpan()
{
    CHtmlElement span;
    if (!ContentSpan(span) && m_element.AppendNewChild("span", span) != 0)
        return Failure;
    span.SetAttributeValue("type", "item");
    return Success;
}

std::int32_t CHtmlTreeItem::Expand(int code, CBase *argument)
{
    const int state = GetState();
    CHtmlElement button;
    CHtmlElement container;
    switch (code)
    {
    case kExpand:
        if ((state & kExpanded) != 0)
            return Success;
        if (GetPartElement("btn", button) == 0)
        {
            button.SetClassName("TreeCtrlExpandButton");
            button.SetInnerText("-");
        }
        // The flag sends the expansion to the virtual OnLoadChildren, which is empty in this
        // class. An override must leave the state bits alone, because SetState writes back the
        // value read on entry plus kExpanded. It must also change the flag with SetLoadState if a
        // later expansion is not to load again.
        if (m_record && (m_record->GetString(kLoadFlag) == "U" || m_record->GetString(kLoadFlag) == "u"))
        {
            OnLoadChildren(argument);
            SetState(state | kExpanded);
        }
        else if (ChildContainer(container))
        {
            container.SetClassName("TreeCtrlChildContainerShown");
            SetState(state | kExpanded);
        }
        OnExpanded(argument);
        return Success;
    case kCollapse:
        if ((state & kExpanded) == 0)
            return Success;
        if (GetPartElement("btn", button) == 0)
        {
            button.SetClassName("TreeCtrlCollapseButton");
            button.SetInnerText("+");
        }
        if (ChildContainer(container))
        {
            container.SetClassName("TreeCtrlChildContainerHidden");
            SetState(state & ~kExpanded);
        }
        return Success;
    case kExpandNothing:
        return Success;
    case kToggle:
        // Recurses once at most and does not pass the argument on. With a child container and no
        // load pending, state 3 collapses to 2 and state 2 expands to 3.
        return Expand((state & kExpanded) != 0 ? kCollapse : kExpand, nullptr);
    default:
        return Failure;
    }
}

void CHtmlTreeItem::OnLoadChildren(CBase *) {}

std::int32_t CHtmlTreeItem::OnExpanded(CBase *)
{
    return Success;
}

std::int32_t CHtmlTreeItem::SetLoadState(char letter)
{
    // The letter is kept twice: Expand reads it from the record, GetLoadState from the attribute.
    // The return value speaks for the attribute alone.
    const std::string text(1, letter);
    if (m_record)
        m_record->SetString(kLoadFlag, text);
    return m_element.SetAttributeValue("loadState", text);
}

char CHtmlTreeItem::GetLoadState()
{
    std::string text;
    if (m_element.GetAttributeValue("loadState", text) != 0 || text.empty())
        return ' ';
    return text[0];
}

CHtmlTreeItem *CHtmlTreeItem::BoundSibling(bool next)
{
    if (m_tree == nullptr)
        return nullptr;
    CHtmlElement sibling;
    const int found = next ? m_element.GetNextSiblingElementByTagName("div", sibling)
                           : m_element.GetPrevSiblingElementByTagName("div", sibling);
    if (found != 0 || sibling.GetHTMLElement() == nullptr)
        return nullptr;
    // The RefPtr releases the new object if binding fails, for instance when no record has the
    // sibling's id; on success Detach hands the reference to the caller.
    RefPtr<CHtmlTreeItem> item = AdoptRef(m_tree->CreateItemObject());
    if (item->AttachToElement(sibling, m_tree) != 0)
        return nullptr;
    return item.Detach();
}

CHtmlTreeItem *CHtmlTreeItem::GetNextItem()
{
    return BoundSibling(true);
}

CHtmlTreeItem *CHtmlTreeItem::GetPrevItem()
{
    return BoundSibling(false);
}

void CHtmlTreeItem::InsertChildItem(const std::string &text, int position, CHtmlTreeItem *newItem)
{
    // Content is set after the insertion because SetItem renders into the new div, which must be
    // attached by then.
    if (InsertChildElement(newItem, position) == Success)
        newItem->SetItem(kMaskText, text, {}, {}, 0, 0);
}

void CHtmlTreeItem::InsertChildItem(const std::string &text, int position, const std::string &image,
                                    const std::string &selectedImage, CHtmlTreeItem *newItem)
{
    if (InsertChildElement(newItem, position) == Success)
        newItem->SetItem(kMaskText | kMaskImage | kMaskSelectedImage, text, image, selectedImage, 0, 0);
}

// A sibling goes beside this div and under this item's parent record; a last child goes into the
// child container and under this item's own record. Page and records thus get the same nesting.
// Other positions fail before anything is created.
std::int32_t CHtmlTreeItem::InsertChildElement(CHtmlTreeItem *newItem, int position)
{
    if (newItem == nullptr || !m_record || m_element.GetHTMLElement() == nullptr)
        return Failure;
    CHtmlElement element;
    CExtendData *parentRecord = nullptr;
    if (position == kBefore || position == kAfter)
    {
        if (m_element.InsertNewAdjacentElement("div", position == kBefore ? "beforeBegin" : "afterEnd", element) != 0)
            return Failure;
        parentRecord = GetParentRecord();
    }
    else if (position == kLastChild)
    {
        CHtmlElement container;
        if (!ChildContainer(container))
        {
            if (m_element.AppendNewChild("div", container) != 0)
                return Failure;
            container.SetClassName("TreeCtrlChildContainerHidden");
            container.SetAttributeValue("type", "childcontainer");
        }
        if (container.AppendNewChild("div", element) != 0)
            return Failure;
        parentRecord = m_record.Get();
    }
    else
        return Failure;
    if (parentRecord == nullptr)
        return Failure;
    std::string guid;
    CreateGuidString(guid);
    // Div and record must carry the same id, since BindItem finds the record by it.
    element.SetID(guid);
    element.SetAttributeValue("type", "treeItem");
    // AttachToElement would not do here: it looks the record up in the tree, and the new record
    // joins its parent a few steps further down.
    newItem->AttachElement(element);
    newItem->SetOwnerTree(m_tree);
    newItem->SetParentRecord(parentRecord);
    newItem->GetItemRecord()->SetString(CHtmlTreeCtrl::kHtmlElementID, guid);
    parentRecord->AddChild(newItem->GetItemRecord());
    const std::int32_t result = newItem->PrepareItemSpan();
    CExtendDataArray children;
    m_record->CollectChildren(CHtmlTreeCtrl::kChildItemSection, children);
    // With a first child the "." placeholder has to become a button, so this item is drawn again.
    // The count is of this item's children, even when a sibling was inserted.
    if (children.size() == 1)
        Render();
    return result;
}

std::int32_t CHtmlTreeItem::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                         CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                         CBase *runningFlow)
{
    if (EqualsNoCase(methodName, "SetText") || methodName == "设置文本")
        return CallItemMethod(kSetTextMethod, parameters);
    if (EqualsNoCase(methodName, "Refresh") || methodName == "刷新")
        return CallItemMethod(kRefreshMethod, parameters);
    return CHtmlCtrl::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}

std::int32_t CHtmlTreeItem::CallItemMethod(std::int32_t method, CExtendData *parameters)
{
    if (method == kRefreshMethod)
    {
        Render();
        return Success;
    }
    if (method != kSetTextMethod)
        return Failure;
    const RefPtr<CExtendData> first =
        AdoptRef(parameters != nullptr && parameters->GetChildCount() > 0 ? parameters->GetChildAt(0) : nullptr);
    // A missing parameter is an error, while an empty text is accepted and blanks the label.
    if (!first)
    {
        SetErrorMessage("没有提供要设置的节点文本");
        return Failure;
    }
    SetText(first->GetString(htmlitem::kFieldValue));
    return Success;
}
