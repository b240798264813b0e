/*
 * Computes a sub-page's address and parameters from the format's URL entries, points the frame at
 * it and talks to the page's parser once that has attached. The held address and parameters are
 * the shared state: building compares against them, loading uses the address, and attaching hands
 * the parameters over. A change in the parent page is first put into a transaction and reaches the
 * frame when ExecOperation runs on commit. Each new load forgets the old parser first, so calls
 * find no sub-page until the new one attaches.
 */
#include "BaseLib/FormControls/SubWndCtrl.h"

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/ParserDrivers.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/Core/UrlEncoding.h"
#include "BaseLib/FormControls/FormCtrlItemIds.h"
#include "BaseLib/FormControls/UrlEntryParameters.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlFrameElement.h"

const CHtmlCtrlTypeRecord *CHtmlSubWndCtrl::s_typeRecord = nullptr;

void CHtmlSubWndCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlSubWndCtrl>(-1);
}

void RegisterHtmlSubWndCtrlType()
{
    CHtmlSubWndCtrl::RegisterCtrlType();
}

// The parameter record exists from the start and is only ever replaced by a new one, so the other
// methods use it without a null check.
CHtmlSubWndCtrl::CHtmlSubWndCtrl() : m_parameters(NewExtendDataSection(formctrl::kRootSection)) {}

CHtmlSubWndCtrl::~CHtmlSubWndCtrl() = default;

std::int32_t CHtmlSubWndCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

// The handle is looked up at every call and no pointer is kept, so callers should not keep the
// result across a load either. An object that is no CParser also reads as null.
CParser *CHtmlSubWndCtrl::GetSubParser()
{
    if (m_subParserHandle == 0)
        return nullptr;
    return dynamic_cast<CParser *>(CHandleTable::ObjectOf(m_subParserHandle));
}

CParserHostDriver *CHtmlSubWndCtrl::GetSubHostDriver()
{
    ICtrlParser *page = CtrlParserOf(GetSubParser());
    return page != nullptr ? page->GetHostDriver() : nullptr;
}

std::int32_t CHtmlSubWndCtrl::GetSubParserCOM(CParserComDriver &component)
{
    CParserHostDriver *host = GetSubHostDriver();
    return host != nullptr ? host->GetParserCOM(component) : Failure;
}

int CHtmlSubWndCtrl::GetSubDocument(CHtmlDocument &document)
{
    ICtrlParser *page = CtrlParserOf(GetSubParser());
    return page != nullptr ? page->GetDisplayDocument(document) : -1;
}

// -1 when the control's element is no frame; the held address is not touched here.
int CHtmlSubWndCtrl::SetFrameSource(const std::string &address)
{
    CHtmlFrameElement frame;
    if (frame.Attach(m_element.GetHTMLElement()) != 0)
        return -1;
    return frame.SetSrc(address);
}

// A fresh section is filled instead of the old one being changed, so parameters dropped from the
// source do not linger.
void CHtmlSubWndCtrl::ReplaceParameters(CExtendData *source)
{
    m_parameters = NewExtendDataSection(formctrl::kRootSection);
    CopyUrlParameters(source, m_parameters.Get());
}

std::int32_t CHtmlSubWndCtrl::OnCreate()
{
    const std::int32_t created = CHtmlCtrl::OnCreate();
    CExtendData *format = GetCtrlFormat();
    char loadType = 'A';
    // Load type 'C' leaves the frame alone on creation; the page then comes with a later call such
    // as "Load". A format without a load type counts as 'A' and loads at once.
    if (format == nullptr || (format->GetChar(formctrl::kLoadType, loadType, 'A'), loadType == 'C'))
        return created;
    char kind = 'F';
    std::string address;
    int addressChanged = 0;
    int parametersChanged = 0;
    RefPtr<CExtendData> parameters;
    CHtmlFrameElement frame;
    // Building has already stored the parameters if the address is new, so they are ready when the
    // page's parser attaches. A failure here does not change the creation result.
    if (BuildPageURL(kind, address, addressChanged, parameters, parametersChanged) == 0 &&
        frame.Attach(m_element.GetHTMLElement()) == 0)
    {
        m_pageKind = kind;
        m_currentURL = address;
        frame.SetSrc(m_currentURL);
    }
    return created;
}

