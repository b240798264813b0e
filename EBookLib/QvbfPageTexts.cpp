#include "EBookLib/Qvbf.h"

#include <algorithm>

void QVBF::ReadPageTexts(int32_t first, int32_t last, PageTexts &page)
{
    page.first = 0;
    page.units.clear();
    page.places.clear();
    page.later.clear();
    LoadParagraphTable();
    if (!m_paragraphsLoaded)
        return;
    first = std::max(first, 0);
    last = std::min(last, m_paragraphCount - 1);
    // A range too long to read together is served paragraph by paragraph through the book's own cache.
    if (first > last || last - first > kMostParagraphsReadTogether)
        return;
    page.first = first;
    page.places.resize(static_cast<size_t>(last - first) + 1);
    ReadTextsTogether(
        first, last, [this](int32_t index) { return CachedParagraphText(index) == nullptr; },
        [&page](int32_t index, std::span<const uint8_t> bytes) {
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
        place.own = static_cast<int32_t>(page.later.size());
        page.later.push_back(ReadParagraphText(*record));
        place.read = true;
    }
    if (place.own >= 0)
        return page.later[static_cast<size_t>(place.own)];
    return std::u16string_view(page.units).substr(place.offset, place.length);
}
