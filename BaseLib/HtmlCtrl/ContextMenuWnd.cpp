/*
 * Builds a menu page from a definition, opens it as a popup and runs the flow of the row that was
 * clicked. OnDocumentReady hooks the page's table, has BuildMenu fill it and queues the first
 * TrackPopup. A click only records the chosen flow and ends the popup loop; TrackPopup runs the
 * flow after the loop has returned and the menu is hidden. Owners are stored as handles and looked
 * up again at each use, while the flows offered by the rows are held by reference.
 */
#include "BaseLib/HtmlCtrl/ContextMenuWnd.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "BaseLib/HtmlDOM/HtmlTable.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <deque>

namespace
{
constexpr int kPositionSection = 86001;
constexpr int kPositionType = 66001;
constexpr int kMenuItemSection = 86010;
constexpr int kMenuItemType = 66010;
const char *const kIdeographicSpace = "　";

// The holder takes over the reference FindChild hands out, so the returned pointer is good only as
// long as the holder keeps it. A null parent empties the holder and gives null.
CExtendData *Child(CExtendData *parent, int id, RefPtr<CExtendData> &holder)
{
    holder = parent != nullptr ? AdoptRef(parent->FindChild(id)) : RefPtr<CExtendData>();
    return holder.Get();
}

// The event's source may be a cell, the text span or the arrow image, so the row is searched
// upwards from it unless the source is the row itself.
bool RowOf(CHtmlEventObj *event, CHtmlElement &row)
{
    CHtmlElement source;
    std::string tag;
    if (event == nullptr || event->GetSrcElement(source) != 0)
        return false;
    source.GetTagName(tag);
    if (EqualsNoCase(tag, "tr"))
        return row.Attach(source.GetHTMLElement()) == 0;
    return source.GetSuperiorElementByTagName("tr", row) == 0;
}

int CellsOf(CHtmlElement &row, std::deque<CHtmlElement> &cells)
{
    cells.clear();
    CHtmlElement cell;
    if (row.GetFirstChildElement(cell) != 0)
        return 0;
    for (;;)
    {
        // A deque grows at its end without moving the elements already in it.
        cells.emplace_back();
        cells.back().Attach(cell.GetHTMLElement());
        CHtmlElement next;
        if (cell.GetNextSiblingElement(next) != 0)
            break;
        cell.Attach(next.GetHTMLElement());
    }
    return static_cast<int>(cells.size());
}
} // namespace

CContextMenuWnd::CContextMenuWnd(CHtmlBase *placementOwner, std::string menuName, CExtendData *definition)
    : m_placementOwner(CHandleTable::HandleOf(placementOwner)), m_menuName(std::move(menuName)),
      m_definition(KeepRef(definition))
{
}

CContextMenuWnd::~CContextMenuWnd() = default;

int CContextMenuWnd::Create(CHtmlBase *owner, const QRect &rectangle)
{
    // Set before the base creates the window, so that GetFlowOwner already finds the owner if it
    // is asked during creation.
    m_popupOwner = CHandleTable::HandleOf(owner);
    return CPopupHtmlWnd::Create(owner, rectangle);
}

void CContextMenuWnd::SetFlowOwner(CBase *owner)
{
    m_flowOwner = CHandleTable::HandleOf(owner);
}

CBase *CContextMenuWnd::GetFlowOwner() const
{
    // A page object that owned the popup and is gone now leaves no owner.
    return m_popupOwner != 0 ? CHandleTable::ObjectOf(m_popupOwner) : CHandleTable::ObjectOf(m_flowOwner);
}

// Unlike GetFlowOwner, this falls back to the flow owner when the first object is gone, not only
// when none was given.
CBase *CContextMenuWnd::PlacementOwner() const
{
    CBase *placer = CHandleTable::ObjectOf(m_placementOwner);
    return placer != nullptr ? placer : CHandleTable::ObjectOf(m_flowOwner);
}

// Before the page has its table, BuildMenu does nothing but answer -1; the definition kept here is
// then used when OnDocumentReady builds the rows.
void CContextMenuWnd::SetMenuDefinition(CExtendData *definition)
{
    m_definition = KeepRef(definition);
    BuildMenu();
}

