#pragma once

// In-memory results of the ODBC layer: record sets (field descriptions and records) in a list. A record keeps
// its values in one block, each as a 32-bit length in machine order followed by that many bytes when the
// length is positive (-1 a null value, 0 an empty one) – the per-value layout of the recordset stream.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Database/OdbcValues.h"

class CExtendData;

class COdbcFieldValue : public CBase
{
public:
    COdbcFieldValue(std::int32_t length, std::size_t position) : m_length(length), m_position(position) {}
    std::int32_t GetLength() const { return m_length; }
    // Where the value's bytes start in the owning record's block (positions survive the block growing).
    std::size_t GetPosition() const { return m_position; }

private:
    std::int32_t m_length;
    std::size_t m_position;
};

class COdbcRecord : public CBase
{
public:
    // 0, or -1 with "分配存储字段内容的内存错误" when the block cannot grow (nothing appended then).
    std::int32_t AppendValue(std::int32_t length, const void *bytes);
    // Takes the block over; a length running past its end ends the walk there. 1.
    std::int32_t SetValueBlock(std::vector<unsigned char> block);
    std::int32_t GetValueCount() const { return static_cast<std::int32_t>(m_values.size()); }
    // 1 with the length and, when positive, every byte of the value (zero bytes kept); 0 with
    // "字段序号%d超出范围" for an index out of range.
    std::int32_t GetFieldValue(std::int32_t index, std::int32_t &length, std::string &value);
    const std::vector<unsigned char> &GetValueBlock() const { return m_block; }
    std::int32_t GetValueBlockSize() const { return static_cast<std::int32_t>(m_block.size()); }

private:
    std::vector<unsigned char> m_block;
    std::vector<RefPtr<COdbcFieldValue>> m_values;
};

class COdbcFieldInfo : public CBase
{
public:
    char m_typeLetter = 'C';
    unsigned char m_decimalDigits = 0;
    std::int32_t m_size = 0;
    std::string m_name;
};

class COdbcRecordSet : public CBase
{
public:
    const std::vector<RefPtr<COdbcFieldInfo>> &GetFields() const { return m_fields; }
    // One field per FieldProperty section (fieldName, fieldType, fieldLen, fieldDec) of the format.
    void LoadFieldsFromFormat(const std::vector<CExtendData *> &fieldSections);
    COdbcFieldInfo *AddField(const std::string &name, char typeLetter, std::int32_t size, unsigned char decimals);
    // The new record, held by the set (no reference for the caller).
    COdbcRecord *NewRecord();
    COdbcRecord *AddRecordFromBlock(std::vector<unsigned char> block);
    std::int32_t GetFieldCount() const { return static_cast<std::int32_t>(m_fields.size()); }
    std::int32_t GetRecordCount() const { return static_cast<std::int32_t>(m_records.size()); }
    // Null out of range; no reference added.
    COdbcFieldInfo *GetField(std::int32_t index) const;
    COdbcRecord *GetRecord(std::int32_t index) const;

private:
    std::vector<RefPtr<COdbcFieldInfo>> m_fields;
    std::vector<RefPtr<COdbcRecord>> m_records;
};

class COdbcRecordSetList : public CBase
{
public:
    // The new set, held by the list (no reference for the caller).
    COdbcRecordSet *AddNew();
    // Adds a reference to the set.
    void Add(COdbcRecordSet *recordSet);
    std::int32_t GetCount() const { return static_cast<std::int32_t>(m_sets.size()); }
    // Null out of range; no reference added.
    COdbcRecordSet *GetAt(std::int32_t index) const;

private:
    std::vector<RefPtr<COdbcRecordSet>> m_sets;
};

// Separate copies of column descriptions.
using COdbcColumnInfoList = std::vector<std::unique_ptr<COdbcColumnInfo>>;
