#pragma once

// The parser a page's control format names. The format's parser section (on the format itself, else on its
// first section child that has one) gives the parser component's class and interface ids and the parser
// type; the component comes only from the program's own component registry and makes the parser. Both the
// host window (for its page) and the frame host (for the pages of its sub-windows) make parsers this way.

#include "BaseLib/Core/RefPtr.h"

#include <string>

class CExtendData;
class CExtendDataSection;
class CParser;
class CParserComDriver;

struct MadePageParser
{
    RefPtr<CParser> parser;
    // The component that made the parser; the page's host object answers it.
    RefPtr<CParserComDriver> component;
    // The section the parser takes as its control format.
    RefPtr<CExtendData> format;
};

// False when the format names no component the registry knows, or the component made no parser.
bool MakeParserFromFormat(CExtendDataSection *data, MadePageParser &made);
// The format at the address (30000 ms at most) made into a parser; false when it cannot be loaded or
// names none.
bool MakeParserFromFormatURL(const std::string &url, MadePageParser &made);
