/*
 * Loads a configuration into an XML tree and writes it back. LoadFile reads the bytes and leaves
 * the checks to LoadBytes, which parses into a new tree and makes it the document only after the
 * root name and the nesting depth have passed. SaveFile turns the current tree into bytes before
 * it touches the disk.
 */
#include "Korvand/ConfigDocument.h"

#include "Platform/PlatformFile.h"

#include <algorithm>
#include <cstring>

namespace
{
// The deepest element level below the document (the root element is level 1), counted without recursion.
int NestingDepth(const pugi::xml_node root)
{
    int deepest = 0;
    int depth = 0;
    pugi::xml_node node = root.first_child();
    // At the top of each round, depth is the number of elements enclosing node. For Root holding a
    // and b, with c inside b, it reaches 1 at Root, 2 at a and b and 3 at c, so the result is 3.
    while (node)
    {
        if (node.type() == pugi::node_element)
        {
            ++depth;
            deepest = std::max(deepest, depth);
            if (node.first_child())
            {
                node = node.first_child();
                continue;
            }
            --depth;
        }
        // Climbs until an ancestor has a next sibling, giving up one level per step; arriving back
        // at the start node ends the walk.
        while (node && !node.next_sibling())
        {
            node = node.parent();
            if (node == root)
                return deepest;
            --depth;
        }
        if (node)
            node = node.next_sibling();
    }
    return deepest;
}
} // namespace

CConfigDocument::CConfigDocument() : m_dom(std::make_unique<xml::XmlDom>()) {}

bool CConfigDocument::LoadBytes(const std::string &bytes, std::string &error)
{
    auto dom = std::make_unique<xml::XmlDom>();
    if (!xml::ParseDocumentBytes(bytes, *dom, error))
        return false;
    const pugi::xml_node root = dom->Tree().document_element();
    if (!root || std::strcmp(root.name(), "Root") != 0)
    {
        error = "the document element is not Root";
        return false;
    }
    if (NestingDepth(dom->Tree()) > kConfigNestingLimit)
    {
        error = "elements are nested deeper than " + std::to_string(kConfigNestingLimit) + " levels";
        return false;
    }
    // A failed load returns before this point and keeps the old document. A successful one
    // destroys the old tree, so nodes taken from Doc() earlier are no longer valid.
    m_dom = std::move(dom);
    return true;
}

bool CConfigDocument::LoadFile(const std::string &path, std::string &error)
{
    std::string bytes;
    int code = 0;
    if (!platform::ReadWholeFile(platform::FilePath::Utf8(path), bytes, code))
    {
        error = std::strerror(code);
        return false;
    }
    return LoadBytes(bytes, error);
}

std::string CConfigDocument::Bytes()
{
    std::string bytes;
    xml::WriteDocumentBytes(*m_dom, bytes);
    return bytes;
}

bool CConfigDocument::SaveFile(const std::string &path, std::string &error)
{
    std::string bytes;
    // A document that cannot be turned into bytes stops here, before the existing file is touched.
    if (!xml::WriteDocumentBytes(*m_dom, bytes))
    {
        error = "the document cannot be written";
        return false;
    }
    int code = 0;
    if (!platform::WriteFileAtomically(platform::FilePath::Utf8(path), bytes, code, 0644))
    {
        error = std::strerror(code);
        return false;
    }
    return true;
}
