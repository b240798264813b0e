/*
 * Builds and reads query results held in memory. A list owns sets, a set owns its fields and
 * records, and a record holds one byte block plus an index of lengths and positions into it.
 * Records are filled value by value through AppendValue or at once through SetValueBlock, and both
 * leave the same layout for GetFieldValue. The raw pointers handed out stay owned by their
 * container.
 */
#include "BaseLib/Database/OdbcRecordSet.h"

#include <cstring>
#include <new>

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/FormatText.h"

namespace
{
constexpr int kFieldNameId = 3010;
constexpr int kFieldTypeId = 3011;
constexpr int kFieldLengthId = 3012;
constexpr int kFieldDecimalsId = 3013;
} // namespace

std::int32_t COdbcRecord::AppendValue(std::int32_t length, const void *bytes)
{
    // The value starts behind its 4-byte length. In an empty block a 3-byte value gets position 4
    // and the block grows to 7; the next value then gets position 11.
    const std::size_t position = m_block.size() + 4;
    try
    {
        m_block.resize(position + static_cast<std::size_t>(length > 0 ? length : 0));
        m_values.push_back(MakeRef<COdbcFieldValue>(length, position));
    }
    catch (const std::bad_alloc &)
    {
        // Either the block or the index may have failed to grow. Cutting back to the old size
        // keeps the two in step, so the record still reads correctly.
        m_block.resize(position - 4);
        SetErrorCode(-1);
        SetErrorMessage("分配存储字段内容的内存错误");
        return -1;
    }
    // Written once both allocations have succeeded. A null or empty value stores just this length,
    // and bytes is not read for it.
    std::memcpy(m_block.data() + position - 4, &length, 4);
    if (length > 0)
        std::memcpy(m_block.data() + position, bytes, static_cast<std::size_t>(length));
    return 0;
}

std::int32_t COdbcRecord::SetValueBlock(std::vector<unsigned char> block)
{
    m_values.clear();
    std::size_t offset = 0;
    while (offset + 4 <= block.size())
    {
        std::int32_t length = 0;
        std::memcpy(&length, block.data() + offset, 4);
        // The loop condition guarantees at least 4 bytes from offset, so the subtraction cannot
        // wrap. With 10 bytes and a first length of 3, offset moves to 7; the 3 bytes left cannot
        // hold a length and the walk ends.
        if (length > 0 && static_cast<std::size_t>(length) > block.size() - offset - 4)
            break;
        m_values.push_back(MakeRef<COdbcFieldValue>(length, offset + 4));
        offset += 4 + static_cast<std::size_t>(length > 0 ? length : 0);
    }
    // Moved last, because the walk above reads from the parameter.
    m_block = std::move(block);
    return 1;
}

std::int32_t COdbcRecord::GetFieldValue(std::int32_t index, std::int32_t &length, std::string &value)
{
    if (index < 0 || index >= GetValueCount())
    {
        SetErrorCode(-1);
        SetErrorMessage(FormatText("字段序号%d超出范围", index));
        return 0;
    }
    const COdbcFieldValue &field = *m_values[static_cast<std::size_t>(index)];
    length = field.GetLength();
    // For a null or empty value the caller's string keeps its old content, so length has to be
    // tested first.
    if (length > 0)
        value.assign(reinterpret_cast<const char *>(m_block.data() + field.GetPosition()),
                     static_cast<std::size_t>(length));
    return 1;
}

void COdbcRecordSet::LoadFieldsFromFormat(const std::vector<CExtendData *> &fieldSections)
{
    for (CExtendData *section : fieldSections)
    {
        if (section == nullptr)
            continue;
        std::string name;
        section->GetString(kFieldNameId, name);
        char letter = 'C';
        section->GetChar(kFieldTypeId, letter, 'C');
        int size = 0;
        section->GetInt(kFieldLengthId, size, 0);
        int decimals = 0;
        section->GetCharAsInt(kFieldDecimalsId, decimals, 0);
        AddField(name, letter, size, static_cast<unsigned char>(decimals));
    }
}

COdbcFieldInfo *COdbcRecordSet::AddField(const std::string &name, char typeLetter, std::int32_t size,
                                         unsigned char decimals)
{
    auto field = MakeRef<COdbcFieldInfo>();
    field->m_name = name;
    field->m_typeLetter = typeLetter;
    field->m_size = size;
    field->m_decimalDigits = decimals;
    m_fields.push_back(field);
    return field.Get();
}

COdbcRecord *COdbcRecordSet::NewRecord()
{
    m_records.push_back(MakeRef<COdbcRecord>());
    // The record is a separate object, so this pointer stays valid when m_records grows.
    return m_records.back().Get();
}

COdbcRecord *COdbcRecordSet::AddRecordFromBlock(std::vector<unsigned char> block)
{
    COdbcRecord *record = NewRecord();
    record->SetValueBlock(std::move(block));
    return record;
}

COdbcFieldInfo *COdbcRecordSet::GetField(std::int32_t index) const
{
    return index >= 0 && index < GetFieldCount() ? m_fields[static_cast<std::size_t>(index)].Get() : nullptr;
}

COdbcRecord *COdbcRecordSet::GetRecord(std::int32_t index) const
{
    return index >= 0 && index < GetRecordCount() ? m_records[static_cast<std::size_t>(index)].Get() : nullptr;
}

COdbcRecordSet *COdbcRecordSetList::AddNew()
{
    m_sets.push_back(MakeRef<COdbcRecordSet>());
    return m_sets.back().Get();
}

void COdbcRecordSetList::Add(COdbcRecordSet *recordSet)
{
    if (recordSet != nullptr)
        m_sets.push_back(KeepRef(recordSet));
}

COdbcRecordSet *COdbcRecordSetList::GetAt(std::int32_t index) const
{
    return index >= 0 && index < GetCount() ? m_sets[static_cast<std::size_t>(index)].Get() : nullptr;
}
