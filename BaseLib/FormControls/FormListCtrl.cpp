/*
 * Shows one page of query records as a row of complete forms. SetItemFormat fetches the markup and
 * control format of one form from the server and starts the query on it; LoadPage then clears the
 * forms shown, builds the select and sends it on a worker thread. The reply arrives in
 * OnPageLoaded, which writes the page numbers into the container, makes one form per record and
 * may add a blank one. The latest job is remembered so that replies of superseded requests are
 * dropped.
 */
#include "BaseLib/FormControls/FormListCtrl.h"

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/LayerHook.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/FormControls/FormContainerCtrl.h"
#include "BaseLib/FormControls/FormCtrlItemIds.h"
#include "BaseLib/HtmlCtrl/QueryFieldNames.h"
#include "BaseLib/HtmlDOM/AsyncPageJob.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"
#include "BaseLib/HtmlDOM/UniqueID.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/HttpClient/SqlSelect.h"

const CHtmlCtrlTypeRecord *CHtmlFormListCtrl::s_typeRecord = nullptr;

namespace
{
const char *const kItemFormatPage = "system/format/GetFormListItemFormat.aspx";

// The query parser comes from a factory installed from outside, so this code depends only on the
// IFormListQuery and ICtrlParser interfaces.
LayerHook<FormListQueryFactory> g_queryFactory;

void SetDisplay(CHtmlElement &element, const char *display)
{
    CHtmlStyle style;
    if (element.GetStyle(style) == 0)
        style.SetDisplay(display);
}
} // namespace

FormListQueryFactory SetFormListQueryFactory(FormListQueryFactory factory)
{
    return g_queryFactory.Set(factory);
}

// Gives null when no factory is installed; the list can still be constructed then, but HasQuery
// fails and nothing loads.
CParser *CreateFormListQuery(CHtmlFormListCtrl *list)
{
    const FormListQueryFactory factory = g_queryFactory.Get();
    return factory != nullptr ? factory(list) : nullptr;
}

CHtmlCtrl *CHtmlFormListCtrl::Create()
{
    return new CHtmlFormListCtrl();
}

void CHtmlFormListCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlFormListCtrl>(CHtmlFormCtrl::kCtrlType);
}

// m_query is a second view of the object m_queryParser owns and holds no reference itself. It is
// initialized from m_queryParser, so that member has to be declared first in the class.
CHtmlFormListCtrl::CHtmlFormListCtrl()
    : m_queryParser(AdoptRef(CreateFormListQuery(this))), m_query(dynamic_cast<IFormListQuery *>(m_queryParser.Get()))
{
}

CHtmlFormListCtrl::~CHtmlFormListCtrl()
{
    // The query was given a pointer to this list when it was created, and another reference may
    // keep it alive longer than the list.
    if (m_query != nullptr)
        m_query->DetachList();
}

CExtendData *CHtmlFormListCtrl::GetQueryFormat() const
{
    return m_queryParser ? m_queryParser->GetCtrlFormat() : nullptr;
}

// The parser must offer both interfaces; otherwise the error message is set, so callers only need
// to return -1.
bool CHtmlFormListCtrl::HasQuery()
{
    if (m_query != nullptr && CtrlParserOf(m_queryParser.Get()) != nullptr)
        return true;
    SetErrorMessage("表单列表没有查询解析器");
    return false;
}

std::int32_t CHtmlFormListCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

std::int32_t CHtmlFormListCtrl::OnCreate()
{
    return CHtmlCtrl::OnCreate();
}

std::int32_t CHtmlFormListCtrl::DetachAllEvents()
{
    // The forms are detached and released before the query is destroyed, since they were loaded
    // with the query's format.
    for (auto &[id, form] : m_forms)
        form->DetachAllEvents();
    m_forms.clear();
    if (ICtrlParser *query = CtrlParserOf(m_queryParser.Get()))
        query->Destroy();
    return CHtmlFormCtrl::DetachAllEvents();
}

// Loads at once, so the parser and the container have to be set before this call; without a
// container a computed format id is not evaluated.
void CHtmlFormListCtrl::SetItemFormat(CExtendData *itemFormat)
{
    m_itemFormat = KeepRef(itemFormat);
    LoadItemFormat();
}

// Hands the values of the item format's input parameters to the query. A parameter whose
// expression is missing, fails or gives an empty text is skipped, so the query keeps the value it
// had for it.
void CHtmlFormListCtrl::EvaluateCallParameters()
{
    ICtrlParser *query = CtrlParserOf(m_queryParser.Get());
    if (!m_itemFormat || query == nullptr)
        return;
    CExtendDataArray entries;
    const int path[] = {formctrl::kParameterSection, formctrl::kInputSection, formctrl::kParameterSection};
    m_itemFormat->CollectByIdPath(entries, path);
    for (const RefPtr<CExtendData> &entry : entries)
    {
        const RefPtr<CExtendData> expression = AdoptRef(entry->FindChild(formctrl::kExpressionSection));
        std::string text;
        std::int32_t valueType = 0;
        if (expression && EvaluateExpression(expression.Get(), nullptr, text, valueType, nullptr, nullptr) == 0 &&
            !text.empty())
            query->SetParameterValue(entry->GetString(formctrl::kParamName), text);
    }
}

