// Building the SELECT text and request of a list control, and loading its recordset.
#include "BaseLib/HttpClient/SqlSelect.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/HttpClient/ListControlHost.h"
#include "BaseLib/HttpClient/ServerDataSource.h"

namespace
{
// Turns a list control's format into SQL: a base statement, then WHERE, then ORDER BY, packed with
// the named parameters into a request tree that a loader sends to the result page. SetFormat comes
// first, then the extra condition and the parameters, then BuildRequest, then Load, which sends
// whatever request was built last. BuildRequest calls GetText, and GetText calls BuildCondition;
// the condition, the bare statement and the full text stay in members for later comparison and
// reuse. Expressions in the format are evaluated by the owning control, whose error text is copied
// here when one fails.
constexpr int kParameterSectionID = 85010;
constexpr int kConditionModeItem = 152;

RefPtr<CExtendDataSection> NewRoot()
{
    auto section = MakeRef<CExtendDataSection>();
    section->SetID(DataItem::RootSection);
    return section;
}

void ReplaceAll(std::string &text, const std::string &from, const std::string &to)
{
    // An empty search text is found at every position, so the loop below would not end.
    if (from.empty())
        return;
    // The search resumes behind the inserted text, because the replacement may contain the
    // searched text: " FROM Orders" becomes " FROM OrdersOld Orders", which begins with " FROM
    // Orders" again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
} // namespace

// Null for a null owner and for a control that is no list host; GetText then adds no ORDER BY.
CListControlHost *FindListControlHost(CBase *owner)
{
    return dynamic_cast<CListControlHost *>(owner);
}

// The request starts as an empty root, so GetRequest and Load have a section even before the first
// BuildRequest.
CSqlSelect::CSqlSelect(CBase *owner) : m_owner(owner), m_request(NewRoot()), m_parameters(MakeRef<CNameValueList>()) {}

CSqlSelect::~CSqlSelect()
{
    m_format.Reset();
    m_request.Reset();
    m_parameters.Reset();
}

CParser *CSqlSelect::OwnerParser()
{
    return m_owner != nullptr ? m_owner->GetParser() : nullptr;
}

// Gives 0 with the value in text, or nonzero with text empty. Callers that ignore the result rely
// on that empty text to fall back to another source.
std::int32_t CSqlSelect::Evaluate(CExtendData *expression, std::string &text)
{
    text.clear();
    if (m_owner == nullptr || expression == nullptr)
        return -1;
    std::int32_t type = 0;
    const std::int32_t result = m_owner->EvaluateExpression(expression, nullptr, text, type, nullptr, nullptr);
    if (result != 0)
    {
        text.clear();
        SetErrorMessage(m_owner->GetErrorMessage());
    }
    return result;
}

// Takes the table, the dictionary and the page address out of the format once, so a format changed
// afterwards needs another call for them. A null format drops the held one and gives -1, after
// which GetText and BuildCondition fail too.
std::int32_t CSqlSelect::SetFormat(CExtendData *format)
{
    m_format.Reset();
    if (format == nullptr)
        return -1;
    if (const RefPtr<CExtendData> master = AdoptRef(format->FindChild(DataItem::MasterTableSection)))
    {
        const std::string table = master->GetString(DataItem::tableName);
        GetFieldInfoList()->SetTableName(table);
        std::string dictionary = master->GetString(DataItem::dataDictionaryID);
        // A format without a dictionary ID uses the table name as the ID; BuildRequest applies the
        // same rule when it looks for the data source.
        if (dictionary.empty())
            dictionary = table;
        if (!dictionary.empty())
        {
            if (CParser *parser = OwnerParser())
                m_dataDict = parser->GetDataDict(dictionary, 0);
        }
        GetFieldInfoList()->SetDictionaryId(dictionary);
    }
    if (const RefPtr<CExtendData> page = AdoptRef(format->FindChild(DataItem::ServerPageSection)))
    {
        std::string url;
        // A failed evaluation keeps the address set before and does not fail SetFormat.
        if (Evaluate(page.Get(), url) == 0)
            m_pageURL = url;
    }
    m_format = KeepRef(format);
    return 0;
}

void CSqlSelect::GetTableName(std::string &name)
{
    name.clear();
    if (m_format)
        m_format->GetStringByPath(name, DataItem::MasterTableSection, DataItem::tableName, -1);
}

void CSqlSelect::GetFieldFormats(CExtendDataCollection &formats)
{
    if (m_format)
        m_format->GetChildrenByPath(formats, DataItem::ExpressionSection, DataItem::FieldProperty,
                                    DataItem::FieldProperty, -1);
}

int CSqlSelect::GetConditionMode()
{
    // 'A' is the answer when there is no format.
    int mode = 'A';
    if (m_format)
        m_format->GetCharAsIntByPath(mode, DataItem::FilterSection, kConditionModeItem, -1);
    return mode;
}

void CSqlSelect::SetExtraCondition(const std::string &joinOperator, const std::string &condition)
{
    m_joinOperator = joinOperator;
    m_extraCondition = condition;
}

void CSqlSelect::SetParameter(const std::string &name, const std::string &text)
{
    if (CNameValuePair *pair = m_parameters->FindPair(name))
    {
        // The existing pair is reused, so setting a name again changes its value instead of
        // sending the parameter twice.
        pair->Clear();
        pair->SetValueText(text);
        return;
    }
    m_parameters->Add(name, text);
}

void CSqlSelect::SetObjectParameter(const std::string &name, CExtendData *value)
{
    if (CNameValuePair *pair = m_parameters->FindPair(name))
    {
        pair->SetExtendData(value);
        return;
    }
    m_parameters->AddExtendData(name, value);
}

// Joins the filter section's condition with the extra condition. It writes only to the caller's
// text, which lets IsConditionChanged build a trial condition while m_conditionText keeps the last
// one used.
std::int32_t CSqlSelect::BuildCondition(std::string &text)
{
    text.clear();
    if (!m_format)
        return -1;
    std::int32_t result = 0;
    if (const RefPtr<CExtendData> filter = AdoptRef(m_format->FindChild(DataItem::FilterSection)))
    {
        if (m_owner == nullptr)
            return -1;
        result = m_owner->BuildSqlCondition(filter.Get(), text, nullptr, nullptr, m_dataDict, nullptr);
        if (result != 0)
            SetErrorMessage(m_owner->GetErrorMessage());
    }
    // A single condition is taken bare and the join operator is left out. With both, "a=1 OR a=2"
    // and "b=3" under AND give "(a=1 OR a=2) AND (b=3)"; without the parentheses AND would bind to
    // a=2 alone.
    if (text.empty())
        text = m_extraCondition;
    else if (!m_extraCondition.empty())
        text = FormatText("(%s) %s (%s)", text.c_str(), m_joinOperator.c_str(), m_extraCondition.c_str());
    // The result is the filter's: a filter that failed is reported even though the extra condition
    // may have filled the text.
    return result;
}

// Builds the whole statement. The condition goes into m_conditionText first, and that member stays
// changed when a later step fails; on -1 the caller's text may hold a partial statement and must
// not be used.
std::int32_t CSqlSelect::GetText(std::string &text)
{
    text.clear();
    if (BuildCondition(m_conditionText) != 0)
        return -1;
    if (!m_format)
        return -1;
    if (m_owner != nullptr)
    {
        // The evaluated expression has precedence; when it is missing, fails or gives nothing, the
        // stored SQL text is used.
        if (const RefPtr<CExtendData> expression =
                AdoptRef(m_format->FindItemByPath(DataItem::ExpressionSection, DataItem::ExpressionSection, -1)))
            Evaluate(expression.Get(), text);
    }
    // The statement is the designer's (or an expression of theirs) and is taken as written, as is the
    // caller's extra condition; table names from the dictionaries are checked before they join it.
    if (text.empty())
        m_format->GetStringByPath(text, DataItem::ExpressionSection, DataItem::SQL, -1);
    if (text.empty())
        return -1;
    // The format may name a second dictionary whose table is read instead. The list's own table
    // name becomes its alias, so fields qualified with the own name still resolve: own Orders and
    // other OrdersOld turn " FROM Orders" into " FROM OrdersOld Orders".
    if (const RefPtr<CExtendData> other =
            AdoptRef(m_format->FindItemByPath(DataItem::MasterTableSection, DataItem::DataDictionarySection, -1)))
    {
        std::string otherName;
        Evaluate(other.Get(), otherName);
        CParser *parser = OwnerParser();
        if (!otherName.empty() && m_dataDict != nullptr && !EqualsNoCase(otherName, m_dataDict->GetName()) &&
            parser != nullptr)
        {
            CDataDict *otherDict = parser->GetDataDict(otherName, 0);
            const std::string otherTable = otherDict != nullptr ? otherDict->GetTableName() : std::string();
            if (!otherTable.empty())
            {
                const std::string own = m_dataDict->GetTableName();
                if (!IsSqlName(otherTable, *this) || !IsSqlName(own, *this))
                    return -1;
                ReplaceAll(text, FormatText(" FROM %s", own.c_str()),
                           FormatText(" FROM %s %s", otherTable.c_str(), own.c_str()));
            }
        }
    }
    // Kept before WHERE and ORDER BY are added, so GetSelectText gives the statement without them.
    m_selectText = text;
    if (!m_conditionText.empty())
        text = FormatText("%s WHERE %s", text.c_str(), m_conditionText.c_str());
    std::string order;
    if (CListControlHost *host = FindListControlHost(m_owner))
    {
        std::string own;
        std::string master;
        // An order whose expression fails would list rows in an order nobody asked for: the SELECT fails.
        const auto failed = [this](CBase *owner) {
            SetErrorMessage(owner->GetErrorMessage());
            return -1;
        };
        if (const RefPtr<CExtendData> section = AdoptRef(m_format->FindChild(DataItem::OrderSection)))
            if (host->BuildOrderByText(section.Get(), own, m_dataDict) == -1)
                return failed(m_owner);
        if (const RefPtr<CExtendData> section =
                AdoptRef(m_format->FindItemByPath(DataItem::MasterTableSection, DataItem::OrderSection, -1)))
            if (host->BuildOrderByText(section.Get(), master, m_dataDict) == -1)
                return failed(m_owner);
        // The list's own order comes before the master table's, which then only sorts rows equal
        // in the first: "a DESC" and "b" give "a DESC,b".
        order = own.empty() ? master : (master.empty() ? own : FormatText("%s,%s", own.c_str(), master.c_str()));
    }
    if (!order.empty())
        text = FormatText("%s ORDER BY %s", text.c_str(), order.c_str());
    return 0;
}

// 1 when the condition differs from the one of the last GetText, ignoring case, 0 when it is the
// same, -1 when it cannot be built.
std::int32_t CSqlSelect::IsConditionChanged()
{
    std::string condition;
    if (BuildCondition(condition) != 0)
        return -1;
    return EqualsNoCase(condition, m_conditionText) ? 0 : 1;
}

std::int32_t CSqlSelect::BuildRequest()
{
    // Success here also proves that m_format is set, which the code below relies on.
    if (GetText(m_requestText) != 0)
        return -1;
    // A new root for each build, so items of an earlier request do not pile up.
    m_request = NewRoot();
    m_request->AddStringItem(DataItem::SQL, m_requestText.c_str());
    if (const RefPtr<CExtendData> master = AdoptRef(m_format->FindChild(DataItem::MasterTableSection)))
    {
        std::string name = master->GetString(DataItem::dataDictionaryID);
        if (name.empty())
            name = master->GetString(DataItem::tableName);
        CParser *parser = OwnerParser();
        if (CDataDict *dictionary = parser != nullptr && !name.empty() ? parser->GetDataDict(name, 0) : nullptr)
            m_request->AddStringItem(DataItem::dataSourceID, dictionary->GetDataSourceID().c_str());
    }
    for (std::int32_t i = 0; i < m_parameters->GetCount(); ++i)
    {
        CNameValuePair *pair = m_parameters->GetPair(i);
        CExtendDataSection *parameter = m_request->AddSection(kParameterSectionID);
        parameter->AddStringItem(DataItem::paramName, pair->GetName().c_str());
        if (pair->GetValueType() == CNameValuePair::kExtendData)
        {
            // Only object parameters carry this type mark; text parameters have a name and a
            // value. The section under it is added even for a null object and then stays empty.
            parameter->AddCharItem(DataItem::int1Data, static_cast<char>(CNameValuePair::kExtendData));
            CExtendDataSection *copy = parameter->AddSection(DataItem::CtrlFormatSection);
            if (pair->GetExtendData() != nullptr)
                copy->Assign(pair->GetExtendData());
        }
        else
        {
            parameter->AddStringItem(DataItem::fieldValue, pair->GetValueText().c_str());
        }
    }
    return 0;
}

// Sends m_request as it stands and does not build it. In asynchronous mode the result only tells
// whether the thread started; in the other mode it is the outcome of the load itself.
std::int32_t CSqlSelect::Load(CRecordSetLoader::Callback callback, bool asynchronous)
{
    CParser *parser = OwnerParser();
    if (parser == nullptr)
        return -1;
    auto dataSource = MakeRef<CServerDataSource>(parser->GetDesktopRegKey(), parser->GetDesktopID());
    // The default address is stored in the member, so later loads use it without asking again.
    if (m_pageURL.empty())
        dataSource->GetPageURL(2100, m_pageURL);
    auto loader = MakeRef<CRecordSetLoader>(this, dataSource.Get(), m_pageURL, m_request.Get(), m_owner, callback,
                                            m_completionFlow.Get());
    if (asynchronous)
    {
        const int started = parser->CreateAsyncDataThread(&CRecordSetLoader::RunOnDataThread, loader.Get());
        if (started != 0)
            SetErrorMessage("不能启动读取记录集的数据线程");
        return started;
    }
    const std::int32_t result = loader->Run();
    if (result != 0)
        SetErrorMessage(loader->GetErrorMessage());
    return result;
}

int CSqlSelect::IsOwnDict(const std::string &name)
{
    return m_dataDict != nullptr && EqualsNoCase(m_dataDict->GetName(), name) ? 1 : 0;
}

// Looks only at the relations listed in the list's own dictionary, not at relations of the related
// ones. Without a dictionary or its format the answer is 0.
int CSqlSelect::IsRelatedDict(const std::string &name)
{
    CExtendData *format = m_dataDict != nullptr ? m_dataDict->GetFormat() : nullptr;
    if (format == nullptr)
        return 0;
    CExtendDataArray relations;
    format->CollectByPath(relations, DataItem::RelationTableSection, DataItem::RelationTableSection, -1);
    for (const RefPtr<CExtendData> &relation : relations)
    {
        if (EqualsNoCase(relation->GetString(DataItem::dataDictionaryID), name))
            return 1;
    }
    return 0;
}
