/*
 * Turns laid-out pages of a QVBF book into HTML and plain text, and runs of paragraphs into JSON.
 * PageHtml and PageText look up where page n and page n + 1 start, try their cache, and on a miss
 * read the page's texts and walk the paragraph records from one start to the other. Both build in
 * m_renderBuffer and share m_pageTexts, so each call overwrites what the last one left there.
 * Callers therefore get the pointer returned by m_keptTexts.Keep, which the caches hold too.
 * ParagraphJson ignores pages and caches by paragraph range.
 */
#include "EBookLib/BookServer.h"
#include "EBookLib/Qvbf.h"
#include "EBookLib/QvbfPageCache.h"
#include "EBookLib/QvbfRemarkLines.h"

#include "Platform/CodePage.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// Page HTML replays the layout of QvbfPagination.cpp line by line, so that each visual line becomes its
// own element and the page ends where the layout said. Book text never becomes markup: it is escaped
// for HTML (element content and attribute values alike) and for JSON strings.

namespace
{

void AppendNumber(std::u16string &out, int64_t value)
{
    // Twenty units are enough for the longest value: the smallest int64_t has 19 digits and a
    // minus sign.
    char16_t digits[20];
    char16_t *const end = digits + std::size(digits);
    char16_t *first = end;
    // Negating in unsigned arithmetic also works for the smallest int64_t, which has no positive
    // counterpart. For -5 the subtraction gives 5. The do loop below runs at least once, so zero
    // is written as "0".
    uint64_t rest = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do
    {
        *--first = static_cast<char16_t>(u'0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0)
        *--first = u'-';
    out.append(first, static_cast<size_t>(end - first));
}

std::u16string Number(int64_t value)
{
    std::u16string out;
    AppendNumber(out, value);
    return out;
}

char16_t WideOf(char c)
{
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended where char is
    // signed: 0xE9 becomes 0x00E9, not 0xFFE9.
    return static_cast<char16_t>(static_cast<unsigned char>(c));
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

bool NeedsHtmlEscape(char16_t c)
{
    // Most book text lies above '>', the highest of them: one comparison clears it.
    return c <= u'>' && (c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\'' || c == 0);
}

// Safe in element content and in quoted attribute values.
void AppendHtml(std::u16string &out, std::u16string_view text)
{
    // Runs of plain text are copied in one append, and the loop stops only at units that need
    // replacing. For "a<b" it appends "a", then "&lt;", then "b".
    size_t from = 0;
    while (from < text.size())
    {
        size_t plain = from;
        while (plain < text.size() && !NeedsHtmlEscape(text[plain]))
            ++plain;
        out.append(text.substr(from, plain - from));
        if (plain == text.size())
            return;
        from = plain + 1;
        const char16_t c = text[plain];
        switch (c)
        {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\'':
            out += u"&#39;";
            break;
        // A zero unit is dropped, because HTML has no valid way to write it.
        case 0:
            break;
        // Not reached while the cases above cover every unit NeedsHtmlEscape names. A unit added
        // there needs a case here too, or it is written unescaped.
        default:
            out += c;
        }
    }
}

void AppendJsonEscape(std::u16string &out, char16_t c)
{
    static const char16_t hex[] = u"0123456789abcdef";
    out += u"\\u";
    out += hex[(c >> 12) & 0xF];
    out += hex[(c >> 8) & 0xF];
    out += hex[(c >> 4) & 0xF];
    out += hex[c & 0xF];
}

// The inside of a JSON string. Angle brackets and ampersands are escaped too, so the text stays inert
// even where the JSON ends up inside a script element; lone surrogates are written as escapes, so
// every text gives valid JSON.
void AppendJson(std::u16string &out, std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        // A complete surrogate pair is copied as it is and its second half skipped, so a surrogate
        // that reaches the switch below is known to be unpaired.
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
        {
            out += c;
            out += text[++i];
            continue;
        }
        switch (c)
        {
        case u'"':
            out += u"\\\"";
            break;
        case u'\\':
            out += u"\\\\";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'\t':
            out += u"\\t";
            break;
        case u'<':
        case u'>':
        case u'&':
        // JSON allows these two separators inside strings, but older JavaScript treats them as
        // line ends in a string literal.
        case 0x2028:
        case 0x2029:
            AppendJsonEscape(out, c);
            break;
        default:
            if (c < 0x20 || IsHighSurrogate(c) || IsLowSurrogate(c))
                AppendJsonEscape(out, c);
            else
                out += c;
        }
    }
}

// The last paragraph whose text a page shows: the next page's first paragraph only when the page ends
// inside it.
int32_t LastParagraphShown(const QvbfPageStart &start, const QvbfPageStart *next, int32_t paragraphCount)
{
    // Without a next page the text runs to the end of the book.
    if (next == nullptr)
        return paragraphCount - 1;
    if (next->charIndex > 0)
        return next->paragraphIndex;
    // The next page begins at the start of its paragraph, so this page ends one paragraph earlier.
    // Starting at paragraph 12 with the next page at 15, character 0, gives 14; at character 7 it
    // would have been 15. The maximum keeps the range from being empty when both pages name the
    // same paragraph.
    return std::max(start.paragraphIndex, next->paragraphIndex - 1);
}

std::u16string_view Slice(std::u16string_view text, int64_t from, int64_t count)
{
    // Layout positions come from stored counts and may lie outside the text actually read, so each
    // is brought into range. A negative start becomes 0, and a start past the end or a negative
    // count gives nothing. substr shortens a count that is too long: 5 units from position 8 of a
    // 10-unit text gives 2.
    if (from < 0)
        from = 0;
    if (count < 0 || from >= static_cast<int64_t>(text.size()))
        return {};
    return text.substr(static_cast<size_t>(from), static_cast<size_t>(count));
}

std::u16string_view Rest(std::u16string_view text, int64_t from)
{
    // The whole size is always at least what is left after a valid start, and Slice cuts it to
    // that.
    return Slice(text, from, static_cast<int64_t>(text.size()));
}

// One page of HTML as it is written. The mark is where the class name of the line element opened last
// ends: the "last line" mark is added there when the line turns out to end a paragraph.
struct HtmlPage
{
    std::u16string &out;
    // npos means that no line element has been opened yet; AddLastLineMark then does nothing.
    size_t markEnd = std::u16string::npos;

    void Emit(std::u16string_view piece) { out += piece; }
    void EmitNumber(int64_t value) { AppendNumber(out, value); }
    void EmitClass(const QvbfParagraphRecord &record) { AppendHtml(out, QVBF::ClassName(record)); }
    void MoveMark() { markEnd = out.size(); }
    // Adds the mark; true when it did (text after the mark moved by its length).
    bool AddLastLineMark()
    {
        if (markEnd > out.size())
            return false;
        // The insertion goes into the middle of the buffer, so offsets behind markEnd that a
        // caller holds must be moved by the mark's length. The return value tells the caller when
        // to do that.
        out.insert(markEnd, kLastLineMark);
        markEnd += kLastLineMark.size();
        return true;
    }

    // The leading space makes this a separate class name inside the class attribute that is
    // already written.
    static constexpr std::u16string_view kLastLineMark = u" last";
};

// The text with every space replaced by an inline block of that width, escaped for HTML.
void AppendHtmlReplacingSpaces(std::u16string &out, std::u16string_view text, int64_t width)
{
    // The pieces between spaces are escaped one by one, and the inline blocks are added as markup,
    // outside the escaping.
    size_t from = 0;
    for (;;)
    {
        const size_t space = text.find(u' ', from);
        AppendHtml(out, text.substr(from, space == std::u16string_view::npos ? std::u16string_view::npos : space - from));
        if (space == std::u16string_view::npos)
            return;
        out += u"<span style=\"display:inline-block;height:5px;width:";
        AppendNumber(out, static_cast<int32_t>(width));
        out += u"px\"></span>";
        from = space + 1;
    }
}

} // namespace

// The order of the tests decides. A remark stays a remark whatever its style, while an
// illustration with style 't' gets "text", because style is tested before that kind. Any other
// record with style '2' gets "title2". The style comes from the book, so the name must be escaped
// before it goes into an attribute, as EmitClass does.
std::u16string QVBF::ClassName(const QvbfParagraphRecord &record)
{
    if (record.kind == kQvbfRemark)
        return std::u16string(u"remark remark_ico") + WideOf(record.style);
    if (record.style == 't')
        return u"text";
    if (record.kind == kQvbfIllustration)
        return u"img";
    return std::u16string(u"title") + WideOf(record.style);
}

// The result mixes text and markup, so text that needs HTML escaping has to be escaped before it
// is passed in.
std::u16string QVBF::ReplaceSpaces(std::u16string_view text, int32_t width)
{
    const std::u16string space =
        u"<span style=\"display:inline-block;height:5px;width:" + Number(width) + u"px\"></span>";
    std::u16string out;
    out.reserve(text.size());
    for (const char16_t c : text)
    {
        if (c == u' ')
            out += space;
        else
            out += c;
    }
    return out;
}

bool QVBF::SetImageUrlPrefix(const std::string &prefix)
{
    // The conversion goes into a local string, so a prefix that cannot be converted leaves the
    // earlier one in force.
    std::u16string wide;
    if (!platform::AnsiToUtf16(prefix, wide))
        return false;
    m_imageUrlPrefix = std::move(wide);
    return true;
}

std::u16string QVBF::ImageAddress(int32_t imageIndex) const
{
    // The image number is appended with '&', so the prefix must already contain the start of a
    // query. The address is returned unescaped: PageHtml escapes it for an attribute and
    // ParagraphJson for a JSON string.
    if (!m_imageUrlPrefix.empty())
        return m_imageUrlPrefix + u"&imgix=" + Number(imageIndex);
    return u"http://127.0.0.1:" + Number(GetBookServerPort()) + u"/onlineimg?bookid=" + m_wideBookId +
           u"&imgix=" + Number(imageIndex);
}

QvbfPageCache &QVBF::CacheOf(std::unique_ptr<QvbfPageCache> &cache)
{
    // The cache is created at the first request, so a book whose pages are never rendered holds
    // none.
    if (!cache)
        cache = std::make_unique<QvbfPageCache>();
    return *cache;
}

void QVBF::LogPageInfo(int32_t n, const QvbfPageStart *start, const QvbfPageStart *next) const
{
    // A start that does not exist is logged as -1.
    Log("页面信息，%d:ParagraphIndex=%d,CharIndex=%d；%d:ParagraphIndex=%d,CharIndex=%d", n,
        start != nullptr ? start->paragraphIndex : -1, start != nullptr ? start->charIndex : -1, n + 1,
        next != nullptr ? next->paragraphIndex : -1, next != nullptr ? next->charIndex : -1);
}

const char16_t *QVBF::PageHtml(int32_t n)
{
    return PageHtml(m_ownPages, nullptr, m_pageWidth, m_pageHeight, n);
}

const char16_t *QVBF::PageText(int32_t n)
{
    return PageText(m_ownPages, nullptr, m_pageWidth, m_pageHeight, n);
}

// Returns null when page n has no start. Otherwise the layout is replayed with x as the pen's
// position on the line and u as the height used, including the current line. Each new line or
// picture first closes the element before it, so exactly one element is open during the walk.
const char16_t *QVBF::PageHtml(const QvbfPageList &pages, const QvbfStyle *styleTable, int32_t width,
                               int32_t height, int32_t n)
{
    const QvbfStyle *styles = StylesOrDefault(styleTable);
    Log("获取页html，pageNO=%d，pageWidth=%d，pageHeight=%d", n, width, height);
    const QvbfPageStart *start = GetPageStart(pages, n);
    // The test keeps n + 1 from overflowing. A null next means that the page runs to the end of
    // the book.
    const QvbfPageStart *next = n < INT32_MAX ? GetPageStart(pages, n + 1) : nullptr;
    QvbfPageCache &cache = CacheOf(m_pageHtmlCache);
    // The lookup is given both starts, since the content of a page also depends on where the next
    // one begins.
    if (start != nullptr)
        if (const char16_t *cached = cache.Find(styles, width, height, n, *start, next))
            return cached;
    LogPageInfo(n, start, next);
    if (start == nullptr)
        return nullptr;

    const int64_t W = width;
    PageTexts &texts = m_pageTexts;
    ReadPageTexts(start->paragraphIndex, LastParagraphShown(*start, next, m_paragraphCount), texts);
    const int64_t H = height;
    // On the last page the end is one past the last paragraph at character 0, so the loop's end
    // test needs no special case for it.
    const int32_t endParagraph = next != nullptr ? next->paragraphIndex : m_paragraphCount;
    const int64_t endChar = next != nullptr ? next->charIndex : 0;
    int32_t cur = start->paragraphIndex;
    int64_t sc = start->charIndex;
    int64_t x = 0;
    int64_t u = 0;
    // Set while a picture was the last thing placed. x is 0 then, as on a fresh line, but text
    // that follows must not go into the picture's element.
    bool imagePlaced = false;
    bool first = true;

    m_renderBuffer.clear();
    HtmlPage page{m_renderBuffer};
    const QvbfParagraphRecord *record = GetParagraphRecord(cur);
    page.Emit(u"<p data-paragraph=\"");
    page.EmitNumber(cur);
    page.Emit(u"\" class=\"rowp ");
    if (record != nullptr)
        page.EmitClass(*record);
    // The mark is taken before the closing quote of the class attribute is written, so " last" can
    // still be inserted inside it.
    page.MoveMark();
    // A page that begins inside a paragraph, or with a record that continues a line, must not show
    // a first-line indent.
    if (sc > 0 || (record != nullptr && !record->BeginsLine()))
        page.Emit(u"\" style=\"text-indent:0px");
    page.Emit(u"\">");

    // A new line element inside a paragraph: no indent.
    const auto openLine = [&](const QvbfParagraphRecord &line) {
        page.Emit(u"</p><p data-paragraph=\"");
        page.EmitNumber(cur);
        page.Emit(u"\" class=\"rowp ");
        page.EmitClass(line);
        page.MoveMark();
        page.Emit(u"\" style=\"text-indent:0px\">");
        x = 0;
    };
    // A line element that begins a paragraph; the line before it was the last of its paragraph.
    const auto openParagraphLine = [&](const QvbfParagraphRecord &line, bool indented) {
        // x is left alone here, unlike in openLine: callers set it to the indent before the call.
        page.Emit(u"</p><p data-paragraph=\"");
        page.EmitNumber(cur);
        page.Emit(u"\" class=\"rowp ");
        page.EmitClass(line);
        // The new class name's end is noted before the previous line gets its mark. That insertion
        // lies in front of it and shifts it by five units, so 120 becomes 125. Only then does
        // markEnd move to the new line.
        size_t classEnd = m_renderBuffer.size();
        if (!indented)
            page.Emit(u"\" style=\"text-indent:0px");
        else if (page.AddLastLineMark())
            classEnd += HtmlPage::kLastLineMark.size();
        page.markEnd = classEnd;
        page.Emit(u"\">");
    };
    // data-length carries the count the layout used, not the size of the text, which is shorter
    // when the stored text ended at a zero unit.
    const auto span = [&](int64_t length, std::u16string_view text, bool replaceSpaces, int64_t cellWidth) {
        page.Emit(u"<span data-paragraph=\"");
        page.EmitNumber(cur);
        page.Emit(u"\" data-length=\"");
        page.EmitNumber(length);
        page.Emit(u"\">");
        if (replaceSpaces)
            AppendHtmlReplacingSpaces(m_renderBuffer, text, cellWidth);
        else
            AppendHtml(m_renderBuffer, text);
        page.Emit(u"</span>");
    };

    while (record != nullptr)
    {
        const QvbfStyle &style = StyleOf(styles, record->style);
        switch (record->kind)
        {
        case kQvbfIllustration:
        {
            const int64_t recordWidth = record->ImageWidth();
            const int64_t recordHeight = record->ImageHeight();
            int64_t w = recordWidth;
            int64_t h = recordHeight;
            bool scaled = false;
            // A picture is first reduced to the page width and then to the height left. The second
            // step starts from the stored size again, so rounding in the first is not carried on.
            if (w > W)
            {
                h = ScaleSize(h, w, W);
                w = W;
                scaled = true;
            }
            if (h > H - u)
            {
                h = H - u;
                w = ScaleSize(recordWidth, recordHeight, h);
                scaled = true;
            }
            // A picture that is the first record of the page, needed no reduction and is directly
            // followed by a page break has the page to itself. It is enlarged to the page width,
            // or to the height left if that would make it too tall.
            if (!scaled && first && cur < endParagraph)
            {
                const QvbfParagraphRecord *following = GetParagraphRecord(cur + 1);
                if (following != nullptr && following->kind == kQvbfPageBreak)
                {
                    w = W;
                    h = ScaleSize(recordHeight, recordWidth, W);
                    if (h > H - u)
                    {
                        h = H - u;
                        w = ScaleSize(recordWidth, recordHeight, h);
                    }
                }
            }
            // h is at most H - u by now, so a picture never pushes u past the page height.
            u += h;
            // MoveMark is not called for a picture, so a "last line" mark added later goes to the
            // text line before it.
            page.Emit(u"</p><p class=\"rowp\" style=\"display:block\" data-paragraph=\"");
            page.EmitNumber(cur);
            page.Emit(u"\"><img src=\"");
            AppendHtml(m_renderBuffer, ImageAddress(record->widthOrImage));
            page.Emit(u"\" style=\"width:");
            page.EmitNumber(w);
            page.Emit(u"px;height:");
            page.EmitNumber(h);
            page.Emit(u"px;margin-left:");
            // Centres the picture: 300 pixels on a 400 pixel page gives a margin of 50.
            page.EmitNumber((W - w) / 2);
            page.Emit(u"px\">");
            x = 0;
            imagePlaced = true;
            break;
        }

        case kQvbfFullWidthBlock:
        case kQvbfHalfWidthBlock:
        {
            const bool fullWidth = record->kind == kQvbfFullWidthBlock;
            const bool halfWidth = !fullWidth;
            const int64_t lh = style.lineHeight;
            const int64_t cw = fullWidth ? style.fullWidth : style.halfWidth;
            const int64_t count = BlockCharacterCount(*record);
            // The first line on a page takes up its own height; later ones are added as they
            // begin.
            if (u == 0)
                u = lh;
            const std::u16string_view text = PageParagraphText(texts, cur);
            if (record->BeginsLine())
            {
                if (x != 0 || imagePlaced)
                    u += lh;
                // This break only leaves the switch; the test of u after the switch then ends the
                // page.
                if (u > H)
                    break;
                // Only the page's first record can have sc above 0. It continues a paragraph from
                // the page before and starts at the left edge.
                if (sc == 0)
                    x = static_cast<int64_t>(m_firstLineIndent) * style.fullWidth;
                openParagraphLine(*record, sc == 0);
            }
            else if (imagePlaced)
            {
                openLine(*record);
            }
            imagePlaced = false;
            bool carried = false;
            const QvbfParagraphRecord *following = cur < INT32_MAX ? GetParagraphRecord(cur + 1) : nullptr;
            while (count - sc > 0)
            {
                const int64_t rest = count - sc;
                const int64_t fit = CellsThatFit(W - x, cw, rest, x);
                // The rest of the block fits, but the inline run or remark after it would not. The
                // last character then moves to the next line to stay with what follows. With W =
                // 400, cw = 20, 18 characters left at x = 0 and a run of 60, 360 + 60 exceeds 400,
                // so 17 characters stay and one moves down. carried limits this to once per block;
                // otherwise a run too wide for any line would repeat it endlessly.
                if (fit >= rest && !carried && following != nullptr &&
                    (following->kind == kQvbfInlineRun || following->kind == kQvbfRemark) &&
                    x + rest * cw + RunWidth(styles, *following) > W)
                {
                    span(count - 1 - sc, Slice(text, sc, count - 1 - sc), halfWidth, cw);
                    sc = count - 1;
                    u += lh;
                    if (u > H)
                        break;
                    openLine(*record);
                    carried = true;
                }
                else if (fit >= rest)
                {
                    span(rest, Rest(text, sc), halfWidth, cw);
                    // The line stays open with the pen behind the text, so an inline run or remark
                    // can continue on it.
                    x += rest * cw;
                    break;
                }
                else
                {
                    // A line filled to its end keeps ordinary spaces. Fixed-width blocks replace
                    // them only in half-width text, in the block's final piece or the line
                    // shortened by the carried character.
                    span(fit, Slice(text, sc, fit), false, cw);
                    sc += fit;
                    u += lh;
                    if (u > H)
                        break;
                    openLine(*record);
                }
            }
            break;
        }

        case kQvbfInlineRun:
        {
            const int64_t lh = style.lineHeight;
            if (u == 0)
                u = lh;
            if (record->BeginsLine())
            {
                if (x != 0 || imagePlaced)
                    u += lh;
                if (u > H)
                    break;
                x = static_cast<int64_t>(m_firstLineIndent) * style.fullWidth;
                openParagraphLine(*record, true);
            }
            else if (imagePlaced)
            {
                openLine(*record);
            }
            imagePlaced = false;
            // The length is in bytes, two per character. widthOrImage counts a full-width
            // character as two and a half-width one as one, so subtracting the number of
            // characters leaves the full-width ones. With textLength 10 and widthOrImage 8, total
            // is 5, fullCount 3 and halfCount 2.
            const int64_t total = record->textLength / 2;
            const int64_t fullCount = static_cast<int64_t>(record->widthOrImage) - total;
            const int64_t halfCount = total - fullCount;
            span(total, PageParagraphText(texts, cur), false, 0);
            // A run is written in one piece, however wide. The pen is held at the page's edge so
            // that the room left, W - x, does not go negative.
            x = std::min(W, x + fullCount * style.fullWidth + halfCount * style.halfWidth);
            break;
        }

        case kQvbfRemark:
        {
            // The three cases exclude each other: a remark that opens the page or follows a
            // picture starts a new height and is not tested for wrapping. Otherwise, at x = 395
            // with an advance of 12 on a 400 pixel line, 407 exceeds the width and the remark
            // begins the next line.
            if (u == 0)
            {
                u = style.remarkHeight;
            }
            else if (imagePlaced)
            {
                u += style.remarkHeight;
            }
            else if (qvbfremark::Wraps(x, style, W))
            {
                u += qvbfremark::LineHeight(style);
                if (u > H)
                    break;
                openLine(*record);
            }
            imagePlaced = false;
            page.Emit(u"<span data-paragraph=\"");
            page.EmitNumber(cur);
            page.Emit(u"\" class=\"");
            page.EmitClass(*record);
            page.Emit(u"\" data-remark=\"");
            // The remark's text travels in the attribute and the element itself stays empty, so it
            // adds nothing to the visible text.
            AppendHtml(m_renderBuffer, PageParagraphText(texts, cur));
            page.Emit(u"\"></span>");
            x += qvbfremark::Advance(style);
            break;
        }

        // Page breaks arrive here as well. They draw nothing, because the page's end comes from
        // the next page's start and not from the record.
        default:
            Log("不认识的段落类型，%d", static_cast<int>(record->kind));
            break;
        }

        // The content ran over the page height, so what did not fit belongs to the next page. No
        // "last line" mark is added, since the paragraph may go on there.
        if (u > H)
            break;
        if (cur >= endParagraph)
        {
            page.AddLastLineMark();
            break;
        }
        ++cur;
        first = false;
        // The next page begins exactly with this paragraph, so it is not drawn and the line before
        // it is marked as the last of its paragraph.
        if (cur == endParagraph && endChar == 0)
        {
            page.AddLastLineMark();
            break;
        }
        record = GetParagraphRecord(cur);
        sc = 0;
    }
    page.Emit(u"</p>");

    // m_renderBuffer is cleared for the next page, so only the kept text may be returned or
    // cached.
    const char16_t *kept = m_keptTexts.Keep(m_renderBuffer);
    cache.Add(styles, width, height, n, *start, next, pages.size(), kept);
    return kept;
}

// Finds the page as PageHtml does, but in a cache of its own, and cuts the text by character
// positions alone without replaying lines. Illustrations and remarks contribute nothing. Returns
// null when page n has no start.
const char16_t *QVBF::PageText(const QvbfPageList &pages, const QvbfStyle *styleTable, int32_t width,
                               int32_t height, int32_t n)
{
    const QvbfStyle *styles = StylesOrDefault(styleTable);
    Log("获取页Text，pageNO=%d，pageWidth=%d，pageHeight=%d", n, width, height);
    const QvbfPageStart *start = GetPageStart(pages, n);
    const QvbfPageStart *next = n < INT32_MAX ? GetPageStart(pages, n + 1) : nullptr;
    QvbfPageCache &cache = CacheOf(m_pageTextCache);
    if (start != nullptr)
        if (const char16_t *cached = cache.Find(styles, width, height, n, *start, next))
            return cached;
    LogPageInfo(n, start, next);
    if (start == nullptr)
        return nullptr;

    const int32_t endParagraph = next != nullptr ? next->paragraphIndex : m_paragraphCount;
    const int64_t endChar = next != nullptr ? next->charIndex : 0;
    int32_t cur = start->paragraphIndex;
    PageTexts &texts = m_pageTexts;
    ReadPageTexts(cur, LastParagraphShown(*start, next, m_paragraphCount), texts);
    std::u16string &out = m_renderBuffer;
    out.clear();
    const QvbfParagraphRecord *record = GetParagraphRecord(cur);
    while (record != nullptr)
    {
        const std::u16string_view text = PageParagraphText(texts, cur);
        switch (record->kind)
        {
        case kQvbfFullWidthBlock:
        case kQvbfHalfWidthBlock:
        {
            if (record->BeginsLine())
                out += u"\r\n  ";
            // Only the first paragraph can start part way in. When a page lies within one
            // paragraph, from character 40 to a next page at 95, both limits apply and 55
            // characters are taken.
            const int64_t from = cur == start->paragraphIndex ? start->charIndex : 0;
            // The page ends where the next page begins, also inside a paragraph.
            const int64_t to = (next != nullptr && cur == endParagraph) ? endChar : static_cast<int64_t>(text.size());
            if (to > from)
                out += Slice(text, from, to - from);
            break;
        }
        case kQvbfInlineRun:
            out += text;
            break;
        default:
            break;
        }
        if (cur >= endParagraph)
            break;
        // Stepping first and testing afterwards keeps a paragraph that belongs wholly to the next
        // page out of the text.
        ++cur;
        if (cur == endParagraph && endChar == 0)
            break;
        record = GetParagraphRecord(cur);
    }

    const char16_t *kept = m_keptTexts.Keep(out);
    cache.Add(styles, width, height, n, *start, next, pages.size(), kept);
    return kept;
}

// Covers first up to but not including last, cut to the paragraph count, as a JSON array. Text
// records that do not begin a line join the object before them: if 10 and 12 begin lines and 11
// does not, the result has objects 10 and 12, with the text of 11 inside 10. A range without
// paragraphs gives "[]", a negative first an empty string that is not cached.
const char16_t *QVBF::ParagraphJson(int32_t first, int32_t last)
{
    const std::pair<int32_t, int32_t> key{first, last};
    if (const auto cached = m_paragraphJsonCache.find(key); cached != m_paragraphJsonCache.end())
    {
        Log("map中已经存在");
        return cached->second;
    }
    Log("map中没有");
    if (first < 0)
        return u"";

    std::u16string json = u"[";
    // Tells whether a text object still lacks its closing quote and braces. Both text kinds end
    // the same way, so the closing code only asks for anything but None.
    enum class OpenObject
    {
        None,
        Paragraph,
        Headline,
    } open = OpenObject::None;
    bool firstObject = true;
    const auto beginObject = [&](int32_t id) {
        if (!firstObject)
            json += u",";
        firstObject = false;
        json += u"{\"id\":\"" + Number(id) + u"\"";
    };
    const int32_t end = std::min(last, m_paragraphCount);
    for (int32_t i = first; i < end; ++i)
    {
        const QvbfParagraphRecord *record = GetParagraphRecord(i);
        if (record == nullptr)
            continue;
        switch (record->kind)
        {
        case kQvbfIllustration:
            if (open != OpenObject::None)
                json += u"\"}}";
            beginObject(i);
            json += u",\"type\":\"illus\",\"data\":{\"img\":{\"src\":\"";
            AppendJson(json, ImageAddress(record->widthOrImage));
            json += u"\",\"origWidth\":\"" + Number(record->ImageWidth()) + u"px\",\"origHeight\":\"" +
                    Number(record->ImageHeight()) + u"px\"}}}";
            // A picture's object is already complete, so text after it must open a new one even if
            // its record does not begin a line.
            open = OpenObject::None;
            break;

        case kQvbfFullWidthBlock:
        case kQvbfInlineRun:
        case kQvbfHalfWidthBlock:
        {
            if (record->BeginsLine() || open == OpenObject::None)
            {
                if (open != OpenObject::None)
                    json += u"\"}}";
                beginObject(i);
                if (record->style == 't')
                {
                    json += u",\"type\":\"paragraph\",\"data\":{\"text\":\"";
                    open = OpenObject::Paragraph;
                }
                else
                {
                    json += u",\"type\":\"headline\",\"data\":{\"level\":\"";
                    // The level is a character from the book and is escaped like any other text.
                    AppendJson(json, std::u16string(1, WideOf(record->style)));
                    json += u"\",\"text\":\"";
                    open = OpenObject::Headline;
                }
            }
            const char16_t *stored = GetParagraphText(i);
            if (stored != nullptr && stored[0] != 0)
            {
                std::u16string text = stored;
                // Stored line breaks are removed here, because AppendJson would keep them as
                // escapes in the text.
                ReplaceAllInPlace(text, u"\r", u"");
                ReplaceAllInPlace(text, u"\n", u"");
                AppendJson(json, text);
            }
            break;
        }

        // Remarks and page breaks leave an open object open, so the text on both sides of a remark
        // can stay in one paragraph.
        default:
            break;
        }
    }
    if (open != OpenObject::None)
        json += u"\"}}";
    json += u"]";
    const char16_t *kept = m_keptTexts.Keep(json);
    // Stored under the range as requested, before it was cut to the book, since the lookup at the
    // top uses the same key.
    m_paragraphJsonCache.emplace(key, kept);
    return kept;
}
