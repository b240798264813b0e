#pragma once

// The paragraph table of an open book, read in paragraph order straight from its stored entries (in
// the file's view), which the format keeps in an order of its own. Opening and laying out a book walks
// the entries once and builds nothing; records asked for one by one are decoded in runs that are kept,
// so a record stays where it is as long as the table lives.

#include "EBookLib/EntryOrder.h"
#include "EBookLib/Qvbf.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class QvbfParagraphTable
{
public:
    // entries holds count stored entries; text lengths are held to a file of fileSize bytes.
    QvbfParagraphTable(std::span<const uint8_t> entries, int32_t count, int64_t fileSize);

    int32_t Count() const { return m_count; }
    // Paragraph index (0 <= index < Count()), kept until the table goes.
    const QvbfParagraphRecord &At(int32_t index);

    // The records of paragraphs first, first + 1, ... in turn, decoded as they come.
    class Walk
    {
    public:
        Walk(const QvbfParagraphTable &table, int32_t first);
        // The next paragraph's record (at most Count() - first calls).
        QvbfParagraphRecord Next()
        {
            if (m_aheadIndex < static_cast<int64_t>(m_table.m_count))
            {
                const uint8_t *coming = m_table.Entry(m_ahead.Next());
                // Both lines of an entry that straddles two.
                __builtin_prefetch(coming);
                __builtin_prefetch(coming + kQvbfParagraphEntrySize - 1);
                ++m_aheadIndex;
            }
            return m_table.Decode(m_table.Entry(m_cursor.Next()));
        }

    private:
        // Entries are fetched this many paragraphs ahead, so that several of the scattered reads are
        // under way at once.
        static constexpr int32_t kAhead = 24;
        const QvbfParagraphTable &m_table;
        EntryPositionCursor m_cursor;
        EntryPositionCursor m_ahead;
        int64_t m_aheadIndex;
    };

private:
    const uint8_t *Entry(int32_t position) const
    {
        return m_entries + static_cast<size_t>(position) * kQvbfParagraphEntrySize;
    }
    // The record of a stored entry, its text length held to what the file can hold.
    QvbfParagraphRecord Decode(const uint8_t *entry) const;

    static constexpr size_t kRunRecords = 1024;

    const uint8_t *m_entries;
    int32_t m_count;
    int64_t m_fileSize;
    std::vector<std::unique_ptr<QvbfParagraphRecord[]>> m_runs;
};
