#pragma once

// The paragraph table of an open book, read in paragraph order straight from its stored entries (in
// the file's view), which the format keeps in an order of its own. Opening and laying out a book walks
// the entries once and builds nothing; records asked for one by one are decoded in runs that are kept,
// so a record stays where it is as long as the table lives.

#include "EBookLib/EntryOrder.h"
#include "EBookLib/Qvbf.h"
#include "EBookLib/QvbfLaneSteps.h"

#include <array>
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
    // The records of count entries stored one after another from position (0 <= position, position +
    // count <= Count()) into records from lane first on, for a layout that walks the entries in the order
    // the file stores them (MakeEntryOrder(Count()) tells which paragraph each is). Text lengths are the
    // ones At gives; the text offsets are read only where their digits do not show at a glance that the
    // text lies inside the file.
    void DecodeStoredForLanes(int32_t position, int32_t count, QvbfLaneRecords &records, int32_t first) const;
    // The first byte of that entry, to fetch ahead.
    const uint8_t *EntryAt(int32_t position) const { return Entry(position); }

    // The records of paragraphs first, first + 1, ... in turn. The stored entries are copied a batch at
    // a time in a loop that does nothing else, so that many of their scattered reads are under way at
    // once, and decoded from the copy as they are asked for.
    class Walk
    {
    public:
        Walk(const QvbfParagraphTable &table, int32_t first);
        // The next paragraph's record (an empty record past the last paragraph).
        QvbfParagraphRecord Next()
        {
            QvbfParagraphRecord record;
            Next(record);
            return record;
        }
        // The same into a record of the caller's, which the layout reads field by field right after.
        void Next(QvbfParagraphRecord &record)
        {
            if (m_next == m_filled && !Fill())
            {
                record = {};
                return;
            }
            m_table.Decode(m_batch[static_cast<size_t>(m_next++)].data(), record);
        }

    private:
        bool Fill();

        static constexpr int kBatch = 128;
        // Entries are fetched this many paragraphs ahead of their copying.
        static constexpr int32_t kAhead = 24;
        const QvbfParagraphTable &m_table;
        EntryPositionCursor m_cursor;
        EntryPositionCursor m_ahead;
        int64_t m_fillIndex; // the paragraph whose entry is copied next
        int m_next = 0;
        int m_filled = 0;
        std::array<std::array<uint8_t, kQvbfParagraphEntrySize>, kBatch> m_batch;
    };

private:
    const uint8_t *Entry(int32_t position) const
    {
        return m_entries + static_cast<size_t>(position) * kQvbfParagraphEntrySize;
    }
    // The record of a stored entry, its text length held to what the file can hold.
    void Decode(const uint8_t *entry, QvbfParagraphRecord &record) const;
    // Whether a place field surely gives a text of up to kSurelyHeldLength bytes inside the file.
    bool SurelyHeld(const uint8_t *field) const;

    // Texts up to this long whose offset is at most m_surelyHeld lie inside the file.
    static constexpr int32_t kSurelyHeldLength = 1 << 16;

    static constexpr size_t kRunRecords = 256;

    const uint8_t *m_entries;
    int32_t m_count;
    int64_t m_fileSize;
    // The largest such offset as decimal digit values (0 to 9), the first in byte 0, and their count (0
    // when no offset is).
    std::array<uint8_t, kQvbfPlaceSize> m_surelyHeld{};
    int m_surelyHeldDigits = 0;
    QvbfHeldOffsets m_heldAtAGlance;
    std::vector<std::unique_ptr<QvbfParagraphRecord[]>> m_runs;
};
