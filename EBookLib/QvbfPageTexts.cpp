#include "EBookLib/Qvbf.h"

#include <algorithm>

void QVBF::ReadPageTexts(int32_t first, int32_t last, PageTexts &page)
{
    page = PageTexts();
    LoadParagraphTable();
    if (!m_paragraphsLoaded)
        return;
    first = std::max(first, 0);
    last = std::min(last, m_paragraphCount - 1);
    // A range too long to read together is served paragraph by paragraph through the book's own cache.
    if (first > last || last - first > kMostParagraphsReadTogether)
        return;
    page.first = first;
    page.texts.resize(static_cast<size_t>(last - first) + 1);
    page.read.assign(page.texts.size(), 0);
    ReadTextsTogether(
        first, last, [this](int32_t index) { return CachedParagraphText(index) == nullptr; },
        [&page](int32_t index, std::u16string &&text) {
            const size_t at = static_cast<size_t>(index - page.first);
            page.texts[at] = std::move(text);
            page.read[at] = 1;
        });
}

const std::u16string *QVBF::PageParagraphText(PageTexts &page, int32_t index)
{
    if (const std::u16string *kept = CachedParagraphText(index))
        return kept;
    const int64_t at = static_cast<int64_t>(index) - page.first;
    if (at < 0 || at >= static_cast<int64_t>(page.texts.size()))
        return GetParagraphTextString(index);
    const QvbfParagraphRecord *record = GetParagraphRecord(index);
    if (record == nullptr)
        return nullptr;
    if (!page.read[static_cast<size_t>(at)])
    {
        page.texts[static_cast<size_t>(at)] = ReadParagraphText(*record);
        page.read[static_cast<size_t>(at)] = 1;
    }
    return &page.texts[static_cast<size_t>(at)];
}
