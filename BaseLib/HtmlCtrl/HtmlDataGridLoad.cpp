// Loading pages of the grid: the SELECT text, the request on a data thread, the reply shown as rows, the
// paging bar, and the rows following records changed elsewhere.

#include "BaseLib/Core/BaseArray.h"
#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridItem.h"
#include "BaseLib/HtmlCtrl/HtmlDataGridParts.h"
#include "BaseLib/HtmlCtrl/QueryFieldNames.h"
#include "BaseLib/HtmlDOM/AsyncPageJob.h"
#include "BaseLib/HttpClient/ListControlHost.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/HttpClient/SqlSelect.h"
#include "BaseLib/HttpClient/TableLink.h"
#include "Platform/CodePage.h"

#include <cstdio>
#include <functional>
#include <optional>

using namespace datagrid;

namespace
{
// Used both when a reply could not be read at all and when it arrived readable but without the
// records it announced.
const char kDamagedReply[] = "服务器返回的数据已损坏，无法显示，请刷新重试";

// What the user reads of a failed page request: a reply that came but could not be read is told as
// damaged, its reader's detail going to the log; any other failure says what it is.
std::string LoadFailureText(const CServerPageJob &job)
{
    // Three outcomes: an ordinary failure with text returns that text; an unreadable reply with
    // text logs it and returns the general message; a failure without text returns the general
    // message and logs nothing.
    const std::string &error = job.GetJobError();
    if (!job.FailedOnUnreadableReply() && !error.empty())
        return error;
    if (!error.empty())
        std::fprintf(stderr, "data grid: unreadable reply: %s\n", platform::ToUtf8(error).c_str());
    return kDamagedReply;
}

// One page request of a grid. The records are read on the data thread into the job's own recordset, so a
// reply that comes back after a newer request started touches nothing of the grid's.
class CDataGridPageJob : public CServerPageJob
{
public:
    CDataGridPageJob(CServerDataSource *source, const std::string &pageURL, CExtendDataSection *request,
                     CHtmlDataGridCtrl *grid, CExtendData *followUpFlow, std::uint64_t sequence)
        : CServerPageJob(source, pageURL, request, grid, &CDataGridPageJob::Done, followUpFlow), m_source(source),
          m_sequence(sequence), m_records(MakeRef<CRecordSet3>())
    {
    }

    std::int32_t Run() override
    {
        // The base request must run first, because it fills m_reply; the record set is then read
        // from what follows in the same source. A failed request or a missing reply skips the
        // reading.
        const std::int32_t sent = CServerPageJob::Run();
        if (sent == 0 && m_reply)
        {
            // Records count as present only if the start mark comes first and the whole set then
            // reads without error. No mark is not an error here: OnDataLoaded compares the flag
            // with the announced count to tell an empty page from a damaged one.
            unsigned char mark = 0;
            m_haveRecords = m_source->ReadReplyByte(mark) && mark == recordstream::kStartMark &&
                            m_source->ReadRecordSet(*m_records) == 0;
        }
        // Closing comes after the records are read and also on the paths that read none, so the
        // source is not left open when the job ends.
        m_source->Close();
        return sent;
    }

    std::uint64_t GetSequence() const { return m_sequence; }
    bool HasRecords() const { return m_haveRecords; }
    // Borrowed from the job; a caller that keeps the set beyond the job needs a reference of its
    // own, as OnDataLoaded takes with KeepRef.
    CRecordSet3 *GetRecords() const { return m_records.Get(); }

private:
    static void Done(CBase *requester, CServerPageJob *job)
    {
        // The base knows its requester only as a CBase, so a requester of another type is ignored
        // here.
        if (auto *grid = dynamic_cast<CHtmlDataGridCtrl *>(requester))
            grid->OnDataLoaded(job);
    }

    // Held by the base as its client.
    CServerDataSource *m_source;
    // The grid's m_loadSequence at the time of the request. It differs from the grid's value once
    // another load has begun, which is how OnDataLoaded recognises an outdated reply.
    std::uint64_t m_sequence;
    RefPtr<CRecordSet3> m_records;
    bool m_haveRecords = false;
};
// The first link filed under the alias; borrowed from the list.
CTableLink *FirstLink(CTableLinkList &links, const std::string &alias)
{
    // An unknown alias, an object that is not an array, an empty array and an entry that is not a
    // link all end as nullptr, so callers need just one check.
    auto *array = dynamic_cast<CBaseArray *>(links.GetList()->FindByName(alias));
    return array != nullptr && array->GetCount() > 0 ? dynamic_cast<CTableLink *>(array->GetAt(0)) : nullptr;
}
} // namespace