std::int32_t CHtmlFormListCtrl::LoadItemFormat()
{
    CParser *parser = GetParser();
    ICtrlParser *page = CtrlParserOf(parser);
    if (!m_itemFormat || page == nullptr || !HasQuery())
        return -1;
    EvaluateCallParameters();
    // The fixed id is the fallback: it is replaced only when the format is marked as computed and
    // the container evaluates the expression to a non-empty text.
    std::string formatID = m_itemFormat->GetString(formctrl::kRuid);
    char computed = 0;
    if (m_itemFormat->GetChar(formctrl::kBoolData, computed, 0) == 0 && computed != 0)
        if (const RefPtr<CExtendData> expression = AdoptRef(m_itemFormat->FindChild(formctrl::kExpressionSection)))
        {
            std::string text;
            std::int32_t valueType = 0;
            if (GetContainer() != nullptr &&
                GetContainer()->EvaluateExpression(expression.Get(), nullptr, text, valueType, nullptr, nullptr) == 0 &&
                !text.empty())
                formatID = text;
        }
    const RefPtr<CNameValueList> request = MakeRef<CNameValueList>();
    const RefPtr<CNameValueList> reply = MakeRef<CNameValueList>();
    request->Add("formatID", formatID);
    // Only -1 counts as failure; every other result is turned into 0 below.
    std::int32_t result = page->CallServerPage(kItemFormatPage, request.Get(), reply.Get());
    if (result == -1)
    {
        // The reason lies with the page's parser and is moved to the list, where the caller looks
        // for it.
        std::string text;
        parser->TakeErrorMessage(text);
        SetErrorMessage(text);
    }
    else
    {
        result = 0;
        // AddForm puts this markup into the element of each form it makes.
        m_itemFormat->SetString(formctrl::kOuterHtml, reply->GetValue("outerHtml"));
        if (CExtendData *format = reply->GetExtendData("ctrlFmt"))
        {
            // A format section already held is overwritten in place, so a later load does not add
            // a second one. The first load adds a copy, because its id has to be changed.
            const RefPtr<CExtendData> held = AdoptRef(m_itemFormat->FindChild(formctrl::kCtrlFormatSection));
            if (held)
                held->Assign(format);
            else
            {
                const RefPtr<CExtendData> copy = AdoptRef(format->Clone());
                copy->SetID(formctrl::kCtrlFormatSection);
                m_itemFormat->AddChild(copy.Get());
            }
        }
    }
    const RefPtr<CExtendData> itemControlFormat = AdoptRef(m_itemFormat->FindChild(formctrl::kCtrlFormatSection));
    // Runs after a failed request too, with the control format held from before, or null when
    // there is none.
    m_query->StartOnItemFormat(itemControlFormat.Get());
    return result;
}

