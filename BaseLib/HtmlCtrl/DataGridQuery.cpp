/*
 * Turns a grid's data dictionary into SELECT text and packs that text into a request for the
 * server. BuildSelect has two routes: a record-set section goes through the SELECT builder, while
 * a table-property section is put together here from its fields, filter and order. PrepareFetch
 * then takes the text, data source and server name that BuildSelect filled in, and adds the source
 * and page URL. The builder, the condition and its result outlive a call, so what a later build or
 * fetch does depends on the earlier ones.
 */
#include "BaseLib/HtmlCtrl/DataGridQuery.h"

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridParts.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/HttpClient/SqlSelect.h"

using namespace datagrid;

namespace
{
constexpr int kDesktopID = 1;
constexpr int kSQL = 3001;
constexpr int kGridResultPage = 2100;
} // namespace

// The owner is held by reference and must outlive this object.
CDataGridQuery::CDataGridQuery(CHtmlBase &owner) : m_owner(owner) {}

CDataGridQuery::~CDataGridQuery() = default;

void CDataGridQuery::SetCondition(const std::string &condition, std::int32_t result)
{
    m_condition = condition;
    m_conditionResult = result;
}

void CDataGridQuery::ForgetCondition()
{
    // Returns to the starting state: -1 is also the result's initial value.
    m_condition.clear();
    m_conditionResult = -1;
}

// The record-set section wins when both sections are present. With neither, Failure comes back and
// the output strings stay as the caller passed them.
std::int32_t CDataGridQuery::BuildSelect(CExtendData *dictionary, std::string &select, std::string &dataSourceID,
                                         std::string &serverName)
{
    std::int32_t result = CBase::Failure;
    if (const RefPtr<CExtendData> recordSet = Child(dictionary, kRecordSetSection))
    {
        // The builder is kept only after both its format and its first text succeeded, so a failed
        // first build starts again with a fresh one. Later calls ask the kept builder for new text
        // without handing it the record set again.
        if (!m_builder)
        {
            RefPtr<CSqlSelect> builder = MakeRef<CSqlSelect>(&m_owner);
            if (builder->SetFormat(recordSet.Get()) == 0 && builder->GetText(select) == 0)
            {
                m_condition = builder->GetLastCondition();
                result = 0;
                m_conditionResult = 0;
                m_builder = builder;
            }
            else
            {
                m_owner.SetErrorMessage(builder->GetErrorMessage());
                select.clear();
            }
        }
        else
        {
            result = m_builder->GetText(select) == 0 ? 0 : -1;
            if (result == 0)
                m_condition = m_builder->GetLastCondition();
            else
                m_owner.SetErrorMessage(m_builder->GetErrorMessage());
            m_conditionResult = result;
        }
        if (result == 0 && m_builder && m_builder->GetDataDict() != nullptr)
            dataSourceID = m_builder->GetDataDict()->GetDataSourceID();
        return result;
    }
    const RefPtr<CExtendData> table = Child(dictionary, kTablePropertySection);
    if (!table)
        return result;
    // From here on 0 means "go on": each later step checks it, so the first failure skips the
    // remaining ones.
    result = 0;
    dataSourceID = TextOf(table.Get(), kDataSourceID);
    if (dataSourceID.empty())
        dataSourceID = "system";
    std::string order;
    if (const RefPtr<CExtendData> orderSection = Child(table.Get(), kOrderSection))
        m_owner.BuildOrderByText(orderSection.Get(), order);
    // Without a filter section the stored condition stays, so text given through SetCondition
    // still reaches the WHERE part below.
    if (const RefPtr<CExtendData> filter = Child(table.Get(), kFilterSection))
    {
        result = m_owner.BuildSqlCondition(filter.Get(), m_condition, nullptr, nullptr, nullptr, nullptr);
        m_conditionResult = result;
    }
    // The condition builder answers 0 or -1 only: a load either asks for its page or fails.
    std::string tableName;
    if (result == 0)
    {
        tableName = TextOf(table.Get(), kTableName);
        if (tableName.empty())
            result = -1;
    }
    std::string fields;
    if (result == 0)
    {
        CExtendDataArray fieldSections;
        table->CollectChildren(kFieldProperty, fieldSections);
        for (std::size_t index = 0; index < fieldSections.size(); ++index)
        {
            const std::string name = TextOf(fieldSections[index].Get(), kFieldName);
            if (name.empty())
            {
                m_owner.SetErrorMessage(
                    FormatText("从数据库取值的第 %d 个字段没有提供字段名", static_cast<int>(index)));
                result = -1;
                break;
            }
            // Joins without a leading comma: "id" then "name" gives "id", then "id,name".
            fields = fields.empty() ? name : FormatText("%s,%s", fields.c_str(), name.c_str());
        }
    }
    if (result == 0)
    {
        // An empty condition or order leaves out its keyword too. Fields "id,name", table "t", no
        // condition and order "id" give "SELECT id,name FROM t ORDER BY id".
        select = FormatText("SELECT %s FROM %s", fields.c_str(), tableName.c_str());
        if (!m_condition.empty())
            select += FormatText(" WHERE %s", m_condition.c_str());
        if (!order.empty())
            select += FormatText(" ORDER BY %s", order.c_str());
    }
    serverName = TextOf(table.Get(), kServerName);
    return result;
}

CDataGridQuery::Fetch CDataGridQuery::PrepareFetch(CParser &parser, const std::string &select,
                                                   const std::string &dataSourceID, const std::string &serverName,
                                                   int page, std::optional<int> pageSize)
{
    Fetch fetch;
    fetch.request = NewExtendDataSection(kRootSection);
    fetch.request->SetString(kDesktopID, parser.GetDesktopID());
    fetch.request->SetString(kDataSourceID, dataSourceID);
    fetch.request->SetString(kSQL, select);
    m_sentText = select;
    // Without a page size the request has no paging section and the page number is ignored.
    if (pageSize)
    {
        CExtendData *paging = fetch.request->AddSection(kPageSection);
        paging->SetInt(kPageNo, page);
        paging->SetInt(kRecordCount, *pageSize);
    }
    // A server name counts only from two characters on; an empty or one-character name takes the
    // source without a server.
    fetch.source = serverName.size() > 1
                       ? MakeRef<CServerDataSource>(parser.GetDesktopRegKey(), parser.GetDesktopID(), serverName)
                       : MakeRef<CServerDataSource>(parser.GetDesktopRegKey(), parser.GetDesktopID());
    if (fetch.source->GetSystemURL().empty())
        fetch.source->SetWebSite(fetch.source->GetWebSiteRegKey(), parser.GetSystemURL());
    // The kept builder's own page URL comes first; the source is asked for the standard result
    // page only when that gives nothing.
    if (m_builder)
        fetch.url = m_builder->GetPageURL();
    if (fetch.url.empty())
        fetch.source->GetPageURL(kGridResultPage, fetch.url);
    return fetch;
}
