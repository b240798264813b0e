// Nodes, elements, node lists and attribute maps of an XML document.
#include "BaseLib/Xml/XmlNode.h"

#include "BaseLib/Core/ExtendDataScan.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Xml/XmlDocument.h"
#include "BaseLib/Xml/XmlScriptParameters.h"
#include "BaseLib/Xml/XmlWrapperText.h"

using xml::NodeRef;
using xml::XmlObject;

namespace
{
// The object shares ownership of the storage, so the node's memory lives at least as long as the
// object does.
XmlObject NodeObject(const std::shared_ptr<xml::XmlDom> &dom, const NodeRef &ref)
{
    XmlObject object;
    object.kind = XmlObject::Kind::Node;
    object.dom = dom;
    object.ref = ref;
    return object;
}

XmlObject ListObject(const std::shared_ptr<xml::XmlDom> &dom, std::vector<NodeRef> nodes)
{
    XmlObject object;
    object.kind = XmlObject::Kind::NodeList;
    object.dom = dom;
    object.nodes = std::move(nodes);
    return object;
}

// A node's parent, none for attributes, documents and nodes outside the tree.
pugi::xml_node ParentOf(const XmlObject &object)
{
    if (object.ref.IsAttribute())
        return pugi::xml_node();
    const pugi::xml_node parent = object.ref.node.parent();
    // Detached nodes do have a pugixml parent, the root of the second tree. It is hidden here so
    // that callers see such a node as having no parent.
    if (!parent || parent == object.dom->Detached())
        return pugi::xml_node();
    return parent;
}

// Sets the value of attributes and character nodes. Elements, documents, declarations and doctypes
// are refused with -1; SetNodeText deals with elements before it comes here.
int SetCharacterText(NodeRef ref, const std::string &utf8)
{
    if (ref.IsAttribute())
        return ref.attribute.set_value(utf8.c_str()) ? 0 : -1;
    switch (ref.node.type())
    {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi:
        return ref.node.set_value(utf8.c_str()) ? 0 : -1;
    default:
        return -1;
    }
}
} // namespace

// CXmlNode.

CXmlNode::~CXmlNode()
{
    // The storage keeps a bare pointer to this wrapper, so it must be unregistered before it dies,
    // or a later move would remap a destroyed object.
    Empty();
}

void CXmlNode::Empty()
{
    // Unregistering comes before the reset, because the reset may drop the last reference to the
    // storage.
    if (m_object.dom)
        m_object.dom->Unregister(this);
    m_object = XmlObject();
}

void CXmlNode::Hold(const XmlObject &object)
{
    // The argument may be this wrapper's own object, which Empty clears, so it is copied first.
    // The copy also keeps the storage alive while the wrapper is briefly empty.
    XmlObject copy = object;
    Empty();
    m_object = std::move(copy);
    if (m_object.dom)
        m_object.dom->Register(this);
}

// A refused object leaves the wrapper empty; it does not keep the node it held before.
int CXmlNode::Attach(const XmlObject *object)
{
    if (object == nullptr || !object->dom || object->kind != XmlObject::Kind::Node || object->ref.Empty())
    {
        Empty();
        return -1;
    }
    Hold(*object);
    return 0;
}

int CXmlElement::Attach(const XmlObject *object)
{
    // An attribute's reference can carry its element too, so the node type alone would let
    // attributes through. A missing storage is caught by the base Attach.
    if (object == nullptr || object->kind != XmlObject::Kind::Node || object->ref.IsAttribute() ||
        object->ref.node.type() != pugi::node_element)
    {
        Empty();
        return -1;
    }
    return CXmlNode::Attach(object);
}

