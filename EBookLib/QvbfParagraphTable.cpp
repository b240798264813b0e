#include "EBookLib/QvbfParagraphTable.h"

#include <algorithm>

QvbfParagraphTable::QvbfParagraphTable(std::span<const uint8_t> entries, int32_t count, int64_t fileSize)
    : m_entries(entries.data()), m_count(std::max<int32_t>(count, 0)), m_fileSize(fileSize),
      m_runs((static_cast<size_t>(m_count) + kRunRecords - 1) / kRunRecords)
{
}

QvbfParagraphRecord QvbfParagraphTable::Decode(const uint8_t *entry) const
{
    QvbfParagraphRecord record = QvbfParagraphRecord::FromEntry(entry);
    // A text cannot run past the end of the file, so a longer length (or a text offset outside the
    // file) only comes from damage and would let layout widths grow far beyond the characters the book
    // has.
    if (record.kind == kQvbfIllustration || record.textLength <= 0)
        return record;
    const int64_t position = QvbfFilePosition(record.TextOffset());
    const int64_t available = position > 0 && position < m_fileSize ? m_fileSize - position : 0;
    record.textLength = static_cast<int32_t>(std::min<int64_t>(record.textLength, available));
    return record;
}

const QvbfParagraphRecord &QvbfParagraphTable::At(int32_t index)
{
    const size_t run = static_cast<size_t>(index) / kRunRecords;
    std::unique_ptr<QvbfParagraphRecord[]> &records = m_runs[run];
    if (!records)
    {
        const auto first = static_cast<int32_t>(run * kRunRecords);
        const int32_t count = std::min<int32_t>(static_cast<int32_t>(kRunRecords), m_count - first);
        auto fresh = std::make_unique<QvbfParagraphRecord[]>(static_cast<size_t>(count));
        Walk walk(*this, first);
        for (int32_t k = 0; k < count; ++k)
            fresh[static_cast<size_t>(k)] = walk.Next();
        records = std::move(fresh);
    }
    return records[static_cast<size_t>(index) % kRunRecords];
}

QvbfParagraphTable::Walk::Walk(const QvbfParagraphTable &table, int32_t first)
    : m_table(table), m_cursor(table.m_count, first),
      m_ahead(table.m_count, static_cast<int32_t>(std::min<int64_t>(int64_t{first} + kAhead, std::max(table.m_count - 1, 0)))),
      m_aheadIndex(int64_t{first} + kAhead)
{
}
