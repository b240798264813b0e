#pragma once

// The drop-down grid of a combo box: a popup page whose table "MainTable" gets one row per choice of the
// combo box's item list. Rows under the mouse are highlighted, the arrow keys move the selection over the
// visible rows, the text typed into the combo box narrows the visible rows, and the chosen row goes back
// to the combo box through its script method "SetSelectedItem".

#include "BaseLib/HtmlDOM/PopupHtmlWnd.h"

#include <string>
#include <vector>

#include "BaseLib/Core/RefPtr.h"

class CExtendData;
class CHtmlEventObj;
class CHtmlGridItemCtrl;

class CPopupHtmlDataGrid : public CPopupHtmlWnd
{
public:
    // Match modes: the text begins with the filter, or contains it.
    static constexpr int kMatchPrefix = 1;
    static constexpr int kMatchContains = 0;

    struct Row
    {
        std::string value;
        std::string text;
        std::string rowID;
        bool visible = true;
    };

    ~CPopupHtmlDataGrid() override;
    // The row controls of the choices (a control owner with a page makes them), in row order.
    const std::vector<RefPtr<CHtmlGridItemCtrl>> &GetItemCtrls() const { return m_itemCtrls; }

    // The choices of the owner's format (its ItemSection list, and likeType for the match mode).
    void SetItems(CExtendData *format);
    int BuildItems();
    void Filter(const std::string &text);
    void ResetFilter();
    // Keys of the owner's input while the grid shows: Enter, Esc, Up, Down.
    void OnKeyDown(int keyCode);
    // The row (index into the rows) of the selection; -1 for none.
    int GetSelectedIndex() const { return m_selected; }
    void SelectRow(int index);
    const std::vector<Row> &GetRows() const { return m_rows; }
    // How many rows the last filtering looked at.
    int GetLastMatchCount() const { return m_matchCount; }
    int GetMatchMode() const { return m_matchMode; }
    int TrackPopup(bool show) override;
    void Resize();

protected:
    void OnDocumentReady() override;
    void showEvent(QShowEvent *event) override;

private:
    static void OnTableClick(CHtmlEventObj *event, void *data);
    static void OnTableMouseOver(CHtmlEventObj *event, void *data);
    static void OnTableMouseOut(CHtmlEventObj *event, void *data);
    int RowOfEvent(CHtmlEventObj *event);
    bool Matches(const Row &row) const;
    void ShowRow(int index, bool visible);
    void SetRowClass(int index, const char *cssClass);
    void NotifyOwner(int index);
    void FocusOwnerInput();

    std::vector<std::pair<std::string, std::string>> m_items;
    std::vector<Row> m_rows;
    std::vector<RefPtr<CHtmlGridItemCtrl>> m_itemCtrls;
    int m_selected = -1;
    int m_matchMode = kMatchPrefix;
    int m_matchCount = 0;
    std::string m_filter;
    bool m_ready = false;
};
