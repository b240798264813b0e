/*
 * Lets the user drag a bar in a table to resize the row or column beside it, and keeps the size in
 * the control's settings. Mouse down records the start coordinate and shows a grey indicator,
 * mouse move shifts only that indicator, and mouse up computes the size, applies it and saves it.
 * m_dragging, m_start and m_indicator carry the drag between the handlers. ApplyCustomSettings
 * later puts a saved size back on the same neighbour. m_columns selects the direction throughout:
 * widths and X, or heights and Y.
 */
#include "BaseLib/FormControls/ResizeBarCtrl.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "BaseLib/HtmlDOM/HtmlTable.h"

#include <cstdio>

namespace
{
// A size the bar writes: whole pixels, above 0.
bool IsUsableSize(const std::string &text)
{
    int pixels = 0;
    char unit[3] = {};
    // Both parts must be read: "120px" passes, while "120", "0px" and "-5px" do not. "12.5px"
    // fails as well, because the unit is then read as ".5".
    return std::sscanf(text.c_str(), "%d%2s", &pixels, unit) == 2 && pixels > 0 && std::string(unit) == "px";
}
} // namespace

std::int32_t CHtmlResizeBarBase::OnCreate()
{
    const std::int32_t result = CHtmlCtrl::OnCreate();
    CHtmlDocument document;
    CHtmlElement body;
    // Moving and releasing are watched on the body, because the pointer soon leaves the narrow bar
    // during a drag. Only the press has to happen on the bar itself.
    if (m_element.GetDocument(document) == 0 && document.GetBody(body) == 0)
    {
        AttachEventHandler(body, "onmousemove", static_cast<HtmlEventHandler>(&CHtmlResizeBarBase::OnMouseMove),
                           nullptr);
        AttachEventHandler(m_element, "onmousedown", static_cast<HtmlEventHandler>(&CHtmlResizeBarBase::OnMouseDown),
                           nullptr);
        AttachEventHandler(body, "onmouseup", static_cast<HtmlEventHandler>(&CHtmlResizeBarBase::OnMouseUp), nullptr);
    }
    return result;
}

// The client coordinate along the drag direction, or 0 without an event. Start and end are both
// taken here, so their difference is the distance moved.
int CHtmlResizeBarBase::Coordinate(CHtmlEventObj *event)
{
    int value = 0;
    if (event != nullptr)
    {
        if (m_columns)
            event->GetClientX(value);
        else
            event->GetClientY(value);
    }
    return value;
}

// '0' means the neighbour before the bar and '1' the one after it. A blank, also the answer
// without a format, means there is none to resize.
char CHtmlResizeBarBase::GetPositionType()
{
    char type = ' ';
    if (CExtendData *format = GetCtrlFormat())
        format->GetChar(kPositionType, type, ' ');
    return type;
}

// Saving and restoring both take the item from here, so they agree on where the size is stored.
int CHtmlResizeBarBase::SettingItem() const
{
    return m_columns ? DataItem::width : DataItem::height;
}

void CHtmlResizeBarBase::OnMouseDown(CHtmlEventObj *event, CBase *)
{
    m_dragging = 1;
    CHtmlDocument document;
    CHtmlElement body;
    CHtmlStyle bodyStyle;
    if (m_element.GetDocument(document) == 0 && document.GetBody(body) == 0 && body.GetStyle(bodyStyle) == 0)
        bodyStyle.SetCursor(m_columns ? "col-resize" : "row-resize");
    m_start = Coordinate(event);
    // The indicator is created at the first drag and used again for later ones.
    if (m_indicator.GetHTMLElement() == nullptr)
        body.AppendNewChild("div", m_indicator);
    HtmlRect bar;
    m_element.GetBoundingRect(bar);
    char css[256];
    // The indicator lies one pixel up and left of the bar and is a pixel smaller: a bar from 100
    // to 106 gives left 99 and width 5.
    std::snprintf(css, sizeof css,
                  m_columns ? "position:absolute;left:%dpx;top:%dpx;width:%dpx;height:%dpx;background-color:#808080"
                            : "position:absolute;left:%dpx;top:%dpx;width:%dpx;height:%dpx;background-color:#808080;"
                              "font-size:1px",
                  bar.left - 1, bar.top - 1, bar.right - bar.left - 1, bar.bottom - bar.top - 1);
    CHtmlStyle style;
    // The new style text replaces the whole inline style, including the "none" display set at the
    // end of the previous drag, so the indicator shows again.
    if (m_indicator.GetStyle(style) == 0)
        style.SetCssText(css);
    // With the capture on the body, mouse events keep arriving there until OnMouseUp releases it.
    body.SetCapture(1);
}

void CHtmlResizeBarBase::MoveIndicator(int position)
{
    HtmlRect bar;
    m_element.GetBoundingRect(bar);
    CHtmlStyle style;
    if (m_indicator.GetStyle(style) != 0)
        return;
    // The bar itself stays in place during the drag, so its edge is a fixed base. With the edge at
    // 100, a start at 102 and the pointer at 150, the indicator goes to 147; at the start itself
    // it is at 99, where OnMouseDown put it.
    const std::string text = std::to_string(position + (m_columns ? bar.left : bar.top) - m_start - 1) + "px";
    if (m_columns)
        style.SetLeft(text);
    else
        style.SetTop(text);
}

void CHtmlResizeBarBase::OnMouseMove(CHtmlEventObj *event, CBase *)
{
    if (m_dragging != 0 && m_indicator.GetHTMLElement() != nullptr)
        MoveIndicator(Coordinate(event));
}

