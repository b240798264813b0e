#pragma once

// A link from a record to a related table: the table and its data dictionary, the link fields that join
// the two (name and value), and further field values that travel with the link.

#include <string>
#include <utility>
#include <vector>

#include "BaseLib/Core/Base.h"

class CTableLink : public CBase
{
public:
    CTableLink() = default;
    CTableLink(const std::string &tableName, const std::string &dataDictName)
        : m_tableName(tableName), m_dataDictName(dataDictName)
    {
    }

    const std::string &GetTableName() const { return m_tableName; }
    const std::string &GetDataDictName() const { return m_dataDictName; }
    void AddJoinField(const std::string &name, const std::string &value) { m_joinFields.emplace_back(name, value); }
    void AddField(const std::string &name, const std::string &value) { m_fields.emplace_back(name, value); }

    int GetJoinFieldCount() const { return static_cast<int>(m_joinFields.size()); }
    // 0, or -1 outside the range.
    int GetJoinField(int index, std::string &name, std::string &value) const;
    // Link fields first, then the further fields not already listed (compared without case).
    void GetFieldNames(std::vector<std::string> &names) const;
    // The further field's value, else the link field's; -1 when neither has the name.
    int GetFieldValue(const std::string &name, std::string &value) const;

private:
    std::string m_tableName;
    std::string m_dataDictName;
    std::vector<std::pair<std::string, std::string>> m_joinFields;
    std::vector<std::pair<std::string, std::string>> m_fields;
};
