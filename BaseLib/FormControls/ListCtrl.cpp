/*
 * A data grid used as a plain list of values, whose rows stand for one bound text of values joined
 * by a separator. On creation UpdateDisplay splits the bound text and adds a row per piece. After
 * the append and delete methods, SyncBindingValue joins the rows again and writes the text back in
 * a transaction. AddItem keeps values unique, ignoring case, on both paths.
 */
#include "BaseLib/FormControls/ListCtrl.h"

#include "BaseLib/BaseClass/BaseFunctionText.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridItem.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridParts.h"

#include <vector>

const CHtmlCtrlTypeRecord *CHtmlListCtrl::s_typeRecord = nullptr;

void CHtmlListCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlListCtrl>(CHtmlDataGridCtrl::kCtrlType);
}

void RegisterHtmlListCtrlType()
{
    CHtmlListCtrl::RegisterCtrlType();
}

std::int32_t CHtmlListCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

std::int32_t CHtmlListCtrl::AddItem(int position, const std::string &value)
{
    const int count = GetItemCount();
    for (int index = 0; index < count; ++index)
    {
        // Each index gets a fresh row object, so nothing read from one row carries over to the
        // next.
        const RefPtr<CHtmlDataGridItem> row = MakeRef<CHtmlDataGridItem>();
        std::string listed;
        // A value already listed counts as success without a new row: with "abc" present, "ABC"
        // adds nothing.
        if (GetRowItem(index, row.Get()) == Success && row->GetColumnValue(0, listed) == Success &&
            EqualsNoCase(listed, value))
            return Success;
    }
    // Only this copy is converted for display; the original value is still needed for the cell
    // below.
    std::string display = value;
    ValueToDisplay(display);
    CHtmlDataGridItem *item = InsertRecordItem(position, nullptr);
    if (item == nullptr)
        return Failure;
    // Values are the user's: shown as text, never run as markup.
    item->SetCellHtml(0, datagrid::HtmlText(display));
    // Stores the unconverted value beside the display text, so the two may differ.
    item->SetCellItemValue(0, value);
    return Success;
}

std::string CHtmlListCtrl::JoinedRowValues()
{
    std::string joined;
    const int count = GetItemCount();
    for (int index = 0; index < count; ++index)
    {
        const RefPtr<CHtmlDataGridItem> row = MakeRef<CHtmlDataGridItem>();
        std::string value;
        // Rows that cannot be read, are not found by their control ID or hold an empty value are
        // left out of the joined text.
        if (GetRowItem(index, row.Get()) != Success || FindItem(row->GetCtrlID()) == nullptr ||
            row->GetColumnValue(0, value) != Success || value.empty())
            continue;
        // The separator goes in only once something is joined. With ";" the values a, empty and b
        // give "a;b", and a leading empty row gives no leading separator.
        joined += joined.empty() ? value : m_separator + value;
    }
    return joined;
}

std::int32_t CHtmlListCtrl::SyncBindingValue()
{
    const std::string joined = JoinedRowValues();
    std::string binding;
    GetBindingValue(binding);
    // No transaction is opened when the rows already match the bound text, ignoring case.
    if (EqualsNoCase(joined, binding))
        return Success;
    const RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
    if (SetBindingValue(joined, transaction.Get()) == Success)
        transaction->Commit();
    else
        transaction->Rollback();
    return Success;
}

std::int32_t CHtmlListCtrl::OnCreate()
{
    const std::int32_t created = CHtmlDataGridCtrl::OnCreate();
    // Follows the base's creation, as the rows are inserted into the grid it sets up.
    UpdateDisplay();
    return created;
}

std::int32_t CHtmlListCtrl::UpdateDisplay()
{
    std::string binding;
    GetBindingValue(binding);
    if (binding.empty())
        return Success;
    std::vector<std::string> pieces;
    SplitStringByText(binding.c_str(), static_cast<int>(binding.size()), m_separator.c_str(), pieces);
    // Adds to the rows present and removes none. Values already listed are skipped by AddItem, so
    // a second call with the same text does not double them.
    for (const std::string &piece : pieces)
        AddItem(-1, piece);
    return Success;
}

std::int32_t CHtmlListCtrl::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                         CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                         CBase *runningFlow)
{
    if (EqualsNoCase(methodName, "AppendItem"))
    {
        CExtendData *parameter = GetCallParameter(0, parameters);
        if (parameter == nullptr)
        {
            SetErrorMessage("向" + GetCaption() + "追加项目时没有提供项目的绑定值");
            return Failure;
        }
        const std::int32_t result = AddItem(-1, parameter->GetString(callparam::kFieldValue));
        // Runs whatever AddItem returned; the caller is given AddItem's result.
        SyncBindingValue();
        return result;
    }
    if (EqualsNoCase(methodName, "DeleteSelectedItem"))
    {
        // The base deletes the row first, so the text joined afterwards holds only the remaining
        // values. If it fails, the bound text is not touched.
        if (CHtmlDataGridCtrl::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag,
                                            runningFlow) != Success)
            return Failure;
        return SyncBindingValue();
    }
    // All other methods go to the grid unchanged, with no write to the bound text from here.
    return CHtmlDataGridCtrl::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag,
                                           runningFlow);
}