void CHtmlDataGridCtrl::RemoveDataRows()
{
    CHtmlTable table;
    int header = -1;
    int count = 0;
    if (GetHeaderRowIndex(header) != Success || GetDetailsTable(table) != Success || table.GetRowCount(count) != 0)
        return;
    // Rows are deleted from the bottom because each deletion moves the rows below it up. With the
    // header at 0 and 4 rows, 3, 2 and 1 go; the header and anything above it stay.
    for (int index = count - 1; index > header; --index)
        table.DeleteRow(index);
}

void CHtmlDataGridCtrl::AddWaitingRow(CHtmlTable &table)
{
    CHtmlElement row;
    CHtmlElement element;
    CHtmlTableRow tableRow;
    // Index -1 appends, so the waiting row ends up below the header, where RemoveDataRows will
    // also find it if the load fails.
    if (table.InsertRow(-1, row) != 0 || tableRow.Attach(row.GetHTMLElement()) != 0 ||
        tableRow.InsertCell(-1, element) != 0)
        return;
    int columns = 0;
    table.GetColCount(columns);
    CHtmlTableCell cell;
    // The cell spans the full width of the grid. If the column count could not be read, columns is
    // still 0 and the span is left alone, since 0 is no usable width.
    if (cell.Attach(element.GetHTMLElement()) == 0 && columns > 0)
        cell.SetColSpan(columns);
    // OnDataLoaded finds the row by this id; without it a reply would only update the pager and
    // show no rows.
    element.SetID(kWaitingCellID);
    element.SetInnerHTML(kWaitingText);
}

std::int32_t CHtmlDataGridCtrl::LoadData(int page, CExtendData *followUpFlow)
{
    // Pending edits are committed first, while the selected row and its record still exist; the
    // steps below discard both.
    CommitSelectedItem();
    ShowEditCtrls(0);
    // The old condition and page are kept before they are forgotten, so that the end of this
    // method can tell a refresh of the same page from a move to other data.
    const std::string oldCondition = m_query.Condition();
    m_query.ForgetCondition();
    const int oldPage = GetPageNo();
    // Rows of the earlier page go, and so do their items: nothing may find them by id any more.
    RemoveDataRows();
    m_rowItems.RemoveAll();
    // A fresh empty set takes the place of the old one at once, so record events that arrive
    // during the load have a set to search, and no old records are matched.
    m_records = MakeRef<CRecordSet3>();
    m_records->SetParser(GetParser());
    // A request still under way is outdated from here on.
    ++m_loadSequence;

    // Failure stands unless a SELECT is built: a missing format, control data or dictionary, or a
    // dictionary whose type is not 1, leaves the grid empty and sends nothing.
    std::int32_t result = Failure;
    CExtendData *format = GetCtrlFormat();
    CExtendData *data = GetControlData();
    const RefPtr<CExtendData> dictionary = Child(format, kDataDictionarySection);
    if (format != nullptr && data != nullptr)
        data->SetInt(kInt4Data, -1);
    if (format != nullptr && data != nullptr && dictionary && IntOf(dictionary.Get(), kDsType, -1) == 1)
    {
        std::string select;
        std::string dataSourceID = "system";
        std::string serverName;
        result = m_query.BuildSelect(dictionary.Get(), select, dataSourceID, serverName);
        CParser *parser = GetParser();
        if (!select.empty() && result == 0 && parser != nullptr)
        {
            if (parser->HasDebugLog())
                parser->WriteDebugLog(GetObjectName(), "", "数据栅格装载数据", select);
            // Left empty when the format has no page section or client paging is off, so that
            // PrepareFetch gets no page size.
            std::optional<int> pageSize;
            if (const RefPtr<CExtendData> pageFormat = Child(format, kPageSection))
            {
                // A size typed by the user wins; a negative answer means there is none, and the
                // format's own count applies, or 10 if the format gives none.
                int size = KeepTypedPageSize();
                if (size < 0)
                    size = IntOf(pageFormat.Get(), kRecordCount, 10);
                if (!IsClientPagingOff())
                    pageSize = size;
            }
            const CDataGridQuery::Fetch fetch =
                m_query.PrepareFetch(*parser, select, dataSourceID, serverName, page, pageSize);
            // The waiting row goes in before the thread starts, because the reply is shown only if
            // that row is found.
            CHtmlTable table;
            if (GetDetailsTable(table) == Success)
                AddWaitingRow(table);
            auto job = MakeRef<CDataGridPageJob>(fetch.source.Get(), fetch.url, fetch.request->AsSection(), this,
                                                 followUpFlow, m_loadSequence);
            // Success here means only that the request is under way; rows, paging data and load
            // errors come later through OnDataLoaded.
            if (parser->CreateAsyncDataThread(&RunServerPageJob, job.Get()) != 0)
            {
                SetErrorMessage(parser->GetErrorMessage());
                result = Failure;
            }
        }
    }
    UpdatePager();
    // The selection survives only a reload with the same condition and page, ignoring case in the
    // condition. OnDataLoaded then selects that row again; on any other page the same index would
    // be a different record.
    if (!EqualsNoCase(m_query.Condition(), oldCondition) || page != oldPage)
        SetSelectedIndex(-1);
    return result;
}

