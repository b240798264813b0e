#pragma once

// Formats for pages a host window serves with the forms runtime's own parser: the parser section naming
// the parser component from the program's registry.

#include "BaseLib/ClientProgram/ParserComponent.h"
#include "BaseLib/ClientProgram/ParserTypes.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendData.h"

#include <string>

namespace hostedtest
{
// The parser section (a form parser) with the component's ids written without braces, as formats give them.
inline CExtendData *NameParserComponent(CExtendData *format)
{
    CExtendData *parser = format->AddSection(DataItem::ParserSection);
    parser->AddInt4Item(5058, parsertype::kFormParser);
    const std::string classID(kParserComponentClassID);
    parser->AddStringItem(5072, classID.substr(1, classID.size() - 2).c_str());
    parser->AddStringItem(5073, "00020400-0000-0000-C000-000000000046");
    return parser;
}
} // namespace hostedtest
