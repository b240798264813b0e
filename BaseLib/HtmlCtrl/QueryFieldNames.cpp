/*
 * Gives the fields of a record set their names and external names with the help of a query
 * dictionary's field descriptions. Both entry points get these from QueryDescriptions and change
 * nothing when it returns none. One pairs descriptions with fields by position; the other pairs a
 * list of names by position and then looks up each description by name.
 */
#include "BaseLib/HtmlCtrl/QueryFieldNames.h"

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HttpClient/FieldInfo.h"
#include "BaseLib/HttpClient/Record3.h"

#include <string>

namespace
{
constexpr int kFieldName = 3010;
constexpr int kDsType = 5059;
constexpr int kRecordSetSection = 23004;
constexpr int kFieldProperty = 23009;
constexpr int kExpressionSection = 23030;
constexpr int kExternalName = 153;

// Cuts up to the first dot only: "orders.price" becomes "price", "a.b.c" becomes "b.c", and a name
// without a dot is unchanged.
std::string WithoutTable(std::string name)
{
    const std::string::size_type dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(0, dot + 1);
    return name;
}

// The query's field descriptions, or none when the dictionary describes no record-set query.
CExtendDataArray QueryDescriptions(CExtendData *dictionary)
{
    CExtendDataArray descriptions;
    int dsType = -1;
    // The comma expression reads dsType only after the null test; a missing value gives -1 and
    // fails like any value but 1.
    if (dictionary == nullptr || (dictionary->GetInt(kDsType, dsType, -1), dsType != 1))
        return descriptions;
    const RefPtr<CExtendData> described =
        AdoptRef(dictionary->FindItemByPath(kRecordSetSection, kExpressionSection, kFieldProperty));
    if (described)
        described->CollectChildren(kFieldProperty, descriptions);
    return descriptions;
}
} // namespace

void NameFieldsFromQuery(CExtendData *dictionary, CRecordSet3 *records)
{
    CFieldInfoList *fields = records != nullptr ? records->GetFieldInfoList() : nullptr;
    if (fields == nullptr)
        return;
    const CExtendDataArray descriptions = QueryDescriptions(dictionary);
    // Pairing by index needs equal counts, so 3 descriptions for 4 fields rename nothing.
    if (descriptions.empty() || static_cast<int>(descriptions.size()) != fields->GetFieldCount())
        return;
    for (int index = 0; index < fields->GetFieldCount(); ++index)
    {
        CExtendData *description = descriptions[static_cast<std::size_t>(index)].Get();
        fields->GetFieldInfo(index)->SetFieldName(WithoutTable(description->GetString(kFieldName)));
        fields->GetFieldInfo(index)->SetExternalName(description->GetString(kExternalName));
    }
}

void NameFieldsFromList(CExtendData *dictionary, CRecordSet3 *records, const std::vector<std::string> &names)
{
    CFieldInfoList *fields = records != nullptr ? records->GetFieldInfoList() : nullptr;
    if (fields == nullptr || static_cast<int>(names.size()) != fields->GetFieldCount())
        return;
    const CExtendDataArray descriptions = QueryDescriptions(dictionary);
    if (descriptions.empty())
        return;
    for (int index = 0; index < fields->GetFieldCount(); ++index)
    {
        const std::string name = WithoutTable(names[static_cast<std::size_t>(index)]);
        CFieldInfo *field = fields->GetFieldInfo(index);
        field->SetFieldName(name);
        // The first match wins, ignoring case. Without one the field keeps its new name and its
        // previous external name.
        for (const RefPtr<CExtendData> &description : descriptions)
        {
            if (EqualsNoCase(WithoutTable(description->GetString(kFieldName)), name))
            {
                field->SetExternalName(description->GetString(kExternalName));
                break;
            }
        }
    }
}