void CHtmlDataGridCtrl::OnDataLoaded(CServerPageJob *job)
{
    auto *pageJob = dynamic_cast<CDataGridPageJob *>(job);
    // The reply of a load that a newer one replaced shows nothing.
    if (pageJob != nullptr && pageJob->GetSequence() != m_loadSequence)
        return;
    CHtmlElement waiting;
    // With no waiting row there is no place for the result, so the paging bar is brought up to
    // date and the listener is not called.
    if (pageJob == nullptr || m_element.FindSubElementByID(kWaitingCellID, waiting) != 0)
    {
        UpdatePager();
        return;
    }
    // Failed requests are handled before the reply is looked at, so that the user gets the
    // specific error text where there is one, not the damaged-data message.
    if (job->GetStatus() == -1)
    {
        ShowLoadError(waiting, LoadFailureText(*job));
        return;
    }
    CExtendDataSection *reply = job->GetReply();
    const RefPtr<CExtendData> replyPage = Child(reply, kPageSection);
    // The count in the page section takes precedence over the one in the reply itself. An
    // announced 25 without a readable record set is damaged; an announced 0 without one is an
    // empty page.
    const int announced = replyPage ? IntOf(replyPage.Get(), kRecordCount, 0) : IntOf(reply, kRecordCount, 0);
    // A reply cut short or spoilt on the way counts records it does not bring.
    if (reply == nullptr || (announced > 0 && !pageJob->HasRecords()))
    {
        ShowLoadError(waiting, kDamagedReply);
        return;
    }
    CHtmlElement waitingRow;
    if (waiting.GetSuperiorElementByTagName("tr", waitingRow) != 0)
        return;
    CExtendData *data = GetControlData();
    const RefPtr<CExtendData> pageData = Child(data, kPageSection);
    // Both values are cleared first, so a reply without a page section leaves zeros and not the
    // figures of the previous page.
    if (pageData)
    {
        pageData->SetInt(kPageNo, 0);
        pageData->SetInt(kRecordCount, 0);
    }
    int count = 0;
    {
        count = IntOf(reply, kRecordCount, 0);
        if (replyPage)
        {
            const int pageNo = IntOf(replyPage.Get(), kPageNo, 0);
            count = IntOf(replyPage.Get(), kRecordCount, 0);
            if (pageData)
            {
                pageData->SetInt(kPageNo, pageNo);
                pageData->SetInt(kRecordCount, count);
            }
        }
        // The job's set replaces the grid's empty one only now, after the sequence check, so an
        // outdated reply cannot overwrite newer records. KeepRef lets the set outlive the job.
        if (pageJob->HasRecords())
        {
            m_records = KeepRef(pageJob->GetRecords());
            m_records->SetParser(GetParser());
            // Read on the data thread without a parser: the records save and match through the grid's.
            for (int index = 0; index < m_records->GetRecordCount(); ++index)
                m_records->GetRecord(index)->SetParser(GetParser());
            const RefPtr<CExtendData> dictionary = Child(GetCtrlFormat(), kDataDictionarySection);
            const RefPtr<CExtendData> table = Child(dictionary.Get(), kTablePropertySection);
            NameFieldsFromQuery(dictionary.Get(), m_records.Get());
            CFieldInfoList *fields = m_records->GetFieldInfoList();
            // Records of the page are saved through the dictionary the query names: the table's, or the
            // master table's of a record-set query (named by its table when it names no dictionary).
            const RefPtr<CExtendData> master = AdoptRef(
                dictionary ? dictionary->FindItemByPath(kRecordSetSection, kMasterTableSection) : nullptr);
            const RefPtr<CExtendData> named = table ? table : master;
            if (fields != nullptr && named)
            {
                std::string dictionaryID = TextOf(named.Get(), kDataDictionaryID);
                if (dictionaryID.empty() && !table)
                    dictionaryID = TextOf(named.Get(), kTableName);
                // A dictionary id that came with the records is kept and only an empty one is
                // filled in, whereas the table name is always taken from the format.
                if (fields->GetDictionaryId().empty())
                    fields->SetDictionaryId(dictionaryID);
                fields->SetTableName(TextOf(named.Get(), kTableName));
            }
        }
    }
    // The waiting row must go before the records are appended: OnRecordDeleted expects record n at
    // row header + n + 1, and a leftover row would push each one down by one.
    waitingRow.RemoveNode(1);
    if (count > 0)
    {
        AppendRecordItems(0);
        // Non-negative only when LoadData kept the selection.
        const int selected = GetSelectedIndex();
        if (selected >= 0)
            SelectRowByIndex(selected);
    }
    FireEvent("onDataLoaded");
    UpdatePager();
    std::string newValue;
    if (GetCtrlFormat() != nullptr)
        GetCtrlFormat()->GetString(kNewValue, newValue, "0");
    // Pages count from 0, so page 2 of 3 is the last one. A grid with no pages passes too (1 >=
    // 0), so the blank row for a new record also appears in an empty grid.
    if (GetPageNo() + 1 >= GetPageCount() && newValue == "1")
    {
        RefPtr<CRecord3> empty = AdoptRef(CRecord3::CreateEmpty(m_records->GetFieldInfoList()));
        empty->SetParser(GetParser());
        // The plain pointer is taken before Detach empties the RefPtr and passes its reference to
        // the set; the row below still needs the record.
        CRecord3 *record = empty.Get();
        m_records->AddRecord(empty.Detach());
        if (CHtmlDataGridItem *item = InsertRecordItem(-1, record))
        {
            item->GetElement().SetAttributeValue("newFlag", "1");
            item->UpdateStatusCol();
        }
    }
    // An empty text tells the listener that the load succeeded; ShowLoadError passes the error
    // instead. Outdated replies do not reach the listener.
    if (m_loadListener)
        m_loadListener(std::string());
}

