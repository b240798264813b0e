#pragma once

// Related-table links of control formats: each link names a table, its key-field values and further
// field values. The list gathers them by key (data dictionary id or table name) so that the data layer
// can tell which link a record belongs to, test filter conditions against a link and list its fields.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/NamedItem.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CExtendData;
class CRecord3;

class CTableLink : public CBase
{
public:
    CTableLink() = default;
    // The data dictionary name is the key the link is listed under (the table name when it has none).
    CTableLink(const std::string &tableName, const std::string &dataDictName)
        : m_tableName(tableName), m_dataDictName(dataDictName)
    {
    }
    ~CTableLink() override = default;

    void SetTableName(const std::string &name) { m_tableName = name; }
    const std::string &GetTableName() const { return m_tableName; }
    void SetAlias(const std::string &alias) { m_dataDictName = alias; }
    const std::string &GetAlias() const { return m_dataDictName; }
    const std::string &GetDataDictName() const { return m_dataDictName; }

    // Appends a pair.
    void AddJoinField(const std::string &name, const std::string &value) { m_joinFields.emplace_back(name, value); }
    void AddField(const std::string &name, const std::string &value) { m_fields.emplace_back(name, value); }
    // Sets the value of the first pair of that name, or appends the pair.
    void SetJoinField(const std::string &name, const std::string &value);
    void SetField(const std::string &name, const std::string &value);

    // 0 with the value; -1 (text untouched) when there is no such pair.
    int GetJoinFieldValue(const std::string &name, std::string &value) const;
    // The further field's value, else the link field's; -1 when neither has the name.
    int GetFieldValue(const std::string &name, std::string &value) const;
    int GetJoinFieldCount() const { return static_cast<int>(m_joinFields.size()); }
    int GetFieldCount() const { return static_cast<int>(m_fields.size()); }
    // 0, or -1 outside the range.
    int GetJoinField(int index, std::string &name, std::string &value) const;
    int GetFieldAt(int index, std::string &name, std::string &value) const;
    // Link fields first, then the further fields not already listed (compared without case).
    void GetFieldNames(std::vector<std::string> &names) const;
    void GetAllFieldNames(std::vector<std::string> &names) const { GetFieldNames(names); }

    // Tests the filter entries of a condition section against the link's fields: 0 with the truth value
    // (1 true, 0 false), or -1 when the condition names a field the link does not carry.
    std::int32_t EvaluateCondition(CExtendData *condition, std::int32_t &truth);

private:
    using FieldList = std::vector<std::pair<std::string, std::string>>;

    std::string m_tableName;
    std::string m_dataDictName;
    FieldList m_joinFields;
    FieldList m_fields;
};

class CTableLinkList : public CBase
{
public:
    CTableLinkList() = default;
    ~CTableLinkList() override = default;

    // Adds the related-table definition of a control format.
    void LoadFromFormat(CExtendData *format);
    // 0 when a link listed under the record's format id matches the record (its join fields when the flag
    // is set, else its fields), -1 otherwise.
    std::int32_t MatchRecord(CRecord3 *record, std::int32_t flag, std::int32_t unused = 0);
    // Keys to arrays (CBaseArray) of links; borrowed.
    CNamedItemList *GetList() { return &m_links; }

private:
    CNamedItemList m_links;
};
