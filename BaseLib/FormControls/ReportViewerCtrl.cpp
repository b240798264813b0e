/*
 * Shows a report in a frame by building the viewer page's address from the URL entries of the
 * control's format. BuildReportURL does the work for both users: OnCreate, which loads at once
 * when the format asks for it, and the "Load" method. The two callers store the address in
 * m_currentURL and set it on the frame; BuildReportURL itself only compares against it, to tell
 * whether address or parameters have changed.
 */
#include "BaseLib/FormControls/ReportViewerCtrl.h"

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/FormControls/FormCtrlItemIds.h"
#include "BaseLib/FormControls/UrlEntryParameters.h"
#include "BaseLib/HtmlDOM/HtmlFrameElement.h"

const CHtmlCtrlTypeRecord *CHtmlReportViewerCtrl::s_typeRecord = nullptr;

CHtmlCtrl *CHtmlReportViewerCtrl::Create()
{
    return new CHtmlReportViewerCtrl();
}

void CHtmlReportViewerCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlReportViewerCtrl>(-1);
}

void RegisterHtmlReportViewerCtrlType()
{
    CHtmlReportViewerCtrl::RegisterCtrlType();
}

// Starts with an empty section, so that the first comparison of parameters has something to
// compare with.
CHtmlReportViewerCtrl::CHtmlReportViewerCtrl() : m_parameters(NewExtendDataSection(formctrl::kRootSection)) {}

CHtmlReportViewerCtrl::~CHtmlReportViewerCtrl() = default;

std::int32_t CHtmlReportViewerCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

std::int32_t CHtmlReportViewerCtrl::OnCreate()
{
    const std::int32_t created = CHtmlCtrl::OnCreate();
    CExtendData *format = GetCtrlFormat();
    char loadType = '1';
    // The comma expression reads the load type first and tests it afterwards. A format that does
    // not give one counts as '1', which loads at creation; other values leave the frame alone
    // until "Load" is called.
    if (format == nullptr || (format->GetChar(formctrl::kLoadType, loadType, '1'), loadType != '1'))
        return created;
    char kind = '3';
    std::string address;
    int addressChanged = 0;
    int parametersChanged = 0;
    RefPtr<CExtendData> parameters;
    CHtmlFrameElement frame;
    // A report that cannot be built does not make the creation fail: the result of the base class
    // is returned either way.
    if (BuildReportURL(kind, address, addressChanged, parameters, parametersChanged) == 0 &&
        frame.Attach(m_element.GetHTMLElement()) == 0)
    {
        m_currentURL = address;
        frame.SetSrc(m_currentURL);
    }
    return created;
}

// The outputs are reset first, so a caller does not see values of an earlier call. The first entry
// that is not passed over decides the result, and later ones are not looked at. An entry without a
// condition section is taken as it stands.
std::int32_t CHtmlReportViewerCtrl::BuildReportURL(char &pageKind, std::string &address, int &addressChanged,
                                                   RefPtr<CExtendData> &parameters, int &parametersChanged)
{
    address.clear();
    addressChanged = 0;
    parametersChanged = 0;
    parameters = NewExtendDataSection(formctrl::kRootSection);
    pageKind = '3';
    CExtendData *format = GetCtrlFormat();
    if (format == nullptr)
        return -1;
    CExtendDataArray entries;
    format->CollectChildren(formctrl::kUrlSection, entries);
    for (const RefPtr<CExtendData> &entry : entries)
    {
        const RefPtr<CExtendData> condition = AdoptRef(entry->FindChild(formctrl::kConditionSection));
        std::int32_t holds = 0;
        if (condition && (EvaluateCondition(condition.Get(), holds, nullptr, nullptr, nullptr) != 0 || holds != 0))
            continue;
        entry->GetChar(formctrl::kCharData, pageKind, '3');
        std::string report = entry->GetString(formctrl::kRuid);
        // The entry's fixed report id is the fallback: a computed one replaces it only when the
        // expression evaluates without error and gives some text.
        if (const RefPtr<CExtendData> expression = AdoptRef(entry->FindChild(formctrl::kUrlSection)))
        {
            std::string text;
            std::int32_t valueType = 0;
            if (EvaluateExpression(expression.Get(), nullptr, text, valueType, nullptr, nullptr) == 0 && !text.empty())
                report = text;
        }
        // The id may come from an expression, so it is encoded; a "&" in it would otherwise begin
        // a new parameter.
        address = "../../../system/report/CtrlFmtRptViewer.aspx?fmtRUID=" + UrlEncoded(report);
        CParser *parser = GetParser();
        if (pageKind == '3' && parser != nullptr && parser->HasDebugLog())
            address += "&debug=1";
        // The parameters are appended even when one failed to evaluate, but the error is returned
        // before the change flags and m_parameters are touched.
        const std::int32_t result = EvaluateUrlEntryParameters(*this, entry.Get(), parameters.Get());
        address = AppendUrlParameters(address, parameters.Get(), true);
        if (result != 0)
            return result;
        // Case is ignored here. Before the first load m_currentURL is empty, so the address counts
        // as changed. It still does on a second call if the caller has not stored the new address
        // in between.
        if (!EqualsNoCase(address, m_currentURL))
        {
            addressChanged = 1;
            parametersChanged = 1;
            m_parameters = NewExtendDataSection(formctrl::kRootSection);
            // The values are copied into a section of the control's own, apart from the one handed
            // to the caller.
            CopyUrlParameters(parameters.Get(), m_parameters.Get());
        }
        else if (!SameUrlParameters(parameters.Get(), m_parameters.Get()))
            parametersChanged = 1;
        return 0;
    }
    return -1;
}

std::int32_t CHtmlReportViewerCtrl::InvokeMethod(CBase *caller, const std::string &methodName,
                                                 CExtendData *parameters, CExtendData *flowParameters,
                                                 CExtendData *localVariables, std::int32_t flag, CBase *runningFlow)
{
    // The method name is compared without regard to case. "Load" takes nothing from the passed
    // parameters; the format supplies all it needs.
    if (!EqualsNoCase(methodName, "Load"))
        return CHtmlCtrl::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag,
                                       runningFlow);
    char kind = '3';
    std::string address;
    int addressChanged = 0;
    int parametersChanged = 0;
    RefPtr<CExtendData> built;
    if (BuildReportURL(kind, address, addressChanged, built, parametersChanged) != 0)
    {
        // A message left by the evaluation says more than this general one, so it is kept.
        if (GetErrorMessage().empty())
            SetErrorMessage("报表控件 " + GetCtrlID() + " 没有可用的报表");
        return -1;
    }
    // The frame is attached before m_currentURL is changed, so an element that is no frame leaves
    // the stored address as it was.
    CHtmlFrameElement frame;
    if (frame.Attach(m_element.GetHTMLElement()) != 0)
    {
        SetErrorMessage("报表控件 " + GetCtrlID() + " 不是框架元素");
        return -1;
    }
    // The text parameters are in the address already; loading adds them no second time.
    m_currentURL = address;
    // The address is set even when addressChanged is 0, so calling "Load" again hands the frame
    // the same report once more.
    return frame.SetSrc(m_currentURL) == 0 ? 0 : -1;
}