// The message takes the place of the waiting text in the same row, which stays in the table until
// the next LoadData removes it with the other rows below the header.
void CHtmlDataGridCtrl::ShowLoadError(CHtmlElement &waiting, const std::string &error)
{
    // The server's text is shown as text; the pager no longer counts the records of the page before.
    waiting.SetInnerText(error);
    if (const RefPtr<CExtendData> pageData = Child(GetControlData(), kPageSection))
    {
        pageData->SetInt(kPageNo, 0);
        pageData->SetInt(kRecordCount, 0);
    }
    UpdatePager();
    SetErrorMessage(error);
    if (m_loadListener)
        m_loadListener(error);
}

void CHtmlDataGridCtrl::UpdatePager()
{
    // A grid without this part has no paging bar to update, so nothing is done.
    CHtmlElement operate;
    if (GetPartElement("Operate", operate) != Success)
        return;
    const int page = GetPageNo();
    const int pages = GetPageCount();
    // Applies one change to the controls of a kind. The format may name several or none, and ids
    // without an element in the grid are skipped.
    const auto each = [this](int kind, const std::function<void(CHtmlElement &)> &apply) {
        std::vector<std::string> ids;
        GetInnerControlIDs(kind, ids);
        for (const std::string &id : ids)
        {
            CHtmlElement element;
            if (m_element.FindSubElementByID(id, element) == 0)
                apply(element);
        }
    };
    // In HTML the mere presence of the disabled attribute disables a control, whatever its value,
    // so enabling has to remove it.
    const auto enable = [](bool on) {
        return [on](CHtmlElement &element) {
            if (on)
                element.RemoveAttribute("disabled");
            else
                element.SetAttributeValue("disabled", "true");
        };
    };
    const auto show = [](int number) {
        return [number](CHtmlElement &element) {
            const std::string text = FormatText("%d", number);
            std::string tag;
            element.GetTagName(tag);
            // An input shows its value attribute and has no inner content, so the number goes
            // there; other elements get it as content.
            if (EqualsNoCase(tag, "input"))
                element.SetAttributeValue("value", text);
            else
                element.SetInnerHTML(text);
        };
    };
    // On page 0 of 3 the first two buttons are off and the last two on, as 1 < 3. With no pages, 1
    // < 0 fails and all four are off.
    each(kFirstButton, enable(page != 0));
    each(kPreviousButton, enable(page != 0));
    each(kNextButton, enable(page + 1 < pages));
    each(kLastButton, enable(page + 1 < pages));
    each(kRecordCountDisplay, show(GetTotalRecordCount()));
    each(kPageSizeInput, show(GetPageSize()));
    // Without records (or after a failed load) there is no page to be on.
    const int shownPage = pages > 0 ? page + 1 : 0;
    each(kPageNumberDisplay, show(shownPage));
    each(kPageCountDisplay, show(pages));
    each(kPageNumberInput, show(shownPage));
}