// Answers the node names of the DOM: real names for elements, attributes and processing
// instructions, and fixed names starting with # for text, CDATA, comments and documents.
int CXmlNode::GetNodeName(std::string &name)
{
    name.clear();
    if (IsEmpty())
        return -1;
    const NodeRef &ref = m_object.ref;
    if (ref.IsAttribute())
    {
        name = xml::ToFramework(ref.attribute.name());
        return 0;
    }
    switch (ref.node.type())
    {
    case pugi::node_element:
    case pugi::node_pi:
        name = xml::ToFramework(ref.node.name());
        break;
    case pugi::node_declaration:
        name = "xml";
        break;
    case pugi::node_pcdata:
        name = "#text";
        break;
    case pugi::node_cdata:
        name = "#cdata-section";
        break;
    case pugi::node_comment:
        name = "#comment";
        break;
    case pugi::node_document:
        name = "#document";
        break;
    case pugi::node_doctype: {
        // A doctype's value is everything after the keyword, and the name ends at the first white
        // space or bracket: from note [...] only note is kept. Without either, the whole value is
        // the name.
        const std::string value = ref.node.value();
        name = xml::ToFramework(value.substr(0, value.find_first_of(" \t\r\n[")));
        break;
    }
    default:
        break;
    }
    return 0;
}

// Gives the DOM's numeric node types. A declaration counts as a processing instruction, 7, in line
// with the name xml that GetNodeName gives it. A kind not listed leaves 0 and still succeeds.
int CXmlNode::GetNodeType(std::int32_t &type)
{
    type = 0;
    if (IsEmpty())
        return -1;
    // Tested before the node type, since an attribute's reference may also carry its element and
    // would then be reported as 1.
    if (m_object.ref.IsAttribute())
    {
        type = 2;
        return 0;
    }
    switch (m_object.ref.node.type())
    {
    case pugi::node_element:
        type = 1;
        break;
    case pugi::node_pcdata:
        type = 3;
        break;
    case pugi::node_cdata:
        type = 4;
        break;
    case pugi::node_pi:
    case pugi::node_declaration:
        type = 7;
        break;
    case pugi::node_comment:
        type = 8;
        break;
    case pugi::node_document:
        type = 9;
        break;
    case pugi::node_doctype:
        type = 10;
        break;
    default:
        break;
    }
    return 0;
}

int CXmlNode::GetNodeValue(std::string &value)
{
    value.clear();
    if (IsEmpty())
        return -1;
    const NodeRef &ref = m_object.ref;
    if (ref.IsAttribute())
        value = xml::ToFramework(ref.attribute.value());
    else if (ref.node.type() == pugi::node_declaration)
    {
        // pugixml keeps a declaration as attributes, so the value is put together again from them,
        // for example version="1.0" encoding="GBK".
        std::string text;
        for (pugi::xml_attribute attribute : ref.node.attributes())
            text += (text.empty() ? "" : " ") + std::string(attribute.name()) + "=\"" + attribute.value() + "\"";
        value = xml::ToFramework(text);
    }
    else if (ref.node.type() != pugi::node_element && ref.node.type() != pugi::node_document)
        value = xml::ToFramework(ref.node.value());
    return 0;
}

// Unlike SetText, this refuses an element and leaves its children alone.
int CXmlNode::SetNodeValue(const std::string &value)
{
    std::string utf8;
    if (IsEmpty() || !xml::FromFramework(value, utf8))
        return -1;
    return SetCharacterText(m_object.ref, utf8);
}

int CXmlNode::GetText(std::string &text)
{
    text.clear();
    if (IsEmpty())
        return -1;
    text = xml::ToFramework(xml::NodeText(m_object.ref));
    return 0;
}

// Converts straight from the tree's UTF-8 to wide text, without a detour through the framework
// encoding.
int CXmlNode::GetText(std::u16string &text)
{
    text.clear();
    if (IsEmpty())
        return -1;
    text = xml::ToWide(xml::NodeText(m_object.ref));
    return 0;
}

namespace
{
// Replaces the content of an element with a single text node. Other nodes just get a new value,
// where their kind allows one.
int SetNodeText(const XmlObject &object, const std::string &utf8)
{
    NodeRef ref = object.ref;
    if (ref.IsAttribute() || ref.node.type() != pugi::node_element)
        return SetCharacterText(ref, utf8);
    // The children step out of the tree but stay valid for whoever still holds them.
    while (pugi::xml_node child = ref.node.first_child())
    {
        if (!object.dom->Detach(child))
            return -1;
    }
    // Empty text leaves the element without children, not with an empty text node.
    if (!utf8.empty())
        ref.node.append_child(pugi::node_pcdata).set_value(utf8.c_str());
    return 0;
}
} // namespace