// Addresses are compared without regard to case. A new address always counts as new parameters
// too, even if their values are equal. With the same address the held parameters stay as they are,
// and only the flag reports a difference. The held address itself is left for the caller to set.
void CHtmlSubWndCtrl::CompareWithHeld(const std::string &address, CExtendData *parameters, int &addressChanged,
                                      int &parametersChanged)
{
    if (!EqualsNoCase(address, m_currentURL))
    {
        addressChanged = 1;
        parametersChanged = 1;
        ReplaceParameters(parameters);
    }
    else if (!SameUrlParameters(parameters, m_parameters.Get()))
        parametersChanged = 1;
}

std::int32_t CHtmlSubWndCtrl::BuildPageURL(char &pageKind, std::string &address, int &addressChanged,
                                           RefPtr<CExtendData> &parameters, int &parametersChanged)
{
    address.clear();
    addressChanged = 0;
    parametersChanged = 0;
    // The outputs are reset before the first exit, so a caller gets an empty address, cleared
    // flags and an empty section even on -1.
    parameters = NewExtendDataSection(formctrl::kRootSection);
    pageKind = 'F';
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return -1;
    CExtendDataArray entries;
    format->CollectChildren(formctrl::kUrlSection, entries);
    for (const RefPtr<CExtendData> &entry : entries)
    {
        // FindChild hands over a reference, which AdoptRef takes without adding another. An entry
        // without a condition is used.
        const RefPtr<CExtendData> condition = AdoptRef(entry->FindChild(formctrl::kConditionSection));
        std::int32_t holds = 0;
        if (condition && (EvaluateCondition(condition.Get(), holds, nullptr, nullptr, nullptr) != 0 || holds != 0))
            continue;
        char kind = 0;
        entry->GetChar(formctrl::kCharData, kind, 0);
        std::string page;
        std::int32_t result = -1;
        const RefPtr<CExtendData> expression = AdoptRef(entry->FindChild(formctrl::kUrlSection));
        if (expression)
        {
            std::int32_t valueType = 0;
            result = EvaluateExpression(expression.Get(), nullptr, page, valueType, nullptr, nullptr);
            // A bare name gets the extension: "Main" becomes "Main.htm", while "/a/b" and "x.html"
            // stay as they are.
            if (!page.empty() && page.find('/') == std::string::npos && page.find(".htm") == std::string::npos)
                page += ".htm";
        }
        // The entry's fixed address stands in when there is no expression or it gave no text, even
        // if evaluating it failed; the result is reset for that reason.
        if (page.empty())
        {
            page = entry->GetString(formctrl::kUrl);
            result = 0;
        }
        // An expression that failed but still left some text passes the turn to the next entry.
        if (result != 0)
            continue;
        pageKind = kind;
        if (!page.empty())
        {
            CParser *parser = GetParser();
            // "/a.htm" becomes the system address followed by "/format/a.htm"; other addresses are
            // not prefixed.
            if (page[0] == '/' && parser != nullptr)
                page = FormatText("%s/format%s", SystemAddress(parser->GetSystemURL()).c_str(), page.c_str());
            // Only pages of kind F or f get the query by which a sub-page finds its parent and
            // this control. It starts with '&' if the address already has a '?', otherwise with
            // '?'.
            if ((kind == 'F' || kind == 'f') && parser != nullptr)
            {
                std::string query = FormatText(
                    "%cwndType=S&SubWndID=%s&desktopID=%s&parentParser=%d&desktopRegKey=%s",
                    page.find('?') == std::string::npos ? '?' : '&', UrlEncoded(GetCtrlID()).c_str(),
                    UrlEncoded(parser->GetDesktopID()).c_str(), CHandleTable::HandleOf(parser),
                    UrlEncoded(parser->GetDesktopRegKey()).c_str());
                if (parser->HasDebugLog())
                    query += "&debug=1";
                page += query;
            }
            address = page;
            // The parameters stay out of the address here; they are handed over on attachment or
            // appended by "Load".
            result = EvaluateUrlEntryParameters(*this, entry.Get(), parameters.Get());
        }
        if (result == 0)
            CompareWithHeld(address, parameters.Get(), addressChanged, parametersChanged);
        // The search ends with this entry even if its parameters could not be evaluated; later
        // entries are not tried, and nothing is compared in that case.
        return result;
    }
    return -1;
}

// Loads the held address again; the held parameters go to the parser that attaches afterwards.
std::int32_t CHtmlSubWndCtrl::Reload()
{
    ForgetSubParser();
    return SetFrameSource(m_currentURL);
}

