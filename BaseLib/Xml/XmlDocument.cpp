// The XML document wrapper and its script class "xmlDocument".
#include "BaseLib/Xml/XmlDocument.h"

#include <cerrno>
#include <cstring>

#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Xml/XmlFetch.h"
#include "BaseLib/Xml/XmlNode.h"
#include "BaseLib/Xml/XmlScriptParameters.h"
#include "BaseLib/Xml/XmlWrapperText.h"
#include "Platform/PlatformFile.h"

using xml::NodeRef;
using xml::XmlObject;

// Null until RegisterXmlClasses has run, and GetRuntimeClass answers null until then.
CClassRecord *CXmlDocument::s_classRecord = nullptr;

namespace
{
CBase *NewDocument()
{
    return new CXmlDocument;
}

// Builds the form Attach accepts: kind Node, with the tree's root as the node and an empty
// attribute. The shared pointer travels with the object, so the tree lives as long as something
// still holds it.
XmlObject DocumentObject(const std::shared_ptr<xml::XmlDom> &dom)
{
    XmlObject object;
    object.dom = dom;
    object.ref = NodeRef{dom->Tree(), {}};
    return object;
}
} // namespace

void RegisterXmlClasses()
{
    CXmlDocument::s_classRecord = RegisterBaseClass("xmlDocument", NewDocument);
    CXmlDocument::s_classRecord->SetBaseClassName("Base");
}

CClassRecord *CXmlDocument::GetRuntimeClass()
{
    return s_classRecord;
}

int CXmlDocument::Attach(const XmlObject *object)
{
    // Only the root of a tree passes: a node list, an attribute or an inner node empties the
    // wrapper. The new object is built in full before it is assigned, so attaching the wrapper's
    // own object is harmless.
    if (object == nullptr || !object->dom || object->kind != XmlObject::Kind::Node || object->ref.IsAttribute() ||
        object->ref.node != object->dom->Tree())
    {
        m_object = XmlObject();
        return -1;
    }
    m_object = DocumentObject(object->dom);
    return 0;
}

int CXmlDocument::CreateDocument()
{
    const XmlObject object = DocumentObject(std::make_shared<xml::XmlDom>());
    return Attach(&object);
}

int CXmlDocument::LoadXml(const std::string &text)
{
    // Parsing goes into a fresh tree, and Attach runs only after success; that is what keeps the
    // earlier document when the text is bad.
    auto dom = std::make_shared<xml::XmlDom>();
    std::string error;
    if (!xml::ParseDocumentText(text, *dom, error))
        return -1;
    const XmlObject object = DocumentObject(dom);
    return Attach(&object);
}

int CXmlDocument::Load(const std::string &source, int)
{
    std::string bytes;
    std::string error;
    // The order of the tests decides the source: web addresses first, then an empty text or any
    // other scheme is refused, and what remains is opened as a file path.
    if (IsWebAddress(source))
    {
        if (!FetchWebDocument(source, bytes, error))
            return -1;
    }
    else if (source.empty() || HasUrlScheme(source))
        return -1;
    else
    {
        int failure = 0;
        if (!platform::ReadWholeFile(platform::FilePath::Ansi(source), bytes, failure))
            return -1;
    }
    auto dom = std::make_shared<xml::XmlDom>();
    if (!xml::ParseDocumentBytes(bytes, *dom, error))
        return -1;
    const XmlObject object = DocumentObject(dom);
    return Attach(&object);
}

int CXmlDocument::Save(const std::string &path)
{
    std::string bytes;
    // The whole document is written to memory first, so one that cannot be serialised leaves the
    // existing file untouched.
    if (!m_object.dom || !xml::WriteDocumentBytes(*m_object.dom, bytes))
        return -1;
    int error = 0;
    return platform::WriteFileAtomically(platform::FilePath::Ansi(path), bytes, error, 0644) ? 0 : -1;
}

int CXmlDocument::GetXml(std::string &text)
{
    text.clear();
    if (!m_object.dom)
        return -1;
    text = xml::ToFramework(xml::NodeMarkup(m_object.ref));
    return 0;
}

int CXmlDocument::GetXml(std::u16string &text)
{
    text.clear();
    if (!m_object.dom)
        return -1;
    text = xml::ToWide(xml::NodeMarkup(m_object.ref));
    return 0;
}

int CXmlDocument::GetDocumentElement(CXmlElement &element)
{
    if (!m_object.dom || !m_object.dom->Tree().document_element())
        return -1;
    // Copying the held object carries the shared tree and the kind along; just the node reference
    // changes.
    XmlObject object = m_object;
    object.ref = NodeRef{m_object.dom->Tree().document_element(), {}};
    return element.Attach(&object);
}

int CXmlDocument::SelectNodes(const std::string &xpath, CXmlNodeList &list)
{
    std::string utf8;
    std::vector<NodeRef> found;
    // An expression that matches nothing is still a success here and gives an empty list, unlike
    // SelectSingleNode, which answers -1 for it.
    if (!m_object.dom || !xml::FromFramework(xpath, utf8) || !xml::Select(m_object.ref, utf8, found))
        return -1;
    XmlObject object;
    object.kind = XmlObject::Kind::NodeList;
    object.dom = m_object.dom;
    object.nodes = std::move(found);
    return list.Attach(&object);
}

