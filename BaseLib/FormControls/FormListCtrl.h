#pragma once

// CHtmlFormListCtrl (type 1502, below the embedded form 1501): the list inside a form container. It
// fetches the list item's HTML and control format from a server page, builds the SELECT of the item's
// fields, requests one page of records on a data thread, and for every record inserts a copy of the item
// HTML before its own element with an embedded form showing the record. On the last page it can add an
// empty form for a new record. Its own element is the loading placeholder, hidden once a page shows.

#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/FormControls/EmbeddedFormCtrl.h"

#include <string>
#include <utility>
#include <vector>

class CHtmlFormListCtrl;
class CRecordSet3;
class CServerPageJob;

// The query side of a form list: the item format's parameters, its data dictionary and the SELECT text.
// Not registered as a parser type; page, desktop and address are its list's page's.
class CFormListParser : public CPageParser
{
public:
    explicit CFormListParser(CHtmlFormListCtrl *list) : m_list(list) {}
    ~CFormListParser() override;

    const CParserTypeRecord *GetParserType() override { return nullptr; }
    CParser *GetParentParser() override;
    CParserHostDriver *GetHostDriver() override;
    std::string GetSystemURL() override;
    std::string GetDesktopID() override;
    std::string GetDesktopRegKey() override;
    // The dictionary the format's master table names; null when a step is missing.
    CDataDict *GetListDataDict();
    // 0 with the SELECT text built, -1 with the reason.
    std::int32_t BuildSelect();
    const std::string &GetSelectText() const { return m_selectText; }
    const std::string &GetWhereText() const { return m_whereText; }
    // The fields the SELECT asks for, in its order.
    const std::vector<std::string> &GetSelectedFields() const { return m_selectedFields; }
    void DetachList() { m_list = nullptr; }

private:
    std::string m_selectText;
    std::string m_whereText;
    std::vector<std::string> m_selectedFields;
    CHtmlFormListCtrl *m_list;
};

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
    CFormListParser *GetQueryParser() const { return m_queryParser.Get(); }
    std::size_t GetFormCount() const { return m_forms.size(); }
    CHtmlFormCtrl *GetForm(std::size_t index) const;
    CRecordSet3 *GetRecordSet() const { return m_recordSet.Get(); }

private:
    static void PageLoaded(CBase *requester, CServerPageJob *job);
    void OnPageLoaded(CServerPageJob *job);
    void EvaluateCallParameters();
    CHtmlFormCtrl *AddForm(CRecord3 *record);

    static const CHtmlCtrlTypeRecord *s_typeRecord;
    RefPtr<CExtendData> m_itemFormat;
    RefPtr<CFormListParser> m_queryParser;
    RefPtr<CRecordSet3> m_recordSet;
    std::vector<std::pair<std::string, RefPtr<CHtmlFormCtrl>>> m_forms;
    // The page last asked for: a reply to an earlier request (a second click on "next") is dropped.
    RefPtr<CServerPageJob> m_latestPageJob;
};