// Finds two elements: neighbour takes the new size, measured supplies the present one. They are
// the same for rows but usually differ for columns. Fails when the bar is not inside a table or
// has nothing on the wanted side.
int CHtmlResizeBarBase::FindNeighbour(CHtmlElement &neighbour, CHtmlElement &measured)
{
    const char type = GetPositionType();
    if (type != '0' && type != '1')
        return Failure;
    const int step = type == '0' ? -1 : 1;
    CHtmlElement line;
    CHtmlElement tableElement;
    if (m_element.GetSuperiorElementByTagName(m_columns ? "td" : "tr", line) != 0 ||
        line.GetSuperiorElementByTagName("table", tableElement) != 0)
        return Failure;
    CHtmlTable table;
    if (table.Attach(tableElement.GetHTMLElement()) != 0)
        return Failure;
    if (!m_columns)
    {
        CHtmlTableRow row;
        int index = 0;
        // A bar in row 3 with type '0' gets row 2; in row 0 the index would be -1 and is refused.
        if (row.Attach(line.GetHTMLElement()) != 0 || row.GetRowIndex(index) != 0 || index + step < 0 ||
            table.GetRow(index + step, neighbour) != 0)
            return Failure;
        return measured.Attach(neighbour.GetHTMLElement());
    }
    CHtmlTableCell cell;
    int column = 0;
    if (cell.Attach(line.GetHTMLElement()) != 0 || cell.GetColumnPosition(column) != 0 || column + step < 0 ||
        table.GetCol(column + step, neighbour) != 0)
        return Failure;
    // A col element has no box of its own in this engine: the column is measured at its cell in the
    // bar's row.
    CHtmlTableRow row;
    CHtmlElement rowElement;
    // Without a cell at that column in the bar's row, the col element itself is measured after
    // all.
    if (line.GetSuperiorElementByTagName("tr", rowElement) != 0 || row.Attach(rowElement.GetHTMLElement()) != 0 ||
        row.GetCellAtColumn(column + step, measured) != 0)
        return measured.Attach(neighbour.GetHTMLElement());
    return Success;
}

void CHtmlResizeBarBase::OnMouseUp(CHtmlEventObj *event, CBase *)
{
    if (m_dragging != 0 && m_indicator.GetHTMLElement() != nullptr)
    {
        const int position = Coordinate(event);
        // Brings the indicator to the release point, which may differ from the last move reported.
        MoveIndicator(position);
        CHtmlElement neighbour;
        CHtmlElement measured;
        HtmlRect box;
        if (FindNeighbour(neighbour, measured) == 0 && measured.GetBoundingRect(box) == 0)
        {
            const int size = m_columns ? box.right - box.left : box.bottom - box.top;
            const int moved = position - m_start;
            // The neighbour before the bar grows as the bar moves right or down, the one after it
            // shrinks. With size 200, start 300 and release at 340, type '0' gives 240 and type
            // '1' gives 160.
            const int wanted = GetPositionType() == '0' ? size + moved : size - moved;
            const std::string text = std::to_string(wanted) + "px";
            CHtmlStyle style;
            // A size of nothing or less would hide the neighbour for good: it is neither set nor kept.
            if (IsUsableSize(text) && neighbour.GetStyle(style) == 0)
            {
                if (m_columns)
                    style.SetWidth(text);
                else
                    style.SetHeight(text);
                RefPtr<CExtendData> client = AdoptRef(GetClientSection());
                // The format cannot be null here: FindNeighbour succeeds only with type '0' or
                // '1', and that is read from the format. The new section still belongs to the
                // format, so a further reference is taken instead of adopting it.
                if (!client)
                    client = KeepRef<CExtendData>(GetCtrlFormat()->AddSection(DataItem::ClientSection));
                client->SetString(SettingItem(), text);
                // Comes after the size is in the client section, since the call itself is given no
                // value.
                SaveCustomSettings();
            }
        }
    }
    // From here on the steps run for every release over the body, with or without a drag, so the
    // indicator, the flag and the capture are reset even when no size was set.
    CHtmlStyle style;
    if (m_indicator.GetHTMLElement() != nullptr && m_indicator.GetStyle(style) == 0)
        style.SetDisplay("none");
    m_dragging = 0;
    CHtmlDocument document;
    CHtmlElement body;
    if (m_element.GetDocument(document) == 0 && document.GetBody(body) == 0)
        body.ReleaseCapture();
}

// Having no saved size, an unusable one or no neighbour is not an error: the layout stays as the
// page defines it. The stored text gets the same check as in OnMouseUp.
std::int32_t CHtmlResizeBarBase::ApplyCustomSettings()
{
    const RefPtr<CExtendData> client = AdoptRef(GetClientSection());
    std::string text;
    if (!client || client->GetString(SettingItem(), text) != 0 || !IsUsableSize(text))
        return Success;
    CHtmlElement neighbour;
    CHtmlElement measured;
    CHtmlStyle style;
    if (FindNeighbour(neighbour, measured) != 0 || neighbour.GetStyle(style) != 0)
        return Success;
    return m_columns ? style.SetWidth(text) : style.SetHeight(text);
}

const CHtmlCtrlTypeRecord *CHtmlRowResizeBarCtrl::s_typeRecord = nullptr;

// The record stays null until this has run, and GetCtrlType passes it on, so registration belongs
// before the first use of the control.
void CHtmlRowResizeBarCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlRowResizeBarCtrl>(-1);
}

std::int32_t CHtmlRowResizeBarCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

const CHtmlCtrlTypeRecord *CHtmlColResizeBarCtrl::s_typeRecord = nullptr;

// The column bar has a record of its own; registering the row bar does not fill it.
void CHtmlColResizeBarCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlColResizeBarCtrl>(-1);
}

std::int32_t CHtmlColResizeBarCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}
