// The grid bound to its designer HTML: creation, parts and columns, inner controls of the paging bar,
// row styles, the header menu, the user's column settings, check-box columns and client paging.

#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/ShowSwitch.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridItem.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridParts.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlFormElements.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "BaseLib/HtmlDOM/UniqueID.h"

#include <cstdio>

using namespace datagrid;

namespace
{
// Item ids of the menu definition built by InitAfterCreate and AddMenuItem. kMethodCallStatement
// is the exception: it is a value stored under kStatementType, not an id.
constexpr int kMenuRootPosition = 86001;
constexpr int kPositionType = 66001;
constexpr int kMenuItemSection = 86010;
constexpr int kMenuItemType = 66010;
constexpr int kParameterType = 3040;
constexpr int kStatementType = 5350;
constexpr int kMethodName = 65001;
constexpr int kMethodCallStatement = 110;

// The first section below the grid's areas whose item 10 holds the name; borrowed from the format.
CExtendData *FindPartSection(CExtendData *format, const std::string &name)
{
    const RefPtr<CExtendData> areas = Child(format, kAreaSection);
    if (!areas)
        return nullptr;
    CExtendDataCollection all;
    areas->FindAll(-1, all);
    for (int index = 0; index < all.GetCount(); ++index)
    {
        CExtendData *section = all.GetAt(index);
        // The collected list can hold plain items and the area section itself, so both are passed
        // over before the name is compared without regard to case.
        if (section != areas.Get() && section->IsSection() && EqualsNoCase(TextOf(section, kRuid), name))
            return section;
    }
    return nullptr;
}

// An empty display value clears the inline setting, so the style sheet or the tag's default
// decides again. An element whose style can't be reached is left as it is, without an error.
void SetDisplay(CHtmlElement &element, const char *display)
{
    CHtmlStyle style;
    if (element.GetStyle(style) == 0)
        style.SetStyleProperty("display", display);
}
} // namespace

// Finds an element in two steps: the part's section in the control format gives the element id,
// and that id is then looked up below the grid's own element. A missing section, an empty id or an
// absent element all give Failure.
int CHtmlDataGridCtrl::GetPartElement(const std::string &name, CHtmlElement &element)
{
    CExtendData *part = FindPartSection(GetCtrlFormat(), name);
    if (part == nullptr)
        return Failure;
    const std::string id = TextOf(part, kCtrlID);
    if (id.empty() || m_element.FindSubElementByID(id, element) != 0)
        return Failure;
    return Success;
}

// Must run whenever header cells or col elements are created or moved, because the cached column
// list and edit control ids are indexed by column position. The table and header row wrappers stay
// attached, but nothing reads them until CacheLayout has attached them again.
void CHtmlDataGridCtrl::InvalidateLayout()
{
    m_layout.valid = false;
    m_layout.headerIndex = -1;
    m_layout.columnCount = 0;
    m_layout.columnsValid = false;
    m_layout.columns.clear();
    m_layout.editIDsValid = false;
    m_layout.editIDs.clear();
}

// Fills the cache on first use: the header row comes from the format, its enclosing table from the
// row, and the header index from the row's place in that table. valid is set last, so a failed
// attempt leaves the cache empty and the next call tries again.
bool CHtmlDataGridCtrl::CacheLayout()
{
    if (m_layout.valid)
        return true;
    CHtmlElement row;
    CHtmlElement found;
    CHtmlTableRow tableRow;
    if (GetPartElement("DetailsHeader", row) != Success || row.GetSuperiorElementByTagName("table", found) != 0 ||
        m_layout.table.Attach(found.GetHTMLElement()) != 0 || tableRow.Attach(row.GetHTMLElement()) != 0 ||
        tableRow.GetRowIndex(m_layout.headerIndex) != 0)
    {
        InvalidateLayout();
        return false;
    }
    m_layout.headerRow.Attach(row.GetHTMLElement());
    // An unreadable column count doesn't fail the layout. It counts as 0, so GetColumnEditCtrl
    // finds no column, while GetColumns can still grow its list from the header cells.
    if (m_layout.table.GetColCount(m_layout.columnCount) != 0)
        m_layout.columnCount = 0;
    m_layout.valid = true;
    return true;
}

int CHtmlDataGridCtrl::GetHeaderRow(CHtmlElement &row)
{
    if (!CacheLayout())
        return Failure;
    // The caller's wrapper is attached to the same element, so it can be attached elsewhere later
    // without disturbing the cached one.
    return row.Attach(m_layout.headerRow.GetHTMLElement()) == 0 ? Success : Failure;
}

int CHtmlDataGridCtrl::GetDetailsTable(CHtmlTable &table)
{
    if (!CacheLayout())
        return Failure;
    return table.Attach(m_layout.table.GetHTMLElement()) == 0 ? Success : Failure;
}

int CHtmlDataGridCtrl::GetHeaderRowIndex(int &index)
{
    index = CacheLayout() ? m_layout.headerIndex : -1;
    return index >= 0 ? Success : Failure;
}

