// The format view: a window parser with a browser of its own that loads a control format from an address
// and starts from the format's display page once the browser has loaded it.
#include "BaseLib/ClientProgram/WindowParser.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "BaseLib/HttpClient/ExtendDataObject.h"
#include "BaseLib/HttpClient/URLInfo.h"

namespace
{
// A browser may outlive the parser that asked it to call back: it holds the parser's handle, which reads
// as no object once the parser is gone.
void *CallbackDataOf(CFormatViewParser *parser)
{
    return reinterpret_cast<void *>(static_cast<std::intptr_t>(CHandleTable::HandleOf(parser)));
}
} // namespace

CFormatViewParser::CFormatViewParser() = default;

CFormatViewParser::~CFormatViewParser()
{
    // A lent browser may call another parser back by now: that one's callback stays.
    if (m_lentBrowser && m_lentBrowser->GetDocumentCompleteData() == CallbackDataOf(this))
        m_lentBrowser->SetDocumentCompleteCallback(nullptr, nullptr, 1);
    if (m_browser)
    {
        m_browser->SetDocumentCompleteCallback(nullptr, nullptr, 1);
        delete m_browser.data();
    }
}

CHtmlWnd *CFormatViewParser::GetBrowserWindow() const
{
    return m_browser.data();
}

int CFormatViewParser::CreateBrowserWindow(QWidget *parent, const QRect &rectangle)
{
    // A second window would be lost: one browser per format view.
    if (m_browser)
        return -1;
    m_browser = new CHtmlWnd(parent, parent != nullptr ? Qt::Widget : Qt::Window);
    m_browser->SetDocumentCompleteCallback(&CFormatViewParser::OnBrowserDocumentComplete, CallbackDataOf(this), 1);
    if (m_browser->Create(rectangle) != 0)
        return -1;
    m_browser->show();
    return 0;
}

void CFormatViewParser::MoveBrowserWindow(const QRect &rectangle)
{
    if (!m_browser)
        return;
    m_browser->setGeometry(rectangle);
    m_browser->update();
}

std::int32_t CFormatViewParser::LoadFormat(const std::string &formatURL, CHtmlWnd *browser)
{
    SetCtrlFormat(nullptr);
    const RefPtr<CExtendDataObject> loader = KeepRef(new CExtendDataObject());
    if (loader->LoadFromURL(formatURL, kFormatTimeout) != 0)
    {
        std::string message;
        loader->TakeErrorMessage(message);
        SetErrorMessage(message);
        return -1;
    }
    CExtendDataSection *data = loader->GetData();
    if (data == nullptr)
        return -1;
    // The file holds the format inside its root section.
    const RefPtr<CExtendData> format = AdoptRef(data->FindChild(DataItem::CtrlFormatSection));
    SetCtrlFormat(format ? format.Get() : data);
    std::string display;
    GetCtrlFormat()->GetStringByPath(display, DataItem::ParserSection, DataItem::dspFmtURL);
    if (display.empty())
        return -1;
    const std::string address = CURLInfo(formatURL, display).FormatFull();
    CHtmlWnd *target = browser != nullptr ? browser : m_browser.data();
    if (target == nullptr)
    {
        SetErrorMessage("没有提供装载显示各格式的浏览器");
        return -1;
    }
    if (target != m_browser.data())
    {
        if (m_lentBrowser && m_lentBrowser != target)
            m_lentBrowser->SetDocumentCompleteCallback(nullptr, nullptr, 1);
        m_lentBrowser = target;
        target->SetDocumentCompleteCallback(&CFormatViewParser::OnBrowserDocumentComplete, CallbackDataOf(this), 1);
    }
    SetHostWindowHandle(target->GetHandle());
    target->Navigate2(address);
    return 0;
}

void CFormatViewParser::OnBrowserDocumentComplete(CHtmlWnd *window, const std::string &, void *parser)
{
    auto *self = dynamic_cast<CFormatViewParser *>(
        CHandleTable::ObjectOf(static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(parser))));
    if (window == nullptr || self == nullptr)
        return;
    const RefPtr<CFormatViewParser> held = KeepRef(self);
    auto document = MakeRef<CHtmlDocument>();
    if (window->GetDocument(*document) != 0)
        return;
    self->SetDisplayDocument(document.Get());
    self->Initialize();
}
