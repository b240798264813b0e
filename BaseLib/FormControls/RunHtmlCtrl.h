#pragma once

// The run-html control (type 280): at creation it asks the server page named in its format for HTML to
// put in its element, and for scripts to run in the page's window before and after the HTML is placed.
// Only a server page of the system address may hand over scripts and HTML.

#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"

class CHtmlRunHtmlCtrl : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 280;
    static void RegisterCtrlType();

    std::int32_t OnCreate() override;
    std::int32_t GetCtrlType() override;

private:
    void RunServerHtml();
    void RunScript(const std::string &script, const char *fileName);

    static const CHtmlCtrlTypeRecord *s_typeRecord;
};
