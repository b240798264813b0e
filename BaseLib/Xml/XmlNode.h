#pragma once

// Nodes and elements of an XML document (see XmlDocument.h for the rules every wrapper follows).

#include <cstdint>
#include <string>

#include "BaseLib/Core/Base.h"
#include "BaseLib/Xml/XmlDom.h"

class CXmlDocument;
class CXmlNodeList;
class CXmlNamedNodeMap;

class CXmlNode : public CBase, protected xml::NodeHolder
{
public:
    CXmlNode() = default;
    ~CXmlNode() override;

    // Holds a node (an attribute or any other node); null or anything else empties the wrapper and answers -1.
    virtual int Attach(const xml::XmlObject *object);
    virtual int GetAttribute(const std::string &name, std::u16string &value);
    virtual int GetAttribute(const std::string &name, std::string &value);

    const xml::XmlObject *GetInterface() const { return m_object.dom ? &m_object : nullptr; }
    bool IsEmpty() const { return !m_object.dom; }

    int GetNodeName(std::string &name);
    // The DOM node type number (1 element, 2 attribute, 3 text, 4 CDATA, 7 processing instruction,
    // 8 comment, 9 document, 10 document type).
    int GetNodeType(std::int32_t &type);
    // The value of an attribute or a character node; an element's is empty.
    int GetNodeValue(std::string &value);
    int SetNodeValue(const std::string &value);
    int GetText(std::string &text);
    int GetText(std::u16string &text);
    // An element's children give way to one text node.
    int SetText(const std::string &text);
    int SetText(const std::u16string &text);
    int GetXml(std::string &text);
    int GetXml(std::u16string &text);
    // Elements only.
    int SetAttribute(const std::string &name, const std::string &value);
    int GetAttributes(CXmlNamedNodeMap &map);
    int GetParentNode(CXmlNode &node);
    int GetFirstChild(CXmlNode &node);
    int GetNextSibling(CXmlNode &node);
    int GetChildNodes(CXmlNodeList &list); // (cleared first)
    int GetOwnerDocument(CXmlDocument &document);
    int SelectNodes(const std::string &xpath, CXmlNodeList &list);  // (cleared first)
    int SelectSingleNode(const std::string &xpath, CXmlNode &node); // (cleared first)
    // The child moves here from wherever it was in the same document.
    int AppendChild(CXmlNode &child);
    int InsertBefore(CXmlNode &child, CXmlNode &reference);
    // The removed child stays valid, outside the tree.
    int RemoveChild(CXmlNode &child);
    int CloneNode(int deep, CXmlNode &node);
    // A new element or CDATA section of the owner document appended to this node; on failure the out node
    // may hold the new node unappended.
    int AppendChildElement(const std::string &name, CXmlNode &node);
    int AppendCDATASection(const std::string &text, CXmlNode &node);
    int AppendCDATASection(const std::u16string &text, CXmlNode &node);

protected:
    void Remap(const xml::NodeMap &map) override { map.Apply(m_object.ref); }
    // Holds the object without the kind test of Attach.
    void Hold(const xml::XmlObject &object);
    void Empty();
    // The document this node belongs to, or is.
    int OwnerDocument(CXmlDocument &owner);

    xml::XmlObject m_object;

    friend class CXmlDocument;
    friend class CXmlNodeList;
    friend class CXmlNamedNodeMap;
};

class CXmlElement : public CXmlNode
{
public:
    CXmlElement() = default;
    ~CXmlElement() override = default;

    // Holds an element only.
    int Attach(const xml::XmlObject *object) override;
};

// A list of nodes, fixed when it was made.
class CXmlNodeList : public CBase, protected xml::NodeHolder
{
public:
    CXmlNodeList() = default;
    ~CXmlNodeList() override;

    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    std::int32_t GetProperty(const std::string &name, std::string &value) override;

    virtual int Attach(const xml::XmlObject *object);
    const xml::XmlObject *GetInterface() const { return m_object.dom ? &m_object : nullptr; }

    int GetLength(std::int32_t &length);
    // 0 is the first node; an index outside the list fails.
    int GetItem(std::int32_t index, CXmlNode &node);

protected:
    void Remap(const xml::NodeMap &map) override;

private:
    void Empty();
    xml::XmlObject m_object;

    friend class CXmlNode;
    friend class CXmlDocument;
};

// The attributes of an element.
class CXmlNamedNodeMap : public CBase, protected xml::NodeHolder
{
public:
    CXmlNamedNodeMap() = default;
    ~CXmlNamedNodeMap() override;

    virtual int Attach(const xml::XmlObject *object);
    const xml::XmlObject *GetInterface() const { return m_object.dom ? &m_object : nullptr; }
    int GetNamedItem(const std::string &name, CXmlNode &node);

protected:
    void Remap(const xml::NodeMap &map) override { map.Apply(m_object.ref); }

private:
    void Empty();
    xml::XmlObject m_object;
};
