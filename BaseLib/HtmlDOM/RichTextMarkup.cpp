#include "BaseLib/HtmlDOM/RichTextMarkup.h"

#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HtmlDOM/HtmlMarkup.h"
#include "Platform/CodePage.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace richtextmarkup
{
namespace
{
// A fragment larger than this, or with more tags, is not kept at all: nobody types it, and the parser's
// tree of it would cost far more than its text.
constexpr std::size_t kLargestFragment = 4 * 1024 * 1024;
constexpr std::size_t kMostTags = 20000;

struct AllowedElement
{
    GumboTag tag;
    std::initializer_list<const char *> attributes;
};

// Attributes every kept element may carry besides its own.
const char *const kCommonAttributes[] = {"style", "title", "align", "dir", "lang"};

const AllowedElement kAllowed[] = {
    {GUMBO_TAG_P, {}},
    {GUMBO_TAG_BR, {}},
    {GUMBO_TAG_DIV, {}},
    {GUMBO_TAG_SPAN, {}},
    {GUMBO_TAG_B, {}},
    {GUMBO_TAG_STRONG, {}},
    {GUMBO_TAG_I, {}},
    {GUMBO_TAG_EM, {}},
    {GUMBO_TAG_U, {}},
    {GUMBO_TAG_S, {}},
    {GUMBO_TAG_STRIKE, {}},
    {GUMBO_TAG_SUB, {}},
    {GUMBO_TAG_SUP, {}},
    {GUMBO_TAG_SMALL, {}},
    {GUMBO_TAG_BIG, {}},
    {GUMBO_TAG_FONT, {"color", "face", "size"}},
    {GUMBO_TAG_BLOCKQUOTE, {}},
    {GUMBO_TAG_PRE, {}},
    {GUMBO_TAG_CODE, {}},
    {GUMBO_TAG_H1, {}},
    {GUMBO_TAG_H2, {}},
    {GUMBO_TAG_H3, {}},
    {GUMBO_TAG_H4, {}},
    {GUMBO_TAG_H5, {}},
    {GUMBO_TAG_H6, {}},
    {GUMBO_TAG_HR, {"width", "size", "noshade"}},
    {GUMBO_TAG_UL, {"type"}},
    {GUMBO_TAG_OL, {"type", "start"}},
    {GUMBO_TAG_LI, {"type", "value"}},
    {GUMBO_TAG_DL, {}},
    {GUMBO_TAG_DT, {}},
    {GUMBO_TAG_DD, {}},
    {GUMBO_TAG_TABLE, {"border", "cellpadding", "cellspacing", "width", "height", "bgcolor"}},
    {GUMBO_TAG_CAPTION, {}},
    {GUMBO_TAG_THEAD, {"valign"}},
    {GUMBO_TAG_TBODY, {"valign"}},
    {GUMBO_TAG_TFOOT, {"valign"}},
    {GUMBO_TAG_TR, {"valign", "bgcolor", "height"}},
    {GUMBO_TAG_TD, {"valign", "bgcolor", "width", "height", "colspan", "rowspan", "nowrap"}},
    {GUMBO_TAG_TH, {"valign", "bgcolor", "width", "height", "colspan", "rowspan", "nowrap"}},
    {GUMBO_TAG_COLGROUP, {"span", "width"}},
    {GUMBO_TAG_COL, {"span", "width"}},
    {GUMBO_TAG_A, {"href"}},
    {GUMBO_TAG_IMG, {"src", "alt", "width", "height", "border", "hspace", "vspace"}},
};

// Elements that go with everything inside them: what they hold is code, another document or a form.
const GumboTag kDroppedWithContent[] = {
    GUMBO_TAG_SCRIPT,    GUMBO_TAG_STYLE,    GUMBO_TAG_IFRAME, GUMBO_TAG_FRAME,    GUMBO_TAG_FRAMESET,
    GUMBO_TAG_OBJECT,    GUMBO_TAG_EMBED,    GUMBO_TAG_APPLET, GUMBO_TAG_NOSCRIPT, GUMBO_TAG_NOEMBED,
    GUMBO_TAG_NOFRAMES,  GUMBO_TAG_TEMPLATE, GUMBO_TAG_SVG,    GUMBO_TAG_MATH,     GUMBO_TAG_TEXTAREA,
    GUMBO_TAG_SELECT,    GUMBO_TAG_TITLE,    GUMBO_TAG_XMP,    GUMBO_TAG_HEAD,     GUMBO_TAG_LINK,
    GUMBO_TAG_META,      GUMBO_TAG_BASE,     GUMBO_TAG_PARAM,  GUMBO_TAG_SOURCE,   GUMBO_TAG_TRACK,
    GUMBO_TAG_AUDIO,     GUMBO_TAG_VIDEO,    GUMBO_TAG_CANVAS, GUMBO_TAG_INPUT,    GUMBO_TAG_BUTTON,
    GUMBO_TAG_PLAINTEXT, GUMBO_TAG_ISINDEX,  GUMBO_TAG_KEYGEN,
};

// Style properties kept; their values may hold no address, escape, comment or expression. Nothing that
// takes content out of the flow (float, position) is among them: what people write stays inside its box.
const char *const kStyleProperties[] = {
    "color",        "background-color", "font-weight",     "font-style",     "font-size",     "font-family",
    "font",         "text-decoration",  "text-align",      "text-indent",    "line-height",   "vertical-align",
    "margin",       "margin-left",      "margin-right",    "margin-top",     "margin-bottom", "padding",
    "padding-left", "padding-right",    "padding-top",     "padding-bottom", "border",        "border-color",
    "border-style", "border-width",     "border-collapse", "width",          "height",        "list-style-type",
    "white-space",  "letter-spacing",   "word-spacing",    "clear",
};

const AllowedElement *FindAllowed(GumboTag tag)
{
    const auto found =
        std::find_if(std::begin(kAllowed), std::end(kAllowed), [tag](const AllowedElement &e) { return e.tag == tag; });
    return found != std::end(kAllowed) ? found : nullptr;
}

bool IsVoid(GumboTag tag)
{
    return tag == GUMBO_TAG_BR || tag == GUMBO_TAG_HR || tag == GUMBO_TAG_IMG || tag == GUMBO_TAG_COL;
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Browsers skip blanks and control characters around an address and inside its scheme.
std::string Compact(std::string_view address)
{
    std::string compact;
    for (char c : address)
        if (static_cast<unsigned char>(c) > 0x20 && c != 0x7f)
            compact += c;
    return compact;
}

bool StartsWithNoCase(std::string_view text, std::string_view head)
{
    return text.size() >= head.size() && EqualsNoCase(std::string(text.substr(0, head.size())), std::string(head));
}

bool IsWebLink(std::string_view href)
{
    const std::string address = Compact(href);
    for (std::string_view scheme : {"http://", "https://"})
        if (StartsWithNoCase(address, scheme) && address.size() > scheme.size())
            return true;
    return false;
}

bool IsSafeStyleValue(const std::string &value)
{
    const std::string lower = Lower(value);
    for (const char *banned : {"url", "expression", "image", "@", "\\", "/*", "<", ">", "javascript", "behavior",
                               "binding", "attr(", "var(", "calc("})
        if (lower.find(banned) != std::string::npos)
            return false;
    return std::all_of(value.begin(), value.end(), [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u >= 0x80 || std::isalnum(u) || std::strchr(" #%.,()'\"-_!", c) != nullptr;
    });
}

// Properties whose lengths could move content out of its box or make it cover the page around it when
// they are negative or large: they keep only lengths a text's formatting needs.
const char *const kSpacingProperties[] = {
    "font-size",    "font",           "text-indent",   "line-height",  "margin",         "margin-left",
    "margin-right", "margin-top",     "margin-bottom", "padding",      "padding-left",   "padding-right",
    "padding-top",  "padding-bottom", "border",        "border-width", "letter-spacing", "word-spacing",
};
constexpr double kLargestSpacingPx = 100;
// A box's own size: up to the width of a form's text box, or a share of it.
const char *const kSizeProperties[] = {"width", "height"};
constexpr double kLargestSizePx = 600;
// A line height given as a plain number multiplies the font size at most this much.
constexpr double kLargestFactor = 10;

template <std::size_t N> bool IsOneOf(const std::string &name, const char *const (&names)[N])
{
    return std::any_of(std::begin(names), std::end(names), [&](const char *candidate) { return name == candidate; });
}

// A length in pixels as a page shows it at its usual font size; nothing for units of the window's size
// or unknown ones. percent tells a share of the box.
std::optional<double> LengthInPixels(double number, const std::string &unit, bool &percent)
{
    percent = unit == "%";
    // A plain number is taken in pixels, as pages without a document type take it.
    if (percent || unit.empty())
        return number;
    static const std::pair<const char *, double> kUnits[] = {
        {"px", 1},         {"pt", 96.0 / 72}, {"pc", 16},  {"in", 96}, {"cm", 96 / 2.54},
        {"mm", 96 / 25.4}, {"em", 16},        {"rem", 16}, {"ex", 8},  {"ch", 8}};
    for (const auto &[name, pixels] : kUnits)
        if (unit == name)
            return number * pixels;
    return std::nullopt;
}

// Whether every length in the value of a spacing or size property stays small and not negative.
bool HasBoxedLengths(const std::string &name, const std::string &value)
{
    const bool size = IsOneOf(name, kSizeProperties);
    if (!size && !IsOneOf(name, kSpacingProperties))
        return true;
    std::size_t at = 0;
    while (at < value.size())
    {
        const std::size_t end = value.find_first_of(" ,/()", at);
        const std::string token = Lower(value.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? value.size() : end + 1;
        // Colours and words (solid, bold, auto, a font's name) are no lengths.
        if (token.empty() || token[0] == '#')
            continue;
        std::size_t digits = token[0] == '-' || token[0] == '+' ? 1 : 0;
        const std::size_t numberStart = digits;
        while (digits < token.size() &&
               (std::isdigit(static_cast<unsigned char>(token[digits])) || token[digits] == '.'))
            ++digits;
        if (digits == numberStart)
        {
            if (numberStart > 0)
                return false;
            continue;
        }
        if (token[0] == '-')
            return false;
        double number = 0;
        try
        {
            number = std::stod(token.substr(numberStart, digits - numberStart));
        }
        catch (const std::exception &)
        {
            return false;
        }
        const std::string unit = token.substr(digits);
        if (unit.empty() && name == "font")
            continue; // a weight, or the line height's factor
        if (unit.empty() && name == "line-height")
        {
            if (number > kLargestFactor)
                return false;
            continue;
        }
        bool percent = false;
        const std::optional<double> pixels = LengthInPixels(number, unit, percent);
        if (!pixels || *pixels > (percent ? 100 : size ? kLargestSizePx : kLargestSpacingPx))
            return false;
    }
    return true;
}

// The style's declarations that are on the list, in their order; empty when none is.
std::string KeptStyle(const std::string &style)
{
    std::string kept;
    std::size_t start = 0;
    while (start <= style.size())
    {
        std::size_t end = style.find(';', start);
        if (end == std::string::npos)
            end = style.size();
        const std::string declaration = style.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = declaration.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = Lower(declaration.substr(0, colon));
        name.erase(std::remove_if(name.begin(), name.end(),
                                  [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                   name.end());
        std::string value = declaration.substr(colon + 1);
        const auto first = value.find_first_not_of(" \t\r\n");
        const auto last = value.find_last_not_of(" \t\r\n");
        value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
        if (value.empty() || !IsSafeStyleValue(value) || !IsOneOf(name, kStyleProperties) ||
            !HasBoxedLengths(name, value))
            continue;
        kept += (kept.empty() ? "" : " ") + name + ": " + value + ";";
    }
    return kept;
}

bool IsPictureQuery(std::string_view query)
{
    if (!StartsWithNoCase(query, "RUID=") || query.size() == 5)
        return false;
    const std::string_view id = query.substr(5);
    return std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
}

bool IsPlainPath(std::string_view path)
{
    return std::all_of(path.begin(), path.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-", c) != nullptr;
    });
}

// The kept attributes of an element, written as they go into its start tag.
std::string KeptAttributes(const GumboElement &element, const AllowedElement &allowed, const std::string &systemURL,
                           bool &keep)
{
    std::string written;
    keep = true;
    bool hasSource = false;
    for (unsigned index = 0; index < element.attributes.length; ++index)
    {
        const auto *attribute = static_cast<const GumboAttribute *>(element.attributes.data[index]);
        const std::string name = Lower(attribute->name);
        std::string value = attribute->value;
        const bool own = std::any_of(allowed.attributes.begin(), allowed.attributes.end(),
                                     [&](const char *candidate) { return name == candidate; });
        const bool common = std::any_of(std::begin(kCommonAttributes), std::end(kCommonAttributes),
                                        [&](const char *candidate) { return name == candidate; });
        if (!own && !common)
            continue;
        if (name == "style")
        {
            value = KeptStyle(value);
            if (value.empty())
                continue;
        }
        else if (name == "href" && !IsWebLink(value))
            continue;
        else if (name == "src")
        {
            if (!IsServicePicture(value, systemURL))
                continue;
            hasSource = true;
        }
        written += " " + name + "=\"";
        htmlmarkup::AppendEncoded(written, value, true);
        written += "\"";
    }
    // A picture from anywhere else is left out whole.
    if (element.tag == GUMBO_TAG_IMG && !hasSource)
        keep = false;
    return written;
}

const GumboNode *BodyOf(const GumboNode *root)
{
    if (root == nullptr || root->type != GUMBO_NODE_ELEMENT)
        return nullptr;
    const GumboVector &children = root->v.element.children;
    for (unsigned index = 0; index < children.length; ++index)
    {
        const auto *child = static_cast<const GumboNode *>(children.data[index]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY)
            return child;
    }
    return nullptr;
}

// Writes the kept markup of the body's children, without recursion: a deep tree costs no stack.
std::string Write(const GumboNode *body, const std::string &systemURL)
{
    struct Open
    {
        const GumboNode *node;
        unsigned next;
        std::string closing;
    };
    std::string out;
    std::vector<Open> stack;
    stack.push_back({body, 0, std::string()});
    while (!stack.empty())
    {
        Open &top = stack.back();
        const GumboVector &children = top.node->v.element.children;
        if (top.next >= children.length)
        {
            out += top.closing;
            stack.pop_back();
            continue;
        }
        const auto *child = static_cast<const GumboNode *>(children.data[top.next++]);
        switch (child->type)
        {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            htmlmarkup::AppendEncoded(out, child->v.text.text, false);
            continue;
        case GUMBO_NODE_ELEMENT:
            break;
        default:
            continue;
        }
        const GumboElement &element = child->v.element;
        if (element.tag_namespace != GUMBO_NAMESPACE_HTML ||
            std::find(std::begin(kDroppedWithContent), std::end(kDroppedWithContent), element.tag) !=
                std::end(kDroppedWithContent))
            continue;
        const AllowedElement *allowed = FindAllowed(element.tag);
        if (allowed == nullptr)
        {
            // Markup of no known harm but not on the list: its content stays, the element goes.
            stack.push_back({child, 0, std::string()});
            continue;
        }
        bool keep = true;
        const std::string attributes = KeptAttributes(element, *allowed, systemURL, keep);
        if (!keep)
            continue;
        const std::string name = gumbo_normalized_tagname(element.tag);
        out += "<" + name + attributes + ">";
        if (IsVoid(element.tag))
            continue;
        stack.push_back({child, 0, "</" + name + ">"});
    }
    return out;
}
} // namespace

bool IsServicePicture(const std::string &src, const std::string &systemURL)
{
    std::string address = src;
    const auto first = address.find_first_not_of(" \t\r\n");
    const auto last = address.find_last_not_of(" \t\r\n");
    address = first == std::string::npos ? std::string() : address.substr(first, last - first + 1);
    std::string_view rest(address);
    bool absolute = false;
    for (std::string_view scheme : {"http://", "https://"})
        if (StartsWithNoCase(rest, scheme))
        {
            const std::string below = systemURL + "/";
            if (systemURL.empty() || !StartsWithNoCase(rest.substr(scheme.size()), below))
                return false;
            rest = rest.substr(scheme.size() + below.size());
            absolute = true;
            break;
        }
    // Relative to the page: a path of plain segments, never another host or scheme.
    if (!absolute && (rest.empty() || rest.find(':') < rest.find('?') || StartsWithNoCase(rest, "//")))
        return false;
    const std::size_t question = rest.find('?');
    if (question == std::string_view::npos)
        return false;
    const std::string_view path = rest.substr(0, question);
    const std::string_view query = rest.substr(question + 1);
    static const std::string_view kPage = "downloadimage.aspx";
    const std::size_t slash = path.rfind('/');
    const std::string_view page = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return IsPlainPath(path) && EqualsNoCase(std::string(page), std::string(kPage)) && IsPictureQuery(query);
}

std::optional<std::string> KeepAllowedUtf8(const std::string &utf8, const std::string &systemURL)
{
    if (utf8.size() > kLargestFragment ||
        static_cast<std::size_t>(std::count(utf8.begin(), utf8.end(), '<')) > kMostTags)
        return std::nullopt;
    // Parsed as the body of a page, so that nothing of it goes into a head.
    const std::string document = "<!DOCTYPE html><html><head></head><body>" + utf8;
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, document.data(), document.size());
    if (output == nullptr)
        return std::nullopt;
    const std::unique_ptr<GumboOutput, void (*)(GumboOutput *)> owned(
        output, [](GumboOutput *parsed) { gumbo_destroy_output(&kGumboDefaultOptions, parsed); });
    const GumboNode *body = BodyOf(output->root);
    return body != nullptr ? Write(body, systemURL) : std::string();
}

bool KeepAllowed(const std::string &ansi, const std::string &systemURL, std::string &out)
{
    out.clear();
    std::string utf8;
    std::string systemUtf8;
    if (!platform::AnsiToUtf8(ansi, utf8) || !platform::AnsiToUtf8(systemURL, systemUtf8))
        return false;
    const std::optional<std::string> kept = KeepAllowedUtf8(utf8, systemUtf8);
    return kept && platform::Utf8ToAnsi(*kept, out);
}
} // namespace richtextmarkup
