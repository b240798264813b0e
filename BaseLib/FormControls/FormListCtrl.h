#pragma once

// CHtmlFormListCtrl (type 1502, below the embedded form 1501): the list inside a form container. It
// fetches the list item's HTML and control format from a server page, builds the SELECT of the item's
// fields, requests one page of records on a data thread, and for every record inserts a copy of the item
// HTML before its own element with an embedded form showing the record. On the last page it can add an
// empty form for a new record. Its own element is the loading placeholder, hidden once a page shows.

#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/FormControls/EmbeddedFormCtrl.h"
#include "BaseLib/FormControls/FormListQuery.h"

#include <string>
#include <utility>
#include <vector>

class CParser;
class CRecordSet3;
class CServerPageJob;

class CHtmlFormListCtrl : public CHtmlFormCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 1502;
    static constexpr std::int32_t kPageServerPage = 2100;

    static CHtmlCtrl *Create();
    static void RegisterCtrlType();

    CHtmlFormListCtrl();
    ~CHtmlFormListCtrl() override;

    std::int32_t GetCtrlType() override;
    std::int32_t OnCreate() override;
    std::int32_t DetachAllEvents() override;

    void SetItemFormat(CExtendData *itemFormat);
    CExtendData *GetItemFormat() const { return m_itemFormat.Get(); }
    // 0 when the item's HTML and format arrived; -1 with the reason (the definition keeps what it had).
    virtual std::int32_t LoadItemFormat();
    // 0 when the request for the page started; -1 with the reason.
    virtual std::int32_t LoadPage(int pageIndex, int flag);
    std::int32_t AppendNewForm();
    CHtmlFormCtrl *GetFormAfter(const std::string &controlID);
    CHtmlFormCtrl *GetFormBefore(const std::string &controlID);
    CParser *FindFormParserOfElement(CHtmlElement &element);
    // The query parser, null when no factory made one.
    CParser *GetQueryParser() const { return m_queryParser.Get(); }
    std::size_t GetFormCount() const { return m_forms.size(); }
    CHtmlFormCtrl *GetForm(std::size_t index) const;
    CRecordSet3 *GetRecordSet() const { return m_recordSet.Get(); }

private:
    static void PageLoaded(CBase *requester, CServerPageJob *job);
    void OnPageLoaded(CServerPageJob *job);
    void EvaluateCallParameters();
    CHtmlFormCtrl *AddForm(CRecord3 *record);
    // The query's control format, null without a query.
    CExtendData *GetQueryFormat() const;
    // False, with the reason, when the list has no query parser.
    bool HasQuery();

    static const CHtmlCtrlTypeRecord *s_typeRecord;
    RefPtr<CExtendData> m_itemFormat;
    RefPtr<CParser> m_queryParser;
    // The same object's query side, null with it.
    IFormListQuery *m_query = nullptr;
    RefPtr<CRecordSet3> m_recordSet;
    std::vector<std::pair<std::string, RefPtr<CHtmlFormCtrl>>> m_forms;
    // The page last asked for: a reply to an earlier request (a second click on "next") is dropped.
    RefPtr<CServerPageJob> m_latestPageJob;
};