void CContextMenuWnd::OnDocumentReady()
{
    CHtmlElement table;
    if (GetElementByID("MainTable", table) != 0)
        return;
    // The handlers sit on the table and find the row from the event, so rows replaced by BuildMenu
    // need no binding of their own. The flag keeps a second ready call from binding them twice.
    if (!m_hooked)
    {
        table.BindEventCallback(GetHandle(), "onclick", &CContextMenuWnd::OnItemClick, this);
        table.BindEventCallback(GetHandle(), "onmouseover", &CContextMenuWnd::OnItemOver, this);
        table.BindEventCallback(GetHandle(), "onmouseout", &CContextMenuWnd::OnItemOut, this);
        m_hooked = true;
    }
    BuildMenu();
    // The first opening, once the page's own loading has ended.
    QTimer::singleShot(0, this, [this] { TrackPopup(true); });
}

// Answers -1 when the page has no table, otherwise 0. A null definition just removes the old rows
// and leaves an empty menu.
int CContextMenuWnd::BuildMenu()
{
    CHtmlElement table;
    if (GetElementByID("MainTable", table) != 0)
        return -1;
    CHtmlElement body;
    if (table.GetFirstChildElementByTagName("tbody", body) != 0)
        body.Attach(table.GetHTMLElement());
    // A new definition replaces the rows of the old one; the cell that sizes the text column stays.
    CHtmlElement widthCell;
    GetElementByID("itemWidth", widthCell);
    CHtmlElement row;
    for (int found = body.GetFirstChildElement(row); found == 0;)
    {
        // The next row is fetched before this one may be removed, because a removed row no longer
        // leads to its neighbour.
        CHtmlElement next;
        found = row.GetNextSiblingElement(next);
        std::string attribute;
        // Only rows made here carry this attribute, which is how they are told from the page's
        // own.
        if (row.GetAttributeValue("menuItemType", attribute) == 0)
            row.RemoveNode(1);
        row.Attach(next.GetHTMLElement());
    }
    // Cleared together with the rows whose attributes name these flows.
    m_flows.clear();

    CExtendDataArray items;
    if (m_definition)
    {
        CExtendDataArray groups;
        // The definition has two levels: the outer sections are groups, and the items of all
        // groups are joined in order into one list.
        m_definition->CollectChildren(kMenuItemSection, groups);
        for (const RefPtr<CExtendData> &group : groups)
        {
            CExtendDataArray inner;
            group->CollectChildren(kMenuItemSection, inner);
            items.insert(items.end(), inner.begin(), inner.end());
        }
    }
    // The owner evaluates the texts: it answers its own items and hands the page's to its parser.
    CBase *evaluator = GetFlowOwner();
    int widest = 0;
    for (const RefPtr<CExtendData> &item : items)
    {
        char type = 0;
        item->GetChar(kMenuItemType, type, 0);
        CHtmlElement line;
        CHtmlElement cells[4];
        // A row that cannot be added ends the building, but the width and window size are still
        // set for the rows made so far.
        if (body.AppendNewChild("tr", line) != 0)
            break;
        for (CHtmlElement &cell : cells)
            line.AppendNewChild("td", cell);
        cells[0].SetClassName("menuItemIcon");
        cells[0].SetInnerText(kIdeographicSpace);
        cells[1].SetClassName("menuItemSep");
        cells[1].SetInnerText(kIdeographicSpace);
        cells[3].SetInnerText(kIdeographicSpace);
        line.SetAttributeValue("menuItemType", std::string(1, type));
        // The cast keeps a negative char out of toupper, which is defined only for unsigned char
        // values and EOF. Upper and lower case types are thus treated alike.
        const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(type)));
        if (kind == 'C' || kind == 'P')
        {
            line.SetClassName("menuItemRow");
            cells[2].SetClassName("menuItem");
            cells[3].SetClassName("menuItem");
            // This text stays when the item has no expression or there is no owner to evaluate it.
            std::string text = "没有设置菜单项文本";
            RefPtr<CExtendData> expression;
            if (Child(item.Get(), DataItem::ExpressionSection, expression) != nullptr && evaluator != nullptr)
            {
                std::int32_t valueType = 0;
                evaluator->EvaluateExpression(expression.Get(), nullptr, text, valueType, nullptr, nullptr);
            }
            CHtmlElement span;
            cells[2].AppendNewChild("span", span);
            // Menu texts come from the server: they go in as text.
            span.SetInnerText(text);
            // The span is measured, not its cell, because the cell is as wide as the column while
            // the span is as wide as its text.
            HtmlRect box;
            if (span.GetBoundingClientRect(box) == 0)
                widest = std::max(widest, box.right - box.left);
            // A row of this type gets an arrow image and no flow, so a click on it selects
            // nothing.
            if (kind == 'P')
            {
                span.SetTabIndex(-1);
                cells[3].SetAttributeValue("align", "center");
                cells[3].SetAttributeValue("vAlign", "middle");
                cells[3].SetInnerHTML("<img src=../../release/format1/contextmenu_dropdown.gif>");
                continue;
            }
            char data = 'C';
            item->GetChar(DataItem::charData, data, 'C');
            RefPtr<CExtendData> flow;
            // Such an item carries only an identifier, which OnItemClick looks up in the parser's
            // cached formats. Any other command item names a flow section of its own through a
            // handle.
            if (data == 'U')
            {
                line.SetAttributeValue("charData", "U");
                line.SetAttributeValue("itemRUID", item->GetString(DataItem::RUID));
            }
            else if (Child(item.Get(), DataItem::ProgramFlowSection, flow) != nullptr)
            {
                // The row holds just a number; this reference keeps the flow alive so that the
                // handle can still be resolved at the click.
                m_flows.push_back(flow);
                line.SetAttributeValue("programFlowSection", std::to_string(CHandleTable::HandleOf(flow.Get())));
            }
        }
        else if (kind == 'S')
        {
            line.SetClassName("menuSepRow");
            cells[2].SetClassName("menuItemIcon");
        }
    }
    m_widestText = widest;
    // Ten pixels are added to the widest text: 84 gives a column of 94.
    m_itemWidth = widest + 10;
    if (widthCell.GetHTMLElement() != nullptr)
        widthCell.SetAttributeValue("width", std::to_string(m_itemWidth));
    // Comes last, since it measures the table with the new rows and column width.
    FitToTable();
    return 0;
}