std::int32_t CHtmlFormListCtrl::LoadPage(int pageIndex, int flag)
{
    // A page outside the query keeps the page shown.
    if (GetContainer() != nullptr && pageIndex != 0 && (pageIndex < 0 || pageIndex >= GetContainer()->GetPageCount()))
    {
        SetErrorMessage("页号超出了记录的页数");
        return -1;
    }
    // Each form's element is removed from the page as well, because clearing the list only drops
    // the references to the controls.
    for (auto &[id, form] : m_forms)
    {
        form->DetachAllEvents();
        form->GetElement().RemoveNode(1);
    }
    m_forms.clear();
    // The forms shown are gone: the reply of an earlier request must not bring them back, whether or not
    // this request goes out.
    m_latestPageJob.Reset();
    if (!HasQuery())
        return -1;
    // The list's own element is visible while the page loads; OnPageLoaded hides it again.
    SetDisplay(m_element, "block");
    // Parameter values may have changed since the format was loaded, so they are evaluated again,
    // and before BuildSelect, which builds the statement from the query's state.
    EvaluateCallParameters();
    m_query->BuildSelect();
    CDataDict *dictionary = m_query->GetListDataDict();
    CParser *parser = GetParser();
    ICtrlParser *page = CtrlParserOf(parser);
    if (dictionary == nullptr || page == nullptr)
    {
        std::string text;
        m_queryParser->TakeErrorMessage(text);
        SetErrorMessage(text.empty() ? std::string("表单设置了不存在的数据字典") : text);
        return -1;
    }
    // A list without a container asks for the default of 10 records.
    const int pageSize =
        GetContainer() != nullptr ? GetContainer()->GetPageSize() : CHtmlFormContainerCtrl::kDefaultPageSize;
    const RefPtr<CExtendData> request = NewExtendDataSection(formctrl::kRootSection);
    request->SetString(1, parser->GetDesktopID());
    request->SetString(formctrl::kDataSourceID, dictionary->GetDataSourceID());
    request->SetString(formctrl::kSql, m_query->GetSelectText());
    // In the request the record count is the page size; OnPageLoaded reads the same id in the
    // reply as the total.
    CExtendData *paging = request->AddSection(formctrl::kPageSection);
    paging->AddInt4Item(formctrl::kPageNo, pageIndex);
    paging->AddInt4Item(formctrl::kRecordCount, pageSize);
    const RefPtr<CServerDataSource> source = page->MakeDataSource(std::string());
    std::string url;
    if (source->GetPageURL(kPageServerPage, url) != 0)
    {
        SetErrorMessage("没有数据页的地址");
        return -1;
    }
    const RefPtr<CSqlSelect> records = MakeRef<CSqlSelect>(nullptr);
    const RefPtr<CRecordSetPageJob> job = MakeRef<CRecordSetPageJob>(
        records.Get(), source.Get(), url, request->AsSection(), this, &CHtmlFormListCtrl::PageLoaded, nullptr);
    // The job keeps the data source referenced while its thread works, after the local reference
    // here has ended.
    job->GetHeldObjects().Add(source.Get());
    (void)flag;
    if (parser->CreateAsyncDataThread(&RecordSetPageJobThread, job.Get()) != 0)
    {
        SetErrorMessage(parser->GetErrorMessage());
        return -1;
    }
    // Set only once the thread has started, so after a failed start no job is expected and an
    // older reply is still ignored.
    m_latestPageJob = job;
    return 0;
}

// A static function because the job takes a plain callback; the requester passed back is the list
// given to the job.
void CHtmlFormListCtrl::PageLoaded(CBase *requester, CServerPageJob *job)
{
    if (auto *list = dynamic_cast<CHtmlFormListCtrl *>(requester))
        list->OnPageLoaded(job);
}

// Makes one form and loads the record into it; a null record gives a form without data, which the
// callers turn into a new one with NewForm. Returns null when the element or the control could not
// be made. The result is borrowed, as m_forms holds the reference.
CHtmlFormCtrl *CHtmlFormListCtrl::AddForm(CRecord3 *record)
{
    CHtmlElement item;
    // Each form goes directly before the list's element, so forms appear in the order they are
    // added and stay visible when that element is hidden.
    if (m_element.InsertNewAdjacentElement("div", "beforeBegin", item) != 0)
        return nullptr;
    item.SetID(CreateUniqueID());
    std::string html;
    if (m_itemFormat)
        m_itemFormat->GetString(formctrl::kOuterHtml, html);
    item.SetInnerHTML(html);
    RefPtr<CHtmlFormCtrl> form;
    try
    {
        // The created control is held by a temporary until KeepRef has taken its own reference;
        // when the cast fails, the temporary releases it.
        form = KeepRef(dynamic_cast<CHtmlFormCtrl *>(
            AdoptRef(CreateCtrlOnElement(item, CHtmlFormCtrl::kCtrlType, GetParser())).Get()));
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
    }
    if (!form || form->CheckCtrlType(CHtmlFormCtrl::kCtrlType) != 0)
    {
        // Takes the inserted element out again, so a failed creation leaves no empty block in the
        // page.
        item.RemoveNode(1);
        return nullptr;
    }
    form->SetContainer(GetContainer());
    // Entered before Load runs, so the form can already be found through the list while it loads.
    m_forms.emplace_back(form->GetCtrlID(), form);
    form->Load(item, GetQueryFormat(), record, this);
    return form.Get();
}

