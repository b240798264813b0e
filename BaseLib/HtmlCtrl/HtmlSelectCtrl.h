#pragma once

// The drop-down list control (type 63) on a select element: its options come from the page, from the
// format's item list, or from a table of a server data source; script code can fill it with font names,
// font sizes or single items. The selected option's value is the binding value, its text the display value.

#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"

#include <string>
#include <vector>

class CHtmlListItemCtrl;
class CHtmlOptionElement;
class CHtmlSelectElement;

class CHtmlSelectCtrl : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 63;
    static constexpr std::int32_t kReloadOperation = 52153;
    // Item sources (format kind).
    static constexpr int kPageOptions = 1;
    static constexpr int kItemList = 3;

    static void RegisterCtrlType();

    std::int32_t OnCreate() override;
    std::int32_t GetCtrlType() override;
    std::int32_t SetBindingText(const std::string &text) override;
    // A value one option has is shown as that option's text; any other through the show switch.
    std::int32_t ValueToDisplay(std::string &text) override;
    std::int32_t ExecOperation(CExtendData *operand, std::int32_t operation) override;
    std::int32_t OnParentParametersChanged(CBase *sender, CBase *second, CExtendData *changedParameters,
                                           CExtendData *changedFields, CExtendData *changedControls,
                                           CTransaction *transaction) override;
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;

    std::int32_t LoadItems();
    std::int32_t RebuildShowSwitch();
    // An option before the index (-1: at the end) with value and id = value; 0, or -1.
    // The option's value and text; created, when given, is bound to the new option.
    std::int32_t AddOption(int index, const std::string &value, const std::string &text,
                           CHtmlElement *created = nullptr);
    int GetItemCount();
    // The SELECT text of the format's table: 0, or -1 with the reason.
    std::int32_t BuildSelectText(CExtendData *table, std::string &sql, std::string &condition, bool &twoFields);

    void OnSelectChange(CHtmlEventObj *event, CBase *extra);

    // Entries of the item list as controls, each on an option of its own and kept by the list.
    // Out of line: the entry controls are only declared here.
    CHtmlSelectCtrl();
    ~CHtmlSelectCtrl() override;
    std::int32_t DetachAllEvents() override;
    std::int32_t GetProperty(const std::string &name, std::string &value) override;
    // A control of an entry type on a new option before the index (-1: at the end); null when none is made.
    CHtmlListItemCtrl *CreateItemCtrl(std::int32_t type, CExtendData *itemRecord, int index);
    // The index of the first option of the entry's record; -1 when none shows it.
    int FindItemOptionIndex(CExtendData *itemRecord);
    // The entry's option leaves the list and the list lets the control go.
    void RemoveItemCtrl(CHtmlListItemCtrl *item);
    // The entry control of the selected option, or of the option at the index; null for a plain option.
    CHtmlListItemCtrl *GetSelectedItemCtrl();
    CHtmlListItemCtrl *GetItemCtrlAt(int index);
    const std::vector<RefPtr<CHtmlListItemCtrl>> &GetItemCtrls() const { return m_itemCtrls; }
    // Every option goes, and with it every entry control.
    void ClearItems();
    std::int32_t LoadDataDictionaryFields(const std::string &dictionary, const std::string &flag,
                                          const std::string &fieldTypes);

protected:
    using Rows = std::vector<std::vector<std::string>>;
    // The server's rows for the SELECT text; 0, or -1 with the data source's error text.
    virtual std::int32_t SelectRows(const std::string &sql, const std::string &dataSourceID, Rows &rows);

private:
    std::int32_t LoadItemList();
    std::int32_t LoadTable(CExtendData *table);
    bool SelectedOption(std::string &value, std::string &text);
    // Takes the item control out of the page parser's control list.
    void ForgetItemCtrl(CHtmlListItemCtrl *item);

    static const CHtmlCtrlTypeRecord *s_typeRecord;
    std::string m_condition;
    std::vector<RefPtr<CHtmlListItemCtrl>> m_itemCtrls;
};