// Moves the window when the definition says where. A failure only sets the error text: the caller
// goes on, and the menu opens where the window already is. The same holds, without an error text,
// when there is no position section, no parser or another position type.
void CContextMenuWnd::Place()
{
    RefPtr<CExtendData> position;
    CBase *placer = PlacementOwner();
    CParser *parser = placer != nullptr ? placer->GetParser() : nullptr;
    if (Child(m_definition.Get(), kPositionSection, position) == nullptr || parser == nullptr)
        return;
    char type = 0;
    if (position->GetChar(kPositionType, type, 0) != 0)
    {
        m_errorText = "弹出菜单操作必须提供菜单的弹出位置类型参数";
        return;
    }
    if (type == 'M' || type == 'm')
    {
        move(QCursor::pos());
        return;
    }
    if (type != 'C' && type != 'c')
        return;
    std::string id;
    if (position->GetString(DataItem::ctrlID, id) != 0 || id.empty())
    {
        m_errorText = "与控件关联的上下文弹出菜单必须提供关联的控件ID";
        return;
    }
    // The cast gives null both for an unknown ID and for an object that is not an HTML control, so
    // one test covers the two cases.
    auto *control = dynamic_cast<CHtmlCtrl *>(parser->FindControl(id, 1));
    if (control == nullptr)
    {
        m_errorText = "根据控件关联的上下文弹出菜单设置的关联控件ID不能获取相应的控件";
        return;
    }
    HtmlRect rect;
    if (control->GetElement().GetScreenRect(rect) != 0)
    {
        m_errorText = "根据控件关联的上下文弹出菜单设置的关联控件不能获取相应的控件位置";
        return;
    }
    // The menu's top left corner meets the control's bottom left: a control with left 40 and
    // bottom 120 puts it at (40, 120).
    move(rect.left, rect.bottom);
}

int CContextMenuWnd::TrackPopup(bool show)
{
    // A choice from an earlier opening must not run again when this one ends without a click on a
    // command.
    m_selectedFlow.Reset();
    m_errorText.clear();
    if (!m_definition)
    {
        m_errorText = "弹出菜单操作必须提供菜单的弹出位置和菜单项等参数";
        return -1;
    }
    Place();
    // Elsewhere the owner is known only by handle; this counted reference holds it while the loop
    // runs.
    const RefPtr<CBase> keepOwner = KeepRef<CBase>(GetFlowOwner());
    // The page may be closed while the menu's loop runs, and the menu window with it.
    const QPointer<CContextMenuWnd> self(this);
    const int result = CPopupHtmlWnd::TrackPopup(show);
    // Gone, or the program is quitting: no flow runs.
    if (!self || result == -1)
        return result;
    hide();
    CBase *owner = GetFlowOwner();
    CParser *parser = owner != nullptr ? owner->GetParser() : nullptr;
    if (m_selectedFlow && parser != nullptr)
    {
        // The local reference keeps the flow alive even if running it leads to the menu being
        // opened again, which resets the member, or destroyed. No member is used after the run for
        // the same reason.
        const RefPtr<CExtendData> flow = m_selectedFlow;
        parser->RunProgramFlow(owner, flow.Get(), nullptr, nullptr);
    }
    return result;
}

