// What makes the grid load again: its data condition built anew differs from the one of the last load.

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridParts.h"
#include "BaseLib/HttpClient/SqlSelect.h"

using namespace datagrid;

// The return value tells whether the grid has a condition to compare at all (1) or not (0); result
// carries the status of building it. A record set in the dictionary takes precedence, and the
// filter of the table properties is used only without one.
int CHtmlDataGridCtrl::BuildCurrentCondition(std::string &condition, std::int32_t &result)
{
    condition.clear();
    result = 0;
    const RefPtr<CExtendData> dictionary = Child(GetCtrlFormat(), kDataDictionarySection);
    // The type falls back to -1, so a dictionary that does not state it is treated like one of
    // another type: nothing to compare.
    if (!dictionary || IntOf(dictionary.Get(), kDsType, -1) != 1)
        return 0;
    if (const RefPtr<CExtendData> recordSet = Child(dictionary.Get(), kRecordSetSection))
    {
        RefPtr<CSqlSelect> builder = MakeRef<CSqlSelect>(this);
        if (builder->SetFormat(recordSet.Get()) != 0)
        {
            result = -1;
            // A format the builder refuses still returns 1, so the failure itself is compared with
            // the result of the last load.
            return 1;
        }
        if (builder->GetConditionMode() == 'C')
            return 0;
        std::string text;
        // The text is not used. GetText is called because GetLastCondition is read after it; if it
        // fails, the condition stays empty and result stays 0.
        if (builder->GetText(text) == 0)
            condition = builder->GetLastCondition();
        return 1;
    }
    const RefPtr<CExtendData> filter = AdoptRef(dictionary->FindItemByPath(kTablePropertySection, kFilterSection));
    if (!filter)
        return 0;
    result = BuildSqlCondition(filter.Get(), condition, nullptr, nullptr, nullptr, nullptr);
    return 1;
}

// Answers 1 when the status or the text differs from the last load. With "A=1" and status 0
// remembered, "a=1" with status 0 gives 0, since letter case is ignored, and "A=2" gives 1.
std::int32_t CHtmlDataGridCtrl::IsDataConditionChanged()
{
    std::string condition;
    std::int32_t result = 0;
    if (BuildCurrentCondition(condition, result) == 0)
        return 0;
    return result != m_query.ConditionResult() || !EqualsNoCase(condition, m_query.Condition()) ? 1 : 0;
}

// The base class goes first, and any answer but Success ends the handling. Only the table filter
// is looked at here, not a record set, and a changed condition loads the first page at once
// instead of waiting for a transaction.
std::int32_t CHtmlDataGridCtrl::OnDataChanged(std::int32_t kind, CBase *source, CBase *second, CExtendData *data)
{
    const std::int32_t answer = CHtmlCtrl::OnDataChanged(kind, source, second, data);
    if (answer != Success)
        return answer;
    const RefPtr<CExtendData> dictionary = Child(GetCtrlFormat(), kDataDictionarySection);
    const RefPtr<CExtendData> filter =
        AdoptRef(dictionary ? dictionary->FindItemByPath(kTablePropertySection, kFilterSection) : nullptr);
    // A filter can come only from a dictionary, so testing the filter first also makes sure that
    // the dictionary exists.
    if (!filter || IntOf(dictionary.Get(), kDsType, -1) != 1)
        return answer;
    std::string condition;
    BuildSqlCondition(filter.Get(), condition, nullptr, nullptr, nullptr, nullptr);
    if (!EqualsNoCase(condition, m_query.Condition()))
        LoadData(0, nullptr);
    return answer;
}

std::int32_t CHtmlDataGridCtrl::OnParentParametersChanged(CBase *sender, CBase *second, CExtendData *changedParameters,
                                                          CExtendData *changedFields, CExtendData *changedControls,
                                                          CTransaction *transaction)
{
    // A change that names the grid itself as sender or second object is left alone, before even
    // the base class sees it; otherwise the grid's own change could make it load again.
    if (sender == this || second == this)
        return Success;
    const std::int32_t answer = CHtmlCtrl::OnParentParametersChanged(sender, second, changedParameters, changedFields,
                                                                     changedControls, transaction);
    if (answer != Success)
        return answer;
    std::string condition;
    std::int32_t result = 0;
    if (BuildCurrentCondition(condition, result) == 0)
        return Success;
    if (result == m_query.ConditionResult() && EqualsNoCase(condition, m_query.Condition()))
        return Success;
    const RefPtr<CExtendData> dictionary = Child(GetCtrlFormat(), kDataDictionarySection);
    // With a record set the new condition is handed to the query now, ahead of the load. With a
    // plain filter the query keeps the old one at this point.
    if (Child(dictionary.Get(), kRecordSetSection).Get() != nullptr)
    {
        m_query.SetCondition(condition, result);
    }
    // The load is put off until the transaction commits; kLoadFirstPage is the operation that
    // ExecOperation turns into LoadData(0). Without a transaction no load is queued here.
    if (transaction != nullptr)
        transaction->AddCommitOperation(this, nullptr, kLoadFirstPage);
    return Success;
}
