/*
 * Turns field-property items into reference-counted descriptions that a plain pointer vector
 * holds. The builder looks up each item's children by number and appends, so descriptions already
 * in the vector stay. The release function must follow before the vector goes, as raw pointers
 * drop no reference by themselves.
 */
#include "BaseLib/Core/FieldDescription.h"

namespace
{

constexpr int kFieldProperty = 23009;
constexpr int kFieldName = 3010;
constexpr int kFieldType = 3011;
constexpr int kFieldLen = 3012;
constexpr int kFieldDec = 3013;

// The first byte of the child's value; false when the child is missing or empty.
bool FirstByte(CExtendData *item, int id, char &byte)
{
    const RefPtr<CExtendData> child = AdoptRef(item->FindChild(id));
    if (!child || child->GetValueLength() <= 0 || child->GetValueData() == nullptr)
        return false;
    byte = static_cast<char>(child->GetValueData()[0]);
    return true;
}

} // namespace

void BuildFieldDescriptions(std::vector<CFieldDescription *> &descriptions, const CExtendDataArray &items)
{
    for (const RefPtr<CExtendData> &item : items)
    {
        if (!item || item->GetID() != kFieldProperty)
            continue;
        std::string name;
        const RefPtr<CExtendData> nameItem = AdoptRef(item->FindChild(kFieldName));
        if (nameItem)
            nameItem->GetText(name);
        if (name.empty())
            continue;
        auto *description = new CFieldDescription();
        description->m_fieldName = name;
        // The result is not looked at: without the child, the type stays 'C' and, on the next
        // line, the decimals stay 0.
        FirstByte(item.Get(), kFieldType, description->m_fieldType);
        FirstByte(item.Get(), kFieldDec, description->m_decimals);
        const RefPtr<CExtendData> length = AdoptRef(item->FindChild(kFieldLen));
        // Only a value of exactly four bytes is read as the length; otherwise it stays 0.
        if (length && length->GetValueLength() == 4)
            length->GetIntValue(description->m_length, 0);
        descriptions.push_back(description);
    }
}

void ReleaseFieldDescriptions(std::vector<CFieldDescription *> &descriptions)
{
    for (CFieldDescription *description : descriptions)
        if (description != nullptr)
            description->Release();
    descriptions.clear();
}
