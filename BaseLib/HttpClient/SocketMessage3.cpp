/*
 * Holds a message made of a type number, an XML document and a section of items found by id or
 * path. Item calls go to the section, which is created on first use. Adding and setting single
 * values runs through ForwardSetter, which notes a thrown failure on the message before passing it
 * on. The XML side is separate: ResetXml loads an empty root and selects it, and the stored length
 * changes only when UpdateXmlLength is called.
 */
#include "BaseLib/HttpClient/SocketMessage3.h"

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/Throw.h"

// The document exists from the start, so the XML methods use it without a null check.
CSocketMessage3::CSocketMessage3() : m_xmlDocument(MakeRef<CXmlDocument>()) {}

CSocketMessage3::~CSocketMessage3() = default;

void CSocketMessage3::SetType(std::int32_t type)
{
    m_type = type;
    // Each thousand types form one kind: 1 to 1000 give 1, 1001 gives 2, 4001 to 5000 give 5. A
    // type outside 1 to 8000 leaves the kind as it was.
    if (type >= 1 && type <= 8000)
        m_kind = (type - 1) / 1000 + 1;
}

void CSocketMessage3::UpdateXmlLength()
{
    std::string text;
    // The length is found by writing out the whole document, in bytes; call this again after
    // changing the XML.
    m_xmlDocument->GetXml(text);
    m_xmlLength = static_cast<std::int32_t>(text.size());
}

void CSocketMessage3::SetSection(CExtendDataSection *section)
{
    m_section = KeepRef(section);
}

int CSocketMessage3::SelectRoot()
{
    // A successful search that yields an empty node counts as a failure too.
    return m_xmlDocument->SelectSingleNode("Root", m_rootNode) == 0 && !m_rootNode.IsEmpty() ? 0 : -1;
}

void CSocketMessage3::ResetXml()
{
    if (m_xmlDocument->LoadXml("<Root></Root>") == 0)
        SelectRoot();
}

void CSocketMessage3::SetErrorText(const std::string &text)
{
    SetString(DataItem::errorMessage, text);
}

int CSocketMessage3::GetErrorText(std::string &text)
{
    text.clear();
    const RefPtr<CExtendData> item = AdoptRef(FindByTextPath("40"));
    // The text was cleared above, so -1 tells a missing item from one whose text is empty.
    if (item == nullptr)
        return -1;
    item->GetText(text);
    return 0;
}

std::int32_t CSocketMessage3::GetTypeCategory(std::int32_t type)
{
    if (type >= 1 && type <= 20000)
        return 1;
    if (type >= 20001 && type <= 21500)
        return 2;
    if (type >= 21501 && type <= 22500)
        return 3;
    if (type >= 23000 && type <= 35000)
        return 4;
    if (type > 50000)
    {
        // Blocks of 1500 count from 50000: 51499 is still block 0 and gives -1, 51500 starts block
        // 1 (category 1), and 951500 starts block 601 (category 2). The gaps 22501 to 22999 and
        // 35001 to 50000 give -1 as well.
        const std::int32_t block = (type - 50000) / 1500;
        if (block >= 1 && block <= 600)
            return 1;
        if (block >= 601 && block <= 900)
            return 2;
        if (block >= 901 && block <= 1200)
            return 3;
        if (block >= 1201 && block <= 1500)
            return 4;
    }
    return -1;
}

void CSocketMessage3::GetTypeName(std::string &text, bool qualified) const
{
    text.clear();
    // The range from Success to Error is tested first, so such a type gets its system name
    // whatever the kind. Kinds other than 0 and 5 leave the text empty.
    if ((m_type >= messagetype::Success && m_type <= messagetype::Error) || m_kind == 0)
        GetSystemValueName(m_type, text, qualified);
    else if (m_kind == 5)
        GetFormatValueName(m_type, text, qualified);
}

CExtendDataSection &CSocketMessage3::Section()
{
    if (m_section == nullptr)
        m_section = MakeRef<CExtendDataSection>();
    return *m_section;
}