void CContextMenuWnd::FitToTable()
{
    CHtmlElement table;
    HtmlRect size;
    // When the table cannot be found or measured, the window keeps its size.
    if (GetElementByID("MainTable", table) == 0 && table.GetBoundingClientRect(size) == 0)
        resize(size.right - size.left + 4, size.bottom - size.top + 4);
}

void CContextMenuWnd::OnPopupStart()
{
    // The table lays itself out again in the shown window.
    FitToTable();
    if (QWidget *parent = parentWidget())
        parent->setFocus();
}

// Escape ends the menu and other keys leave it open. Key presses and presses of the left or right
// button are decided here; everything else goes to the base class.
int CContextMenuWnd::FilterMessage(QObject *receiver, QEvent *event, bool &end)
{
    if (event->type() == QEvent::KeyPress)
    {
        end = static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
        return 2;
    }
    if (event->type() == QEvent::MouseButtonPress)
    {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton)
        {
            // A click inside, with either button, leaves the menu to its rows.
            end = !frameGeometry().contains(mouse->globalPos());
            return 2;
        }
    }
    return CPopupHtmlWnd::FilterMessage(receiver, event, end);
}

void CContextMenuWnd::OnItemClick(CHtmlEventObj *event, void *data)
{
    auto *menu = static_cast<CContextMenuWnd *>(data);
    // The loop is ended before the row is looked at, so a click on a separator or beside the rows
    // also closes the menu, with nothing selected.
    menu->EndPopupLoop(1);
    CHtmlElement row;
    if (!RowOf(event, row))
        return;
    std::string type;
    row.GetAttributeValue("menuItemType", type);
    if (!EqualsNoCase(type, "C"))
        return;
    std::string text;
    if (row.GetAttributeValue("programFlowSection", text) == 0)
    {
        std::string error;
        // Only a flow of this menu: the page's number names nothing else.
        CBase *named = CHandleTable::ObjectFromText(text, std::string(), error);
        for (const RefPtr<CExtendData> &flow : menu->m_flows)
            if (named != nullptr && named == flow.Get())
                menu->m_selectedFlow = flow;
    }
    // BuildMenu gives a row either this attribute or a flow handle, not both, so at most one of
    // the two blocks sets the flow.
    std::string charData;
    if (row.GetAttributeValue("charData", charData) == 0 && charData == "U")
    {
        CBase *owner = menu->GetFlowOwner();
        CParser *parser = owner != nullptr ? owner->GetParser() : nullptr;
        std::string ruid;
        std::string formatText;
        RefPtr<CExtendData> format;
        row.GetAttributeValue("itemRUID", ruid);
        if (parser != nullptr && parser->GetCachedFormat(ruid, formatText, format) == 0 && format)
            menu->m_selectedFlow = format;
    }
}

// Separator rows have another class and are left alone. The count of four matches the cells
// BuildMenu makes and keeps the index within both tables.
void CContextMenuWnd::SetRowClasses(CHtmlEventObj *event, bool highlighted)
{
    CHtmlElement row;
    std::string rowClass;
    std::deque<CHtmlElement> cells;
    if (!RowOf(event, row) || row.GetClassName(rowClass) != 0 || !EqualsNoCase(rowClass, "menuItemRow") ||
        CellsOf(row, cells) != 4)
        return;
    // The first three entries, and the last for command rows, repeat the classes BuildMenu
    // assigns; they must be changed together, or a row would look different once the mouse has
    // left it.
    static const char *const normal[] = {"menuItemIcon", "menuItemSep", "menuItem", "menuItem"};
    static const char *const selected[] = {"selectedMenuItemIcon", "selectedMenuItemSep", "selectedMenuItem",
                                           "selectedMenuItemDropdown"};
    for (int index = 0; index < 4; ++index)
        cells[static_cast<std::size_t>(index)].SetClassName(highlighted ? selected[index] : normal[index]);
}

void CContextMenuWnd::OnItemOver(CHtmlEventObj *event, void *data)
{
    static_cast<CContextMenuWnd *>(data)->SetRowClasses(event, true);
}

void CContextMenuWnd::OnItemOut(CHtmlEventObj *event, void *data)
{
    static_cast<CContextMenuWnd *>(data)->SetRowClasses(event, false);
}
