#include "EBookLib/QvbfTextRuns.h"

#include <algorithm>
#include <cstdint>

namespace
{

bool ClosesFullWidth(char16_t unit)
{
    static constexpr std::u16string_view closers = u"，。、；：！？）」』》〉】〕〗”’…";
    return closers.find(unit) != std::u16string_view::npos;
}

bool ClosesLatin(char16_t unit)
{
    static constexpr std::u16string_view closers = u",.;:!?)";
    return closers.find(unit) != std::u16string_view::npos;
}

// Latin punctuation closes what comes before it only where a word gap or the text's end follows.
bool ClosesAt(std::u16string_view text, size_t at)
{
    if (ClosesFullWidth(text[at]))
        return true;
    if (!ClosesLatin(text[at]))
        return false;
    for (size_t next = at + 1; next < text.size(); ++next)
    {
        if (text[next] == u' ')
            return true;
        if (!ClosesLatin(text[next]) && !ClosesFullWidth(text[next]))
            return false;
    }
    return true;
}

QvbfWriterParagraph Run(char kind, char style, char lineStart, std::u16string text)
{
    QvbfWriterParagraph paragraph;
    paragraph.record.kind = kind;
    paragraph.record.style = style;
    paragraph.record.lineStart = lineStart;
    paragraph.record.widthOrImage = QvbfDisplayWidth(text);
    paragraph.record.textLength =
        static_cast<int32_t>(std::min<size_t>(2 * text.size(), static_cast<size_t>(INT32_MAX)));
    paragraph.text = std::move(text);
    return paragraph;
}

} // namespace

std::vector<QvbfWriterParagraph> QvbfTextRuns(std::u16string_view text, char style, char lineStart)
{
    std::vector<QvbfWriterParagraph> runs;
    char kind = 0;
    std::u16string current;
    const auto flush = [&]() {
        if (current.empty())
            return;
        runs.push_back(Run(kind, style, runs.empty() ? lineStart : '1', std::move(current)));
        current.clear();
    };
    for (size_t at = 0; at < text.size(); ++at)
    {
        const char16_t unit = text[at];
        char wanted = QvbfIsFullWidth(unit) ? kQvbfFullWidthBlock : kQvbfHalfWidthBlock;
        const bool followsText = !current.empty() || !runs.empty();
        if (followsText && ClosesAt(text, at) && (kind != kQvbfHalfWidthBlock || current.empty() || current.back() != u' '))
            wanted = kQvbfInlineRun;
        if (wanted != kind)
        {
            flush();
            kind = wanted;
        }
        current.push_back(unit);
    }
    flush();
    if (runs.empty())
        runs.push_back(Run(kQvbfFullWidthBlock, style, lineStart, std::u16string()));
    return runs;
}
