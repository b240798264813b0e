// The column set-up page of a data grid. The page's column list is a table (its first row the heading)
// whose rows stand for the grid's columns: cell 0 holds the column's id as its "itemValue" and the
// header text, cell 1 "1" (shown, with a tick) or "0" (hidden); the row marked "selected" is the
// chosen one. The grid, handed to the page as the parameter "_ctrl_", shows its header cells in its
// "DetailsHeader" row, and keeps the chosen order and visibility in its format's column sections.
#include "BaseLib/ClientProgram/WindowParser.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlElementCollection.h"

#include <vector>

namespace
{
constexpr int kColumnSection = 72401;
const char kValueAttribute[] = "itemValue";
const char kTick[] = "√";

std::vector<RefPtr<CHtmlElement>> ElementsOf(CHtmlElement &parent, const char *tag)
{
    std::vector<RefPtr<CHtmlElement>> elements;
    CHtmlElementCollection collection;
    if (parent.GetElementsByTagName(tag, collection) != 0)
        return elements;
    int count = 0;
    collection.GetLength(count);
    for (int index = 0; index < count; ++index)
    {
        auto element = MakeRef<CHtmlElement>();
        if (collection.GetItem(index, *element) == 0)
            elements.push_back(element);
    }
    return elements;
}

std::string Attribute(CHtmlElement &element, const char *name)
{
    std::string value;
    element.GetAttributeFromOuterHTML(name, value);
    if (value.empty())
        element.GetAttributeValue(name, value);
    return value;
}

// Appends a row of two cells to the list's body.
void AppendItem(CHtmlElement &body, const std::string &id, const std::string &caption, bool shown)
{
    CHtmlElement row;
    if (body.AppendNewChild("tr", row) != 0)
        return;
    CHtmlElement name;
    CHtmlElement visible;
    row.AppendNewChild("td", name);
    row.AppendNewChild("td", visible);
    name.SetAttributeValue(kValueAttribute, id);
    name.SetInnerText(caption);
    visible.SetAttributeValue(kValueAttribute, shown ? "1" : "0");
    if (shown)
        visible.SetInnerHTML(kTick);
}
} // namespace

const char *const CColumnSetupParser::kColumnListID = "drop2006110809474528100089";

namespace
{
struct SetupParts
{
    CHtmlElement list;
    RefPtr<CHtmlCtrl> grid;
};

bool FindParts(CColumnSetupParser &parser, SetupParts &parts)
{
    if (CHtmlCtrl *control = parser.FindHtmlCtrl(CColumnSetupParser::kColumnListID, 1))
        parts.list.Attach(control->GetElement().GetHTMLElement());
    else
    {
        CHtmlDocument document;
        if (parser.GetDisplayDocument(document) != 0 ||
            document.GetElementByID(CColumnSetupParser::kColumnListID, parts.list) != 0)
            return false;
    }
    CBase *object = nullptr;
    if (parser.GetParameterObject("_ctrl_", object) != 0)
        return false;
    parts.grid = KeepRef(dynamic_cast<CHtmlCtrl *>(object));
    return parts.grid && parts.grid->GetCtrlFormat() != nullptr;
}
// The grid's header row: a data grid's "DetailsHeader" part, or the row of that id in simpler lists.
bool FindHeaderRow(CHtmlCtrl &grid, CHtmlElement &header)
{
    if (auto *dataGrid = dynamic_cast<CHtmlDataGridCtrl *>(&grid))
        return dataGrid->GetHeaderRow(header) == 0;
    return grid.GetElement().FindSubElementByID("DetailsHeader", header) == 0;
}
} // namespace

