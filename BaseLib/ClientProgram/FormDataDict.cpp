/*
 * Makes the fields of a form format searchable by name, external name and position. LoadFromURL
 * fetches the format and passes it to Attach, which rebuilds the field list and the cached names;
 * the primary key, relation tables and external name are read from the format record at each call.
 * The dictionary holds references to the format, the field records and their descriptions, and the
 * lookups hand out borrowed pointers. Callers should not rely on these after another Attach or
 * load unless they keep a reference of their own.
 */
#include "BaseLib/ClientProgram/FormDataDict.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/ExtendDataObject.h"

namespace
{
constexpr int kFormatTimeout = 30000;
} // namespace

// Both checks before Attach return with the old contents untouched. A success does not clear
// m_error, so the return value, not the text, tells the outcome.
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
    try
    {
        Attach(data);
    }
    catch (const CThrow &failure)
    {
        m_error = failure.GetErrorText();
        return -1;
    }
    return 0;
}

void CFormDataDict::Attach(CExtendData *format)
{
    m_format = KeepRef(format);
    m_fields.clear();
    m_tableName.clear();
    if (format == nullptr)
        return;
    CExtendDataArray entries;
    // The same id names the section and the entries inside it, hence the path of two equal steps.
    format->CollectByPath(entries, DataItem::FieldProperty, DataItem::FieldProperty);
    for (const RefPtr<CExtendData> &entry : entries)
    {
        Field field{entry->GetString(DataItem::fieldName), entry, nullptr};
        // This can raise for a field without a name. The field is added only afterwards, so the
        // list never holds one whose description failed. The name and data source are read after
        // the loop, so they then keep their old texts while the table name is empty.
        field.description = AdoptRef(CFieldInfo::CreateFromDefinition(entry.Get(), m_owner));
        m_fields.push_back(std::move(field));
    }
    m_tableName = format->GetString(DataItem::tableName);
    m_dataSourceID = format->GetString(DataItem::dataSourceID);
    m_name = format->GetString(DataItem::formatID);
    // A format without an id goes by its table name.
    if (m_name.empty())
        m_name = m_tableName;
}

// Case is ignored, and the first match wins among duplicates. "orders.amount" and
// "db.orders.amount" both search for "amount"; only the argument is cut, so a stored name
// containing a dot is compared whole.
int CFormDataDict::FindFieldIndex(const std::string &fieldName, int flag, bool byRecord)
{
    std::string name = fieldName;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(0, dot + 1);
    for (std::size_t index = 0; index < m_fields.size(); ++index)
    {
        const Field &field = m_fields[index];
        std::string own = field.name;
        // A flag other than 0 searches by external name, taken from the record or from the
        // description, to suit what the caller will return.
        if (flag != 0)
            own = byRecord ? field.record->GetString(DataItem::externalName) : field.description->GetExternalName();
        if (EqualsNoCase(own, name))
            return static_cast<int>(index);
    }
    return -1;
}

CExtendData *CFormDataDict::FindFieldRecord(const std::string &fieldName, int flag)
{
    const int index = FindFieldIndex(fieldName, flag, true);
    return index < 0 ? nullptr : m_fields[static_cast<std::size_t>(index)].record.Get();
}

CFieldInfo *CFormDataDict::FindField(const std::string &fieldName, int flag)
{
    const int index = FindFieldIndex(fieldName, flag, false);
    return index < 0 ? nullptr : m_fields[static_cast<std::size_t>(index)].description.Get();
}

CExtendData *CFormDataDict::GetFieldAt(int index)
{
    if (index < 0 || index >= GetFieldCount())
        return nullptr;
    return m_fields[static_cast<std::size_t>(index)].record.Get();
}

CFieldInfo *CFormDataDict::GetFieldInfoAt(int index)
{
    if (index < 0 || index >= GetFieldCount())
        return nullptr;
    return m_fields[static_cast<std::size_t>(index)].description.Get();
}

// Appends in the order of the key's items without clearing names; without a format or key it adds
// nothing.
void CFormDataDict::GetPrimaryKeyFields(std::vector<std::string> &names)
{
    if (!m_format)
        return;
    // FindChild returns a reference the caller must release, which AdoptRef takes over.
    const RefPtr<CExtendData> key = AdoptRef(m_format->FindChild(DataItem::PrimaryKey));
    if (!key)
        return;
    CExtendDataArray items;
    key->CollectChildren(DataItem::fieldName, items);
    for (const RefPtr<CExtendData> &item : items)
        names.push_back(item->AsText());
}

CExtendData *CFormDataDict::FindRelationTable(const std::string &ruid)
{
    if (!m_format)
        return nullptr;
    const RefPtr<CExtendData> tables = AdoptRef(m_format->FindChild(DataItem::RelationTableSection));
    if (!tables)
        return nullptr;
    // Borrowed: the entry stays owned by the format record.
    return tables->FindChildWhere([&ruid](CExtendData *entry) {
        // The id check skips other children of the section. The RUID must match exactly, case
        // included, unlike field names.
        return entry->GetID() == DataItem::RelationTableSection && entry->GetString(DataItem::RUID) == ruid;
    });
}

// The result is -1 both for an unknown table and for one without a dictionary id; id is empty in
// either case.
int CFormDataDict::GetRelationDataDictID(const std::string &ruid, std::string &id)
{
    id.clear();
    if (CExtendData *table = FindRelationTable(ruid))
        id = table->GetString(DataItem::dataDictionaryID);
    return id.empty() ? -1 : 0;
}

int CFormDataDict::GetExternalName(std::string &name)
{
    name.clear();
    if (!m_format)
        return -1;
    return m_format->GetString(DataItem::externalName, name) == -1 ? -1 : 0;
}