int CXmlNode::SetText(const std::string &text)
{
    std::string utf8;
    if (IsEmpty() || !xml::FromFramework(text, utf8))
        return -1;
    return SetNodeText(m_object, utf8);
}

int CXmlNode::SetText(const std::u16string &text)
{
    std::string utf8;
    if (IsEmpty() || !xml::FromWide(text, utf8))
        return -1;
    return SetNodeText(m_object, utf8);
}

int CXmlNode::GetXml(std::string &text)
{
    text.clear();
    if (IsEmpty())
        return -1;
    text = xml::ToFramework(xml::NodeMarkup(m_object.ref));
    return 0;
}

int CXmlNode::GetXml(std::u16string &text)
{
    text.clear();
    if (IsEmpty())
        return -1;
    text = xml::ToWide(xml::NodeMarkup(m_object.ref));
    return 0;
}

// A missing attribute gives -1, while one that is present but empty gives 0 and an empty value, so
// callers can tell them apart by the result.
int CXmlNode::GetAttribute(const std::string &name, std::string &value)
{
    value.clear();
    std::string utf8;
    if (IsEmpty() || m_object.ref.IsAttribute() || m_object.ref.node.type() != pugi::node_element ||
        !xml::FromFramework(name, utf8))
        return -1;
    const pugi::xml_attribute attribute = m_object.ref.node.attribute(utf8.c_str());
    if (!attribute)
        return -1;
    value = xml::ToFramework(attribute.value());
    return 0;
}

int CXmlNode::GetAttribute(const std::string &name, std::u16string &value)
{
    value.clear();
    std::string text;
    if (GetAttribute(name, text) != 0)
        return -1;
    std::string utf8;
    xml::FromFramework(text, utf8);
    value = xml::ToWide(utf8);
    return 0;
}

// Names and values are converted and the name is checked before the element is touched, so a
// refused call adds nothing.
int CXmlNode::SetAttribute(const std::string &name, const std::string &value)
{
    std::string utf8Name;
    std::string utf8Value;
    if (IsEmpty() || m_object.ref.IsAttribute() || m_object.ref.node.type() != pugi::node_element ||
        !xml::FromFramework(name, utf8Name) || !xml::FromFramework(value, utf8Value) || !xml::IsValidName(utf8Name))
        return -1;
    // An existing attribute is overwritten; appending without this lookup would put a second one
    // of the same name on the element.
    pugi::xml_attribute attribute = m_object.ref.node.attribute(utf8Name.c_str());
    if (!attribute)
        attribute = m_object.ref.node.append_attribute(utf8Name.c_str());
    return attribute && attribute.set_value(utf8Value.c_str()) ? 0 : -1;
}

int CXmlNode::GetAttributes(CXmlNamedNodeMap &map)
{
    if (IsEmpty() || m_object.ref.IsAttribute() || m_object.ref.node.type() != pugi::node_element)
        return -1;
    // The map refers to the element and holds no list of attributes, so GetNamedItem also finds
    // attributes set after this call.
    XmlObject object = NodeObject(m_object.dom, m_object.ref);
    object.kind = XmlObject::Kind::AttributeMap;
    return map.Attach(&object);
}

int CXmlNode::GetParentNode(CXmlNode &node)
{
    if (IsEmpty())
        return -1;
    const pugi::xml_node parent = ParentOf(m_object);
    if (!parent)
        return -1;
    // The new object is complete before Attach clears the target, so a caller may pass this same
    // wrapper and climb the tree with it. When there is no parent, the target is left as it was.
    const XmlObject object = NodeObject(m_object.dom, NodeRef{parent, {}});
    return node.Attach(&object);
}

int CXmlNode::GetFirstChild(CXmlNode &node)
{
    if (IsEmpty() || m_object.ref.IsAttribute() || !m_object.ref.node.first_child())
        return -1;
    const XmlObject object = NodeObject(m_object.dom, NodeRef{m_object.ref.node.first_child(), {}});
    return node.Attach(&object);
}

