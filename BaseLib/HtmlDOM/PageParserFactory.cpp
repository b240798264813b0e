/*
 * Turns a control format into a live parser. MakeParserFromFormatURL loads the format and passes
 * it to MakeParserFromFormat, which finds the parser section, creates the registered component it
 * names and has that component create the parser. The three results go out together in
 * MadePageParser, each holding its own reference.
 */
#include "BaseLib/HtmlDOM/PageParserFactory.h"

#include "BaseLib/Core/DispatchDriver.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/ParserDrivers.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HttpClient/ExtendDataObject.h"

namespace
{
constexpr int kFormatTimeoutMs = 30000;
// Ids of this length or shorter are refused: 11 characters fail, 12 pass.
constexpr std::size_t kShortestComponentText = 11;
} // namespace

bool MakeParserFromFormat(CExtendDataSection *data, MadePageParser &made)
{
    using namespace htmlitem;
    // Cleared first, so that no failure leaves the parser of an earlier call behind.
    made = MadePageParser();
    if (data == nullptr)
        return false;
    RefPtr<CExtendData> parserSection = AdoptRef(data->FindChild(kParserSection));
    RefPtr<CExtendData> control = KeepRef(static_cast<CExtendData *>(data));
    // Looks one level down only, and the first child with a parser section wins. That child then
    // replaces the whole format as the parser's control format.
    for (int index = 0; !parserSection && index < data->GetChildCount(); ++index)
    {
        RefPtr<CExtendData> child = AdoptRef(data->GetChildAt(index));
        if (child && child->IsSection())
        {
            parserSection = AdoptRef(child->FindChild(kParserSection));
            if (parserSection)
                control = child;
        }
    }
    if (!parserSection)
        return false;
    int type = 0;
    parserSection->GetInt(kParserType, type, 0);
    const std::string classID = parserSection->GetString(kParserCLSID);
    const std::string interfaceID = parserSection->GetString(kParserREFIID);
    // The component comes only from the program's own registry (CreateDispatchDriver knows no other).
    if (classID.size() <= kShortestComponentText || interfaceID.size() <= kShortestComponentText)
        return false;
    RefPtr<CDispatchDriver> registered = AdoptRef(CreateDispatchDriver(classID, interfaceID));
    if (!registered)
        return false;
    RefPtr<CParserComDriver> component = AdoptRef(new CParserComDriver(registered->GetDispatch()));
    automation::IDispatch *dispatch = nullptr;
    component->CreateParser(type, dispatch);
    auto *parser = dynamic_cast<CParser *>(dispatch);
    if (parser == nullptr)
    {
        // The component made an object that is no CParser; its reference is still owned here and
        // has to be released.
        if (dispatch != nullptr)
            dispatch->Release();
        return false;
    }
    // Takes over the reference CreateParser gave, so no Release follows.
    made.parser = AdoptRef(parser);
    made.component = component;
    made.format = control;
    return true;
}

bool MakeParserFromFormatURL(const std::string &url, MadePageParser &made)
{
    made = MadePageParser();
    CExtendDataObject format;
    if (format.LoadFromURL(url, kFormatTimeoutMs) != 0 || format.GetData() == nullptr)
        return false;
    // The loaded format object ends with this function; the reference in made.format keeps the
    // section the parser needs.
    return MakeParserFromFormat(format.GetData(), made);
}
