#pragma once

// CHtmlFormContainerCtrl (type 1500): records shown as a list of complete forms with a page navigator.
// It makes one form list (type 1502) inside its container part and hands it the list-item format of
// its own format; the list loads pages and writes the page numbers into the container's control data,
// after which the container redraws its navigator (inner controls identified by their kind).

#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"

#include <string>
#include <vector>

class CHtmlFormListCtrl;
class CParser;

class CHtmlFormContainerCtrl : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 1500;
    static constexpr int kDefaultPageSize = 10;
    // Replayed by a committed transaction: the first page loads for the changed data condition.
    static constexpr std::int32_t kLoadFirstPageOperation = 52401;
    // Navigator kinds (insideControlID).
    enum NavigatorKind
    {
        kFirstPageButton = 1,
        kPrevPageButton = 2,
        kNextPageButton = 3,
        kLastPageButton = 4,
        kTotalCountField = 5,
        kPageSizeField = 6,
        kCurrentPageField = 7,
        kPageCountField = 8,
        kPageInput = 10,
        kGoToPageButton = 11,
    };

    static void RegisterCtrlType();

    CHtmlFormContainerCtrl();
    ~CHtmlFormContainerCtrl() override;

    std::int32_t GetCtrlType() override;
    std::int32_t OnCreate() override;
    void OnClick(CHtmlEventObj *event, CBase *extra) override;
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    std::int32_t DetachAllEvents() override;
    // A change of the page's parameters that changes the data condition loads the first page again when the
    // transaction commits (at once without one).
    std::int32_t OnParentParametersChanged(CBase *sender, CBase *second, CExtendData *changedParameters,
                                           CExtendData *changedFields, CExtendData *changedControls,
                                           CTransaction *transaction) override;
    std::int32_t ExecOperation(CExtendData *operand, std::int32_t operation) override;

    // Every form list loads that page: 0 when all requests started, -1 (with the list's reason) when one
    // did not or the page is outside the query's pages.
    std::int32_t LoadPage(int pageIndex, int flag);
    void UpdatePager();
    int GetPageNo();
    int GetTotalRecordCount();
    int GetPageSize();
    int GetPageCount();
    int GetSavedPageSize();
    std::int32_t ReadPageSizeSetting(std::string &text);
    void GetInnerControlIDs(int kind, std::vector<std::string> &ids);
    // Borrowed; null when the area has no such control.
    CExtendData *FindInnerControlFormat(const std::string &areaName, const std::string &controlID);
    int GetContainerElement(CHtmlElement &element);
    // The parser of the form holding the document's active element; null when none.
    CParser *GetActiveFormParser();
    // 1 when the data condition differs from the one held; the new one is held from then on.
    int IsDataConditionChanged();
    CHtmlFormListCtrl *GetFormList(std::size_t index) const;
    std::size_t GetFormListCount() const { return m_formLists.size(); }

private:
    // The data condition of the format's dictionary now: false when there is none to compare (no
    // dictionary of kind 1, or a statement whose condition mode is 'C').
    bool BuildDataCondition(std::string &condition, int &result);
    bool DiffersFromHeld(const std::string &condition, int result) const;
    CExtendData *PageSection();
    int ReadPageItem(int item);

    static const CHtmlCtrlTypeRecord *s_typeRecord;
    std::vector<RefPtr<CHtmlFormListCtrl>> m_formLists;
    char m_loadType = 'A';
    std::string m_heldCondition;
    int m_heldConditionResult = -1;
    // Built by a parameter change, held once its transaction commits.
    std::string m_pendingCondition;
    int m_pendingConditionResult = -1;
};

// Registers the container (1500), the embedded form (1501) and the form list (1502).
void RegisterHtmlFormContainerCtrlType();
