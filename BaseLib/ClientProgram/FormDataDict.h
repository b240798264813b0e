#pragma once

// The data dictionary of a form format, loaded from the format's XML on the web server: the format id,
// data source, table, fields (FieldProperty 23009, each with its record and its field description),
// primary key fields and the relation tables (RelationTableSection 23025).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HttpClient/FieldInfo.h"

class CFormDataDict : public CDataDict
{
public:
    // The owner is handed to every field description (its show switch evaluates through it).
    explicit CFormDataDict(CParser *owner = nullptr) : m_owner(owner) {}

    // 0, or -1 with the reason in the error text; the dictionary then stays as it was or, when a field
    // has no name, holds the fields before it.
    std::int32_t LoadFromURL(const std::string &url);
    const std::string &GetErrorMessage() const { return m_error; }

    // Rebuilds everything from the record (null empties the fields and the table name, while the name and
    // the data source keep their texts). Raises CThrow(-1) for a field without a name.
    void Attach(CExtendData *format);

    CExtendData *FindFieldRecord(const std::string &fieldName, int flag) override;
    CFieldInfo *FindField(const std::string &fieldName, int flag);
    std::string GetName() override { return m_name; }
    std::string GetTableName() override { return m_tableName; }
    std::string GetDataSourceID() override { return m_dataSourceID; }
    void GetPrimaryKeyFields(std::vector<std::string> &names) override;
    CExtendData *GetFormat() override { return m_format.Get(); }
    int GetFieldCount() override { return static_cast<int>(m_fields.size()); }
    CExtendData *GetFieldAt(int index) override;
    CFieldInfo *GetFieldInfoAt(int index);
    CExtendData *FindRelationTable(const std::string &ruid) override;
    int GetRelationDataDictID(const std::string &ruid, std::string &id) override;
    int GetExternalName(std::string &name) override;

private:
    struct Field
    {
        std::string name;
        RefPtr<CExtendData> record;
        RefPtr<CFieldInfo> description;
    };
    // The position of the first field the name (its part after the last '.') finds; -1 for none.
    int FindFieldIndex(const std::string &fieldName, int flag, bool byRecord);

    CParser *m_owner = nullptr;
    std::string m_name;
    std::string m_dataSourceID;
    std::string m_tableName;
    std::vector<Field> m_fields;
    RefPtr<CExtendData> m_format;
    std::string m_error;
};