// The return type is deduced, so this definition must stand before the methods that use it. It
// serves calls that return an item and calls that return nothing. The lambdas may capture by
// reference because they run before this returns.
template <typename Call> auto CSocketMessage3::ForwardSetter(Call call)
{
    CExtendDataSection &section = Section();
    try
    {
        return call(section);
    }
    catch (const CThrow &failure)
    {
        SetErrorCode(failure.GetErrorCode());
        // Named with its base class on purpose: this class's own SetErrorText writes an item into
        // the section and would come back through ForwardSetter.
        CRefObject::SetErrorText(failure.GetErrorText());
        // Rethrows the same exception, so callers must still handle it; the message only keeps a
        // copy of code and text.
        throw;
    }
}

CExtendData *CSocketMessage3::AddCharItem(int id, char value)
{
    return ForwardSetter([&](CExtendDataSection &section) { return section.AddCharItem(id, value); });
}

CExtendData *CSocketMessage3::AddInt4Item(int id, int value)
{
    return ForwardSetter([&](CExtendDataSection &section) { return section.AddInt4Item(id, value); });
}

CExtendData *CSocketMessage3::AddReal4Item(int id, float value)
{
    return ForwardSetter([&](CExtendDataSection &section) { return section.AddReal4Item(id, value); });
}

CExtendData *CSocketMessage3::AddReal8Item(int id, double value)
{
    return ForwardSetter([&](CExtendDataSection &section) { return section.AddReal8Item(id, value); });
}

CExtendData *CSocketMessage3::AddStringItem(int id, const std::string &text)
{
    return ForwardSetter([&](CExtendDataSection &section) {
        // The length goes along explicitly, so the text's end is not left to a terminating zero.
        return section.AddStringItem(id, text.data(), static_cast<int>(text.size()));
    });
}

CExtendData *CSocketMessage3::AddBinaryItem(int id, const void *bytes, int length)
{
    return ForwardSetter([&](CExtendDataSection &section) { return section.AddBinaryItem(id, bytes, length); });
}

CExtendData *CSocketMessage3::AddBoolItem(int id, unsigned char value)
{
    return ForwardSetter([&](CExtendDataSection &section) { return section.AddBoolItem(id, value); });
}

void CSocketMessage3::SetChar(int id, char value)
{
    ForwardSetter([&](CExtendDataSection &section) { section.SetChar(id, value); });
}

void CSocketMessage3::SetInt(int id, int value)
{
    ForwardSetter([&](CExtendDataSection &section) { section.SetInt(id, value); });
}

void CSocketMessage3::SetReal4(int id, float value)
{
    ForwardSetter([&](CExtendDataSection &section) { section.SetReal4(id, value); });
}

void CSocketMessage3::SetReal8(int id, double value)
{
    ForwardSetter([&](CExtendDataSection &section) { section.SetReal8(id, value); });
}

void CSocketMessage3::SetString(int id, const std::string &text)
{
    ForwardSetter([&](CExtendDataSection &section) { section.SetString(id, text); });
}

void CSocketMessage3::SetBinary(int id, const void *bytes, int length)
{
    ForwardSetter([&](CExtendDataSection &section) { section.SetBinary(id, bytes, length); });
}

void CSocketMessage3::SetBool(int id, unsigned char value)
{
    ForwardSetter([&](CExtendDataSection &section) { section.SetBool(id, value); });
}

CExtendDataSection *CSocketMessage3::AddSection(int id)
{
    // Goes to the section directly, so a failure thrown here is not noted on the message, unlike
    // with the value setters.
    return Section().AddSection(id);
}

void CSocketMessage3::AddChild(CExtendData *item)
{
    Section().AddChild(item);
}

CExtendData *CSocketMessage3::FindItem(int id)
{
    // Searching a message that has no section yet creates an empty one, as do the other find and
    // collect calls below, so even a lookup can change the message.
    return Section().FindChild(id);
}

CExtendData *CSocketMessage3::FindByTextPath(const std::string &path)
{
    int create = 0;
    return Section().FindByTextPath(path, create);
}

CExtendData *CSocketMessage3::FindItemByIdPath(std::span<const int> ids)
{
    return Section().FindItemByIdPath(ids);
}

void CSocketMessage3::CollectChildren(int id, CExtendDataArray &array)
{
    Section().CollectChildren(id, array);
}

void CSocketMessage3::CollectByIdPath(CExtendDataArray &array, std::span<const int> ids)
{
    Section().CollectByIdPath(array, ids);
}

void CSocketMessage3::CollectByTextPath(const std::string &path, CExtendDataCollection &collection)
{
    Section().GetItemsByTextPath(path, collection);
}