int CXmlNode::GetNextSibling(CXmlNode &node)
{
    // Detached nodes lie side by side in the second tree without belonging together. The parent
    // test keeps one from being offered as the sibling of another, and it refuses attributes as
    // well.
    if (IsEmpty() || !ParentOf(m_object) || !m_object.ref.node.next_sibling())
        return -1;
    const XmlObject object = NodeObject(m_object.dom, NodeRef{m_object.ref.node.next_sibling(), {}});
    return node.Attach(&object);
}

int CXmlNode::GetChildNodes(CXmlNodeList &list)
{
    list.Empty();
    if (IsEmpty() || m_object.ref.IsAttribute())
        return -1;
    // The list is a snapshot: children appended later do not show up in it. Its entries still
    // follow their nodes when a move copies them, through CXmlNodeList::Remap.
    std::vector<NodeRef> children;
    for (pugi::xml_node child : m_object.ref.node.children())
        children.push_back(NodeRef{child, {}});
    const XmlObject object = ListObject(m_object.dom, std::move(children));
    return list.Attach(&object);
}

int CXmlNode::GetOwnerDocument(CXmlDocument &document)
{
    // As in the DOM, a document has no owner document. OwnerDocument below is the variant that
    // answers for documents too.
    if (IsEmpty() || (!m_object.ref.IsAttribute() && m_object.ref.node.type() == pugi::node_document))
        return -1;
    // The answer comes from the storage and not from the node's ancestors, so detached nodes have
    // an owner as well.
    const XmlObject object = NodeObject(m_object.dom, NodeRef{m_object.dom->Tree(), {}});
    return document.Attach(&object);
}

// A query that matches nothing succeeds with a list of length 0; -1 means that this wrapper is
// empty, or that the conversion or the query failed.
int CXmlNode::SelectNodes(const std::string &xpath, CXmlNodeList &list)
{
    list.Empty();
    std::string utf8;
    std::vector<NodeRef> found;
    if (IsEmpty() || !xml::FromFramework(xpath, utf8) || !xml::Select(m_object.ref, utf8, found))
        return -1;
    const XmlObject object = ListObject(m_object.dom, std::move(found));
    return list.Attach(&object);
}

int CXmlNode::SelectSingleNode(const std::string &xpath, CXmlNode &node)
{
    // The target is emptied before the query runs, so it must not be this same wrapper. Unlike
    // SelectNodes, finding nothing is a failure here, and the target then stays empty.
    node.Empty();
    std::string utf8;
    std::vector<NodeRef> found;
    if (IsEmpty() || !xml::FromFramework(xpath, utf8) || !xml::Select(m_object.ref, utf8, found) || found.empty())
        return -1;
    const XmlObject object = NodeObject(m_object.dom, found.front());
    return node.Attach(&object);
}

namespace
{
// Whether the child may be placed under the parent: nodes of one document, no attribute or document
// placed, and a document keeps a single element.
bool CanPlace(const XmlObject &parent, const XmlObject &child)
{
    // Comparing the storages matters because Move remaps only the holders registered with its own
    // storage.
    if (!parent.dom || parent.dom != child.dom || !xml::IsContainer(parent.ref) || child.ref.IsAttribute() ||
        child.ref.Empty() || child.ref.node.type() == pugi::node_document)
        return false;
    if (parent.ref.node.type() == pugi::node_document && child.ref.node.type() == pugi::node_element)
    {
        const pugi::xml_node existing =
            parent.ref.node.find_child([](pugi::xml_node node) { return node.type() == pugi::node_element; });
        // The element that is already there may be placed again, which lets it change its position
        // among comments and processing instructions.
        return !existing || existing == child.ref.node;
    }
    return true;
}
} // namespace

int CXmlNode::AppendChild(CXmlNode &child)
{
    if (IsEmpty() || !CanPlace(m_object, child.m_object))
        return -1;
    // A detached child is copied into the tree by this move, and its wrappers, being registered
    // holders, are told about the copy. A child already in the tree keeps its handle. Placing a
    // node inside itself is refused by pugixml and gives -1.
    return m_object.dom->Move(child.m_object.ref.node, m_object.ref.node, pugi::xml_node()) ? 0 : -1;
}