int CHtmlDataGridCtrl::GetColumnCount(int &count)
{
    // Set before the layout is tried, since GetColumns ignores the result and relies on 0 after a
    // failure.
    count = 0;
    if (!CacheLayout())
        return Failure;
    count = m_layout.columnCount;
    return Success;
}

// Returns the column definitions indexed by the position of their header cells, not by their order
// in the format. Positions without a definition hold null, so callers must test the entries. With
// 4 columns and definitions for the cells at 0 and 2, the list is {first, null, second, null}.
void CHtmlDataGridCtrl::GetColumns(std::vector<CExtendData *> &columns)
{
    if (m_layout.valid && m_layout.columnsValid)
    {
        columns = m_layout.columns;
        return;
    }
    columns.clear();
    int count = 0;
    GetColumnCount(count);
    if (count > 0)
        columns.assign(static_cast<std::size_t>(count), nullptr);
    CExtendData *header = FindPartSection(GetCtrlFormat(), "DetailsHeader");
    CHtmlElement row;
    // Without a header the caller gets a list of nulls, or an empty one if the count is 0. It
    // isn't cached, so a later call looks again.
    if (header == nullptr || GetHeaderRow(row) != Success)
        return;
    CExtendDataCollection sections;
    header->FindAll(kControlSection, sections);
    for (int index = 0; index < sections.GetCount(); ++index)
    {
        CExtendData *column = sections.GetAt(index);
        const std::string id = TextOf(column, kCtrlID);
        if (!EqualsNoCase(TextOf(column, kRuid), "DetailsColumn") || id.empty())
            continue;
        CHtmlElement found;
        CHtmlTableCell cell;
        int position = -1;
        // A definition whose cell isn't in the header row is left out, as there is no position to
        // file it under.
        if (row.FindSubElementByID(id, found) != 0 || cell.Attach(found.GetHTMLElement()) != 0 ||
            cell.GetCellIndex(position) != 0 || position < 0)
            continue;
        // The header can have more cells than the table reported columns. With a count of 3 and a
        // cell at position 4, the list grows to 5 entries and position 3 stays null.
        if (position >= static_cast<int>(columns.size()))
            columns.resize(static_cast<std::size_t>(position) + 1, nullptr);
        // The section stays alive with the control format.
        columns[static_cast<std::size_t>(position)] = column;
    }
    if (m_layout.valid)
    {
        m_layout.columns = columns;
        m_layout.columnsValid = true;
    }
}

// The id is kept as an attribute of the col element, so it travels with the column when
// ApplyClientSection moves that element. The cached ids are dropped here because they would still
// show the old value.
int CHtmlDataGridCtrl::SetColumnEditCtrl(int column, const std::string &id)
{
    CHtmlTable table;
    CHtmlElement col;
    if (GetDetailsTable(table) != Success || table.GetCol(column, col) != 0)
        return Failure;
    m_layout.editIDsValid = false;
    return col.SetAttributeValue("editCtrl", id) == 0 ? Success : Failure;
}

// Resolves the column's edit control by id on each call; the ids are cached, the controls found
// through the parser are not. Null means that the column is out of range, has no edit control, or
// names one that can't be found.
CHtmlCtrl *CHtmlDataGridCtrl::GetColumnEditCtrl(int column)
{
    if (!CacheLayout() || column < 0 || column >= m_layout.columnCount)
        return nullptr;
    if (!m_layout.editIDsValid)
    {
        // Starts with an empty id for each column. A col that can't be reached keeps it, and an
        // empty id is taken below as no edit control.
        m_layout.editIDs.assign(static_cast<std::size_t>(m_layout.columnCount), std::string());
        for (int index = 0; index < m_layout.columnCount; ++index)
        {
            CHtmlElement col;
            if (m_layout.table.GetCol(index, col) == 0)
                col.GetAttributeValue("editCtrl", m_layout.editIDs[static_cast<std::size_t>(index)]);
        }
        m_layout.editIDsValid = true;
    }
    const std::string id = m_layout.editIDs[static_cast<std::size_t>(column)];
    if (id.empty())
        return nullptr;
    // Controls the grid created itself, in CreateColumnEditCtrl, come before a control of the same
    // id known to the parser.
    const auto own = m_ownEditCtrls.find(id);
    if (own != m_ownEditCtrls.end())
        return own->second.Get();
    CParser *parser = GetParser();
    if (parser == nullptr || !parser->IsParserType(10))
        return nullptr;
    // The cast also gives null when the object found under that id is not an HTML control.
    return dynamic_cast<CHtmlCtrl *>(parser->FindControl(id, 1));
}

