// XML values of extend data: a document's text stored as an XML value, and loaded back into a document.
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataScan.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Xml/XmlDocument.h"

// Accepts simple values of type String or XML; another type sets an error text, while an empty
// value answers -1 without one. The stored length bounds the text, so no terminating zero is
// needed.
int CExtendData::GetXmlValue(CXmlDocument &document)
{
    if (AsSimple() == nullptr || (m_baseType != BaseType::String && m_baseType != BaseType::XML))
    {
        SetError(extenddata::FormatMessageText("不能将基本数据类型为 %s 的简单扩展数据转换成字符型数据",
                                               GetTypeName(m_baseType)));
        return -1;
    }
    const unsigned char *value = GetValueData();
    if (value == nullptr || m_valueLength <= 0)
        return -1;
    return document.LoadXml(
        std::string(reinterpret_cast<const char *>(value), static_cast<std::size_t>(m_valueLength)));
}

void CExtendData::SetXmlValue(CXmlDocument &document)
{
    std::string text;
    // A document that holds nothing clears the value instead of keeping the earlier text.
    if (document.GetXml(text) != 0)
    {
        ClearValue();
        return;
    }
    SetXmlText(text.data(), static_cast<int>(text.size()));
}

int CExtendData::GetXml(int id, CXmlDocument &document)
{
    // A missing child and a child that cannot be loaded both answer -1.
    auto child = AdoptRef(FindChild(id));
    return child ? child->GetXmlValue(document) : -1;
}

CExtendData *CExtendData::AddXmlItem(int id, CXmlDocument &document)
{
    // Null if this is not a section. The item is added even when the document gave no text.
    if (AsSection() == nullptr)
        return nullptr;
    auto item = AdoptRef(NewChildItem(id));
    item->SetXmlValue(document);
    AddChild(item.Get());
    return item.Get();
}