// Since the held address is not changed, a later Reload returns to that address, but with the
// parameters given here.
std::int32_t CHtmlSubWndCtrl::Navigate(const std::string &address, CExtendData *parameters)
{
    ReplaceParameters(parameters);
    ForgetSubParser();
    return SetFrameSource(address);
}

void CHtmlSubWndCtrl::AttachSubParser(CParser *parser)
{
    // The handle is recorded before the document is checked, so the parser is reachable even if no
    // parameters can be handed over yet.
    m_subParserHandle = CHandleTable::HandleOf(parser);
    ICtrlParser *page = CtrlParserOf(parser);
    if (page == nullptr)
        return;
    const RefPtr<CHtmlDocument> document = MakeRef<CHtmlDocument>();
    if (page->GetDisplayDocument(*document) != 0)
        return;
    const RefPtr<CExtendData> handed = NewExtendDataSection(formctrl::kRootSection);
    CExtendDataArray items;
    m_parameters->CollectChildren(formctrl::kParameterSection, items);
    for (const RefPtr<CExtendData> &item : items)
    {
        // The sub-page gets clones, so changes it makes to its parameters do not reach the record
        // held here.
        const RefPtr<CExtendData> copy = AdoptRef(item->Clone());
        handed->AddChild(copy.Get());
    }
    page->SetParameters(handed.Get());
}

// 1 when the handover starts the page again, 0 when the parser was only attached, -1 when it is no
// page parser or is this control's own page, which cannot be its own child.
std::int32_t CHtmlSubWndCtrl::AttachStartingParser(CParser *child)
{
    ICtrlParser *page = CtrlParserOf(child);
    if (page == nullptr || child == GetParser())
        return -1;
    // The parameters go over only with a displayed document, and handing them over starts the page again.
    CHtmlDocument document;
    const bool restarts = page->GetDisplayDocument(document) == 0;
    AttachSubParser(child);
    return restarts ? 1 : 0;
}

// Carries out on commit what OnParentParametersChanged recorded. The operand holds the address,
// the kind and the parameters, all of which replace the held ones before either operation acts.
std::int32_t CHtmlSubWndCtrl::ExecOperation(CExtendData *operand, std::int32_t operation)
{
    if (operation != kNewPageOperation && operation != kNewParametersOperation)
        return CHtmlCtrl::ExecOperation(operand, operation);
    if (operand == nullptr || !operand->IsSection())
        return 0;
    char kind = 0;
    operand->GetChar(formctrl::kCharData, kind, 0);
    m_pageKind = kind;
    m_currentURL = operand->GetString(formctrl::kUrl);
    ReplaceParameters(operand);
    if (operation == kNewPageOperation)
        return Reload();
    // The page stays loaded and attaching again hands it the new parameters. Without a live parser
    // they wait for the next one to attach.
    if (CParser *sub = GetSubParser())
        AttachSubParser(sub);
    return 0;
}

std::int32_t CHtmlSubWndCtrl::OnParentParametersChanged(CBase *sender, CBase *second, CExtendData *changedParameters,
                                                        CExtendData *changedFields, CExtendData *changedControls,
                                                        CTransaction *transaction)
{
    CParser *sub = GetSubParser();
    // A change that came from the sub-page itself must not come back to it, or it could reload the
    // page that caused it.
    if (sub != nullptr && (sender == sub || second == sub))
        return 0;
    const std::int32_t result = CHtmlCtrl::OnParentParametersChanged(sender, second, changedParameters, changedFields,
                                                                     changedControls, transaction);
    // The page is recomputed only if the base class reported 0 and the control is set to respond
    // to changes.
    if (result != 0 || GetRespondChange() != 'Y')
        return result;
    char kind = 'F';
    std::string address;
    int addressChanged = 0;
    int parametersChanged = 0;
    RefPtr<CExtendData> parameters;
    // Without a transaction there is nothing to carry the update, so the frame stays as it is.
    if (BuildPageURL(kind, address, addressChanged, parameters, parametersChanged) != 0 ||
        (addressChanged == 0 && parametersChanged == 0) || transaction == nullptr)
        return result;
    // The record uses the same items that ExecOperation reads back; a change here has to be made
    // there too.
    const RefPtr<CExtendData> record = NewExtendDataSection(formctrl::kRootSection);
    record->SetString(formctrl::kUrl, address);
    record->SetChar(formctrl::kCharData, kind);
    CExtendDataArray items;
    parameters->CollectChildren(formctrl::kParameterSection, items);
    for (const RefPtr<CExtendData> &item : items)
        record->AddChild(item.Get());
    // A new address loads the page; parameters alone go to the running parser without a load.
    transaction->AddCommitOperation(this, record.Get(),
                                    addressChanged != 0 ? kNewPageOperation : kNewParametersOperation);
    return result;
}

