/*
 * Keeps one node reference in a binding that the getters, the sibling walk and the script entry
 * points share. Attach comes first; the moves to other nodes then fill a wrapper supplied by the
 * caller. RegisterRuntimeClass must run before GetRuntimeClass has a record to hand out.
 */
#pragma once

// CHtmlDOMNode, script class "htmlDOMNode": any node of a page (element, text, comment), for the walks
// that must see text nodes.

#include "BaseLib/Core/Base.h"
#include "BaseLib/HtmlDOM/DomBinding.h"

#include <string>

class CHtmlDOMChildrenCollection;
class CHtmlElement;

class CHtmlDOMNode : public CBase
{
public:
    // Null until RegisterRuntimeClass runs; shared by all instances.
    static CClassRecord *s_classRecord;
    static void RegisterRuntimeClass();

    CClassRecord *GetRuntimeClass() override;
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    std::int32_t GetProperty(const std::string &name, std::string &value) override;

    // Returns 0 when the reference was bound, -1 when it was refused.
    int Attach(const DomRef *object);
    void ReleaseInterfaces() { m_node.Release(); }
    const DomRef *GetHTMLDOMNode() const { return m_node.Get(); }

    int GetNodeType(int &type);
    int GetNodeName(std::string &text);
    int GetNodeValue(std::string &text);
    int GetElement(CHtmlElement &element);
    int GetFirstChild(CHtmlDOMNode &node);
    int GetLastChild(CHtmlDOMNode &node);
    int GetNextSibling(CHtmlDOMNode &node);
    int GetPreviousSibling(CHtmlDOMNode &node);
    int GetChildNodes(CHtmlDOMChildrenCollection &children);

private:
    // Takes the DOM property name of the move, such as "firstChild"; -1 when there is no such
    // node.
    int Related(const char *property, CHtmlDOMNode &node);
    int SiblingMethod(const char *property, CBase *caller, CExtendData *parameters, CExtendData *flowParameters,
                      CExtendData *localVariables);

    CDomBinding m_node;
};
