#include "BaseLib/HtmlCtrl/QueryFieldNames.h"

#include "BaseLib/Core/ExtendData.h"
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
} // namespace

void NameFieldsFromQuery(CExtendData *dictionary, CRecordSet3 *records)
{
    CFieldInfoList *fields = records != nullptr ? records->GetFieldInfoList() : nullptr;
    if (dictionary == nullptr || fields == nullptr)
        return;
    int dsType = -1;
    dictionary->GetInt(kDsType, dsType, -1);
    if (dsType != 1)
        return;
    const RefPtr<CExtendData> described =
        AdoptRef(dictionary->FindItemByPath(kRecordSetSection, kExpressionSection, kFieldProperty));
    if (!described)
        return;
    CExtendDataArray descriptions;
    described->CollectChildren(kFieldProperty, descriptions);
    if (descriptions.empty() || static_cast<int>(descriptions.size()) != fields->GetFieldCount())
        return;
    for (int index = 0; index < fields->GetFieldCount(); ++index)
    {
        CExtendData *description = descriptions[static_cast<std::size_t>(index)].Get();
        std::string name = description->GetString(kFieldName);
        const std::string::size_type dot = name.find('.');
        if (dot != std::string::npos)
            name.erase(0, dot + 1);
        fields->GetFieldInfo(index)->SetFieldName(name);
        fields->GetFieldInfo(index)->SetExternalName(description->GetString(kExternalName));
    }
}