// Collects the ids of the controls of one kind from the grid's areas, in format order. The list is
// cleared first, so it comes back empty when the format has no areas.
void CHtmlDataGridCtrl::GetInnerControlIDs(int kind, std::vector<std::string> &ids)
{
    ids.clear();
    const RefPtr<CExtendData> areas = Child(GetCtrlFormat(), kAreaSection);
    if (!areas)
        return;
    CExtendDataArray children;
    areas->CollectChildren(kAreaSection, children);
    for (const RefPtr<CExtendData> &area : children)
    {
        CExtendDataCollection controls;
        area->FindAll(kControlSection, controls);
        for (int index = 0; index < controls.GetCount(); ++index)
        {
            CExtendData *control = controls.GetAt(index);
            // A control without this item reads as -1 and so doesn't match a real kind.
            if (IntOf(control, kInsideControlID, -1) != kind)
                continue;
            const std::string id = TextOf(control, kCtrlID);
            if (!id.empty())
                ids.push_back(id);
        }
    }
}

// Looks for a control by id inside the area of the given name. If an area of that name lacks the
// control, the search goes on to later areas with the same name. The result is borrowed from the
// format and must not be released.
CExtendData *CHtmlDataGridCtrl::FindInnerControlFormat(const std::string &areaName, const std::string &ctrlID)
{
    const RefPtr<CExtendData> areas = Child(GetCtrlFormat(), kAreaSection);
    if (!areas)
        return nullptr;
    CExtendDataCollection all;
    areas->FindAll(-1, all);
    for (int index = 0; index < all.GetCount(); ++index)
    {
        CExtendData *area = all.GetAt(index);
        if (area == areas.Get() || !area->IsSection())
            continue;
        // An area is known by its kRuid text; kFormatName counts just when that text is empty.
        std::string name = TextOf(area, kRuid);
        if (name.empty())
            name = TextOf(area, kFormatName);
        if (!EqualsNoCase(name, areaName))
            continue;
        CExtendDataCollection controls;
        area->FindAll(kControlSection, controls);
        for (int at = 0; at < controls.GetCount(); ++at)
            if (controls.GetAt(at) != area && EqualsNoCase(TextOf(controls.GetAt(at), kCtrlID), ctrlID))
                return controls.GetAt(at);
    }
    return nullptr;
}

// Styles of columns, found through the header cell at the column's index.

namespace
{
// Styles are filed under the column's id, which is also the id of its header cell. Going from
// index to cell to id lets a style follow its column after ApplyClientSection has reordered the
// header. Null means no such cell or no style for it.
CHtmlItemStyle *ColumnStyle(CHtmlDataGridCtrl &grid, CNamedItemList &list, int column)
{
    CHtmlElement row;
    CHtmlTableRow header;
    CHtmlElement cell;
    std::string id;
    if (grid.GetHeaderRow(row) != 0 || header.Attach(row.GetHTMLElement()) != 0 ||
        header.GetCell(column, cell) != 0 || cell.GetID(id) != 0)
        return nullptr;
    return dynamic_cast<CHtmlItemStyle *>(list.FindByName(id));
}
} // namespace

CHtmlItemStyle *CHtmlDataGridCtrl::GetColumnNormalStyle(int column)
{
    // A grid without column styles answers here and is spared the walk through the header row's
    // elements. The two methods below do the same.
    return m_columnNormalStyles.GetCount() == 0 ? nullptr : ColumnStyle(*this, m_columnNormalStyles, column);
}

CHtmlItemStyle *CHtmlDataGridCtrl::GetColumnAlternatingStyle(int column)
{
    return m_columnAlternatingStyles.GetCount() == 0 ? nullptr
                                                     : ColumnStyle(*this, m_columnAlternatingStyles, column);
}

CHtmlItemStyle *CHtmlDataGridCtrl::GetColumnSelectedStyle(int column)
{
    return m_columnSelectedStyles.GetCount() == 0 ? nullptr : ColumnStyle(*this, m_columnSelectedStyles, column);
}

CShowSwitch *CHtmlDataGridCtrl::GetColumnShowSwitch(int column)
{
    if (m_columnShowSwitches.GetCount() == 0)
        return nullptr;
    // The switch is filed by SetupColumn under the column's id, so the index is first turned into
    // the id of the header cell now standing there.
    CHtmlElement row;
    CHtmlTableRow header;
    CHtmlElement cell;
    std::string id;
    if (GetHeaderRow(row) != Success || header.Attach(row.GetHTMLElement()) != 0 ||
        header.GetCell(column, cell) != 0 || cell.GetID(id) != 0)
        return nullptr;
    return dynamic_cast<CShowSwitch *>(m_columnShowSwitches.FindByName(id));
}

// Creation.