// Records changed elsewhere.

void CHtmlDataGridCtrl::PatchRecord(CExtendData *event)
{
    // The record is looked up by the primary key inside the event's values. An event without
    // values or key, or a record not on this page, changes nothing.
    const RefPtr<CExtendData> values = Child(event, kRecordValue);
    const RefPtr<CExtendData> key = Child(values.Get(), kPrimaryKey);
    if (!values || !key)
        return;
    CExtendDataCollection pairs;
    key->GetChildren(kFieldValueSection, pairs);
    int position = -1;
    CRecord3 *record = m_records->FindRecord(pairs, 0, position);
    if (record == nullptr)
        return;
    CExtendDataArray fields;
    values->CollectChildren(kFieldValueSection, fields);
    // Only the fields named in the event are overwritten; the others keep their loaded values.
    for (const RefPtr<CExtendData> &field : fields)
        record->SetFieldValueByName(TextOf(field.Get(), kFieldName), TextOf(field.Get(), kFieldValue).c_str());
    // The item is filled from the row at the record's position. If that row cannot be found, the
    // record keeps its new values but nothing is redrawn.
    RefPtr<CHtmlDataGridItem> item = MakeRef<CHtmlDataGridItem>();
    if (GetRowItem(position, item.Get()) != Success)
        return;
    std::vector<CExtendData *> columns;
    GetColumns(columns);
    item->BuildRowHtml(record, columns, CHtmlDataGridItem::kDisplayMode);
}

std::int32_t CHtmlDataGridCtrl::OnRecordUpdated(std::int32_t, CBase *, CBase *, CExtendData *event)
{
    const RefPtr<CExtendData> table =
        AdoptRef(event != nullptr ? event->FindItemByPath(kDataSourceProperty, kTablePropertySection) : nullptr);
    if (!table || GetCtrlFormat() == nullptr)
        return Success;
    // With a query builder, the record's link must satisfy the query's condition; without one, a
    // table name equal to the grid's, ignoring case, is enough.
    if (m_query.Builder())
    {
        CTableLinkList links;
        links.LoadFromFormat(event);
        CTableLink *link = FirstLink(links, TextOf(table.Get(), kDataDictionaryID));
        if (link != nullptr && m_query.Builder()->IsLinkedRecordInCondition(link) == 1)
            PatchRecord(event);
        return Success;
    }
    const std::string tableName = TextOf(table.Get(), kTableName);
    if (!tableName.empty() && EqualsNoCase(tableName, GetTableName()))
        PatchRecord(event);
    return Success;
}

std::int32_t CHtmlDataGridCtrl::OnRecordInserted(std::int32_t, CBase *, CBase *, CExtendData *event)
{
    const RefPtr<CExtendData> table =
        AdoptRef(event != nullptr ? event->FindItemByPath(kDataSourceProperty, kTablePropertySection) : nullptr);
    if (!table || GetCtrlFormat() == nullptr)
        return Success;
    const std::string tableName = TextOf(table.Get(), kTableName);
    const RefPtr<CExtendData> values = Child(event, kRecordValue);
    CTableLinkList links;
    if (m_query.Builder())
        links.LoadFromFormat(event);
    // A new record of the grid's own table is added from the event's values without asking the
    // server. With a builder it must first meet the condition, or the page stays as it is.
    if (!tableName.empty() && EqualsNoCase(tableName, GetTableName()) && values)
    {
        if (m_query.Builder())
        {
            CTableLink *link = FirstLink(links, TextOf(table.Get(), kDataDictionaryID));
            if (link == nullptr || m_query.Builder()->IsLinkedRecordInCondition(link) != 1)
                return Success;
        }
        CExtendDataCollection pairs;
        values->GetChildren(kFieldValueSection, pairs);
        AppendAndSelect(pairs);
        return Success;
    }
    if (!m_query.Builder())
        return Success;
    // A record of a related table: the grid's records it relates to join the page.
    CNamedItemList *aliases = links.GetList();
    for (std::int32_t index = 0; index < aliases->GetCount(); ++index)
    {
        std::string alias;
        CBase *object = nullptr;
        aliases->GetAt(index, alias, object);
        CTableLink *link = FirstLink(links, alias);
        if (link == nullptr)
            continue;
        const RefPtr<CRecordSet3> related = MakeRef<CRecordSet3>();
        // A failed lookup for one alias skips that alias only; the remaining ones are still tried.
        if (m_query.Builder()->SelectRelatedRecords(link, related.Get()) != 0)
            continue;
        for (int at = 0; at < related->GetRecordCount(); ++at)
        {
            CExtendDataCollection pairs;
            // Each record found is turned into field pairs, so it joins the page the same way as
            // one inserted directly.
            related->GetRecord(at)->WriteToExtendData(pairs);
            AppendAndSelect(pairs);
        }
    }
    return Success;
}

