#include "BaseLib/HtmlDOM/FramePageHost.h"

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/ParserDrivers.h"
#include "BaseLib/Core/UrlEncoding.h"
#include "BaseLib/HtmlDOM/HostedPageParser.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/PageBridge.h"
#include "BaseLib/HtmlDOM/PageHostObject.h"
#include "BaseLib/HtmlDOM/PageParserFactory.h"

#include <QPointer>
#include <QUrlQuery>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>

namespace
{
const char kFormatName[] = "ctrlFmtURL";

// The page event with the frame's document and address, as the window sends its own page's.
void SendPageEvent(IPageParser &page, const char *eventName, CHtmlDocument *document, const std::string &url)
{
    auto list = MakeRef<CNameValueList>();
    if (document != nullptr)
    {
        list->AddObject("document", document);
        list->Add("url", url);
    }
    const RefPtr<CExtendData> parameters = AdoptRef(CHtmlBase::BuildEventParameters(list.Get()));
    page.ProcessEvent(eventName, parameters.Get());
}

// The window letter of a frame page: its address parameter "wndType", else 'B'.
char WindowLetter(const QUrl &address)
{
    for (const auto &[name, value] : QUrlQuery(address).queryItems(QUrl::FullyDecoded))
        if (name.compare(QLatin1String("wndType"), Qt::CaseInsensitive) == 0 && !value.isEmpty() &&
            value.at(0).unicode() < 0x80)
            return static_cast<char>(value.at(0).unicode());
    return 'B';
}
} // namespace

struct CFramePageHost::HostedPage
{
    RefPtr<CParser> parser;
    RefPtr<CParserComDriver> component;
    RefPtr<CPageHostObject> host;
    // The page's number in the frame's bridge: a new page in the frame has another.
    quint32 epoch = 0;
};

CFramePageHost::CFramePageHost(std::int32_t windowHandle) : m_windowHandle(windowHandle) {}

CFramePageHost::~CFramePageHost()
{
    ReleaseAll();
}

QUrl CFramePageHost::AddressOf(QWebFrame *frame)
{
    if (frame == nullptr)
        return QUrl();
    if (!frame->url().isEmpty())
        return frame->url();
    // The engine leaves the address of an inner frame's page empty; the page's own location is that
    // address (after any redirection), and a page cannot change it without leaving.
    return QUrl(frame->evaluateJavaScript(QStringLiteral("location.href")).toString());
}

QUrl CFramePageHost::FormatAddressOf(QWebFrame *frame)
{
    if (frame == nullptr)
        return QUrl();
    const QUrl address = AddressOf(frame);
    QString named;
    const QWebElement loader = frame->findFirstElement(QStringLiteral("#FormatLoader"));
    if (!loader.isNull())
    {
        named = loader.attribute(QLatin1String(kFormatName)).trimmed();
        for (const QWebElement &param : loader.findAll(QStringLiteral("param")))
            if (named.isEmpty() &&
                param.attribute(QStringLiteral("name")).compare(QLatin1String(kFormatName), Qt::CaseInsensitive) == 0)
                named = param.attribute(QStringLiteral("value")).trimmed();
    }
    if (named.isEmpty())
        for (const auto &[name, value] : QUrlQuery(address).queryItems(QUrl::FullyDecoded))
            if (name.compare(QLatin1String(kFormatName), Qt::CaseInsensitive) == 0)
            {
                named = value.trimmed();
                break;
            }
    return named.isEmpty() ? QUrl() : address.resolved(QUrl(named));
}

RefPtr<CExtendDataCollection> CFramePageHost::AddressParameters(const QUrl &address)
{
    using namespace htmlitem;
    auto parameters = MakeRef<CExtendDataCollection>();
    // The values were encoded from the framework's own text: decoded byte for byte they are that text again.
    const QUrlQuery query(address.query(QUrl::FullyEncoded));
    for (const auto &[name, value] : query.queryItems(QUrl::FullyEncoded))
    {
        std::string decodedName;
        std::string decodedValue;
        UrlDecode(name.toLatin1().constData(), decodedName);
        UrlDecode(value.toLatin1().constData(), decodedValue);
        if (decodedName.empty())
            continue;
        RefPtr<CExtendData> entry = NewExtendDataSection(kParameterSection);
        entry->SetString(kParamName, decodedName);
        entry->SetString(kFieldValue, decodedValue);
        parameters->Add(entry.Get());
    }
    return parameters;
}

CParser *CFramePageHost::OwnerOf(QWebFrame *frame, CParser *windowParser) const
{
    QWebFrame *parent = frame != nullptr ? frame->parentFrame() : nullptr;
    if (parent == nullptr)
        return nullptr;
    return parent->parentFrame() == nullptr ? windowParser : ParserOf(parent);
}

