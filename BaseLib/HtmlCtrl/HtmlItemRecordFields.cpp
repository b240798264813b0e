/*
 * Reads the fields of a record-backed list entry by index or by property name, and finds a
 * uniquely matching section in a format tree. The item record supplies the field definitions and
 * two column indexes, the CRecord3 supplies the values, and a definition's position doubles as the
 * field index in the record. A lookup by name reports separately whether the name is known and
 * whether a value could be read.
 */
#include "BaseLib/HtmlCtrl/HtmlItemRecordFields.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"
#include "BaseLib/HttpClient/Record3.h"

#include <functional>

namespace
{
constexpr int kItemExtTypeSection = 25018;
constexpr int kRecordSetSection = 23004;
} // namespace

CExtendDataArray ItemRecordFieldDefinitions(CExtendData *itemRecord)
{
    CExtendDataArray fields;
    const RefPtr<CExtendData> list =
        AdoptRef(itemRecord != nullptr ? itemRecord->FindChildByPath(kRecordSetSection, DataItem::ExpressionSection,
                                                                     DataItem::FieldProperty)
                                       : nullptr);
    if (list)
        list->CollectChildren(DataItem::FieldProperty, fields);
    return fields;
}

bool ItemRecordFieldText(CRecord3 *record, int index, std::string &value)
{
    value.clear();
    return record != nullptr && index >= 0 && record->GetFieldValue(index, value) == 0;
}

// The two built-in names are tried first, so they win over a field with the same external name. A
// missing item record or index leaves -1, which ItemRecordFieldText turns into read = false.
bool ReadItemRecordProperty(CExtendData *itemRecord, CRecord3 *record, const std::string &name, std::string &value,
                            bool &read)
{
    int display = -1;
    int valueIndex = -1;
    if (itemRecord != nullptr)
    {
        itemRecord->GetCharAsInt(htmlitem::kInt1Data, display, -1);
        itemRecord->GetInt(htmlitem::kInt4Data, valueIndex, -1);
    }
    if (EqualsNoCase(name, "bindingValue"))
    {
        read = ItemRecordFieldText(record, valueIndex, value);
        return true;
    }
    if (EqualsNoCase(name, "displayValue"))
    {
        read = ItemRecordFieldText(record, display, value);
        return true;
    }
    const CExtendDataArray fields = ItemRecordFieldDefinitions(itemRecord);
    // The third definition, at index 2, reads field 2 of the record; of two equal names the first
    // wins.
    for (std::size_t index = 0; index < fields.size(); ++index)
        if (EqualsNoCase(fields[index]->GetString(htmlitem::kExternalName), name))
        {
            read = ItemRecordFieldText(record, static_cast<int>(index), value);
            return true;
        }
    return false;
}

CExtendData *FindSingleExtTypeSection(CExtendData *tree, int itemID, const std::string &text)
{
    CExtendData *found = nullptr;
    int count = 0;
    // Goes depth first, also below a match. The search ends at two matches, because the second
    // already makes the answer null.
    const std::function<void(CExtendData *)> visit = [&](CExtendData *section) {
        for (int index = 0; index < section->GetChildCount() && count < 2; ++index)
        {
            const RefPtr<CExtendData> child = AdoptRef(section->GetChildAt(index));
            if (!child || !child->IsSection())
                continue;
            if (child->GetID() == kItemExtTypeSection && EqualsNoCase(child->GetString(itemID), text))
            {
                // The counted child is released after each round, so found relies on the tree
                // still holding the section.
                found = child.Get();
                ++count;
            }
            visit(child.Get());
        }
    };
    visit(tree);
    return count == 1 ? found : nullptr;
}
