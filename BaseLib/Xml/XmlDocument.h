#pragma once

// Framework objects over XML documents: the document, its nodes and elements, node lists and attribute
// maps. Texts are framework texts (GBK); the wide forms take and give UTF-16. Every operation answers 0
// or -1 and never throws; an empty wrapper (one that holds nothing) fails every operation. Out texts are
// emptied and out numbers set to 0 first. Operations that fill an out wrapper leave it as it was when they
// fail, except those marked "(cleared first)", which empty it before they start.
//
// Only the document is a script class ("xmlDocument"): program flows create one by name, load it with
// "LoadFromURL", select nodes with "SelectNodes" and take nodes out of the list with "GetItemNode" and
// "itemCount".

#include <cstdint>
#include <string>

#include "BaseLib/Core/Base.h"
#include "BaseLib/Xml/XmlDom.h"

class CXmlNode;
class CXmlElement;
class CXmlNodeList;
class CXmlNamedNodeMap;

class CXmlDocument : public CBase
{
public:
    CXmlDocument() = default;
    ~CXmlDocument() override = default;

    CClassRecord *GetRuntimeClass() override;
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;

    // Holds the document the object belongs to (a document node); null or anything else empties the
    // wrapper and answers -1.
    virtual int Attach(const xml::XmlObject *object);
    // Replaces the document with the parsed text; text that is not well-formed keeps the earlier one.
    virtual int LoadXml(const std::string &text);

    // A new empty document.
    int CreateDocument();
    // A file path, or an http or https address; other schemes (file: among them) are refused. A document
    // that cannot be read or parsed keeps the earlier one. Loading is always synchronous.
    int Load(const std::string &source, int asynchronous = 0);
    // Writes the document in the encoding its declaration names, replacing the file whole.
    int Save(const std::string &path);
    int GetXml(std::string &text);
    int GetXml(std::u16string &text);
    int GetDocumentElement(CXmlElement &element);
    int SelectNodes(const std::string &xpath, CXmlNodeList &list);
    int SelectSingleNode(const std::string &xpath, CXmlNode &node); // (cleared first)
    // Every element of that name ("*": every element) in document order.
    int GetElementsByTagName(const std::string &name, CXmlNodeList &list);
    // Node types: 1 element, 3 text, 4 CDATA section, 7 processing instruction, 8 comment.
    int CreateNode(std::int16_t type, const std::string &name, CXmlNode &node);
    int CreateElement(const std::string &name, CXmlNode &node) { return CreateNode(1, name, node); }
    int CreateCDATASection(const std::string &text, CXmlNode &node);
    int CreateCDATASection(const std::u16string &text, CXmlNode &node);
    int SetAsync(int) { return m_object.dom ? 0 : -1; }
    // What the wrapper holds, or null.
    const xml::XmlObject *GetInterface() const { return m_object.dom ? &m_object : nullptr; }
    void Close() { m_object = xml::XmlObject(); }

    static CClassRecord *s_classRecord;

private:
    int CreateCharacterNode(const std::string &utf8, CXmlNode &node);
    xml::XmlObject m_object;
};

// Registers the script class "xmlDocument" (base "Base").
void RegisterXmlClasses();