std::int32_t CHtmlDataGridCtrl::OnCreate()
{
    // Has to come first: everything below reaches the header through the cached layout, which
    // could still point to elements of an earlier creation.
    InvalidateLayout();
    CHtmlCtrl::OnCreate();
    m_records->SetParser(GetParser());
    CExtendData *format = GetCtrlFormat();
    // Without a format there is nothing to bind, so no handlers are attached and no data is
    // loaded, yet creation counts as successful.
    if (format == nullptr)
        return Success;
    char loadType = 'A';
    format->GetChar(kLoadType, loadType, 'A');
    m_loadType = loadType;

    int saved = 0;
    // A page size kept from an earlier session is shown in the paging bar before the first load.
    if (GetSavedPageSize(saved) == Success)
        ShowPageSizeInEffect();

    // The client paging box is optional. When it is missing, the whole block is skipped and
    // IsClientPagingOff reports false.
    CHtmlElement clientPage;
    if (m_element.FindSubElementByID(FormatText("_ctrlPart_%s_ClientPage_Input", GetCtrlID().c_str()), clientPage) ==
        0)
    {
        std::string saved;
        if (ReadSetting("ClientPage", saved) == 0)
        {
            CHtmlInputElement box;
            // Any stored text other than "0" ticks the box; OnClientPageClick writes "1" or "0".
            if (box.Attach(clientPage.GetHTMLElement()) == 0)
                box.SetChecked(saved != "0" ? 1 : 0);
        }
        AttachEventHandler(clientPage, "onclick",
                           static_cast<HtmlEventHandler>(&CHtmlDataGridCtrl::OnClientPageClick), nullptr);
        // Called after the box has its saved state, since the bar's visibility is read from the
        // box.
        ShowOperateBottom();
    }

    const RefPtr<CExtendData> itemSection = Child(format, kItemSection);
    if (itemSection)
    {
        if (const RefPtr<CExtendData> selected = Child(itemSection.Get(), kSelectedItemSection))
            m_selectedStyle->SetFormat(selected.Get());
        if (const RefPtr<CExtendData> normal = Child(itemSection.Get(), kNormalItemSection))
            m_normalStyle->SetFormat(normal.Get());
        if (const RefPtr<CExtendData> alternating = Child(itemSection.Get(), kAlternatingItemSection))
            m_alternatingStyle->SetFormat(alternating.Get());
    }

    CHtmlElement headerRow;
    CHtmlElement scroller;
    // Scrolling the div around the header moves the cells just as a resized window does, so both
    // events lead to the same handler.
    if (GetHeaderRow(headerRow) == Success && headerRow.GetSuperiorElementByTagName("div", scroller) == 0)
        AttachEventHandler(scroller, "onscroll", static_cast<HtmlEventHandler>(&CHtmlDataGridCtrl::OnGridResize),
                           nullptr);

    const RefPtr<CExtendData> pageSection = Child(format, kPageSection);
    if (pageSection)
    {
        // The section is added to the control data only if it is absent, so creating the grid
        // again doesn't add a second one.
        if (CExtendData *data = GetControlData(); data != nullptr && Child(data, kPageSection).Get() == nullptr)
            data->AddSection(kPageSection);
        m_frozenHeader = TextOf(pageSection.Get(), kDisplayField);
    }

    // Elements do not hear "resize" in this engine; the window does, and a resized window moves the cells.
    CHtmlDocument document;
    CHtmlElement body;
    if (m_element.GetDocument(document) == 0 && document.GetBody(body) == 0)
        AttachEventHandler(body, "onresize", static_cast<HtmlEventHandler>(&CHtmlDataGridCtrl::OnGridResize),
                           nullptr);
    AttachEventHandler(m_element, "onkeydown", static_cast<HtmlEventHandler>(&CHtmlDataGridCtrl::OnGridKeyDown),
                       nullptr);

    // Column styles, show switches and edit controls are set up before the first load below, so
    // they are in place when rows are drawn.
    std::vector<CExtendData *> columns;
    GetColumns(columns);
    const bool frozenHeader = m_frozenHeader == "1";
    for (std::size_t index = 0; index < columns.size(); ++index)
        if (columns[index] != nullptr)
            SetupColumn(static_cast<int>(index), columns[index], frozenHeader);

    // Load type 'C' leaves the grid empty after creation; any other type, including the default
    // 'A', loads at once.
    if (m_loadType != 'C')
        LoadData(0, nullptr);
    return Success;
}