RefPtr<CExtendDataCollection> CFramePageHost::ParametersForOwner(const QUrl &address, CParser *owner)
{
    using namespace htmlitem;
    const RefPtr<CExtendDataCollection> parameters = AddressParameters(address);
    // A frame's page is a child of the page holding the frame: a parent named by any other handle is dropped.
    const std::string ownerHandle = owner != nullptr ? std::to_string(CHandleTable::HandleOf(owner)) : std::string();
    for (int index = parameters->GetCount() - 1; index >= 0; --index)
    {
        CExtendData *entry = parameters->GetAt(index);
        if (EqualsNoCase(entry->GetString(kParamName), "parentParser") &&
            (ownerHandle.empty() || entry->GetString(kFieldValue) != ownerHandle))
            parameters->RemoveAt(index);
    }
    return parameters;
}

bool CFramePageHost::HostLoadedPage(QWebFrame *frame, CParser *windowParser)
{
    if (frame == nullptr)
        return false;
    // The engine may report the same page loaded again; its parser stays.
    CFrameBridge *frameBridge = CFrameBridge::Find(frame);
    const quint32 epoch = frameBridge != nullptr ? frameBridge->Epoch() : 0;
    if (const auto found = m_pages.find(frame); found != m_pages.end() && epoch != 0 && found->second->epoch == epoch)
        return true;
    Release(frame);
    CPageBridge *bridge = CPageBridge::Of(frame->page());
    const QUrl address = AddressOf(frame);
    // Only pages of the system address get a parser, and only from a format of that address.
    if (bridge == nullptr || !bridge->Serves(address))
        return false;
    const QUrl formatAddress = FormatAddressOf(frame);
    if (formatAddress.isEmpty() || !bridge->Serves(formatAddress))
        return false;
    MadePageParser made;
    if (!MakeParserFromFormatURL(htmltext::FromQString(formatAddress.toString(QUrl::FullyEncoded)), made))
        return false;
    auto *page = dynamic_cast<IPageParser *>(made.parser.Get());
    if (page == nullptr)
        return false;

    auto &slot = m_pages[frame];
    slot = std::make_unique<HostedPage>();
    HostedPage &hosted = *slot;
    hosted.parser = made.parser;
    hosted.component = made.component;
    hosted.epoch = epoch;
    hosted.host = MakeRef<CPageHostObject>();
    hosted.host->SetParameters(ParametersForOwner(address, OwnerOf(frame, windowParser)).Get());
    hosted.host->SetWindowType(WindowLetter(address));
    hosted.host->SetComponent(made.component->GetDispatch());
    page->SetHostWindowHandle(m_windowHandle);
    page->SetHostObject(hosted.host.Get());
    page->SetCtrlFormat(made.format.Get());

    // The page's flows may navigate the frame away; the parser is held here until they return.
    const RefPtr<CParser> keep = made.parser;
    const QPointer<QWebFrame> alive(frame);
    const std::string url = htmltext::FromQString(address.toString());
    const RefPtr<CHtmlDocument> document = MakeRef<CHtmlDocument>();
    if (document->AttachFrame(frame) != 0)
    {
        Release(frame);
        return false;
    }
    page->SetDisplayDocument(document.Get());
    hosted.host->BindToDocument(*document);
    SendPageEvent(*page, "OnNavigateComplete", document.Get(), url);
    if (alive && ParserOf(frame) == keep.Get())
        SendPageEvent(*page, "OnInit", nullptr, std::string());
    if (alive && ParserOf(frame) == keep.Get())
        SendPageEvent(*page, "OnDocumentComplete", document.Get(), url);
    return alive && ParserOf(frame) == keep.Get();
}

CParser *CFramePageHost::ParserOf(QWebFrame *frame) const
{
    const auto found = m_pages.find(frame);
    return found != m_pages.end() ? found->second->parser.Get() : nullptr;
}

void CFramePageHost::ShutDown(HostedPage &hosted)
{
    if (auto *page = dynamic_cast<IPageParser *>(hosted.parser.Get()))
    {
        page->SetHostObject(nullptr);
        page->SetHostWindowHandle(0);
        page->Shutdown();
    }
    if (hosted.host)
        hosted.host->SetComponent(nullptr);
}

void CFramePageHost::Release(QObject *frame)
{
    const auto found = m_pages.find(frame);
    if (found == m_pages.end())
        return;
    // Out of the table first: the shutdown may reach this host again.
    const std::unique_ptr<HostedPage> hosted = std::move(found->second);
    m_pages.erase(found);
    ShutDown(*hosted);
}

void CFramePageHost::ReleaseAll()
{
    while (!m_pages.empty())
        Release(const_cast<QObject *>(m_pages.begin()->first));
}