std::int32_t CHtmlSubWndCtrl::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                           CExtendData *flowParameters, CExtendData *localVariables,
                                           std::int32_t flag, CBase *runningFlow)
{
    if (EqualsNoCase(methodName, "Load"))
    {
        char kind = 'F';
        std::string address;
        int addressChanged = 0;
        int parametersChanged = 0;
        RefPtr<CExtendData> built;
        // The changed flags are not looked at: "Load" sets the frame even when nothing differs.
        if (BuildPageURL(kind, address, addressChanged, built, parametersChanged) != 0)
        {
            // A message left by the evaluation is kept because it tells more than the general one.
            if (GetErrorMessage().empty())
                SetErrorMessage("子窗口没有可用的页面地址");
            return -1;
        }
        CHtmlFrameElement frame;
        if (frame.Attach(m_element.GetHTMLElement()) != 0)
        {
            SetErrorMessage("子窗口控件 " + GetCtrlID() + " 不是框架元素");
            return -1;
        }
        m_pageKind = kind;
        // Unlike on creation, the parameters become part of the address, and the held address
        // includes them.
        m_currentURL = AppendUrlParameters(address, built.Get(), false);
        ForgetSubParser();
        return frame.SetSrc(m_currentURL) == 0 ? 0 : -1;
    }
    if (EqualsNoCase(methodName, "SaveContent"))
    {
        // Both messages are cleared first, so any text found after the call belongs to this save.
        SetErrorMessage(std::string());
        std::int32_t result = -1;
        if (CParser *sub = GetSubParser())
        {
            sub->SetErrorMessage(std::string());
            result = sub->InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag,
                                       runningFlow);
            if (result == -1)
            {
                std::string text;
                sub->TakeErrorMessage(text);
                SetErrorMessage(text);
            }
        }
        // Reached when there is no sub-page, or when it returned -1 without a message; the base
        // class then gets its try. A -1 with a message is returned as a real failure.
        if (result == -1 && GetErrorMessage().empty())
            return CHtmlCtrl::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag,
                                           runningFlow);
        return result;
    }
    return CHtmlCtrl::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}

std::int32_t CHtmlSubWndCtrl::CallUserFunction(CBase *, const std::string &functionRUID, CExtendData *parameters,
                                               CBase *runningFlow)
{
    CParser *sub = GetSubParser();
    // The sub-page's parser is passed as the caller in place of the original one. Without a
    // sub-page the call counts as done and gives 0.
    return sub != nullptr ? sub->CallUserFunction(sub, functionRUID, parameters, runningFlow) : 0;
}

std::int32_t CHtmlSubWndCtrl::GetProperty(const std::string &name, std::string &value)
{
    // While a sub-page is attached it answers for every name, so the control's own properties can
    // be read here only without one.
    if (CParser *sub = GetSubParser())
        return sub->GetProperty(name, value);
    return CHtmlCtrl::GetProperty(name, value);
}

CBase *CHtmlSubWndCtrl::GetObjectProperty(const std::string &name)
{
    if (CParser *sub = GetSubParser())
        return sub->GetObjectProperty(name);
    return CHtmlCtrl::GetObjectProperty(name);
}

std::int32_t CHtmlSubWndCtrl::Refresh(CBase *)
{
    CParser *sub = GetSubParser();
    ICtrlParser *page = CtrlParserOf(sub);
    if (page == nullptr)
        return 0;
    // The sub-page's desktop info is loaded with this page's desktop ID before the sub-page
    // refreshes.
    if (CParser *own = GetParser())
        sub->GetDesktopInfo()->LoadWebSite(own->GetDesktopID(), 0);
    return page->Refresh();
}

std::int32_t CHtmlSubWndCtrl::DetachAllEvents()
{
    if (ICtrlParser *page = CtrlParserOf(GetSubParser()))
        page->Destroy();
    // Forgotten after Destroy, which still needs the lookup, and before the base class detaches,
    // so no later call reaches the destroyed page.
    ForgetSubParser();
    return CHtmlCtrl::DetachAllEvents();
}