// Prepares one column: show switch and edit control for a data column, the click handler for a
// check-box column, then the frozen classes and the column's own styles. Without a header cell the
// handler and the classes are skipped, but the rest is still set up.
void CHtmlDataGridCtrl::SetupColumn(int index, CExtendData *column, bool frozenHeader)
{
    const int kind = IntOf(column, kDsType, -1);
    const std::string id = TextOf(column, kCtrlID);
    CHtmlElement headerRow;
    CHtmlTableRow header;
    CHtmlElement cell;
    const bool haveCell = GetHeaderRow(headerRow) == Success && header.Attach(headerRow.GetHTMLElement()) == 0 &&
                          header.GetCell(index, cell) == 0;
    if (kind == kDataColumn)
    {
        if (const RefPtr<CExtendData> mapping = Child(column, kShowSwitchSection))
        {
            const RefPtr<CShowSwitch> showSwitch = AdoptRef(NewShowSwitch(this));
            if (showSwitch)
            {
                showSwitch->SetDefinition(mapping.Get());
                m_columnShowSwitches.Add(id, showSwitch.Get());
            }
        }
        CreateColumnEditCtrl(index, column);
    }
    else if (kind == kCheckBoxColumn && haveCell)
    {
        CHtmlElement input;
        std::string type;
        CHtmlInputElement box;
        // Just the first input of the header cell is looked at, and it gets the handler only if it
        // really is a check box.
        if (cell.GetFirstSubordinateElement("input", input) == 0 && box.Attach(input.GetHTMLElement()) == 0 &&
            box.GetType(type) == 0 && EqualsNoCase(type, "checkbox"))
            AttachEventHandler(input, "onclick",
                               static_cast<HtmlEventHandler>(&CHtmlDataGridCtrl::OnHeaderCheckBoxClick), nullptr);
    }
    if (haveCell)
    {
        // Picks the class from two settings. A fixed column gets "DDFixHeaderCol" under a frozen
        // header and "DDFixCol" otherwise; a column that isn't fixed gets "DDFixHeader" under a
        // frozen header and keeps its own class otherwise. InlineCssRules is called while the cell
        // still has its former class.
        if (TextOf(column, kDisplayField) == "1")
        {
            cell.InlineCssRules(0);
            cell.SetClassName(frozenHeader ? "DDFixHeaderCol" : "DDFixCol");
        }
        else if (frozenHeader)
        {
            cell.InlineCssRules(0);
            cell.SetClassName("DDFixHeader");
        }
    }
    // A style is added just for the states the format defines. The key must be the column's id, as
    // ColumnStyle looks it up by the header cell's id.
    if (const RefPtr<CExtendData> styles = Child(column, kItemSection))
    {
        if (const RefPtr<CExtendData> normal = Child(styles.Get(), kNormalItemSection))
            m_columnNormalStyles.Add(id, MakeRef<CHtmlItemStyle>("", "", normal.Get()).Get());
        if (const RefPtr<CExtendData> alternating = Child(styles.Get(), kAlternatingItemSection))
            m_columnAlternatingStyles.Add(id, MakeRef<CHtmlItemStyle>("", "", alternating.Get()).Get());
        if (const RefPtr<CExtendData> selected = Child(styles.Get(), kSelectedItemSection))
            m_columnSelectedStyles.Add(id, MakeRef<CHtmlItemStyle>("", "", selected.Get()).Get());
    }
}

// Creates the edit control in one of two ways. A child section with an id supplies its markup
// through an expression and its control through a nested format; one without an id names a control
// type and a tag, from which a hidden element is made.
void CHtmlDataGridCtrl::CreateColumnEditCtrl(int index, CExtendData *column)
{
    CExtendDataArray children;
    column->CollectChildren(kControlSection, children);
    // Anything but exactly one child section leaves the column without an edit control of its own.
    if (children.size() != 1)
        return;
    CExtendData *child = children.front().Get();
    const std::string id = TextOf(child, kCtrlID);
    try
    {
        if (!id.empty())
        {
            const RefPtr<CExtendData> expression = Child(child, kExpressionSection);
            std::string html;
            std::int32_t valueType = 0;
            if (!expression || EvaluateExpression(expression.Get(), nullptr, html, valueType, nullptr, nullptr) != 0 ||
                html.empty())
                return;
            // The markup goes in as the last content of the grid's element, before the control is
            // created from its format.
            m_element.InsertAdjacentHTML("beforeEnd", html);
            const RefPtr<CExtendData> controlFormat = Child(child, kControlSection);
            if (!controlFormat)
                return;
            RefPtr<CHtmlCtrl> control = AdoptRef(CreateCtrlFromFormat(controlFormat.Get(), GetParser()));
            if (!control)
                return;
            // The map's reference keeps the control alive after this method ends. The same id goes
            // onto the col element, and GetColumnEditCtrl uses it to get back to this entry.
            m_ownEditCtrls[id] = control;
            SetColumnEditCtrl(index, id);
            return;
        }
        const int type = IntOf(child, kCtrlType, -1);
        const std::string tag = TextOf(child, kTagName);
        CHtmlDocument document;
        CHtmlElement body;
        CHtmlElement element;
        // Appending to the body is the last condition on purpose: a missing type, a tag of one
        // character or less, or an unreachable body ends the method before an element is added.
        if (type == -1 || tag.size() <= 1 || m_element.GetDocument(document) != 0 || document.GetBody(body) != 0 ||
            body.AppendNewChild(tag, element) != 0)
            return;
        const std::string newID = CreateUniqueID();
        CHtmlStyle style;
        // Taken out of the page flow and hidden, so the new element at the end of the body doesn't
        // shift the page.
        if (element.GetStyle(style) == 0)
            style.SetCssText("position:absolute;left:0px;top:0px;display:none");
        // The element needs its id before the control is created on it; the same id then serves as
        // map key and as the col's attribute.
        element.SetID(newID);
        RefPtr<CHtmlCtrl> control = AdoptRef(CreateCtrlOnElement(element, type, GetParser()));
        if (!control)
            return;
        m_ownEditCtrls[newID] = control;
        SetColumnEditCtrl(index, newID);
    }
    catch (const CThrow &failure)
    {
        // The column goes without an edit control; the reason stays readable.
        SetErrorMessage(failure.GetErrorText());
    }
}

