// The web-page dialog shown as a browser window of its own: the page's returnValue or what its parser left
// with the page's host is the result, and nothing else.
#include "BaseLib/HtmlDOM/WebPageDialog.h"

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/HtmlDOM/DialogPageHost.h"
#include "BaseLib/HtmlDOM/HostedPageParser.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebFrame>
#include <QWebPage>

namespace
{
using namespace htmlitem;

// The page's global returnValue as JSON: r 0 not declared, r 1 object (text members m), r 3 anything else (t).
constexpr char kReturnValueScript[] = R"JS((function () {
  if (!('returnValue' in window)) return JSON.stringify({r: 0});
  var r = window.returnValue, o = {};
  if (r !== null && typeof r === 'object') {
    for (var k in r) { try { o[k] = (typeof r[k] === 'string') ? r[k] : null; } catch (e) {} }
    return JSON.stringify({r: 1, m: o});
  }
  return JSON.stringify({r: 3, t: (r === undefined || r === null) ? '' : String(r)});
})())JS";

} // namespace

using namespace dialoghost;

// The closing callback stores the answer in m_browserResult while the modal loop runs. The window
// is a local that is gone on return, so whatever the caller reads afterwards must already be in
// this object's members.
int CWebPageDialog::DoModalInBrowserWindow()
{
    CHtmlWnd window;
    window.SetWindowClosingCallback(&CWebPageDialog::OnBrowserWindowClosing, this);
    PrepareWindow(window);
    // Clears the result of an earlier call, so a page that closes without an answer gives -1.
    m_browserResult = -1;
    if (window.DoModal(m_ownerWindow.data(), m_features, m_shownURL) == -1)
        return -1;
    return m_browserResult;
}

// Runs as the window closes, while its page can still be questioned. A page with neither host nor
// parser is asked by script; otherwise only the host or parser is consulted, and a returnValue in
// the page is ignored.
void CWebPageDialog::OnBrowserWindowClosing(CHtmlWnd *window, int, bool *, void *data)
{
    auto *dialog = static_cast<CWebPageDialog *>(data);
    if (window == nullptr || dialog == nullptr)
        return;
    if (PageHostOf(*window) == nullptr && PageParserOf(*window) == nullptr)
    {
        dialog->ReadReturnValue(*window, dialog->m_browserResult);
    }
    else
    {
        // The returned flag isn't needed: without a host result m_browserResult stays at -1.
        dialog->TakeHostResult(*window, dialog->m_browserResult);
        if (IPageParser *page = PageParserOf(*window))
            page->SetDisplayDocument(nullptr);
    }
    // The browser window closes whatever its page answered.
    window->EndModalLoop(dialog->m_browserResult);
}

// The host's data wins, and the parser's is used only when the host has none. Data that is not a
// section counts as no result and leaves result and the members untouched.
bool CWebPageDialog::TakeHostResult(CHtmlWnd &window, int &result)
{
    CExtendData *returned = HostReturnData(PageHostOf(window));
    if (returned == nullptr)
        if (IPageParser *page = PageParserOf(window))
            returned = page->GetReturnExtendData();
    if (returned == nullptr || returned->AsSection() == nullptr)
        return false;
    returned->GetInt(kResultCode, result, 2);
    // Holds a reference of its own, because GetReturnData is called after the window has gone.
    m_returnData = KeepRef(returned->AsSection());
    m_resultKind = 'E';
    return true;
}

void CWebPageDialog::ReadReturnValue(CHtmlWnd &window, int &result)
{
    if (window.GetPage() == nullptr)
        return;
    // The script packs its answer into one JSON text, so a single string carries both the case
    // number and the value.
    const QString answer =
        window.GetPage()->mainFrame()->evaluateJavaScript(QLatin1String(kReturnValueScript)).toString();
    const QJsonObject read = QJsonDocument::fromJson(answer.toUtf8()).object();
    // An answer that is not valid JSON parses to an empty object, so r reads as 0 and takes the
    // default branch.
    switch (read.value(QStringLiteral("r")).toInt())
    {
    case 1: {
        auto section = MakeRef<CExtendDataSection>();
        section->SetID(kPropertySection);
        const QJsonObject members = read.value(QStringLiteral("m")).toObject();
        for (auto member = members.begin(); member != members.end(); ++member)
        {
            // Each member becomes one entry. For {a: "x", b: 5} the script sends b as null, so a
            // gets a name and a value while b gets only its name.
            CExtendDataSection *entry = section->AddSection(kParameterSection);
            entry->AddStringItem(kParamName, htmltext::FromQString(member.key()).c_str());
            if (member.value().isString())
                entry->AddStringItem(kFieldValue, htmltext::FromQString(member.value().toString()).c_str());
        }
        m_returnData = section;
        m_resultKind = 'E';
        result = 1;
        break;
    }
    // A number 5 arrives as "5". A declared returnValue that is null or undefined arrives as an
    // empty text and still counts as result 1.
    case 3:
        m_resultKind = 'S';
        m_returnText = htmltext::FromQString(read.value(QStringLiteral("t")).toString());
        result = 1;
        break;
    // Nothing was declared: result keeps what the caller passed in, which is -1 from
    // DoModalInBrowserWindow.
    default:
        break;
    }
}

