/*
 * Reads a page node's type, name and value and moves from it to its relatives, for C++ callers and
 * for scripts. The queries go through the binding that Attach sets, and the four single-step moves
 * share Related, which binds the caller's wrapper to the node found. Scripts enter by InvokeMethod
 * and GetProperty; the two sibling methods run a filtered walk built on Related, and names not
 * handled here pass to CBase.
 */
#include "BaseLib/HtmlDOM/HtmlDOMNode.h"

#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/HtmlDOM/HtmlAttributes.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlScriptParameters.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/PageBridge.h"

CClassRecord *CHtmlDOMNode::s_classRecord = nullptr;

void CHtmlDOMNode::RegisterRuntimeClass()
{
    s_classRecord = RegisterBaseClass("htmlDOMNode", [] { return static_cast<CBase *>(new CHtmlDOMNode); });
    s_classRecord->SetBaseClassName("Base");
}

CClassRecord *CHtmlDOMNode::GetRuntimeClass()
{
    return s_classRecord;
}

int CHtmlDOMNode::Attach(const DomRef *object)
{
    // Bind gets IsNode as its test of the reference's kind; a refused reference gives -1.
    return m_node.Bind(object, domkind::IsNode) ? 0 : -1;
}

int CHtmlDOMNode::GetNodeType(int &type)
{
    type = -1;
    return m_node.GetInt("nodeType", type);
}

int CHtmlDOMNode::GetNodeName(std::string &text)
{
    text.clear();
    return m_node.GetText("nodeName", text);
}

int CHtmlDOMNode::GetNodeValue(std::string &text)
{
    text.clear();
    // Checked first because an answer that is not a string counts as success below; without this
    // test a node that is gone would pass for one with an empty value.
    if (!m_node.IsBound() || !pagecall::IsLive(m_node.Ref()))
        return -1;
    const QVariant value = m_node.Call("g", {QStringLiteral("nodeValue")});
    // Elements have a null nodeValue in the DOM, so they give an empty text and 0.
    if (value.userType() == QMetaType::QString)
        text = htmltext::FromQString(value.toString());
    return 0;
}

int CHtmlDOMNode::GetElement(CHtmlElement &element)
{
    if (!m_node.IsBound())
        return -1;
    return element.Attach(m_node.Get());
}

int CHtmlDOMNode::Related(const char *property, CHtmlDOMNode &node)
{
    const DomRef found = m_node.GetRelated(property);
    // No relative in that direction: node is left as it was, and the -1 ends the loop in
    // SiblingMethod.
    if (found.IsNull())
        return -1;
    return node.Attach(&found);
}

int CHtmlDOMNode::GetFirstChild(CHtmlDOMNode &node) { return Related("firstChild", node); }
int CHtmlDOMNode::GetLastChild(CHtmlDOMNode &node) { return Related("lastChild", node); }
int CHtmlDOMNode::GetNextSibling(CHtmlDOMNode &node) { return Related("nextSibling", node); }
int CHtmlDOMNode::GetPreviousSibling(CHtmlDOMNode &node) { return Related("previousSibling", node); }

int CHtmlDOMNode::GetChildNodes(CHtmlDOMChildrenCollection &children)
{
    // The kind is named because the answer is a list of nodes, not a single node.
    return children.Take(m_node.GetRelated("childNodes", DomKind::NodeList));
}

// Walks from this node in one direction to the first sibling of the type given as parameter 0, and
// stores it for the script. With siblings of types 3, 8 and 1 and a wanted type of 1, the loop
// passes two nodes and stores the third.
int CHtmlDOMNode::SiblingMethod(const char *property, CBase *, CExtendData *parameters, CExtendData *flowParameters,
                                CExtendData *localVariables)
{
    // -1 accepts a sibling of whatever type, so a call without a readable number takes the nearest
    // one.
    int wanted = -1;
    htmlscript::ReadInt(htmlscript::ParameterText(0, parameters), wanted);
    RefPtr<CHtmlDOMNode> hit = MakeRef<CHtmlDOMNode>();
    CHtmlDOMNode walker;
    walker.Attach(GetHTMLDOMNode());
    while (walker.Related(property, *hit) == 0)
    {
        int type = -1;
        hit->GetNodeType(type);
        if (wanted == -1 || type == wanted)
        {
            htmlscript::StoreObject(this, parameters, hit.Get(), flowParameters, localVariables);
            return Success;
        }
        // Steps the walker onto the rejected node, so the next Related call starts there;
        // otherwise it would find the same sibling again.
        walker.Attach(hit->GetHTMLDOMNode());
    }
    // Finding nothing is no error: Success is returned and StoreObject is not called.
    return Success;
}

std::int32_t CHtmlDOMNode::InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                                        CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                                        CBase *runningFlow)
{
    if (htmlscript::IsMethod(methodName, "GetNextSibling"))
        return SiblingMethod("nextSibling", caller, parameters, flowParameters, localVariables);
    if (htmlscript::IsMethod(methodName, "GetPreviousSibling"))
        return SiblingMethod("previousSibling", caller, parameters, flowParameters, localVariables);
    return CBase::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
}

std::int32_t CHtmlDOMNode::GetProperty(const std::string &name, std::string &value)
{
    if (htmlscript::IsMethod(name, "nodeName"))
        return GetNodeName(value);
    if (htmlscript::IsMethod(name, "nodeType"))
    {
        int type = -1;
        const int result = GetNodeType(type);
        // Written even when the read failed, so the caller must look at the result before using
        // the text.
        value = std::to_string(type);
        return result;
    }
    if (htmlscript::IsMethod(name, "nodeValue"))
        return GetNodeValue(value);
    return CBase::GetProperty(name, value);
}
