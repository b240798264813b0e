#pragma once

// The selection control (type 181): a data grid whose rows are the items of an extend-data record the
// control holds (the selected-items record), found along an item path. Program flows load the record from
// the format's expressions, append, insert and delete items, redraw the selected one and open a setup
// form for it; the record itself is the control's "ctrlFmt" object, so a form can save it with its data.

#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"

#include <cstdint>
#include <map>
#include <string>

class CHtmlSelectedItemCtrl;

class CHtmlSelectionCtrl : public CHtmlDataGridCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 181;

    static void RegisterCtrlType();

    CHtmlSelectionCtrl();
    ~CHtmlSelectionCtrl() override;

    std::int32_t GetCtrlType() override;
    std::int32_t OnCreate() override;
    CBase *GetObjectProperty(const std::string &name) override;
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    std::int32_t DetachAllEvents() override;

    // Inserts a row for the item record at the position among the data rows (-1 appends) and binds the
    // row item to it; the binding's result, -1 when the grid has no details table.
    std::int32_t InsertItemRow(int position, CExtendData *itemRecord, CHtmlSelectedItemCtrl *item);
    // The rows again from the held record and item path.
    void RebuildItems();
    // "Load": the record and item path from the format's expressions, then the rows.
    std::int32_t Load();

    CExtendData *GetSelectedItems() const { return m_selectedItems.Get(); }
    const std::string &GetItemPath() const { return m_itemPath; }
    // The row item of the selected row; null without one (no reference added).
    CHtmlSelectedItemCtrl *FindSelectedItemRow();

protected:
    // Shows the setup form modally with the item record (null for none) as "ctrlFmt"; 1 when confirmed.
    virtual int ShowSetupDialog(const std::string &url, CExtendData *itemRecord);

private:
    std::int32_t SetupSelectedItem(CExtendData *parameters);
    std::int32_t AppendItem(CExtendData *parameters);
    std::int32_t InsertItem(CExtendData *parameters);
    std::int32_t DeleteSelectedItem(CBase *caller, CExtendData *parameters, CExtendData *flowParameters,
                                    CExtendData *localVariables, std::int32_t flag, CBase *runningFlow);
    void ForgetRows();

    std::string m_itemPath;
    RefPtr<CExtendData> m_selectedItems;
    // The selected-item row of each data row, by row id; the grid's own list keeps plain row items.
    std::map<std::string, RefPtr<CHtmlSelectedItemCtrl>> m_itemRows;
    static const CHtmlCtrlTypeRecord *s_typeRecord;
};

// Inserts the item into the section's children at the index (clamped to the ends); the section holds it.
void InsertChildPointerAt(CExtendData *section, int index, CExtendData *item);

// Registers type 181 and its row item type 50155.
void RegisterHtmlSelectionCtrlType();
