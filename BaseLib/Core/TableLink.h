#pragma once

// Related-table links of control formats: each link names a table, its key-field values and further
// field values. The list gathers them by key (data dictionary id or table name) so that the data layer
// can tell which link a record belongs to, test filter conditions against a link and list its fields.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/NamedItem.h"

#include <cstdint>
#include <string>
#include <vector>

class CExtendData;
class CRecord3;

class CTableLink : public CBase
{
public:
    CTableLink() = default;
    CTableLink(const std::string &tableName, const std::string &alias);
    ~CTableLink() override = default;

    void SetTableName(const std::string &name) { m_tableName = name; }
    const std::string &GetTableName() const { return m_tableName; }
    void SetAlias(const std::string &alias) { m_key = alias; }
    const std::string &GetAlias() const { return m_key; }

    // Sets the value of the first pair of that name, or appends the pair.
    void SetJoinField(const std::string &name, const std::string &value);
    void SetField(const std::string &name, const std::string &value);
    // 0 with the value; -1 (text untouched) when there is no such pair.
    std::int32_t GetJoinFieldValue(const std::string &name, std::string &value) const;
    std::int32_t GetFieldValue(const std::string &name, std::string &value) const;
    std::int32_t GetJoinFieldCount() const { return m_joinFields.GetCount(); }
    // Borrowed; null out of range.
    CNameValuePair *GetJoinField(std::int32_t index) const { return m_joinFields.GetPair(index); }
    std::int32_t GetFieldCount() const { return m_fields.GetCount(); }
    CNameValuePair *GetFieldAt(std::int32_t index) const { return m_fields.GetPair(index); }
    // The join-field names, then every field name not yet listed.
    void GetAllFieldNames(std::vector<std::string> &names) const;

    // Tests the filter entries of a condition section against the link's fields: 0 with the truth value
    // (1 true, 0 false), or -1 when the condition names a field the link does not carry.
    std::int32_t EvaluateCondition(CExtendData *condition, std::int32_t &truth);

private:
    std::string m_key;
    std::string m_tableName;
    CNameValueList m_joinFields;
    CNameValueList m_fields;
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