int CXmlNode::InsertBefore(CXmlNode &child, CXmlNode &reference)
{
    if (IsEmpty() || !CanPlace(m_object, child.m_object) || reference.IsEmpty() ||
        reference.m_object.ref.IsAttribute() || reference.m_object.ref.node.parent() != m_object.ref.node)
        return -1;
    // A node placed before itself is already where it should be. pugixml refuses such a move, so
    // without this test the call would fail.
    if (reference.m_object.ref.node == child.m_object.ref.node)
        return 0;
    return m_object.dom->Move(child.m_object.ref.node, m_object.ref.node, reference.m_object.ref.node) ? 0 : -1;
}

int CXmlNode::RemoveChild(CXmlNode &child)
{
    if (IsEmpty() || child.IsEmpty() || child.m_object.dom != m_object.dom || child.m_object.ref.IsAttribute() ||
        m_object.ref.IsAttribute() || child.m_object.ref.node.parent() != m_object.ref.node)
        return -1;
    // The removed node moves to the second tree, so wrappers on it or its descendants stay usable
    // and it can be appended again.
    return m_object.dom->Detach(child.m_object.ref.node) ? 0 : -1;
}

// The copy starts out among the detached nodes and has no parent until it is placed. Documents and
// attributes cannot be cloned.
int CXmlNode::CloneNode(int deep, CXmlNode &node)
{
    if (IsEmpty() || m_object.ref.IsAttribute())
        return -1;
    const pugi::xml_node original = m_object.ref.node;
    pugi::xml_node detached = m_object.dom->Detached();
    pugi::xml_node copy;
    if (original.type() == pugi::node_document)
        return -1;
    if (deep != 0)
        copy = detached.append_copy(original);
    else
    {
        // A shallow copy is built by hand because append_copy would bring the children along. It
        // takes the name, the value and the attributes; the kinds without a name or value simply
        // ignore those calls.
        copy = detached.append_child(original.type());
        if (copy)
        {
            copy.set_name(original.name());
            copy.set_value(original.value());
            for (pugi::xml_attribute attribute : original.attributes())
                copy.append_copy(attribute);
        }
    }
    if (!copy)
        return -1;
    const XmlObject object = NodeObject(m_object.dom, NodeRef{copy, {}});
    return node.Attach(&object);
}

int CXmlNode::OwnerDocument(CXmlDocument &owner)
{
    // A document answers with itself, so that the Append helpers below work on a document as well
    // as on an element.
    if (!IsEmpty() && !m_object.ref.IsAttribute() && m_object.ref.node.type() == pugi::node_document)
        return owner.Attach(&m_object);
    return GetOwnerDocument(owner);
}

// Creates the element through the owning document and then places it like any other child.
// AppendChild still applies its rules, so a document that already has an element refuses a second
// one.
int CXmlNode::AppendChildElement(const std::string &name, CXmlNode &node)
{
    CXmlDocument owner;
    if (OwnerDocument(owner) != 0 || owner.CreateElement(name, node) != 0)
        return -1;
    return AppendChild(node);
}

int CXmlNode::AppendCDATASection(const std::string &text, CXmlNode &node)
{
    CXmlDocument owner;
    if (OwnerDocument(owner) != 0 || owner.CreateCDATASection(text, node) != 0)
        return -1;
    return AppendChild(node);
}

int CXmlNode::AppendCDATASection(const std::u16string &text, CXmlNode &node)
{
    CXmlDocument owner;
    if (OwnerDocument(owner) != 0 || owner.CreateCDATASection(text, node) != 0)
        return -1;
    return AppendChild(node);
}

// CXmlNodeList.

CXmlNodeList::~CXmlNodeList()
{
    Empty();
}

// Safe to call repeatedly: without a storage there is nothing to unregister.
void CXmlNodeList::Empty()
{
    if (m_object.dom)
        m_object.dom->Unregister(this);
    m_object = XmlObject();
}

