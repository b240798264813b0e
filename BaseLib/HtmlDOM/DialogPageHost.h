#pragma once

// What a web-page dialog asks of the page it shows: the page's host object (the one the page's element
// "FormatLoader" names, else the one of the window's parser), what the host holds for the dialog, the parser
// serving the page, and the form's width and height texts.

#include <string>

class CExtendData;
class CHtmlWnd;
class CPageHostObject;
class CParser;
class IPageParser;

namespace dialoghost
{
CPageHostObject *PageHostOf(CHtmlWnd &window);
// The section the host holds (borrowed; the host keeps it), or null.
CExtendData *HostReturnData(CPageHostObject *host);
// Borrowed from the window, which holds it while the dialog runs; null without one.
IPageParser *PageParserOf(CHtmlWnd &window);
// The number and its unit ("%s%s") of the form's WidthSection or HeightSection; false without it.
bool FormSizeText(CParser *parser, int sectionID, std::string &text);
} // namespace dialoghost