void CColumnSetupParser::InitParameters()
{
    CWindowParser::InitParameters();
    SetupParts parts;
    if (!FindParts(*this, parts))
        return;
    CHtmlElement header;
    if (!FindHeaderRow(*parts.grid, header))
        return;
    std::vector<RefPtr<CHtmlElement>> rows = ElementsOf(parts.list, "tr");
    if (rows.empty())
        return;
    CHtmlElement body;
    if (rows.front()->GetParentElement(body) != 0)
        return;
    CExtendDataArray configured;
    parts.grid->GetCtrlFormat()->CollectByPath(configured, DataItem::ClientSection, kColumnSection, kColumnSection, -1);
    for (const RefPtr<CExtendData> &entry : configured)
    {
        const std::string id = entry->GetString(DataItem::ctrlID);
        CHtmlElement cell;
        if (id.empty() || header.FindSubElementByID(id, cell) != 0)
            continue;
        std::string caption;
        cell.GetInnerText(caption);
        char status = '1';
        entry->GetChar(DataItem::statusFlag, status, '1');
        AppendItem(body, id, caption, status == '1');
    }
    for (const RefPtr<CHtmlElement> &cell : ElementsOf(header, "td"))
    {
        std::string id;
        cell->GetID(id);
        bool listed = false;
        for (const RefPtr<CExtendData> &entry : configured)
            listed = listed || EqualsNoCase(entry->GetString(DataItem::ctrlID), id);
        if (listed || id.empty())
            continue;
        std::string caption;
        cell->GetInnerText(caption);
        AppendItem(body, id, caption, true);
    }
}

std::int32_t CColumnSetupParser::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                              CExtendData *flowParameters, CExtendData *localVariables,
                                              std::int32_t flag, CBase *runningFlow)
{
    if (EqualsNoCase(methodName, "MoveUpColumn"))
        return MoveUpColumn();
    if (EqualsNoCase(methodName, "SaveDDSetup"))
        return SaveDDSetup();
    return CWindowParser::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag,
                                       runningFlow);
}

std::int32_t CColumnSetupParser::MoveUpColumn()
{
    SetupParts parts;
    CHtmlDocument document;
    if (GetDisplayDocument(document) != 0 || document.GetElementByID(kColumnListID, parts.list) != 0)
        return -1;
    const std::vector<RefPtr<CHtmlElement>> rows = ElementsOf(parts.list, "tr");
    for (std::size_t index = 1; index < rows.size(); ++index)
    {
        std::string selected;
        if (rows[index]->GetAttributeFromOuterHTML("selected", selected) != 0)
            continue;
        // The first item stays below the heading.
        if (index > 1)
            rows[index - 1]->InsertAdjacentElement("beforeBegin", *rows[index]);
        return 0;
    }
    return -1;
}

std::int32_t CColumnSetupParser::SaveDDSetup()
{
    SetupParts parts;
    if (!FindParts(*this, parts))
        return -1;
    CExtendData *format = parts.grid->GetCtrlFormat();
    RefPtr<CExtendData> client = AdoptRef(format->FindChild(DataItem::ClientSection));
    if (!client)
        client = KeepRef(format->AddSection(DataItem::ClientSection));
    RefPtr<CExtendData> columns = AdoptRef(client->FindChild(kColumnSection));
    if (!columns)
        columns = KeepRef(client->AddSection(kColumnSection));
    while (const RefPtr<CExtendData> old = AdoptRef(columns->FindChild(kColumnSection)))
        columns->RemoveChild(old.Get());
    const std::vector<RefPtr<CHtmlElement>> rows = ElementsOf(parts.list, "tr");
    for (std::size_t index = 1; index < rows.size(); ++index)
    {
        const std::vector<RefPtr<CHtmlElement>> cells = ElementsOf(*rows[index], "td");
        if (cells.size() < 2)
            continue;
        CExtendData *entry = columns->AddSection(kColumnSection);
        entry->AddStringItem(DataItem::ctrlID, Attribute(*cells[0], kValueAttribute).c_str());
        entry->AddCharItem(DataItem::statusFlag, Attribute(*cells[1], kValueAttribute) == "0" ? '0' : '1');
    }
    return 0;
}