void CHtmlDataGridCtrl::AppendAndSelect(CExtendDataCollection &pairs)
{
    int position = -1;
    // The record enters the set before its row is made, because the row is built from it. If the
    // set returns no record, no row appears.
    CRecord3 *record = m_records->InsertRecord(position, pairs);
    if (record == nullptr)
        return;
    // Each added row is selected in turn, so after several related records the selection has moved
    // on to the last one.
    if (CHtmlDataGridItem *item = InsertRecordItem(-1, record))
    {
        int index = -1;
        CHtmlTableRow row;
        if (row.Attach(item->GetElement().GetHTMLElement()) == 0 && row.GetRowIndex(index) == 0)
            SelectRow(item->GetElement());
    }
}

std::int32_t CHtmlDataGridCtrl::OnRecordDeleted(std::int32_t, CBase *, CBase *, CExtendData *event)
{
    const RefPtr<CExtendData> table =
        AdoptRef(event != nullptr ? event->FindItemByPath(kDataSourceProperty, kTablePropertySection) : nullptr);
    if (!table || GetCtrlFormat() == nullptr || GetControlData() == nullptr)
        return Success;
    const std::string tableName = TextOf(table.Get(), kTableName);
    if (!tableName.empty() && EqualsNoCase(tableName, GetTableName()))
    {
        // The position and the flow must be worked out before LoadData, which replaces m_records
        // with an empty set and removes the rows. Without a key the position stays -1 and the page
        // is reloaded with no flow.
        RefPtr<CExtendData> flow;
        const RefPtr<CExtendData> key = AdoptRef(event->FindItemByPath(kRecordValue, kPrimaryKey));
        int position = -1;
        if (key)
        {
            CExtendDataCollection pairs;
            key->GetChildren(kFieldValueSection, pairs);
            m_records->FindRecord(pairs, 0, position);
        }
        int header = -1;
        const int selected = GetSelectedIndex();
        // The selected index counts table rows and the position counts records: with the header at
        // row 0, record 3 is row 4. A flow is made only when the deleted record is the selected
        // one.
        if (position >= 0 && selected >= 0 && GetHeaderRowIndex(header) == Success && selected == header + position + 1)
        {
            // The flow holds one SelectIndexItem statement whose itemIndex is the deleted record's
            // position, so it points to the record that moves up into that place after the reload.
            flow = NewExtendDataSection(kProgramFlowSection);
            CExtendData *statement = flow->AddSection(kStatementSection);
            statement->SetInt(5350, 110);
            statement->SetString(65001, "SelectIndexItem");
            CExtendData *parameter =
                statement->AddSection(85010)->AddSection(85015)->AddSection(85010);
            parameter->SetString(5071, "itemIndex");
            parameter->SetChar(3027, 'C');
            CExtendData *constant = parameter->AddSection(kExpressionSection)->AddSection(kFieldProperty);
            constant->SetChar(3040, '0');
            constant->SetInt(kFieldValue, position);
        }
        // The page is loaded again instead of just dropping the row, so that its records and the
        // total count come fresh from the server.
        LoadData(GetPageNo(), flow.Get());
        return Success;
    }
    // Deleting a record of a related dictionary may change which rows the query returns, so the
    // current page is reloaded without a flow; unrelated tables cause no request.
    if (m_query.Builder() && m_query.Builder()->IsRelatedDict(TextOf(table.Get(), kDataDictionaryID)) == 1)
        LoadData(GetPageNo(), nullptr);
    return Success;
}
