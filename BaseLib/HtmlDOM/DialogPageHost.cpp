#include "BaseLib/HtmlDOM/DialogPageHost.h"

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataRef.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/ParserDrivers.h"
#include "BaseLib/HtmlDOM/HostedPageParser.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "BaseLib/HtmlDOM/PageHostObject.h"

namespace dialoghost
{
using namespace htmlitem;

bool FormSizeText(CParser *parser, int sectionID, std::string &text)
{
    text.clear();
    CExtendData *format = parser != nullptr ? parser->GetCtrlFormat() : nullptr;
    RefPtr<CExtendData> section = format != nullptr ? AdoptRef(format->FindChild(sectionID)) : RefPtr<CExtendData>();
    if (!section)
        return false;
    text = section->GetString(kStringData) + section->GetString(kLengthUnit);
    return true;
}

// The page's host object: the one its element "FormatLoader" names, else the one of the window's parser.
CPageHostObject *PageHostOf(CHtmlWnd &window)
{
    CHtmlDocument document;
    if (window.GetDocument(document) == 0)
        if (CPageHostObject *named = CPageHostObject::FromDocument(document))
            return named;
    return window.GetPageHost();
}

// What the page's host object holds for the dialog: the returned section, or null.
CExtendData *HostReturnData(CPageHostObject *host)
{
    if (host == nullptr)
        return nullptr;
    auto driver = MakeRef<CParserHostDriver>(host);
    automation::IDispatch *holder = nullptr;
    if (driver->GetReturnExtendData(holder) != 0)
        return nullptr;
    auto *returned = dynamic_cast<CExtendDataRef *>(holder);
    return returned != nullptr ? returned->GetItem() : nullptr;
}

// The parser serving the page as its host object names it through the parser component, else the one the
// window made; the window holds it while the dialog runs.
IPageParser *PageParserOf(CHtmlWnd &window)
{
    IPageParser *found = nullptr;
    if (CPageHostObject *host = PageHostOf(window))
    {
        auto driver = MakeRef<CParserHostDriver>(host);
        auto component = MakeRef<CParserComDriver>();
        automation::IDispatch *parser = nullptr;
        if (driver->GetParserCOM(*component) == 0 && component->GetParser(parser) == 0 && parser != nullptr)
        {
            found = dynamic_cast<IPageParser *>(parser);
            if (found != nullptr && dynamic_cast<CParser *>(parser) != window.GetParser())
                found = nullptr;
            parser->Release();
        }
    }
    return found != nullptr ? found : dynamic_cast<IPageParser *>(window.GetParser());
}
} // namespace dialoghost