void CHtmlFormListCtrl::OnPageLoaded(CServerPageJob *job)
{
    // When LoadPage is called twice in a row, the first reply no longer matches and is dropped
    // here, whatever its status.
    if (job != m_latestPageJob.Get())
        return;
    m_latestPageJob.Reset();
    if (job->GetStatus() == -1)
    {
        // The old page is gone; its records are not shown as the new one.
        m_recordSet = nullptr;
        SetErrorMessage(job->GetJobError());
        return;
    }
    CHtmlFormContainerCtrl *container = GetContainer();
    if (container != nullptr)
    {
        const RefPtr<CExtendData> paging = AdoptRef(container->GetControlData()->FindChild(formctrl::kPageSection));
        CExtendDataSection *reply = job->GetReply();
        if (paging && reply != nullptr)
        {
            int total = 0;
            // The total is read from the reply itself first; a count in its page section replaces
            // it. With 25 in the reply and none in the section, 25 stays, because it is passed as
            // the default.
            reply->GetInt(formctrl::kRecordCount, total, 0);
            int pageNo = 0;
            if (const RefPtr<CExtendData> replied = AdoptRef(reply->FindChild(formctrl::kPageSection)))
            {
                replied->GetInt(formctrl::kPageNo, pageNo, 0);
                replied->GetInt(formctrl::kRecordCount, total, total);
            }
            // Written before the forms are made, since the last-page test and UpdatePager below
            // read the page numbers from the container.
            paging->SetInt(formctrl::kPageNo, pageNo);
            paging->SetInt(formctrl::kRecordCount, total);
        }
    }
    auto *records = dynamic_cast<CRecordSetPageJob *>(job);
    m_recordSet = KeepRef<CRecordSet3>(records != nullptr ? records->GetRecordSet() : nullptr);
    if (m_recordSet)
    {
        // A list made on a page has only the bare format of its element; the item's format then describes
        // the fields. The list asks for its own fields, so they are named by what it asked for.
        RefPtr<CExtendData> dictionary = AdoptRef(
            GetCtrlFormat() != nullptr ? GetCtrlFormat()->FindChild(formctrl::kDataDictionarySection) : nullptr);
        CExtendData *itemFormat = GetQueryFormat();
        if (!dictionary && itemFormat != nullptr)
            dictionary = AdoptRef(itemFormat->FindChild(formctrl::kDataDictionarySection));
        NameFieldsFromList(dictionary.Get(), m_recordSet.Get(),
                           m_query != nullptr ? m_query->GetSelectedFields() : std::vector<std::string>());
    }
    if (m_recordSet)
        for (int index = 0; index < m_recordSet->GetRecordCount(); ++index)
            AddForm(m_recordSet->GetRecord(index));
    // The blank form follows the records of the last page only: of 3 pages, index 2 qualifies. A
    // page count of 0 qualifies as well, so an empty result still offers a form to fill in.
    if (container != nullptr && container->GetPageNo() >= container->GetPageCount() - 1)
    {
        // New forms are on by default; only the value "0" in the container's format turns them
        // off.
        std::string newValue = "1";
        if (CExtendData *format = container->GetCtrlFormat())
            format->GetString(formctrl::kNewValue, newValue, "1");
        if (newValue != "0")
            if (CHtmlFormCtrl *form = AddForm(nullptr))
                form->GetFormParser()->InvokeMethod(this, "NewForm", nullptr, nullptr, nullptr, 0, nullptr);
    }
    if (container != nullptr)
        container->UpdatePager();
    SetDisplay(m_element, "none");
}

// Adds a blank form on request, whichever page is shown. The switch is read from the list's own
// control data here, and a switched-off list returns 0 like a success.
std::int32_t CHtmlFormListCtrl::AppendNewForm()
{
    if (!m_itemFormat)
        return -1;
    std::string newValue = "1";
    GetControlData()->GetString(formctrl::kNewValue, newValue, "1");
    if (newValue == "0")
        return 0;
    CHtmlFormCtrl *form = AddForm(nullptr);
    if (form == nullptr)
        return -1;
    return form->GetFormParser()->InvokeMethod(this, "NewForm", nullptr, nullptr, nullptr, 0, nullptr);
}

CHtmlFormCtrl *CHtmlFormListCtrl::GetForm(std::size_t index) const
{
    return index < m_forms.size() ? m_forms[index].second.Get() : nullptr;
}

// Control ids are compared without regard to case. Null means either that the form is the last one
// or that no form has this id; GetFormBefore does the same for the first one.
CHtmlFormCtrl *CHtmlFormListCtrl::GetFormAfter(const std::string &controlID)
{
    for (std::size_t index = 0; index < m_forms.size(); ++index)
        if (EqualsNoCase(m_forms[index].first, controlID))
            return index + 1 < m_forms.size() ? m_forms[index + 1].second.Get() : nullptr;
    return nullptr;
}

CHtmlFormCtrl *CHtmlFormListCtrl::GetFormBefore(const std::string &controlID)
{
    for (std::size_t index = 0; index < m_forms.size(); ++index)
        if (EqualsNoCase(m_forms[index].first, controlID))
            return index > 0 ? m_forms[index - 1].second.Get() : nullptr;
    return nullptr;
}

// Finds the form by containment in the page, so an element at any depth inside a form leads to
// that form's parser; null when it lies in none of them.
CParser *CHtmlFormListCtrl::FindFormParserOfElement(CHtmlElement &element)
{
    for (auto &[id, form] : m_forms)
        if (element.IsContainedBy(form->GetElement()) != 0)
            return form->GetFormParser();
    return nullptr;
}
