#include "EBookLib/BookServer.h"
#include "EBookLib/Qvbf.h"

#include "Platform/CodePage.h"

#include <algorithm>
#include <cstring>

// Page HTML replays the layout of QvbfPagination.cpp line by line, so that each visual line becomes its
// own element and the page ends where the layout said. Book text never becomes markup: it is escaped
// for HTML (element content and attribute values alike) and for JSON strings.

namespace
{

std::u16string Number(int64_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

char16_t WideOf(char c)
{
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

// Safe in element content and in quoted attribute values.
void AppendHtml(std::u16string &out, std::u16string_view text)
{
    for (const char16_t c : text)
    {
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
        case 0:
            break;
        default:
            out += c;
        }
    }
}

std::u16string Html(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    AppendHtml(out, text);
    return out;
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

std::u16string_view Slice(const std::u16string &text, int64_t from, int64_t count)
{
    if (from < 0)
        from = 0;
    if (count < 0 || from >= static_cast<int64_t>(text.size()))
        return {};
    return std::u16string_view(text).substr(static_cast<size_t>(from), static_cast<size_t>(count));
}

std::u16string_view Rest(const std::u16string &text, int64_t from)
{
    return Slice(text, from, static_cast<int64_t>(text.size()));
}

// The pieces of one page of HTML. The mark is the class-name piece of the line element opened last:
// the "last line" mark is added to it when the line turns out to end a paragraph.
struct HtmlPage
{
    std::vector<std::u16string> pieces;
    size_t mark = 0;

    void Emit(std::u16string piece) { pieces.push_back(std::move(piece)); }
    void EmitClass(const std::u16string &className)
    {
        pieces.push_back(Html(className));
    }
    void MoveMark() { mark = pieces.size() - 1; }
    void AddLastLineMark()
    {
        if (mark < pieces.size())
            pieces[mark] += u" last";
    }
};

std::u16string Join(const std::vector<std::u16string> &pieces)
{
    size_t length = 0;
    for (const std::u16string &piece : pieces)
        length += piece.size();
    std::u16string joined;
    joined.reserve(length);
    for (const std::u16string &piece : pieces)
        joined += piece;
    return joined;
}

void AppendBytes(std::string &key, const void *data, size_t size)
{
    key.append(static_cast<const char *>(data), size);
}

} // namespace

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
    std::u16string wide;
    if (!platform::AnsiToUtf16(prefix, wide))
        return false;
    m_imageUrlPrefix = std::move(wide);
    return true;
}

std::u16string QVBF::ImageAddress(int32_t imageIndex) const
{
    if (!m_imageUrlPrefix.empty())
        return m_imageUrlPrefix + u"&imgix=" + Number(imageIndex);
    return u"http://127.0.0.1:" + Number(GetBookServerPort()) + u"/onlineimg?bookid=" + m_wideBookId +
           u"&imgix=" + Number(imageIndex);
}

std::string QVBF::LayoutKey(const QvbfStyle *styles, int32_t width, int32_t height, int32_t n,
                            const QvbfPageStart *start, const QvbfPageStart *next)
{
    std::string key;
    AppendBytes(key, &n, sizeof n);
    AppendBytes(key, &width, sizeof width);
    AppendBytes(key, &height, sizeof height);
    const QvbfPageStart none{-1, -1};
    AppendBytes(key, start != nullptr ? start : &none, sizeof(QvbfPageStart));
    AppendBytes(key, next != nullptr ? next : &none, sizeof(QvbfPageStart));
    AppendBytes(key, styles, sizeof(QvbfStyle) * kQvbfStyleCount);
    return key;
}

void QVBF::LogPageInfo(int32_t n, const QvbfPageStart *start, const QvbfPageStart *next) const
{
    Log("页面信息，%d:ParagraphIndex=%d,CharIndex=%d；%d:ParagraphIndex=%d,CharIndex=%d", n,
        start != nullptr ? start->paragraphIndex : -1, start != nullptr ? start->charIndex : -1, n + 1,
        next != nullptr ? next->paragraphIndex : -1, next != nullptr ? next->charIndex : -1);
}

const std::u16string *QVBF::PageHtml(int32_t n)
{
    return PageHtml(m_ownPages, nullptr, m_pageWidth, m_pageHeight, n);
}

const std::u16string *QVBF::PageText(int32_t n)
{
    return PageText(m_ownPages, nullptr, m_pageWidth, m_pageHeight, n);
}

const std::u16string *QVBF::PageHtml(const QvbfPageList &pages, const QvbfStyle *styleTable, int32_t width,
                                     int32_t height, int32_t n)
{
    const QvbfStyle *styles = StylesOrDefault(styleTable);
    Log("获取页html，pageNO=%d，pageWidth=%d，pageHeight=%d", n, width, height);
    const QvbfPageStart *start = GetPageStart(pages, n);
    const QvbfPageStart *next = n < INT32_MAX ? GetPageStart(pages, n + 1) : nullptr;
    std::string key = LayoutKey(styles, width, height, n, start, next);
    if (const auto cached = m_pageHtmlByLayout.find(key); cached != m_pageHtmlByLayout.end())
        return &cached->second;
    LogPageInfo(n, start, next);
    if (start == nullptr)
        return nullptr;

    const int64_t W = width;
    PageTexts texts;
    ReadPageTexts(start->paragraphIndex, next != nullptr ? next->paragraphIndex : m_paragraphCount - 1, texts);
    const int64_t H = height;
    const int32_t endParagraph = next != nullptr ? next->paragraphIndex : m_paragraphCount;
    const int64_t endChar = next != nullptr ? next->charIndex : 0;
    int32_t cur = start->paragraphIndex;
    int64_t sc = start->charIndex;
    int64_t x = 0;
    int64_t u = 0;
    bool imagePlaced = false;
    bool first = true;

    HtmlPage page;
    const QvbfParagraphRecord *record = GetParagraphRecord(cur);
    page.Emit(u"<p data-paragraph=\"" + Number(cur) + u"\" class=\"rowp ");
    page.EmitClass(record != nullptr ? ClassName(*record) : std::u16string());
    page.MoveMark();
    if (sc > 0 || (record != nullptr && !record->BeginsLine()))
        page.Emit(u"\" style=\"text-indent:0px");
    page.Emit(u"\">");

    // A new line element inside a paragraph: no indent.
    const auto openLine = [&](const QvbfParagraphRecord &line) {
        page.Emit(u"</p><p data-paragraph=\"" + Number(cur) + u"\" class=\"rowp ");
        page.EmitClass(ClassName(line));
        page.MoveMark();
        page.Emit(u"\" style=\"text-indent:0px\">");
        x = 0;
    };
    // A line element that begins a paragraph; the line before it was the last of its paragraph.
    const auto openParagraphLine = [&](const QvbfParagraphRecord &line, bool indented) {
        page.Emit(u"</p><p data-paragraph=\"" + Number(cur) + u"\" class=\"rowp ");
        page.EmitClass(ClassName(line));
        const size_t classPiece = page.pieces.size() - 1;
        if (!indented)
            page.Emit(u"\" style=\"text-indent:0px");
        else
            page.AddLastLineMark();
        page.mark = classPiece;
        page.Emit(u"\">");
    };
    const auto span = [&](int64_t length, std::u16string_view text, bool replaceSpaces, int64_t cellWidth) {
        std::u16string piece = u"<span data-paragraph=\"" + Number(cur) + u"\" data-length=\"" + Number(length) +
                               u"\">";
        if (replaceSpaces)
            piece += ReplaceSpaces(Html(text), static_cast<int32_t>(cellWidth));
        else
            AppendHtml(piece, text);
        piece += u"</span>";
        page.Emit(std::move(piece));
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
            u += h;
            std::u16string piece = u"</p><p class=\"rowp\" style=\"display:block\" data-paragraph=\"" +
                                   Number(cur) + u"\"><img src=\"";
            AppendHtml(piece, ImageAddress(record->widthOrImage));
            piece += u"\" style=\"width:" + Number(w) + u"px;height:" + Number(h) + u"px;margin-left:" +
                     Number((W - w) / 2) + u"px\">";
            page.Emit(std::move(piece));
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
            if (u == 0)
                u = lh;
            const std::u16string *stored = PageParagraphText(texts, cur);
            const std::u16string &text = stored != nullptr ? *stored : m_emptyText;
            if (record->BeginsLine())
            {
                if (x != 0 || imagePlaced)
                    u += lh;
                if (u > H)
                    break;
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
                    x += rest * cw;
                    break;
                }
                else
                {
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
            const int64_t total = record->textLength / 2;
            const int64_t fullCount = static_cast<int64_t>(record->widthOrImage) - total;
            const int64_t halfCount = total - fullCount;
            const std::u16string *stored = PageParagraphText(texts, cur);
            span(total, stored != nullptr ? std::u16string_view(*stored) : std::u16string_view(), false, 0);
            x = std::min(W, x + fullCount * style.fullWidth + halfCount * style.halfWidth);
            break;
        }

        case kQvbfRemark:
        {
            if (u == 0)
                u = style.remarkHeight;
            else if (imagePlaced)
                u += style.remarkHeight;
            imagePlaced = false;
            const std::u16string *stored = PageParagraphText(texts, cur);
            std::u16string piece = u"<span data-paragraph=\"" + Number(cur) + u"\" class=\"";
            AppendHtml(piece, ClassName(*record));
            piece += u"\" data-remark=\"";
            if (stored != nullptr)
                AppendHtml(piece, *stored);
            piece += u"\"></span>";
            page.Emit(std::move(piece));
            x += style.remarkWidth;
            break;
        }

        default:
            Log("不认识的段落类型，%d", static_cast<int>(record->kind));
            break;
        }

        if (u > H)
            break;
        if (cur >= endParagraph)
        {
            page.AddLastLineMark();
            break;
        }
        ++cur;
        first = false;
        if (cur == endParagraph && endChar == 0)
        {
            page.AddLastLineMark();
            break;
        }
        record = GetParagraphRecord(cur);
        sc = 0;
    }
    page.Emit(u"</p>");

