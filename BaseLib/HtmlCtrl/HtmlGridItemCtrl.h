#pragma once

// The rows of a drop-down grid as controls, each bound to one table row: a fixed row shows the text its
// expression gives, a record row shows one field of a record, and a data-source row loads a recordset on a
// data thread and puts one record row per record before itself. Rows can be hidden and shown, matched
// against typed text, and a data-source row filters its record rows as the typed text grows and shrinks.

#include "BaseLib/HtmlCtrl/HtmlCtrl.h"

#include <cstdint>
#include <string>
#include <vector>

class CHtmlTable;
class CRecord3;
class CRecordSet3;
class CRecordSetLoader;
class CSqlSelect;

class CHtmlGridItemCtrl : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 50170;
    // Where CreateGridItem puts the new row: before or after the reference row.
    static constexpr int kBeforeRow = 11;
    static constexpr int kAfterRow = 12;
    // Match modes: the value begins with the text, or contains it.
    static constexpr int kContains = 0;
    static constexpr int kBeginsWith = 1;

    static void RegisterCtrlTypes();
    // A control of the type (a row kind) on a new row of the table, before or after the reference row (at
    // the end without one), with the owner and the item record; one reference for the caller, or null.
    static CHtmlGridItemCtrl *CreateGridItem(CHtmlCtrl *owner, CHtmlTable &table, std::int32_t type,
                                             CExtendData *itemRecord, int positionKind,
                                             CHtmlGridItemCtrl *referenceRow);

    std::int32_t GetCtrlType() override { return kCtrlType; }
    // The row shows what the entry computes, never the control data.
    std::int32_t UpdateDisplay() override { return Success; }
    // 1 when the property's value begins with the text (or, in kContains, contains it), else 0.
    virtual int Match(const std::string &propertyName, const std::string &text, int matchMode);
    virtual std::int32_t RefreshOnDropDown() { return Success; }
    virtual CHtmlGridItemCtrl *FindByElementID(const std::string &id);
    virtual std::int32_t RefreshItem() { return Success; }

    std::int32_t SetItemRecord(CExtendData *record);
    // The owner (the drop-down control) is not counted.
    void SetOwner(CHtmlCtrl *owner) { m_owner = owner; }
    CHtmlCtrl *GetOwner() const { return m_owner; }
    CExtendData *GetItemRecord() const { return m_itemRecord.Get(); }
    // 0, or -1 when the row's style cannot be read.
    std::int32_t ShowRow(int show);
    int IsRowVisible() const { return m_visible; }
    // 0 with the row's index in its table.
    int GetRowIndex(int &index);

protected:
    // A new cell at the end of the row.
    int AppendCell(CHtmlElement &cell);

    int m_visible = 1;
    CHtmlCtrl *m_owner = nullptr;
    RefPtr<CExtendData> m_itemRecord;
};

class CHtmlGridFixedItemCtrl : public CHtmlGridItemCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 50171;
    std::int32_t GetCtrlType() override { return kCtrlType; }
    std::int32_t GetProperty(const std::string &name, std::string &value) override;
    std::int32_t RefreshItem() override;
};

class CHtmlGridRecordItemCtrl : public CHtmlGridItemCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 50172;
    std::int32_t GetCtrlType() override { return kCtrlType; }
    std::int32_t GetProperty(const std::string &name, std::string &value) override;
    void SetRecord(CRecord3 *record);

private:
    bool FieldText(int index, std::string &value);

    RefPtr<CRecord3> m_record;
};

class CHtmlGridDataSourceItemCtrl : public CHtmlGridItemCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 50173;

    // Out of line: the loader is only declared here.
    CHtmlGridDataSourceItemCtrl();
    ~CHtmlGridDataSourceItemCtrl() override;
    std::int32_t GetCtrlType() override { return kCtrlType; }
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    std::int32_t OnParentParametersChanged(CBase *sender, CBase *second, CExtendData *changedParameters,
                                           CExtendData *changedFields, CExtendData *changedControls,
                                           CTransaction *transaction) override;
    // Filters the record rows; 1 when one of them is visible afterwards, else 0.
    int Match(const std::string &propertyName, const std::string &text, int matchMode) override;
    std::int32_t RefreshOnDropDown() override;
    CHtmlGridItemCtrl *FindByElementID(const std::string &id) override;
    std::int32_t RefreshItem() override;

    // One record row per record before this row, filtered as the stored text says; this row hides.
    std::int32_t FillRows(CRecordSet3 *records);
    std::int32_t OnRecordsetItemLoaded(CRecordSetLoader *loader);
    void ResetFilter();
    int GetSubRowCount() const { return static_cast<int>(m_rows.size()); }
    CHtmlGridItemCtrl *GetSubRow(int index) const;
    // How many rows the last filtering pass matched.
    int GetLastMatchCount() const { return m_matchCount; }
    bool IsReloadNeeded() const { return m_reloadNeeded; }

protected:
    // Starts the load on a data thread; 0 when started (the rows come with the completion), else -1.
    virtual std::int32_t StartLoad();
    CSqlSelect *GetLoader() const { return m_loader.Get(); }

private:
    std::int32_t Reload();
    void ShowLoadingCell();
    int MatchRow(CHtmlGridItemCtrl *row, const std::string &propertyName, const std::string &text, int matchMode);

    bool m_reloadNeeded = false;
    RefPtr<CSqlSelect> m_loader;
    std::vector<RefPtr<CHtmlGridItemCtrl>> m_rows;
    int m_matchMode = kBeginsWith;
    std::string m_filter;
    std::string m_filterProperty;
    int m_matchCount = 0;
};
