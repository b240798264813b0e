/*
 * Parses XML bytes or text into a pugixml tree, writes the tree back in its declared encoding, and
 * reads markup or text off single nodes. Parsed text is held as UTF-8, so GBK input is converted
 * on the way in and converted back on the way out, guided by the name the declaration still
 * carries. A move between the two trees of a storage copies the node, maps old handles to new
 * ones, remaps the registered holders and removes the old node last.
 */
#include "BaseLib/Xml/XmlDom.h"

#include <cstring>
#include <sstream>
#include <utility>

#include "Platform/AsciiCase.h"
#include "Platform/CodePage.h"

namespace xml
{
namespace
{
// By default pugixml drops declarations, doctypes, comments and processing instructions; these
// flags keep them, so they can be read and written back. Text made only of white space is still
// dropped.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_comments | pugi::parse_pi;

// Walks the original and its copy side by side and pairs nodes and attributes by position, so it
// must run before either one changes. A stack on the heap replaces recursion, so deep nesting does
// not use up the call stack.
void MapCopies(pugi::xml_node from, pugi::xml_node to, NodeMap &map)
{
    std::vector<std::pair<pugi::xml_node, pugi::xml_node>> pending{{from, to}};
    while (!pending.empty())
    {
        auto [original, copy] = pending.back();
        pending.pop_back();
        map.nodes[original.internal_object()] = copy;
        for (auto a = original.first_attribute(), b = copy.first_attribute(); a && b;
             a = a.next_attribute(), b = b.next_attribute())
            map.attributes[a.internal_object()] = b;
        for (auto a = original.first_child(), b = copy.first_child(); a && b;
             a = a.next_sibling(), b = b.next_sibling())
            pending.emplace_back(a, b);
    }
}

bool IsGbkName(const std::string &encoding)
{
    const std::string name = platform::LowerAscii(encoding);
    return name == "gbk" || name == "gb2312" || name == "gb18030" || name == "cp936" || name == "x-gbk";
}

// The encoding named by the declaration at the start of the bytes, or "".
std::string DeclaredEncoding(const std::string &bytes)
{
    // This looks at raw bytes. UTF-16 input, or a byte order mark in front, fails the test and
    // gives an empty name, which leaves the detection to pugixml.
    if (bytes.compare(0, 5, "<?xml") != 0)
        return std::string();
    const std::size_t end = bytes.find("?>");
    const std::string declaration = bytes.substr(0, end == std::string::npos ? 200 : end);
    const std::size_t at = declaration.find("encoding");
    if (at == std::string::npos)
        return std::string();
    std::size_t quote = declaration.find_first_of("\"'", at);
    if (quote == std::string::npos)
        return std::string();
    // The value ends at the same kind of quote that opened it, so encoding='GBK' and
    // encoding="GBK" both give GBK.
    const std::size_t close = declaration.find(declaration[quote], quote + 1);
    if (close == std::string::npos)
        return std::string();
    return declaration.substr(quote + 1, close - quote - 1);
}

std::string DeclarationEncoding(pugi::xml_document &tree)
{
    for (pugi::xml_node child : tree.children())
    {
        if (child.type() == pugi::node_declaration)
            return child.attribute("encoding").value();
    }
    return std::string();
}

bool Parse(const void *bytes, std::size_t size, pugi::xml_encoding encoding, XmlDom &dom, std::string &error)
{
    // Loading resets the tree first, so its earlier nodes are gone even when the parse fails.
    const pugi::xml_parse_result result = dom.Tree().load_buffer(bytes, size, kParseOptions, encoding);
    if (!result)
    {
        error = result.description();
        return false;
    }
    if (!dom.Tree().document_element())
    {
        error = "no document element";
        return false;
    }
    return true;
}

struct StringWriter : pugi::xml_writer
{
    // pugixml may hand over the output in several pieces, hence the append.
    void write(const void *data, std::size_t size) override { text.append(static_cast<const char *>(data), size); }
    std::string text;
};
} // namespace

// An attribute's reference may carry its element as well, so both handles are looked up. A handle
// that is not in the map stays as it is, which lets every holder be offered the same map.
void NodeMap::Apply(NodeRef &ref) const
{
    if (ref.attribute)
    {
        const auto found = attributes.find(ref.attribute.internal_object());
        if (found != attributes.end())
            ref.attribute = found->second;
    }
    if (ref.node)
    {
        const auto found = nodes.find(ref.node.internal_object());
        if (found != nodes.end())
            ref.node = found->second;
    }
}

pugi::xml_node XmlDom::Move(pugi::xml_node node, pugi::xml_node parent, pugi::xml_node before)
{
    if (!node || !parent || node.type() == pugi::node_document)
        return pugi::xml_node();
    // The reference child must be a direct child of the parent.
    if (before && before.parent() != parent)
        return pugi::xml_node();
    // Within one tree pugixml relinks the node itself: existing handles stay good and no holder
    // needs a remap.
    if (node.root() == parent.root())
        return before ? parent.insert_move_before(node, before) : parent.append_move(node);
    const pugi::xml_node copy = before ? parent.insert_copy_before(node, before) : parent.append_copy(node);
    if (!copy)
        return copy;
    NodeMap map;
    MapCopies(node, copy, map);
    for (NodeHolder *holder : m_holders)
        holder->Remap(map);
    // The old node goes only after the remap, because until then the holders still point into it.
    node.parent().remove_child(node);
    return copy;
}

bool ParseDocumentBytes(const std::string &bytes, XmlDom &dom, std::string &error)
{
    // The declaration inside the converted text still says GBK. That does no harm here, since the
    // encoding is passed explicitly, and WriteDocumentBytes later uses the name to convert back.
    if (IsGbkName(DeclaredEncoding(bytes)))
    {
        std::string utf8;
        if (!platform::AnsiToUtf8(bytes, utf8))
        {
            error = "invalid GBK text";
            return false;
        }
        return Parse(utf8.data(), utf8.size(), pugi::encoding_utf8, dom, error);
    }
    return Parse(bytes.data(), bytes.size(), pugi::encoding_auto, dom, error);
}

bool ParseDocumentText(const std::string &text, XmlDom &dom, std::string &error)
{
    std::string utf8;
    if (!platform::AnsiToUtf8(text, utf8))
    {
        error = "invalid GBK text";
        return false;
    }
    return Parse(utf8.data(), utf8.size(), pugi::encoding_utf8, dom, error);
}

bool WriteDocumentBytes(XmlDom &dom, std::string &bytes)
{
    // The name is taken from the tree at the time of writing, so a declaration changed after
    // parsing decides the output encoding.
    const std::string encoding = DeclarationEncoding(dom.Tree());
    StringWriter writer;
    const std::string lower = platform::LowerAscii(encoding);
    const bool utf16 = lower == "utf-16" || lower == "utf16";
    // UTF-16 goes out little-endian with a byte order mark. For GBK this step yields UTF-8, which
    // is converted below. pugixml puts a declaration in front when the tree has none.
    dom.Tree().save(writer, "\t", pugi::format_default | (utf16 ? pugi::format_write_bom : 0),
                    utf16 ? pugi::encoding_utf16_le : pugi::encoding_utf8);
    if (IsGbkName(encoding))
        return platform::Utf8ToAnsi(writer.text, bytes);
    bytes = std::move(writer.text);
    return true;
}

std::string NodeMarkup(const NodeRef &ref)
{
    if (ref.attribute)
    {
        StringWriter writer;
        pugi::xml_document scratch;
        // pugixml prints nodes but not single attributes, so the attribute is copied onto a
        // throwaway element and cut out of its markup.
        scratch.append_child("a").append_copy(ref.attribute);
        scratch.document_element().print(writer, "", pugi::format_raw);
        // <a name="value"/> less the element around it.
        const std::string &text = writer.text;
        // For an attribute id with the value 7, the blank is at 2 and the closing mark at 9, so 6
        // characters from position 3 are kept: id="7".
        const std::size_t begin = text.find(' ');
        const std::size_t end = text.rfind("/>");
        return begin == std::string::npos || end == std::string::npos ? std::string()
                                                                      : text.substr(begin + 1, end - begin - 1);
    }
    if (!ref.node)
        return std::string();
    StringWriter writer;
    if (ref.node.type() == pugi::node_document)
    {
        // The text of a document is no longer in any declared encoding: its declaration loses the name.
        for (pugi::xml_node child : ref.node.children())
        {
            if (child.type() == pugi::node_declaration)
            {
                pugi::xml_document scratch;
                pugi::xml_node copy = scratch.append_copy(child);
                copy.remove_attribute("encoding");
                copy.print(writer, "", pugi::format_raw);
            }
            else
                child.print(writer, "", pugi::format_raw);
        }
        return writer.text;
    }
    ref.node.print(writer, "", pugi::format_raw | pugi::format_no_declaration);
    return writer.text;
}

std::string NodeText(const NodeRef &ref)
{
    if (ref.attribute)
        return ref.attribute.value();
    if (!ref.node)
        return std::string();
    switch (ref.node.type())
    {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi:
        return ref.node.value();
    default:
        break;
    }
    std::string text;
    // Visits the descendants in document order without recursion, adding text and CDATA and
    // passing over comments and processing instructions. An element holding x, a child with y, and
    // then z gives xyz.
    for (pugi::xml_node walk = ref.node.first_child(); walk;)
    {
        if (walk.type() == pugi::node_pcdata || walk.type() == pugi::node_cdata)
            text += walk.value();
        if (walk.first_child())
            walk = walk.first_child();
        else
        {
            // Climbs until some ancestor has a next sibling. Stopping at the starting node keeps
            // the walk from running on into that node's own siblings.
            while (walk && walk != ref.node && !walk.next_sibling())
                walk = walk.parent();
            if (!walk || walk == ref.node)
                break;
            walk = walk.next_sibling();
        }
    }
    return text;
}
} // namespace xml
