#include "EBookLib/QvbfTextRuns.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace
{

bool ClosesFullWidth(char16_t unit)
{
    static constexpr std::u16string_view closers = u"，。、；：！？）」』》〉】〕〗”’…";
    return closers.find(unit) != std::u16string_view::npos;
}

bool ClosesLatin(char16_t unit)
{
    static constexpr std::u16string_view closers = u",.;:!?)]}%";
    return closers.find(unit) != std::u16string_view::npos;
}

bool IsDash(char16_t unit)
{
    return unit == u'-' || (unit >= 0x2010 && unit <= 0x2015);
}

// What may not begin a line: it goes with the text before it.
bool Glues(char16_t unit)
{
    return ClosesFullWidth(unit) || ClosesLatin(unit) || IsDash(unit);
}

bool IsGap(char16_t unit)
{
    return unit == u' ';
}

bool InWord(char16_t unit)
{
    return !IsGap(unit) && !QvbfIsFullWidth(unit);
}

// A piece of a long word begins with a letter or a digit, so that a broken word reads on.
bool BeginsPiece(char16_t unit)
{
    if (unit < 0x80)
        return (unit >= u'0' && unit <= u'9') || ((unit | 0x20) >= u'a' && (unit | 0x20) <= u'z');
    return unit >= 0xC0 && unit != 0xD7 && unit != 0xF7 && !(unit >= 0x2000 && unit <= 0x206F);
}

// Where a word may break: the lengths of its pieces. A word of at most kQvbfLongestWhole characters is
// one piece; a longer one breaks after its inner hyphens, and parts still longer than kQvbfLongestPiece
// into pieces of nearly equal length.
std::vector<size_t> WordPieces(std::u16string_view word)
{
    if (word.size() <= kQvbfLongestWhole)
        return {word.size()};
    std::vector<size_t> cuts{0};
    for (size_t at = 2; at + 2 <= word.size(); ++at)
        if (IsDash(word[at - 1]) && BeginsPiece(word[at]) && at - cuts.back() >= 2)
            cuts.push_back(at);
    cuts.push_back(word.size());

    std::vector<size_t> pieces;
    for (size_t part = 0; part + 1 < cuts.size(); ++part)
    {
        const size_t from = cuts[part];
        const size_t length = cuts[part + 1] - from;
        const size_t count = (length + kQvbfLongestPiece - 1) / kQvbfLongestPiece;
        size_t last = from;
        for (size_t k = 1; k < count; ++k)
        {
            // The even cut, moved by a character or two where it would not begin a piece with a letter.
            const size_t even = from + length * k / count;
            for (const size_t at : {even, even + 1, even - 1, even + 2, even - 2})
                if (at >= last + 2 && at + 2 <= from + length && BeginsPiece(word[at]))
                {
                    pieces.push_back(at - last);
                    last = at;
                    break;
                }
        }
        pieces.push_back(from + length - last);
    }
    return pieces;
}

class RunList
{
public:
    explicit RunList(char lineStart) : m_lineStart(lineStart) {}

    bool Empty() const { return m_runs.empty(); }

    void Add(char kind, std::u16string_view text)
    {
        if (m_runs.empty() || m_runs.back().first != kind)
            m_runs.emplace_back(kind, std::u16string());
        m_runs.back().second += text;
    }

    // Text that must not begin a line goes on the inline run after the text before it; the word gaps
    // between them go with it, so the line does not break there either.
    void AddGlued(std::u16string_view text)
    {
        size_t gaps = 0;
        if (m_runs.back().first == kQvbfHalfWidthBlock)
        {
            const std::u16string &block = m_runs.back().second;
            while (gaps < block.size() && IsGap(block[block.size() - 1 - gaps]))
                ++gaps;
            // Gaps that open the text stay where they are: nothing stands before them.
            if (gaps == block.size() && m_runs.size() == 1)
                gaps = 0;
            m_runs.back().second.resize(block.size() - gaps);
            if (m_runs.back().second.empty())
                m_runs.pop_back();
        }
        if (gaps > 0)
            Add(kQvbfInlineRun, std::u16string(gaps, u' '));
        Add(kQvbfInlineRun, text);
    }

    std::vector<QvbfWriterParagraph> Paragraphs(char style) &&
    {
        std::vector<QvbfWriterParagraph> paragraphs;
        paragraphs.reserve(m_runs.size());
        for (auto &[kind, text] : m_runs)
            paragraphs.push_back(Run(kind, style, paragraphs.empty() ? m_lineStart : '1', std::move(text)));
        if (paragraphs.empty())
            paragraphs.push_back(Run(kQvbfFullWidthBlock, style, m_lineStart, std::u16string()));
        return paragraphs;
    }

private:
    static QvbfWriterParagraph Run(char kind, char style, char lineStart, std::u16string text)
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

    char m_lineStart;
    std::vector<std::pair<char, std::u16string>> m_runs;
};

} // namespace

std::vector<QvbfWriterParagraph> QvbfTextRuns(std::u16string_view text, char style, char lineStart)
{
    RunList runs(lineStart);
    size_t at = 0;
    while (at < text.size())
    {
        const char16_t unit = text[at];
        if (QvbfIsFullWidth(unit))
        {
            if (ClosesFullWidth(unit) && !runs.Empty())
                runs.AddGlued(text.substr(at, 1));
            else
                runs.Add(kQvbfFullWidthBlock, text.substr(at, 1));
            ++at;
            continue;
        }
        if (IsGap(unit))
        {
            runs.Add(kQvbfHalfWidthBlock, text.substr(at, 1));
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && InWord(text[end]))
            ++end;
        const std::u16string_view word = text.substr(at, end - at);
        at = end;
        if (Glues(word[0]) && !runs.Empty())
        {
            runs.AddGlued(word);
            continue;
        }
        // Each piece's first character in the half-width block, the rest as the inline run after it.
        size_t from = 0;
        for (const size_t length : WordPieces(word))
        {
            runs.Add(kQvbfHalfWidthBlock, word.substr(from, 1));
            if (length > 1)
                runs.Add(kQvbfInlineRun, word.substr(from + 1, length - 1));
            from += length;
        }
    }
    return std::move(runs).Paragraphs(style);
}
