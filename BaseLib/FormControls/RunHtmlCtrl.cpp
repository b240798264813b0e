/*
 * Fetches HTML and two scripts from a server page when the control is created and brings them into
 * the running page. One request carries the control's format and, when there is any, the parser's
 * run data. A refused address or a failed call is reported through the parser's alert and leaves
 * the element's content as it was.
 */
#include "BaseLib/FormControls/RunHtmlCtrl.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"
#include "Platform/PlatformFile.h"
#include "Platform/TemporaryFile.h"

const CHtmlCtrlTypeRecord *CHtmlRunHtmlCtrl::s_typeRecord = nullptr;

void CHtmlRunHtmlCtrl::RegisterCtrlType()
{
    s_typeRecord = RegisterCtrlClass<CHtmlRunHtmlCtrl>(-1);
}

std::int32_t CHtmlRunHtmlCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

std::int32_t CHtmlRunHtmlCtrl::OnCreate()
{
    // The base result is returned whatever becomes of the server request, so a failed fetch does
    // not fail the creation.
    const std::int32_t result = CHtmlCtrl::OnCreate();
    RunServerHtml();
    return result;
}

void CHtmlRunHtmlCtrl::RunServerHtml()
{
    CExtendData *format = GetCtrlFormat();
    CParser *parser = GetParser();
    ICtrlParser *page = CtrlParserOf(parser);
    if (format == nullptr || page == nullptr)
        return;
    const RefPtr<CExtendData> serverPage = AdoptRef(format->FindChild(DataItem::ServerPageSection));
    const std::string address = serverPage ? serverPage->GetString(DataItem::URL) : std::string();
    // Without an address there is nothing to ask for, and the method ends without a message.
    if (address.empty())
        return;
    // What a page answers runs with this page's powers: only the system's own pages may answer.
    if (!ICtrlParser::IsSystemPage(address, parser->GetSystemURL()))
    {
        parser->Alert("服务页面" + address + "不在系统地址下，不能使用它返回的网页和脚本");
        return;
    }
    const RefPtr<CNameValueList> request = MakeRef<CNameValueList>();
    request->Add("opType", "getrunhtml");
    request->AddExtendData("ctrlFmt", format);
    const RefPtr<CExtendData> runData = page->CreateCallParameters();
    if (runData)
        request->AddExtendData("parserRunData", runData.Get());
    const RefPtr<CNameValueList> reply = MakeRef<CNameValueList>();
    if (page->CallServerPage(address, request.Get(), reply.Get()) == Failure)
    {
        std::string reason;
        parser->TakeErrorMessage(reason);
        parser->Alert(reason);
        return;
    }
    // The order counts: the first script can define what the HTML relies on, and the last one can
    // reach the elements just placed.
    RunScript(reply->GetValue("beforeScript"), "beforeScript.txt");
    m_element.SetInnerHTML(reply->GetValue("runHtml"));
    RunScript(reply->GetValue("afterScript"), "afterScript.txt");
}

void CHtmlRunHtmlCtrl::RunScript(const std::string &script, const char *fileName)
{
    if (script.empty())
        return;
    // Kept for inspection in the user's own cache folder; a failed write does not stop the run.
    const std::string folder = platform::TemporaryFolder();
    // The file names are fixed, so a later script of the same kind overwrites the copy. An empty
    // folder name skips only the copy, not the run.
    int error = 0;
    if (!folder.empty())
        platform::WriteFileAtomically(platform::FilePath::Utf8(folder + "/" + fileName), script, error);
    CHtmlDocument document;
    CHtmlWindow window;
    ICtrlParser *parser = CtrlParserOf(GetParser());
    // The script runs in the window of the parser's display document. If the parser, the document
    // or the window cannot be had, it is skipped silently and the caller goes on with the HTML.
    if (parser != nullptr && parser->GetDisplayDocument(document) == 0 && document.GetParentWindow(window) == 0)
        window.ExecScript(script, "javascript");
}
