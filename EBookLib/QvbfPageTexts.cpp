/*
 * Gathers the texts of a range of paragraphs into one buffer and hands them out as views.
 * ReadPageTexts fills the buffer and notes a place for each paragraph of the range;
 * PageParagraphText then serves a paragraph from the book's cache, from its place, or by reading
 * it on demand. Both share the caller's PageTexts, which each ReadPageTexts call starts afresh
 * apart from the one carried paragraph.
 */
#include "EBookLib/Qvbf.h"
#include "EBookLib/QvbfParagraphTable.h"

#include <algorithm>

void QVBF::ReadPageTexts(int32_t first, int32_t last, PageTexts &page)
{
    // A reader turning pages goes on in the paragraph the last page ended in: its text is kept, not read
    // again.
    page.carried.clear();
    const int64_t before = static_cast<int64_t>(first) - page.first;
    const bool carried = before >= 0 && before < static_cast<int64_t>(page.places.size()) &&
                         page.places[static_cast<size_t>(before)].read;
    // Copied out now, because the view points into storage that is cleared below.
    if (carried)
        page.carried = PlacedText(page, page.places[static_cast<size_t>(before)]);
    page.first = 0;
    page.units.clear();
    page.places.clear();
    page.later.clear();
    page.stored.clear();
    LoadParagraphTable();
    // With places left empty, PageParagraphText falls back to GetParagraphText for every index.
    if (!m_paragraphsLoaded)
        return;
    first = std::max(first, 0);
    last = std::min(last, m_paragraphCount - 1);
    // A range too long to read together is served paragraph by paragraph through the book's own cache.
    if (first > last || last - first > kMostParagraphsReadTogether)
        return;
    page.first = first;
    page.places.resize(static_cast<size_t>(last - first) + 1);
    if (carried)
    {
        page.units = page.carried;
        page.places.front() = {0, static_cast<uint32_t>(page.units.size()), -1, true};
    }
    for (int32_t i = carried ? first + 1 : first; i <= last; ++i)
    {
        // Its place stays unread: PageParagraphText asks the cache first and reads the text itself
        // if it is gone by then.
        if (CachedParagraphText(i) != nullptr)
            continue;
        const QvbfParagraphRecord &record = m_paragraphs->At(i);
        const int64_t position = QvbfFilePosition(record.TextOffset());
        if (record.HasText() && position >= 0)
            page.stored.push_back({position, record.textLength, i});
        else
            page.places[static_cast<size_t>(i - first)].read = true;
    }
    // Places are found by index, so the texts may arrive in any order. Offsets are noted rather
    // than views, since units can move as it grows.
    ReadStoredTexts(page.stored, page.bytes, [&page](int32_t index, std::span<const uint8_t> bytes) {
        PageTexts::Place &place = page.places[static_cast<size_t>(index - page.first)];
        place.offset = static_cast<uint32_t>(page.units.size());
        AppendStoredText(page.units, bytes);
        place.length = static_cast<uint32_t>(page.units.size() - place.offset);
        place.read = true;
    });
}

std::u16string_view QVBF::PageParagraphText(PageTexts &page, int32_t index)
{
    if (const char16_t *kept = CachedParagraphText(index))
        return kept;
    const int64_t at = static_cast<int64_t>(index) - page.first;
    if (at < 0 || at >= static_cast<int64_t>(page.places.size()))
    {
        const char16_t *text = GetParagraphText(index);
        return text != nullptr ? std::u16string_view(text) : std::u16string_view();
    }
    const QvbfParagraphRecord *record = GetParagraphRecord(index);
    if (record == nullptr)
        return {};
    PageTexts::Place &place = page.places[static_cast<size_t>(at)];
    if (!place.read)
    {
        // The index the text is about to get in later; from 0 on, it tells PlacedText to look
        // there instead of in units.
        place.own = static_cast<int32_t>(page.later.size());
        page.later.push_back(ReadParagraphText(*record));
        place.read = true;
    }
    return PlacedText(page, place);
}

std::u16string_view QVBF::PlacedText(const PageTexts &page, const PageTexts::Place &place)
{
    if (place.own >= 0)
        return page.later[static_cast<size_t>(place.own)];
    return std::u16string_view(page.units).substr(place.offset, place.length);
}
