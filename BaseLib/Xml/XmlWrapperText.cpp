/*
 * Converts text to and from the UTF-8 of the document, runs XPath queries through pugixml and
 * tests names and node kinds. Conversions into UTF-8 report failure in their result, while those
 * out of it return an empty text, which looks the same as converting an empty one.
 */
#include "BaseLib/Xml/XmlWrapperText.h"

#include "Platform/CodePage.h"

namespace xml
{
bool FromFramework(const std::string &text, std::string &utf8)
{
    return platform::AnsiToUtf8(text, utf8);
}

bool FromWide(const std::u16string &text, std::string &utf8)
{
    return platform::Utf16ToUtf8(text, utf8);
}

std::string ToFramework(const std::string &utf8)
{
    std::string text;
    if (!platform::Utf8ToAnsi(utf8, text))
        text.clear();
    return text;
}

std::u16string ToWide(const std::string &utf8)
{
    std::u16string text;
    if (!platform::Utf8ToUtf16(utf8, text))
        text.clear();
    return text;
}

bool Select(const NodeRef &context, const std::string &xpathUtf8, std::vector<NodeRef> &found)
{
    found.clear();
    if (context.Empty())
        return false;
    try
    {
        const pugi::xpath_query query(xpathUtf8.c_str());
        if (!query)
            return false;
        const pugi::xpath_node start =
            context.IsAttribute() ? pugi::xpath_node(context.attribute, context.node) : pugi::xpath_node(context.node);
        // An expression that yields no node set, such as count(//a), throws here and ends as
        // false, like a syntax error.
        pugi::xpath_node_set set = query.evaluate_node_set(start);
        set.sort();
        // An attribute hit has no node of its own, so parent() supplies its element: //a/@id gives
        // the a element together with its id attribute.
        for (const pugi::xpath_node &hit : set)
            found.push_back(NodeRef{hit.attribute() ? hit.parent() : hit.node(), hit.attribute()});
        return true;
    }
    catch (const pugi::xpath_exception &)
    {
        return false;
    }
    catch (const std::bad_alloc &)
    {
        return false;
    }
}

bool IsValidName(const std::string &utf8)
{
    if (utf8.empty())
        return false;
    const unsigned char first = static_cast<unsigned char>(utf8[0]);
    if (first == '-' || first == '.' || (first >= '0' && first <= '9'))
        return false;
    // The bytes are unsigned so that UTF-8 bytes from 0x80 up pass; as negative chars they would
    // fail the c <= ' ' test.
    for (unsigned char c : utf8)
    {
        if (c <= ' ' || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'' || c == '=' || c == '/' || c == '!' ||
            c == '?')
            return false;
    }
    return true;
}

bool IsContainer(const NodeRef &ref)
{
    // The reference of an attribute can carry its element as the node, so the node type alone
    // would not tell the two apart.
    return !ref.IsAttribute() && (ref.node.type() == pugi::node_element || ref.node.type() == pugi::node_document);
}
} // namespace xml