// Header menu and user settings.

void CHtmlDataGridCtrl::AddMenuItem(CExtendData *container, const char *caption, const char *method)
{
    // Builds one menu entry inside the container: a unique id, the caption as a constant
    // expression, and a program flow with a single statement that calls the named method. The
    // pointers are borrowed from the tree that owns them.
    CExtendData *item = container->AddSection(kMenuItemSection);
    item->SetString(kRuid, CreateUniqueID());
    item->SetChar(kMenuItemType, 'C');
    CExtendData *constant = item->AddSection(kExpressionSection)->AddSection(kFieldProperty);
    constant->SetChar(kParameterType, '0');
    constant->SetString(kFieldValue, caption);
    CExtendData *statement = item->AddSection(kProgramFlowSection)->AddSection(kStatementSection);
    statement->SetInt(kStatementType, kMethodCallStatement);
    // The target is named by the grid's control id rather than by pointer, so the menu definition
    // holds no reference to the grid.
    statement->SetString(kCtrlID, GetCtrlID());
    statement->SetString(kMethodName, method);
}

// Builds the header's context menu: column settings, sorting where it applies, and refresh. Each
// entry calls a method of this grid by name, so those names must stay in step with the methods the
// grid answers to.
std::int32_t CHtmlDataGridCtrl::InitAfterCreate()
{
    CHtmlCtrl::InitAfterCreate();
    RefPtr<CExtendData> menu = NewExtendDataSection(kRootSection);
    menu->AddSection(kMenuRootPosition)->SetChar(kPositionType, 'M');
    CExtendData *container = menu->AddSection(kMenuItemSection);
    AddMenuItem(container, "列设置", "SetupColumn");
    CExtendDataArray sortFields;
    // With no format the result is null, the list of sort fields stays empty and the sorting entry
    // is left out.
    const RefPtr<CExtendData> order =
        AdoptRef(GetCtrlFormat() != nullptr ? GetCtrlFormat()->FindItemByPath(kDataDictionarySection,
                                                                               kRecordSetSection, kMasterTableSection,
                                                                               kOrderSection)
                                            : nullptr);
    if (order)
        order->CollectChildren(kFieldProperty, sortFields);
    // Sorting is offered from two order fields up; with one or none there is no sequence to
    // rearrange.
    if (sortFields.size() > 1)
        AddMenuItem(container, "排序", "SetupOrderFields");
    AddMenuItem(container, "刷新", "RefreshCurrentPage");
    // A grid created again replaces its menu.
    SetContextMenuDefinition(menu.Get());
    return Success;
}