    auto stored = m_pageHtmlByLayout.emplace(std::move(key), Join(page.pieces));
    return &stored.first->second;
}

const std::u16string *QVBF::PageText(const QvbfPageList &pages, const QvbfStyle *styleTable, int32_t width,
                                     int32_t height, int32_t n)
{
    const QvbfStyle *styles = StylesOrDefault(styleTable);
    Log("获取页Text，pageNO=%d，pageWidth=%d，pageHeight=%d", n, width, height);
    const QvbfPageStart *start = GetPageStart(pages, n);
    const QvbfPageStart *next = n < INT32_MAX ? GetPageStart(pages, n + 1) : nullptr;
    std::string key = LayoutKey(styles, width, height, n, start, next);
    if (const auto cached = m_pageTextByLayout.find(key); cached != m_pageTextByLayout.end())
        return &cached->second;
    LogPageInfo(n, start, next);
    if (start == nullptr)
        return nullptr;

    const int32_t endParagraph = next != nullptr ? next->paragraphIndex : m_paragraphCount;
    const int64_t endChar = next != nullptr ? next->charIndex : 0;
    int32_t cur = start->paragraphIndex;
    PageTexts texts;
    ReadPageTexts(cur, std::min(endParagraph, m_paragraphCount - 1), texts);
    std::vector<std::u16string> pieces;
    const QvbfParagraphRecord *record = GetParagraphRecord(cur);
    while (record != nullptr)
    {
        const std::u16string *stored = PageParagraphText(texts, cur);
        const std::u16string &text = stored != nullptr ? *stored : m_emptyText;
        switch (record->kind)
        {
        case kQvbfFullWidthBlock:
        case kQvbfHalfWidthBlock:
        {
            if (record->BeginsLine())
                pieces.emplace_back(u"\r\n  ");
            const int64_t from = cur == start->paragraphIndex ? start->charIndex : 0;
            // The page ends where the next page begins, also inside a paragraph.
            const int64_t to = (next != nullptr && cur == endParagraph) ? endChar : static_cast<int64_t>(text.size());
            if (to > from)
                pieces.emplace_back(Slice(text, from, to - from));
            break;
        }
        case kQvbfInlineRun:
            pieces.push_back(text);
            break;
        default:
            break;
        }
        if (cur >= endParagraph)
            break;
        ++cur;
        if (cur == endParagraph && endChar == 0)
            break;
        record = GetParagraphRecord(cur);
    }

    auto stored = m_pageTextByLayout.emplace(std::move(key), Join(pieces));
    return &stored.first->second;
}

const std::u16string *QVBF::ParagraphJson(int32_t first, int32_t last)
{
    const std::string key = std::to_string(first) + "-" + std::to_string(last);
    if (const auto cached = m_paragraphJsonCache.find(key); cached != m_paragraphJsonCache.end())
    {
        Log("map中已经存在");
        return &cached->second;
    }
    Log("map中没有");
    if (first < 0)
        return &m_emptyText;

    std::u16string json = u"[";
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
                    AppendJson(json, std::u16string(1, WideOf(record->style)));
                    json += u"\",\"text\":\"";
                    open = OpenObject::Headline;
                }
            }
            const std::u16string *stored = GetParagraphTextString(i);
            if (stored != nullptr && !stored->empty())
            {
                std::u16string text = *stored;
                ReplaceAllInPlace(text, u"\r", u"");
                ReplaceAllInPlace(text, u"\n", u"");
                AppendJson(json, text);
            }
            break;
        }

        default:
            break;
        }
    }
    if (open != OpenObject::None)
        json += u"\"}}";
    json += u"]";
    auto stored = m_paragraphJsonCache.emplace(key, std::move(json));
    return &stored.first->second;
}
