#pragma once

// The drop-down grid of a combo box: a popup page whose table "MainTable" gets one row control per entry of
// the combo box's item list (a data-source entry puts one row per loaded record before its own row). Rows
// under the mouse are highlighted, the arrow keys move the selection over the visible rows, the text typed
// into the combo box narrows the visible rows, and the chosen row control goes back to the combo box
// through its script method "SetSelectedItem".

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

    ~CPopupHtmlDataGrid() override;

    // The entries of the owner's format (its ItemSection list, and likeType for the match mode).
    void SetItems(CExtendData *format);
    // Rebuilds the rows from the entries; 0.
    int BuildItems();
    // The row controls of the entries, in row order (a data-source entry is one control with its records).
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    CHtmlGridItemCtrl *GetItem(int index) const;
    const std::vector<RefPtr<CHtmlGridItemCtrl>> &GetItemCtrls() const { return m_items; }
    // The control of a row, records of data-source entries included; null when no control has it.
    CHtmlGridItemCtrl *FindItemByRowID(const std::string &rowID) const;
    // Highlights the control's row (null: none); 0.
    int SelectItem(CHtmlGridItemCtrl *item);
    CHtmlGridItemCtrl *GetSelectedItem() const { return m_selected.Get(); }

    void Filter(const std::string &text);
    void ResetFilter();
    // Keys of the owner's input while the grid shows: Enter, Esc, Up, Down.
    void OnKeyDown(int keyCode);
    // How many rows the last filtering looked at.
    int GetLastMatchCount() const { return m_matchCount; }
    int GetMatchMode() const { return m_matchMode; }
    int TrackPopup(bool show) override;
    // Sized to its shown rows under the owner's box; hidden when typed text left no row to show.
    void Resize();
    // Typed text hid every row the list has.
    bool FilteredEveryRowAway();

protected:
    void OnDocumentReady() override;
    void showEvent(QShowEvent *event) override;

private:
    static void OnTableClick(CHtmlEventObj *event, void *data);
    static void OnTableMouseOver(CHtmlEventObj *event, void *data);
    static void OnTableMouseOut(CHtmlEventObj *event, void *data);
    // The id of the nearest row at or above the event's source; empty without one.
    std::string RowIDOfEvent(CHtmlEventObj *event);
    void SetRowClass(CHtmlGridItemCtrl *item, const char *cssClass);
    void SetRowClass(const std::string &rowID, const char *cssClass);
    // The nearest visible row after (step 1) or before (step -1) the selected one; the first visible row
    // of "MainTable" without a selection.
    CHtmlGridItemCtrl *NextVisibleItem(int step);
    int MatchItem(CHtmlGridItemCtrl *item);
    void AddItem(int type, CExtendData *record);
    void NotifyOwner(CHtmlGridItemCtrl *item);
    void FocusOwnerInput();
    void DropItems();

    std::vector<RefPtr<CExtendData>> m_records;
    std::vector<RefPtr<CHtmlGridItemCtrl>> m_items;
    RefPtr<CHtmlGridItemCtrl> m_selected;
    int m_matchMode = kMatchPrefix;
    int m_matchCount = 0;
    std::string m_filter;
    bool m_ready = false;
};