// Applies the user's saved settings in two parts. First the header cells and col elements are put
// in the saved order and hidden or shown; then the format's order fields are rearranged to the
// user's sequence. Missing settings or a missing header are no error.
std::int32_t CHtmlDataGridCtrl::ApplyClientSection()
{
    // Header cells and col elements may move.
    InvalidateLayout();
    const RefPtr<CExtendData> client = AdoptRef(GetClientSection());
    CHtmlElement headerRow;
    CHtmlTable table;
    if (!client || GetHeaderRow(headerRow) != Success || GetDetailsTable(table) != Success)
        return Success;
    CHtmlTableRow header;
    header.Attach(headerRow.GetHTMLElement());
    // Filled again below with one flag per saved entry, so the index is the column's position
    // after the move.
    m_hiddenColumns.clear();
    const RefPtr<CExtendData> columns = Child(client.Get(), kColumnSection);
    CExtendDataArray entries;
    if (columns)
        columns->CollectChildren(kColumnSection, entries);
    // Entry i belongs at position i, so the header is sorted from the left. With header A B C and
    // saved order C A B, the first pass moves C before A, giving C A B, and the next two find
    // their columns already in place.
    for (std::size_t at = 0; at < entries.size(); ++at)
    {
        const int i = static_cast<int>(at);
        CHtmlElement found;
        CHtmlTableCell cell;
        int position = -1;
        if (headerRow.FindSubElementByID(TextOf(entries[at].Get(), kCtrlID), found) == 0 &&
            cell.Attach(found.GetHTMLElement()) == 0 && cell.GetColumnPosition(position) == 0 && position != i)
        {
            CHtmlElement target;
            if (header.GetCell(i, target) == 0)
            {
                // Inserting an element that is already in the page moves it, so no copy is left
                // behind. The col must follow its header cell, as it carries the column's edit
                // control id.
                target.InsertAdjacentElement("beforeBegin", found);
                CHtmlElement moving;
                CHtmlElement before;
                // Both cols are fetched before either moves. The header cells have already changed
                // places, but the cols have not, so the old position and i still name the right
                // ones.
                if (table.GetCol(position, moving) == 0 && table.GetCol(i, before) == 0)
                    before.InsertAdjacentElement("beforeBegin", moving);
            }
        }
        char flag = '1';
        // A column without a flag is shown; just '0' hides it.
        entries[at]->GetChar(kStatusFlag, flag, '1');
        const bool hidden = flag == '0';
        m_hiddenColumns.push_back(hidden);
        // This engine draws the cells of a column whose "col" is hidden, and a "col" shown as "block"
        // breaks the table: the "col" leaves the table's columns and so do the column's cells (the data
        // rows' when they are drawn); showing clears both.
        CHtmlElement col;
        if (table.GetCol(i, col) == 0)
            SetDisplay(col, hidden ? "none" : "");
        CHtmlElement headerCell;
        if (header.GetCell(i, headerCell) == 0)
            SetDisplay(headerCell, hidden ? "none" : "");
    }

    // Cells and cols may have changed places above, so positions cached during the loop no longer
    // hold.
    InvalidateLayout();
    CExtendData *format = GetCtrlFormat();
    // The format exists at this point, since the header row was found through it after the cache
    // was dropped.
    const RefPtr<CExtendData> order = AdoptRef(
        format->FindItemByPath(kDataDictionarySection, kRecordSetSection, kMasterTableSection, kOrderSection));
    CExtendDataArray formatFields;
    if (order)
        order->CollectChildren(kFieldProperty, formatFields);
    if (formatFields.empty())
        return Success;
    const auto fieldName = [](CExtendData *entry) {
        const RefPtr<CExtendData> inner = AdoptRef(entry->FindItemByPath(kFieldProperty, kFieldProperty));
        return TextOf(inner.Get(), kFieldValue);
    };
    // Merges two lists without repeating a name: first the user's fields in the user's order, then
    // the format's remaining ones. With format fields A, B, C and user fields C, X, A the result
    // is C, A, B; X is dropped because the format doesn't know it.
    RefPtr<CExtendData> rebuilt = NewExtendDataSection(kOrderSection);
    std::vector<std::string> used;
    const auto isUsed = [&used](const std::string &name) {
        for (const std::string &seen : used)
            if (EqualsNoCase(seen, name))
                return true;
        return false;
    };
    const RefPtr<CExtendData> clientOrder = Child(client.Get(), kOrderSection);
    CExtendDataArray clientFields;
    if (clientOrder)
        clientOrder->CollectChildren(kFieldProperty, clientFields);
    for (const RefPtr<CExtendData> &entry : clientFields)
    {
        const std::string name = fieldName(entry.Get());
        if (name.empty() || isUsed(name))
            continue;
        for (const RefPtr<CExtendData> &known : formatFields)
            if (EqualsNoCase(fieldName(known.Get()), name))
            {
                // The user's entry is copied, not the format's, so whatever else it holds besides
                // the name comes along. A copy is needed because the original still belongs to the
                // client section.
                rebuilt->AddChild(AdoptRef(entry->Clone()).Get());
                used.push_back(name);
                break;
            }
    }
    // Fields the user's settings don't mention, such as ones added to the format since, follow in
    // format order.
    for (const RefPtr<CExtendData> &known : formatFields)
    {
        const std::string name = fieldName(known.Get());
        if (isUsed(name))
            continue;
        rebuilt->AddChild(AdoptRef(known->Clone()).Get());
        used.push_back(name);
    }
    // Replaces the contents of the format's own order section, so whoever reads the order from the
    // format afterwards gets the merged one.
    order->Assign(rebuilt.Get());
    InvalidateLayout();
    return Success;
}

// Stores the page size typed in the paging bar and returns it as a number. The first box with a
// readable number wins; -1 means none was found and nothing was stored.
int CHtmlDataGridCtrl::KeepTypedPageSize()
{
    std::vector<std::string> sizeInputs;
    GetInnerControlIDs(kPageSizeInput, sizeInputs);
    for (const std::string &id : sizeInputs)
    {
        CHtmlElement input;
        std::string text;
        int value = 0;
        // sscanf needs a number at the start of the text, so an empty box or "abc" is passed over
        // and the next box is tried.
        if (m_element.FindSubElementByID(id, input) != 0 || input.GetAttributeValue("value", text) != 0 ||
            std::sscanf(text.c_str(), "%d", &value) != 1)
            continue;
        WriteSetting("PageRecordCount", text);
        return value;
    }
    return -1;
}

// Writes the current page size into the first page size box found in the page; any further boxes
// are left alone. KeepTypedPageSize reads the attribute, so that has to be right too.
void CHtmlDataGridCtrl::ShowPageSizeInEffect()
{
    std::vector<std::string> sizeInputs;
    GetInnerControlIDs(kPageSizeInput, sizeInputs);
    for (const std::string &id : sizeInputs)
    {
        CHtmlElement found;
        CHtmlInputElement input;
        if (m_element.FindSubElementByID(id, found) != 0)
            continue;
        // The property as well as the attribute: a box the user typed in shows its property.
        found.SetAttributeValue("value", FormatText("%d", GetPageSize()));
        if (input.Attach(found.GetHTMLElement()) == 0)
            input.SetValue(FormatText("%d", GetPageSize()));
        break;
    }
}