void CXmlNodeList::Remap(const xml::NodeMap &map)
{
    // One entry may be an attribute and the next an element; Apply handles both and leaves entries
    // outside the moved part unchanged.
    for (NodeRef &ref : m_object.nodes)
        map.Apply(ref);
}

int CXmlNodeList::Attach(const XmlObject *object)
{
    // An empty vector is accepted, so a query without matches still gives an attached list.
    if (object == nullptr || !object->dom || object->kind != XmlObject::Kind::NodeList)
    {
        Empty();
        return -1;
    }
    // Copied before Empty, since the argument may be this list's own object.
    XmlObject copy = *object;
    Empty();
    m_object = std::move(copy);
    m_object.dom->Register(this);
    return 0;
}

// Handles GetItemNode, whose first input is the index of the node, and leaves other method names
// to the base class.
std::int32_t CXmlNodeList::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                        CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                        CBase *runningFlow)
{
    if (!xml::EqualsName(methodName, "GetItemNode"))
        return CBase::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
    const std::string text = xml::FirstInputText(parameters);
    int index = 0;
    if (!extenddata::ScanInt(text.data(), text.data() + text.size(), index))
    {
        SetErrorMessage("获取XML节点必须提供正确的节点序号");
        return -1;
    }
    // The result of GetItem is not checked: an index outside the list stores an empty node in the
    // outputs and the call still returns 0. Only text that is not a number is reported as an
    // error.
    auto node = MakeRef<CXmlNode>();
    GetItem(index, *node);
    xml::StoreInOutputs(caller, parameters, node.Get(), flowParameters, localVariables);
    return 0;
}

std::int32_t CXmlNodeList::GetProperty(const std::string &name, std::string &value)
{
    if (!xml::EqualsName(name, "itemCount"))
        return CBase::GetProperty(name, value);
    // GetLength sets 0 before it checks anything, so a list that is not attached answers 0 here.
    std::int32_t length = 0;
    GetLength(length);
    value = std::to_string(length);
    return 0;
}

int CXmlNodeList::GetLength(std::int32_t &length)
{
    length = 0;
    if (!m_object.dom)
        return -1;
    length = static_cast<std::int32_t>(m_object.nodes.size());
    return 0;
}

int CXmlNodeList::GetItem(std::int32_t index, CXmlNode &node)
{
    // Indexes count from 0, so a list of 2 accepts 0 and 1. The sign is tested before the cast,
    // which would turn a negative index into a huge one.
    if (!m_object.dom || index < 0 || static_cast<std::size_t>(index) >= m_object.nodes.size())
        return -1;
    const XmlObject object = NodeObject(m_object.dom, m_object.nodes[static_cast<std::size_t>(index)]);
    return node.Attach(&object);
}

// CXmlNamedNodeMap.

CXmlNamedNodeMap::~CXmlNamedNodeMap()
{
    Empty();
}

void CXmlNamedNodeMap::Empty()
{
    if (m_object.dom)
        m_object.dom->Unregister(this);
    m_object = XmlObject();
}

int CXmlNamedNodeMap::Attach(const XmlObject *object)
{
    // The object must name an element itself. GetNamedItem relies on this and reads the element
    // without checking it again.
    if (object == nullptr || !object->dom || object->kind != XmlObject::Kind::AttributeMap ||
        object->ref.IsAttribute() || object->ref.node.type() != pugi::node_element)
    {
        Empty();
        return -1;
    }
    XmlObject copy = *object;
    Empty();
    m_object = std::move(copy);
    m_object.dom->Register(this);
    return 0;
}

int CXmlNamedNodeMap::GetNamedItem(const std::string &name, CXmlNode &node)
{
    std::string utf8;
    if (!m_object.dom || !xml::FromFramework(name, utf8))
        return -1;
    // The lookup happens on each call and the name must match in case: ID does not find id.
    const pugi::xml_attribute attribute = m_object.ref.node.attribute(utf8.c_str());
    if (!attribute)
        return -1;
    // The reference carries the element beside the attribute. The attribute makes the wrapper an
    // attribute node, and NodeMap::Apply can update both handles after a move.
    const XmlObject object = NodeObject(m_object.dom, NodeRef{m_object.ref.node, attribute});
    return node.Attach(&object);
}
