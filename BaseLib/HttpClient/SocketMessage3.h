#pragma once

// A typed message of the message socket: a type, an extend-data section and an XML document whose root
// element is "Root". Item calls forward to the section, which they make when the message has none.

#include <cstdint>
#include <span>
#include <string>

#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/RefObject.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Xml/XmlDocument.h"
#include "BaseLib/Xml/XmlNode.h"

namespace messagetype
{
inline constexpr std::int32_t VersionCheck = 21999;
inline constexpr std::int32_t Success = 21501;
inline constexpr std::int32_t SuccessWithInfo = 21502;
inline constexpr std::int32_t DBEnvError = 21598;
inline constexpr std::int32_t NotLogin = 21599;
inline constexpr std::int32_t Error = 21600;
} // namespace messagetype

class CSocketMessage3 : public CRefObject
{
public:
    CSocketMessage3();

    std::int32_t GetType() const { return m_type; }
    // Also sets the kind: types 1..8000 fall in kinds 1..8 by blocks of 1000; other types keep it.
    void SetType(std::int32_t type);
    std::int32_t GetKind() const { return m_kind; }
    void SetKind(std::int32_t kind) { m_kind = kind; }
    std::int32_t GetXmlLength() const { return m_xmlLength; }
    void UpdateXmlLength();
    CXmlDocument &GetXmlDocument() { return *m_xmlDocument; }
    CXmlNode &GetRootNode() { return m_rootNode; }
    // The section, or null; no reference added.
    CExtendDataSection *GetSection() const { return m_section.Get(); }
    // Takes a reference on the section.
    void SetSection(CExtendDataSection *section);
    // 0 when the document has a "Root" element (now the root node), -1 when not.
    int SelectRoot();
    // Loads "<Root></Root>" and selects its root.
    void ResetXml();
    // Item errorMessage (40) of the section; the message's own error text stays CRefObject's.
    void SetErrorText(const std::string &text);
    int GetErrorText(std::string &text);
    using CRefObject::GetErrorText;
    bool IsNotVersionMessage() const { return m_type != messagetype::VersionCheck; }
    static std::string GetDefaultDesktopID() { return "1"; }
    // 1..4 for the ranges of message families, -1 outside them.
    static std::int32_t GetTypeCategory(std::int32_t type);
    std::int32_t GetTypeCategory() const { return GetTypeCategory(m_type); }
    // The dictionary's name of the type: system names for 21501..21600 and kind 0, format names for kind 5.
    void GetTypeName(std::string &text, bool qualified) const;

    // Item calls on the section. The setters raise CThrow when the section refuses the value.
    CExtendData *AddCharItem(int id, char value);
    CExtendData *AddInt4Item(int id, int value);
    CExtendData *AddReal4Item(int id, float value);
    CExtendData *AddReal8Item(int id, double value);
    CExtendData *AddStringItem(int id, const std::string &text);
    CExtendData *AddBinaryItem(int id, const void *bytes, int length);
    CExtendData *AddBoolItem(int id, unsigned char value);
    void SetChar(int id, char value);
    void SetInt(int id, int value);
    void SetReal4(int id, float value);
    void SetReal8(int id, double value);
    void SetString(int id, const std::string &text);
    void SetBinary(int id, const void *bytes, int length);
    void SetBool(int id, unsigned char value);
    CExtendDataSection *AddSection(int id);
    void AddChild(CExtendData *item);
    // Finders answer with a reference for the caller, or null.
    CExtendData *FindItem(int id);
    CExtendData *FindChild(int id) { return FindItem(id); }
    CExtendData *FindByTextPath(const std::string &path);
    CExtendData *FindItemByIdPath(std::span<const int> ids);
    void CollectChildren(int id, CExtendDataArray &array);
    void CollectByIdPath(CExtendDataArray &array, std::span<const int> ids);
    void CollectByTextPath(const std::string &path, CExtendDataCollection &collection);

protected:
    ~CSocketMessage3() override;

private:
    friend class CMessageSocket3;

    CExtendDataSection &Section();
    template <typename Call> auto ForwardSetter(Call call);

    RefPtr<CXmlDocument> m_xmlDocument;
    CXmlNode m_rootNode;
    std::int32_t m_type = -1;
    std::int32_t m_xmlLength = 0;
    std::int32_t m_kind = -1;
    RefPtr<CExtendDataSection> m_section;
};

// The message a client prepares for the service.
class CClientMessage3 : public CSocketMessage3
{
};
