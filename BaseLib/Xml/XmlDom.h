#pragma once

// The storage behind the XML wrappers. A document's nodes live in a pugixml tree; nodes that belong to
// the document but hang in no tree (created and not yet appended, or removed) live in a second tree of
// the same storage, so that a wrapper never points at freed memory. pugixml cannot move a node between two
// trees, so such a move copies the node and points every registered holder from the old nodes to the
// copies before the old ones go.

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <pugixml.hpp>

namespace xml
{
// One node as the wrappers see it: an attribute, or any other node (the document node included).
struct NodeRef
{
    pugi::xml_node node;
    pugi::xml_attribute attribute;

    bool Empty() const { return !node && !attribute; }
    bool IsAttribute() const { return static_cast<bool>(attribute); }
};

// Old node to copy, and old attribute to copy, after a move between the two trees.
struct NodeMap
{
    std::unordered_map<pugi::xml_node_struct *, pugi::xml_node> nodes;
    std::unordered_map<pugi::xml_attribute_struct *, pugi::xml_attribute> attributes;
    void Apply(NodeRef &ref) const;
};

// Something that holds nodes of a storage and must follow them when they are copied.
class NodeHolder
{
public:
    virtual void Remap(const NodeMap &map) = 0;

protected:
    ~NodeHolder() = default;
};

class XmlDom
{
public:
    XmlDom() = default;
    XmlDom(const XmlDom &) = delete;
    XmlDom &operator=(const XmlDom &) = delete;

    pugi::xml_document &Tree() { return m_tree; }
    // The parent of nodes that belong to the document but hang in no tree.
    pugi::xml_node Detached() { return m_detached; }
    bool InTree(pugi::xml_node node) const { return node.root() == m_tree; }

    void Register(NodeHolder *holder) { m_holders.insert(holder); }
    void Unregister(NodeHolder *holder) { m_holders.erase(holder); }

    // Moves the node to become a child of the parent, before the reference child or last. The node that
    // now stands there (the same one within a tree, a copy across the two trees); empty when the move is
    // not possible (the parent lies inside the node, or the parent cannot hold it).
    pugi::xml_node Move(pugi::xml_node node, pugi::xml_node parent, pugi::xml_node before);
    // Takes the node out of its tree; it stays valid among the detached nodes.
    pugi::xml_node Detach(pugi::xml_node node) { return Move(node, m_detached, pugi::xml_node()); }

private:
    pugi::xml_document m_tree;
    pugi::xml_document m_detached;
    std::unordered_set<NodeHolder *> m_holders;
};

// What a wrapper holds: a node of a storage, a list of nodes, or the attribute map of an element. The
// wrappers' Attach takes one of these in the way their platform counterparts took an interface pointer.
struct XmlObject
{
    enum class Kind
    {
        Node,
        NodeList,
        AttributeMap,
    };
    Kind kind = Kind::Node;
    std::shared_ptr<XmlDom> dom;
    NodeRef ref;                // Node; the element of an AttributeMap
    std::vector<NodeRef> nodes; // NodeList
};

// Document texts: what a document's bytes become before parsing, and what they become when written.
// A document declared in GBK (or GB2312, GB18030) is converted to UTF-8 first; one in UTF-16 with a byte
// order mark or in UTF-8 is parsed as it is. Documents never load anything from outside themselves.
bool ParseDocumentBytes(const std::string &bytes, XmlDom &dom, std::string &error);
// Parses a framework text (GBK) whatever encoding its declaration names.
bool ParseDocumentText(const std::string &text, XmlDom &dom, std::string &error);
// The document's bytes in the encoding its declaration names (UTF-8 without one).
bool WriteDocumentBytes(XmlDom &dom, std::string &bytes);
// The markup of a node (a document without its declaration's encoding), as UTF-8.
std::string NodeMarkup(const NodeRef &ref);
// The text content of a node: an attribute's or a character node's value, or the character data of all
// descendants.
std::string NodeText(const NodeRef &ref);
} // namespace xml
