#pragma once

// CHtmlReportViewerCtrl (type 250): a frame that shows the system's report viewer page for a report
// format, with the call parameters of its format's URL entries in the address.

#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"

class CHtmlReportViewerCtrl : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 250;

    static CHtmlCtrl *Create();
    static void RegisterCtrlType();

    CHtmlReportViewerCtrl();
    ~CHtmlReportViewerCtrl() override;

    std::int32_t GetCtrlType() override;
    std::int32_t OnCreate() override;
    // "Load": builds the address and shows it; -1 (with the reason) when it cannot.
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;

    // The viewer address of the first URL entry whose condition holds, text parameters appended (encoded);
    // 0 when one was used.
    std::int32_t BuildReportURL(char &pageKind, std::string &address, int &addressChanged,
                                RefPtr<CExtendData> &parameters, int &parametersChanged);
    const std::string &GetCurrentURL() const { return m_currentURL; }

private:
    static const CHtmlCtrlTypeRecord *s_typeRecord;
    std::string m_currentURL;
    RefPtr<CExtendData> m_parameters;
};

void RegisterHtmlReportViewerCtrlType();
