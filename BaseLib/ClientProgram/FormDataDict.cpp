#include "BaseLib/ClientProgram/FormDataDict.h"

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/HttpClient/ExtendDataObject.h"

namespace
{
constexpr int kPrimaryKey = 23003;
constexpr int kFormatTimeout = 30000;
} // namespace

std::int32_t CFormDataDict::LoadFromURL(const std::string &url)
{
    // Created with no reference: the holder takes the first.
    const RefPtr<CExtendDataObject> loader = KeepRef(new CExtendDataObject());
    if (loader->LoadFromURL(url, kFormatTimeout) != 0)
    {
        loader->TakeErrorMessage(m_error);
        return -1;
    }
    CExtendDataSection *data = loader->GetData();
    if (data == nullptr || data->GetChildCount() == 0)
    {
        m_error = "数据字典的格式为空：" + url;
        return -1;
    }
    m_format = KeepRef<CExtendData>(data);
    return 0;
}

CExtendData *CFormDataDict::FindFieldRecord(const std::string &fieldName, int flag)
{
    if (!m_format)
        return nullptr;
    std::string name = fieldName;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(0, dot + 1);
    CExtendDataArray fields;
    m_format->CollectChildren(DataItem::FieldProperty, fields);
    for (const RefPtr<CExtendData> &field : fields)
    {
        const std::string own = field->GetString(flag == 1 ? DataItem::externalName : DataItem::fieldName);
        if (flag == 1 ? EqualsNoCase(own, name) : own == name)
            return field.Get();
    }
    return nullptr;
}

std::string CFormDataDict::GetName()
{
    const std::string id = m_format ? m_format->GetString(DataItem::formatID) : std::string();
    return id.empty() ? GetTableName() : id;
}

std::string CFormDataDict::GetTableName()
{
    return m_format ? m_format->GetString(DataItem::tableName) : std::string();
}

std::string CFormDataDict::GetDataSourceID()
{
    return m_format ? m_format->GetString(DataItem::dataSourceID) : std::string();
}

void CFormDataDict::GetPrimaryKeyFields(std::vector<std::string> &names)
{
    if (!m_format)
        return;
    const RefPtr<CExtendData> key = AdoptRef(m_format->FindChild(kPrimaryKey));
    if (!key)
        return;
    CExtendDataArray items;
    key->CollectAllChildren(items);
    for (const RefPtr<CExtendData> &item : items)
        if (item->IsSection())
            names.push_back(item->GetString(DataItem::fieldName));
}

int CFormDataDict::GetFieldCount()
{
    CExtendDataArray fields;
    if (m_format)
        m_format->CollectChildren(DataItem::FieldProperty, fields);
    return static_cast<int>(fields.size());
}
