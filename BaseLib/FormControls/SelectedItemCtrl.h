#pragma once

// The row item of the selection control (type 50155): a grid row item whose record is one item of the
// control's selected-items record, an extend-data section. Cells read the item's children by text path;
// the item record is never written from the row.

#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridItem.h"

#include <cstdint>
#include <string>
#include <vector>

class CHtmlSelectedItemCtrl : public CHtmlDataGridItem
{
public:
    static constexpr std::int32_t kCtrlType = 50155;

    static void RegisterCtrlType();

    CHtmlSelectedItemCtrl();
    ~CHtmlSelectedItemCtrl() override;

    std::int32_t GetCtrlType() override;
    CBase *GetObjectProperty(const std::string &name) override;
    std::int32_t Refresh(CBase *context) override;
    std::int32_t SetFieldValue(const std::string &name, const std::string &value) override;
    std::int32_t GetFieldValue(const std::string &name, std::string &value) override;

    // Binds the item to the row of the grid and holds the item record; the binding's result.
    int AttachToRow(CHtmlElement &row, CHtmlDataGridCtrl *grid, CExtendData *itemRecord);
    void SetItemRecord(CExtendData *record) { m_itemRecord = KeepRef(record); }
    CExtendData *GetItemRecord() const { return m_itemRecord.Get(); }

    // Draws the row's cells from the item record (display mode) or takes the edit controls' values into the
    // cells (edit mode, the record untouched).
    std::int32_t BuildRowHtml(const std::vector<CExtendData *> &columns, int mode);

protected:
    int NextCellNumber() override;
    bool DrawsRowStatus() const override { return false; }

private:
    RefPtr<CExtendData> m_itemRecord;
    static const CHtmlCtrlTypeRecord *s_typeRecord;
};

void RegisterHtmlSelectedItemCtrlType();
