/*
 * Turns the control's binding value, a RUID, into a page address by a database query and shows
 * that page in the frame. The page's parser later attaches through the handle and control id in
 * the address. From then on the page's main table and control format can be read as properties of
 * this control, and each attachment tells the containing page that both have changed. Between a
 * new address and the next attachment there is no sub-page parser, and neither property has a
 * value.
 */
#include "BaseLib/FormControls/SubPageCtrl.h"

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/Core/UrlEncoding.h"
#include "BaseLib/FormControls/FormCtrlItemIds.h"
#include "BaseLib/FormControls/UrlEntryParameters.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlFrameElement.h"
#include "BaseLib/HttpClient/ServerDataSource.h"

const CHtmlCtrlTypeRecord *CHtmlSubPageCtrl::s_typeRecord = nullptr;

namespace
{
const char *const kMainTableProperty = "mainTableOuterHTML";
const char *const kCtrlFormatProperty = "ctrlFormat";

} // namespace

void CHtmlSubPageCtrl::RegisterCtrlType()
{
    // Registered below the sub-window type, so that type has to be known by its number here.
    s_typeRecord = RegisterCtrlClass<CHtmlSubPageCtrl>(CHtmlSubWndCtrl::kCtrlType);
}

void RegisterHtmlSubPageCtrlType()
{
    CHtmlSubPageCtrl::RegisterCtrlType();
}

std::int32_t CHtmlSubPageCtrl::GetCtrlType()
{
    return RegisteredCtrlType(s_typeRecord);
}

std::int32_t CHtmlSubPageCtrl::UpdateDisplay()
{
    CParser *parser = GetParser();
    ICtrlParser *pageParser = CtrlParserOf(parser);
    if (pageParser == nullptr)
        return -1;
    std::string ruid;
    GetBindingValue(ruid);
    std::string sql;
    try
    {
        // The value goes into the statement as an SQL literal. A CThrow raised while building it
        // becomes the control's error and -1.
        sql = "SELECT HTMLURL FROM SYSTEM_FORMAT3 WHERE RUID=" + SqlLiteral('C', ruid);
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        return -1;
    }
    const RefPtr<CServerDataSource> source = pageParser->MakeDataSource(std::string());
    std::string page;
    const std::int32_t status = source->ExecuteScalar(sql, page, "system");
    // Closed before the status is examined, so the failure path needs no close of its own; the
    // error text is still taken from the source afterwards.
    source->Close();
    if (status != 0)
    {
        std::string text;
        source->TakeErrorMessage(text);
        SetErrorMessage(text);
        return status;
    }
    CHtmlFrameElement frame;
    // A RUID without a page, or an element that is no frame, leaves the frame as it was and
    // returns the query's 0.
    if (page.empty() || frame.Attach(m_element.GetHTMLElement()) != 0)
        return status;
    // An address without a leading slash goes to the frame unchanged; "/a.htm" becomes the system
    // address, "/format/a.htm" and the query below.
    std::string address = page;
    if (page[0] == '/')
        // The page's parser finds this page's parser by its handle, to attach to this control when it starts.
        address = FormatText("%s/format%s?desktopID=%s&wndType=P&SubWndID=%s&desktopRegKey=%s&parentParser=%d",
                             SystemAddress(parser->GetSystemURL()).c_str(), page.c_str(),
                             UrlEncoded(parser->GetDesktopID()).c_str(), UrlEncoded(GetCtrlID()).c_str(),
                             UrlEncoded(parser->GetDesktopRegKey()).c_str(), CHandleTable::HandleOf(parser));
    // The old page's parser must not be taken for the new page's while that loads.
    ForgetSubParser();
    return frame.SetSrc(address);
}

std::int32_t CHtmlSubPageCtrl::GetProperty(const std::string &name, std::string &value)
{
    // Other names go straight to CHtmlCtrl, past the sub-window's forwarding, so the control
    // answers them itself and not the shown page.
    if (!EqualsNoCase(name, kMainTableProperty))
        return CHtmlCtrl::GetProperty(name, value);
    if (GetSubParser() == nullptr)
        return -1;
    CHtmlDocument document;
    CHtmlElement table;
    if (GetSubDocument(document) == 0 && document.GetElementByID("mainTable", table) == 0)
        table.GetOuterHTML(value);
    // Also 0 when the page has no main table; the value is then left untouched.
    return 0;
}

CBase *CHtmlSubPageCtrl::GetObjectProperty(const std::string &name)
{
    if (!EqualsNoCase(name, kCtrlFormatProperty))
        return CHtmlCtrl::GetObjectProperty(name);
    CParser *sub = GetSubParser();
    CExtendData *format = sub != nullptr ? sub->GetCtrlFormat() : nullptr;
    // The caller receives a reference of its own, or null without a sub-page or a format.
    return KeepRef<CBase>(format).Detach();
}

void CHtmlSubPageCtrl::AttachSubParser(CParser *parser)
{
    // The base class records the new parser first, so whoever reacts to the change below already
    // reads the new page's properties.
    CHtmlSubWndCtrl::AttachSubParser(parser);
    CParser *own = GetParser();
    ICtrlParser *page = CtrlParserOf(own);
    if (page == nullptr)
        return;
    const RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
    const RefPtr<CExtendData> changed = NewExtendDataSection(formctrl::kRootSection);
    for (const char *property : {kMainTableProperty, kCtrlFormatProperty})
    {
        CExtendData *entry = changed->AddSection(formctrl::kControlDataSection);
        entry->AddStringItem(formctrl::kCtrlID, GetCtrlID().c_str());
        entry->AddStringItem(formctrl::kStringData, property);
    }
    // Operations that the notified controls add to the transaction run only if no -1 comes back.
    if (page->OnParametersChanged(own, this, changed.Get(), transaction.Get(), ICtrlParser::kControlChanged) != -1)
        transaction->Commit();
    else
        transaction->Rollback();
}
