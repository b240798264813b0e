#pragma once

// The entries of a drop-down list as controls, each bound to one option of the list: a fixed entry
// computes its value and text from its item record, a record entry shows one record of a recordset, and a
// data-source entry loads a recordset and puts one record entry per record in its own place. Item controls
// answer "bindingValue", "displayValue" and the record's field names as properties.

#include "BaseLib/HtmlCtrl/HtmlCtrl.h"

#include <cstdint>
#include <string>
#include <vector>

class CHtmlOptionElement;
class CHtmlSelectCtrl;
class CRecord3;
class CRecordSet3;
class CRecordSetLoader;
class CSqlSelect;

class CHtmlListItemCtrl : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 50160;
    // Registers the entry family: the base and its fixed, record and data-source kinds.
    static void RegisterCtrlTypes();

    std::int32_t GetCtrlType() override { return kCtrlType; }
    // The option shows what the entry computes, never the control data.
    std::int32_t UpdateDisplay() override { return Success; }
    virtual std::int32_t RefreshItem() { return Success; }
    // Takes the record (a new RUID when it has none), then shows it.
    virtual std::int32_t SetItemRecord(CExtendData *record);

    // The list is not counted: it owns its entries.
    void SetOwner(CHtmlSelectCtrl *owner) { m_owner = owner; }
    CHtmlSelectCtrl *GetOwner() const { return m_owner; }
    CExtendData *GetItemRecord() const { return m_itemRecord.Get(); }

protected:
    // 0 with the wrapper bound to the entry's option.
    int GetOption(CHtmlOptionElement &option);
    std::string EvaluateFor(CBase &evaluator, CExtendData *holder, bool &evaluated);

    CHtmlSelectCtrl *m_owner = nullptr;
    RefPtr<CExtendData> m_itemRecord;
};

class CHtmlListFixedItemCtrl : public CHtmlListItemCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 50161;
    std::int32_t GetCtrlType() override { return kCtrlType; }
    std::int32_t RefreshItem() override;
};

class CHtmlListRecordItemCtrl : public CHtmlListItemCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 50162;
    std::int32_t GetCtrlType() override { return kCtrlType; }
    std::int32_t RefreshItem() override { return Success; }
    std::int32_t GetProperty(const std::string &name, std::string &value) override;
    void SetRecord(CRecord3 *record);
    CRecord3 *GetRecord() const { return m_record.Get(); }

private:
    // The record's field by the entry's field index; false when there is none.
    bool FieldText(int index, std::string &value);

    RefPtr<CRecord3> m_record;
};

class CHtmlListDataSourceItemCtrl : public CHtmlListItemCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 50163;
    static constexpr std::int32_t kReloadOperation = 52401;

    // Out of line: the loader is only declared here.
    CHtmlListDataSourceItemCtrl();
    ~CHtmlListDataSourceItemCtrl() override;
    std::int32_t GetCtrlType() override { return kCtrlType; }
    std::int32_t RefreshItem() override;
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    std::int32_t ExecOperation(CExtendData *operand, std::int32_t operation) override;
    std::int32_t OnParentParametersChanged(CBase *sender, CBase *second, CExtendData *changedParameters,
                                           CExtendData *changedFields, CExtendData *changedControls,
                                           CTransaction *transaction) override;
    // One record entry per record, in order, where the entry's own option was; the own option goes.
    std::int32_t FillItems(CRecordSet3 *records);
    virtual std::int32_t OnRecordsetItemLoaded(CRecordSetLoader *loader);
    const std::vector<CHtmlListRecordItemCtrl *> &GetRecordItems() const { return m_recordItems; }

protected:
    // Loads the entry's recordset at once: 0 with the records, else -1 (the loading text stays).
    virtual std::int32_t LoadRecords(RefPtr<CRecordSet3> &records);
    CSqlSelect *GetLoader() const { return m_loader.Get(); }

private:
    std::int32_t ReloadContent();

    RefPtr<CSqlSelect> m_loader;
    // Owned by the list; the list drops them when this entry reloads.
    std::vector<CHtmlListRecordItemCtrl *> m_recordItems;
};