int CXmlDocument::SelectSingleNode(const std::string &xpath, CXmlNode &node)
{
    node.Empty();
    std::string utf8;
    std::vector<NodeRef> found;
    if (!m_object.dom || !xml::FromFramework(xpath, utf8) || !xml::Select(m_object.ref, utf8, found) || found.empty())
        return -1;
    XmlObject object = m_object;
    object.ref = found.front();
    return node.Attach(&object);
}

int CXmlDocument::GetElementsByTagName(const std::string &name, CXmlNodeList &list)
{
    std::string utf8;
    if (!m_object.dom || !xml::FromFramework(name, utf8))
        return -1;
    XmlObject object;
    object.kind = XmlObject::Kind::NodeList;
    object.dom = m_object.dom;
    // The walk is depth first with parents before children, which yields document order. Names
    // compare byte for byte including a prefix, so "item" does not match "x:item".
    struct Walker : pugi::xml_tree_walker
    {
        bool for_each(pugi::xml_node &node) override
        {
            if (node.type() == pugi::node_element && (all || name == node.name()))
                found->push_back(NodeRef{node, {}});
            // Returning false would end the whole traversal, not just skip this node.
            return true;
        }
        std::string name;
        bool all = false;
        std::vector<NodeRef> *found = nullptr;
    } walker;
    walker.name = utf8;
    walker.all = utf8 == "*";
    // The walker writes straight into the object's vector, so the object must stay in place until
    // the traversal is over.
    walker.found = &object.nodes;
    m_object.dom->Tree().traverse(walker);
    return list.Attach(&object);
}

int CXmlDocument::CreateNode(std::int16_t type, const std::string &name, CXmlNode &node)
{
    std::string utf8;
    // The name must convert even for the types that go on to ignore it: text, CDATA and comment
    // nodes are created empty.
    if (!m_object.dom || !xml::FromFramework(name, utf8))
        return -1;
    pugi::xml_node_type kind = pugi::node_null;
    switch (type)
    {
    case 1:
        kind = pugi::node_element;
        break;
    case 3:
        kind = pugi::node_pcdata;
        break;
    case 4:
        kind = pugi::node_cdata;
        break;
    case 7:
        kind = pugi::node_pi;
        break;
    case 8:
        kind = pugi::node_comment;
        break;
    default:
        return -1;
    }
    // Checked before the node is created, so a refused name leaves no stray node behind.
    if ((kind == pugi::node_element || kind == pugi::node_pi) && !xml::IsValidName(utf8))
        return -1;
    // The new node hangs under Detached(), not in the document's tree, but its object shares the
    // same tree holder and so keeps it alive.
    pugi::xml_node created = m_object.dom->Detached().append_child(kind);
    if (!created)
        return -1;
    if (kind == pugi::node_element || kind == pugi::node_pi)
        created.set_name(utf8.c_str());
    XmlObject object = m_object;
    object.ref = NodeRef{created, {}};
    return node.Attach(&object);
}

// Both CreateCDATASection forms end here once their text is UTF-8. The value is copied into the
// node, so the caller's string may go away afterwards.
int CXmlDocument::CreateCharacterNode(const std::string &utf8, CXmlNode &node)
{
    if (!m_object.dom)
        return -1;
    pugi::xml_node created = m_object.dom->Detached().append_child(pugi::node_cdata);
    if (!created || !created.set_value(utf8.c_str()))
        return -1;
    XmlObject object = m_object;
    object.ref = NodeRef{created, {}};
    return node.Attach(&object);
}

int CXmlDocument::CreateCDATASection(const std::string &text, CXmlNode &node)
{
    std::string utf8;
    return xml::FromFramework(text, utf8) ? CreateCharacterNode(utf8, node) : -1;
}

int CXmlDocument::CreateCDATASection(const std::u16string &text, CXmlNode &node)
{
    std::string utf8;
    return xml::FromWide(text, utf8) ? CreateCharacterNode(utf8, node) : -1;
}

// Script members.

std::int32_t CXmlDocument::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                        CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                        CBase *runningFlow)
{
    if (xml::EqualsName(methodName, "LoadFromURL"))
    {
        const std::string url = xml::FirstInputText(parameters);
        if (url.empty())
        {
            SetErrorMessage("从URL装载XML文档必须提供URL参数");
            return -1;
        }
        // Scripts come from the server: they may name web addresses only, never local files.
        if (!IsWebAddress(url))
        {
            SetErrorMessage("只能从http或https地址装载XML文档：" + url);
            return -1;
        }
        return Load(url, 0);
    }
    if (xml::EqualsName(methodName, "SelectNodes"))
    {
        auto list = MakeRef<CXmlNodeList>();
        // The answer is not passed on: when the selection fails, the flow still receives a list,
        // one that holds nothing, and the call answers 0.
        SelectNodes(xml::FirstInputText(parameters), *list);
        xml::StoreInOutputs(caller, parameters, list.Get(), flowParameters, localVariables);
        return 0;
    }
    // Names not handled above go to the base class with their arguments unchanged.
    return CBase::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}
