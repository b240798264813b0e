#pragma once

// The recordset behind a list control: builds the SELECT text from the control's format (the SELECT
// expression, the filter section's condition and an extra condition, the ordering), packs text and
// parameters into a request block and loads the result page's recordset, at once or on a data thread of
// the form's parser. It also answers the data grid's questions about related records and opens the
// sort-order dialog. The loaded records live in the object itself.

#include <cstdint>
#include <string>

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/RecordSetLoader.h"

class CDataDict;
class CExtendDataCollection;
class CExtendDataSection;
class CParser;
class CTableLink;

class CSqlSelect : public CRecordSet3
{
public:
    // The owner (the control) is not counted; it must outlive the select.
    explicit CSqlSelect(CBase *owner);
    ~CSqlSelect() override;

    std::int32_t SetFormat(CExtendData *format);
    // No reference added.
    CExtendData *GetFormat() const { return m_format.Get(); }
    CDataDict *GetDataDict() const { return m_dataDict; }
    void GetTableName(std::string &name);
    void GetFieldFormats(CExtendDataCollection &formats);
    int GetConditionMode();

    void SetExtraCondition(const std::string &joinOperator, const std::string &condition);
    void SetParameter(const std::string &name, const std::string &text);
    void SetObjectParameter(const std::string &name, CExtendData *value);
    void SetPageURL(const std::string &url) { m_pageURL = url; }
    const std::string &GetPageURL() const { return m_pageURL; }
    const std::string &GetSelectText() const { return m_selectText; }
    const std::string &GetRequestText() const { return m_requestText; }
    void SetRequestText(const std::string &text) { m_requestText = text; }
    const std::string &GetLastCondition() const { return m_conditionText; }
    // No reference added.
    CExtendDataSection *GetRequest() const { return m_request.Get(); }

    std::int32_t BuildCondition(std::string &text);
    std::int32_t GetText(std::string &text);
    std::int32_t IsConditionChanged();
    std::int32_t BuildRequest();
    std::int32_t Load(CRecordSetLoader::Callback callback, bool asynchronous);

    int IsOwnDict(const std::string &name);
    int IsRelatedDict(const std::string &name);
    int IsLinkedRecordInCondition(CTableLink *link);
    int SelectRelatedRecords(CTableLink *link, CRecordSet3 *recordSet);
    // chosen: the sort levels the person confirmed earlier (FieldProperty entries), shown instead of the
    // query's own; null shows the query's.
    std::int32_t ShowSortDialog(CExtendData *chosen = nullptr);
    // A new function section (the caller's reference), or null.
    CExtendDataSection *BuildFunctionCall();

private:
    CParser *OwnerParser();
    std::int32_t Evaluate(CExtendData *expression, std::string &text);
    // The base SELECT text, the aliases the link's table goes by in it, and the link condition; false when
    // the question cannot be asked (missing pieces, or a link value that is no literal of its field type).
    bool LinkQuery(CTableLink *link, bool addJoins, std::string &query);

    CBase *m_owner;
    RefPtr<CExtendData> m_format;
    CDataDict *m_dataDict = nullptr;
    RefPtr<CExtendDataSection> m_request;
    std::string m_pageURL;
    std::string m_requestText;
    std::string m_selectText;
    std::string m_joinOperator = "AND";
    std::string m_extraCondition;
    std::string m_conditionText;
    RefPtr<CExtendData> m_completionFlow;
    RefPtr<CNameValueList> m_parameters;
};