bool CHtmlDataGridCtrl::IsColumnHidden(int column) const
{
    // Columns beyond the saved entries count as shown. Until ApplyClientSection has filled the
    // list, that holds for all columns.
    return column >= 0 && column < static_cast<int>(m_hiddenColumns.size()) &&
           m_hiddenColumns[static_cast<std::size_t>(column)];
}

// Returns the position of the leftmost check-box column, or -1. Null entries, which stand for
// cells without a definition, are passed over.
int CHtmlDataGridCtrl::FindCheckBoxColumn()
{
    std::vector<CExtendData *> columns;
    GetColumns(columns);
    for (std::size_t index = 0; index < columns.size(); ++index)
        if (columns[index] != nullptr && IntOf(columns[index], kDsType, -1) == kCheckBoxColumn)
            return static_cast<int>(index);
    return -1;
}

void CHtmlDataGridCtrl::SetAllCheckBoxes(int flag)
{
    const int column = FindCheckBoxColumn();
    if (column < 0)
        return;
    CBaseArray boxes;
    // Row boxes are found by id prefix, for column 2 "DETAILS_CHECKBOX_2_". The closing underscore
    // matters: without it, column 1 would also match the boxes of column 10.
    m_element.GetSubElementsByIDPrefix(FormatText("DETAILS_CHECKBOX_%d_", column), boxes);
    for (int index = 0; index < boxes.GetCount(); ++index)
    {
        auto *element = dynamic_cast<CHtmlElement *>(boxes.GetAt(index));
        CHtmlInputElement box;
        if (element != nullptr && box.Attach(element->GetHTMLElement()) == 0)
            box.SetChecked(flag);
    }
}

// Copies the header box's state to the boxes of the rows, then runs the column's program flow. In
// that order the flow already finds the rows ticked or cleared.
void CHtmlDataGridCtrl::OnHeaderCheckBoxClick(CHtmlEventObj *event, CBase *)
{
    CHtmlElement source;
    CHtmlElement cell;
    CHtmlInputElement box;
    if (event == nullptr || event->GetSrcElement(source) != 0 || source.GetSuperiorElementByTagName("td", cell) != 0)
        return;
    int checked = 0;
    // A state that can't be read counts as cleared.
    if (box.Attach(source.GetHTMLElement()) != 0 || box.GetChecked(checked) != 0)
        checked = 0;
    const int column = FindCheckBoxColumn();
    if (column < 0)
        return;
    SetAllCheckBoxes(checked != 0 ? 1 : 0);
    std::vector<CExtendData *> columns;
    GetColumns(columns);
    // The index needs no further test: FindCheckBoxColumn took it from the same column list and
    // accepts just entries that aren't null.
    if (const RefPtr<CExtendData> flow = Child(columns[static_cast<std::size_t>(column)], kProgramFlowSection))
        RunProgramFlow(this, flow.Get(), nullptr, this);
}

// True only when the box exists, can be read and is cleared. Grids without the box therefore count
// as paging on the client.
bool CHtmlDataGridCtrl::IsClientPagingOff()
{
    CHtmlElement element;
    CHtmlInputElement box;
    int checked = 1;
    if (m_element.FindSubElementByID(FormatText("_ctrlPart_%s_ClientPage_Input", GetCtrlID().c_str()), element) != 0)
        return false;
    if (box.Attach(element.GetHTMLElement()) != 0 || box.GetChecked(checked) != 0)
        return false;
    return checked == 0;
}

// Keeps the bottom operation bar in step with the client paging box: hidden while the box is
// cleared, inline otherwise. Nothing happens unless both elements are present.
void CHtmlDataGridCtrl::ShowOperateBottom()
{
    CHtmlElement box;
    CHtmlElement bar;
    if (m_element.FindSubElementByID(FormatText("_ctrlPart_%s_ClientPage_Input", GetCtrlID().c_str()), box) != 0 ||
        m_element.FindSubElementByID(FormatText("_ctrlPart_%s_OperateBtm_Div", GetCtrlID().c_str()), bar) != 0)
        return;
    SetDisplay(bar, IsClientPagingOff() ? "none" : "inline");
}

void CHtmlDataGridCtrl::OnClientPageClick(CHtmlEventObj *event, CBase *)
{
    CHtmlElement source;
    CHtmlInputElement box;
    int checked = 1;
    if (event == nullptr || event->GetSrcElement(source) != 0)
        return;
    // A state that can't be read counts as ticked, matching the default in IsClientPagingOff.
    if (box.Attach(source.GetHTMLElement()) != 0 || box.GetChecked(checked) != 0)
        checked = 1;
    // Asked before the setting is stored or data is loaded, so a refusal has just the box to
    // restore.
    if (!MayLeavePage(kPagingAction))
    {
        // The page stays, and so does the way it is paged.
        box.SetChecked(checked != 0 ? 0 : 1);
        return;
    }
    // The setting is stored first, then the bar is matched to the box, and last the data is loaded
    // again under the new way of paging.
    WriteSetting("ClientPage", FormatText("%d", checked != 0 ? 1 : 0));
    ShowOperateBottom();
    LoadData(0, nullptr);
}
