#pragma once

// Bars in a table of a form page that resize the row (type 240) or the column (type 241) before or after
// them by mouse drag. A grey line follows the mouse while the button is down; on release the neighbour
// gets its new size, which is kept in the control's client settings and applied again when the page is
// next made.

#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"

// What both bars share; a bar works along one axis.
class CHtmlResizeBarBase : public CHtmlCtrl
{
public:
    static constexpr int kPositionType = 66001;

    std::int32_t OnCreate() override;
    std::int32_t ApplyCustomSettings() override;

    virtual void OnMouseUp(CHtmlEventObj *event, CBase *extra);
    virtual void OnMouseDown(CHtmlEventObj *event, CBase *extra);
    virtual void OnMouseMove(CHtmlEventObj *event, CBase *extra);

    bool IsDragging() const { return m_dragging != 0; }

protected:
    explicit CHtmlResizeBarBase(bool columns) : m_columns(columns) {}

private:
    // The mouse position along the bar's axis.
    int Coordinate(CHtmlEventObj *event);
    void MoveIndicator(int position);
    // The row or col element beside the bar that the position type names; -1 when there is none.
    int FindNeighbour(CHtmlElement &neighbour, CHtmlElement &measured);
    char GetPositionType();
    int SettingItem() const;

    bool m_columns;
    int m_start = -1;
    CHtmlElement m_indicator;
    int m_dragging = 0;
};

class CHtmlRowResizeBarCtrl : public CHtmlResizeBarBase
{
public:
    static constexpr std::int32_t kCtrlType = 240;
    static void RegisterCtrlType();

    CHtmlRowResizeBarCtrl() : CHtmlResizeBarBase(false) {}
    std::int32_t GetCtrlType() override;

private:
    static const CHtmlCtrlTypeRecord *s_typeRecord;
};

class CHtmlColResizeBarCtrl : public CHtmlResizeBarBase
{
public:
    static constexpr std::int32_t kCtrlType = 241;
    static void RegisterCtrlType();

    CHtmlColResizeBarCtrl() : CHtmlResizeBarBase(true) {}
    std::int32_t GetCtrlType() override;

private:
    static const CHtmlCtrlTypeRecord *s_typeRecord;
};
