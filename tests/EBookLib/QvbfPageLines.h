#pragma once

// The visual lines of a book's pages, read back from page HTML: each line element's text (a space cell
// read as a space), the paragraph each character comes from, and whether the line opens a paragraph
// (first-line indent) or ends one (the last-line mark). Tests judge line breaks from them as a reader
// sees them.

#include "EBookLib/Qvbf.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvbftest
{

struct PageLine
{
    std::u16string text;
    std::vector<int32_t> paragraphOf; // of each character of text
    bool indented = false;
    bool last = false;
    bool image = false;
};

inline std::u16string_view AttributeOf(std::u16string_view tag, std::u16string_view name)
{
    const std::u16string key = std::u16string(name) + u"=\"";
    const size_t at = tag.find(key);
    if (at == std::u16string_view::npos)
        return {};
    const size_t from = at + key.size();
    return tag.substr(from, tag.find(u'"', from) - from);
}

inline int32_t NumberOf(std::u16string_view digits)
{
    int32_t value = 0;
    for (const char16_t digit : digits)
        value = value * 10 + (digit - u'0');
    return value;
}

inline void ReadPageLines(std::u16string_view html, std::vector<PageLine> &lines)
{
    std::vector<int32_t> spans; // paragraph of each open span, -1 for a space cell
    size_t at = 0;
    while (at < html.size())
    {
        if (html[at] == u'<')
        {
            const size_t end = html.find(u'>', at);
            const std::u16string_view tag = html.substr(at + 1, end - at - 1);
            at = end + 1;
            if (tag.substr(0, 2) == u"p ")
            {
                PageLine line;
                const std::u16string_view classes = AttributeOf(tag, u"class");
                line.last = std::u16string(u" ").append(classes).append(u" ").find(u" last ") != std::u16string::npos;
                line.indented = tag.find(u"text-indent:0px") == std::u16string_view::npos;
                line.image = tag.find(u"display:block") != std::u16string_view::npos;
                lines.push_back(line);
            }
            else if (tag.substr(0, 5) == u"span ")
            {
                const bool spaceCell = tag.find(u"display:inline-block") != std::u16string_view::npos;
                spans.push_back(spaceCell ? -1 : NumberOf(AttributeOf(tag, u"data-paragraph")));
                if (spaceCell && !lines.empty())
                {
                    lines.back().text += u' ';
                    lines.back().paragraphOf.push_back(spans.size() > 1 ? spans[spans.size() - 2] : -1);
                }
            }
            else if (tag == u"/span" && !spans.empty())
            {
                spans.pop_back();
            }
            continue;
        }
        char16_t unit = html[at++];
        if (unit == u'&')
        {
            const size_t end = html.find(u';', at);
            const std::u16string_view entity = html.substr(at, end - at);
            at = end + 1;
            unit = entity == u"amp"    ? u'&'
                   : entity == u"lt"   ? u'<'
                   : entity == u"gt"   ? u'>'
                   : entity == u"quot" ? u'"'
                                       : u'\'';
        }
        if (!lines.empty())
        {
            lines.back().text += unit;
            lines.back().paragraphOf.push_back(spans.empty() ? -1 : spans.back());
        }
    }
}

// Every line of every page, in reading order.
inline std::vector<PageLine> BookLines(QVBF &book, const QvbfStyle *styles, int32_t width, int32_t height)
{
    QvbfPageList pages;
    book.Paginate(pages, styles, width, height);
    std::vector<PageLine> lines;
    for (size_t n = 0; n < pages.size(); ++n)
        if (const char16_t *html = book.PageHtml(pages, styles, width, height, static_cast<int32_t>(n)))
            ReadPageLines(html, lines);
    return lines;
}

} // namespace qvbftest
