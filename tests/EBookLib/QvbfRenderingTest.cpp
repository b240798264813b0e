/*
 * Small books are written to the work folder, opened and laid out, and the resulting page lists,
 * HTML, plain texts and JSON are compared with expected ones. Paginate fills a list of page
 * starts, each a paragraph index and a character index; the page functions take that list together
 * with the style table and page size and work out the lines again. A test therefore has to pass
 * the same table and size to both steps. Long results are kept in golden files, short ones stand
 * in the tests. Several tests compare addresses, because returned texts belong to the book and are
 * cached there.
 */
#include "EBookLib/BookServer.h"
#include "EBookLib/Qvbf.h"
#include "Platform/CodePage.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/QvbfTestBook.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

using qvbftest::Block;
using qvbftest::Illustration;
using qvbftest::PageBreak;
using qvbftest::Text;

namespace
{

// For failure messages and golden files, which are UTF-8. A failed conversion is recorded as a
// test failure and what was converted so far is returned.
std::string Utf8(const std::u16string &text)
{
    std::string out;
    EXPECT_TRUE(platform::Utf16ToUtf8(text, out));
    return out;
}

// A null result becomes a visible word, so a comparison fails with a readable message instead of
// building a string from a null pointer.
std::string Utf8(const char16_t *text)
{
    return text != nullptr ? Utf8(std::u16string(text)) : std::string("(null)");
}

// Decimal digits have the same codes in both character types, so copying them one by one is a full
// conversion.
std::u16string Number16(int value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string Wide(const char16_t *text)
{
    return text != nullptr ? std::u16string(text) : std::u16string(u"(null)");
}

std::vector<QvbfStyle> Styles()
{
    // The last entry serves the 't' paragraphs and explains most numbers below: full-width cells
    // of 20 px, lines of 30 px and remark markers of 19 px. Changing it moves the line and page
    // breaks expected in the tests and the golden files.
    std::vector<QvbfStyle> styles(kQvbfStyleCount, QvbfStyle{32, 0, 16, 0, 48, 19, 19});
    styles[1] = QvbfStyle{28, 0, 14, 0, 40, 19, 19};
    styles[kQvbfStyleCount - 1] = QvbfStyle{20, 0, 10, 0, 30, 19, 19};
    return styles;
}

// Compares with a file of tests/EBookLib/golden byte for byte; UPDATE_GOLDEN_FILES=1 rewrites the files.
void ExpectGolden(const std::string &name, const std::string &actual)
{
    const std::filesystem::path path = std::filesystem::path(SOURCE_FOLDER) / "tests/EBookLib/golden" / name;
    // Only the exact value 1 rewrites. Such a run compares nothing and passes whenever the file
    // can be written, so the changed files have to be read before they are kept.
    if (const char *update = std::getenv("UPDATE_GOLDEN_FILES"); update != nullptr && std::string(update) == "1")
    {
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(testsupport::WriteFileBytes(path, actual));
        return;
    }
    EXPECT_EQ(testsupport::ReadFileBytes(path), actual) << "golden file " << path;
}

// Image addresses name the page server's port, which a page server test run earlier in this process
// may have moved from the default; the golden files hold the default.
std::string WithDefaultPort(std::string text)
{
    const std::string current = "127.0.0.1:" + std::to_string(GetBookServerPort());
    const std::string standard = "127.0.0.1:" + std::to_string(kDefaultBookServerPort);
    // The search goes on behind the text just put in. If the digits of the current port were the
    // beginning of the default one, searching from the same place would find the replacement again
    // and never end.
    for (size_t at = text.find(current); current != standard && at != std::string::npos;
         at = text.find(current, at + standard.size()))
        text.replace(at, current.size(), standard);
    return text;
}

// The outcome is left in error for the caller to check; on bad input the returned document is just
// null.
QJsonDocument ParseJson(const std::u16string &text, QJsonParseError &error)
{
    return QJsonDocument::fromJson(QString::fromStdU16String(text).toUtf8(), &error);
}

class QvbfRenderingTest : public testsupport::IsolatedTest
{
protected:
    // Opens a new book of these paragraphs (images: two small PNG stand-ins).
    QVBF &OpenBook(const std::vector<QvbfWriterParagraph> &paragraphs, const std::string &bookId = "b1")
    {
        // Each book gets the same two images, so illustrations may use image 0 or 1 whatever the
        // paragraphs are.
        QvbfBookContent fixture;
        fixture.paragraphs = paragraphs;
        fixture.images = qvbftest::Images({qvbftest::PngBytes(1), qvbftest::PngBytes(2)});
        // The number of books so far makes the file name, so a second book of a test does not
        // overwrite the file that the first one still reads.
        const std::string path = WorkPath("book" + std::to_string(m_books.size()) + ".qvbf");
        EXPECT_TRUE(qvbftest::WriteBook(path, fixture));
        m_books.push_back(std::make_unique<QVBF>());
        EXPECT_TRUE(m_books.back()->Open(path, bookId));
        // The vector holds pointers, so adding another book moves the pointers and not the books.
        // References from earlier calls stay valid until the fixture ends.
        return *m_books.back();
    }

    std::vector<std::unique_ptr<QVBF>> m_books;
};

// A small book with every kind of paragraph.
std::vector<QvbfWriterParagraph> EveryKind()
{
    return {
        Text('D', '1', '0', u"第一章 开始"),
        Text('D', 't', '0', u"春眠不觉晓处处闻啼鸟夜来风雨声花落知多少"),
        Text('P', 't', '1', u"ab"),
        Text('R', '2', '1', u"注：诗名《春晓》"),
        Text('S', 't', '0', u"Half width text, with spaces."),
        Illustration(0, 1200, 900),
        PageBreak(),
        Text('D', 't', '0', u"第二页的文字"),
        Illustration(1, 300, 200),
        Text('D', 't', '1', u"图后文字"),
        Text('D', '2', '0', u"小节"),
        Text('X', 't', '0', u"不认识"),
        Text('D', 't', '0', u"行一\r\n行二"),
        Text('P', 't', '1', u"续"),
    };
}

} // namespace

TEST_F(QvbfRenderingTest, GoldenPagesOfABookWithEveryParagraphKind)
{
    QVBF &book = OpenBook(EveryKind());
    const std::vector<QvbfStyle> styles = Styles();
    QvbfPageList pages;
    book.Paginate(pages, styles.data(), 200, 300);
    ASSERT_GE(pages.size(), 3u);
    std::string pageList;
    // The page starts get a golden file of their own, so a moved page break shows up there
    // directly and not only through its effects on the page contents.
    for (const QvbfPageStart &start : pages)
        pageList += std::to_string(start.paragraphIndex) + "," + std::to_string(start.charIndex) + "\n";
    ExpectGolden("every-kind-pages.txt", pageList);
    for (size_t n = 0; n < pages.size(); ++n)
    {
        const int32_t page = static_cast<int32_t>(n);
        ExpectGolden("every-kind-page" + std::to_string(n) + ".html",
                     WithDefaultPort(Utf8(book.PageHtml(pages, styles.data(), 200, 300, page))));
        ExpectGolden("every-kind-page" + std::to_string(n) + ".txt",
                     Utf8(book.PageText(pages, styles.data(), 200, 300, page)));
    }
    const char16_t *json = book.ParagraphJson(0, book.ParagraphCount());
    ASSERT_NE(json, nullptr);
    ExpectGolden("every-kind-paragraphs.json", WithDefaultPort(Utf8(json)));
    QJsonParseError error;
    // Parsed in addition to the comparison: when the golden files are being rewritten nothing is
    // compared, and this still catches JSON that is not well formed.
    ParseJson(json, error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
}

TEST_F(QvbfRenderingTest, FirstPageOpensWithAnEmptyElementMarkedLast)
{
    QVBF &book = OpenBook({Text('D', 't', '0', u"正文"), Text('D', 't', '0', u"再一段")});
    const std::vector<QvbfStyle> styles = Styles();
    QvbfPageList pages;
    book.Paginate(pages, styles.data(), 200, 300);
    const std::u16string html = Wide(book.PageHtml(pages, styles.data(), 200, 300, 0));
    // Each block begins by closing the row before it, as the strings show with "</p><p". The empty
    // element at the top of the page is what the first of these closing tags belongs to.
    EXPECT_EQ(html, u"<p data-paragraph=\"0\" class=\"rowp text last\">"
                    u"</p><p data-paragraph=\"0\" class=\"rowp text last\">"
                    u"<span data-paragraph=\"0\" data-length=\"2\">正文</span>"
                    u"</p><p data-paragraph=\"1\" class=\"rowp text last\">"
                    u"<span data-paragraph=\"1\" data-length=\"3\">再一段</span></p>");
}

TEST_F(QvbfRenderingTest, LinesOfAFullWidthBlock)
{
    // Width field 21: ten characters; at x = 40 on a page 100 wide with 20 px cells the lines hold 3, 5, 2.
    QVBF &book = OpenBook({Text('D', 't', '0', u"一二三四五六七八九十", 21), Text('D', 't', '0', u"下段", 4)});
    const std::vector<QvbfStyle> styles = Styles();
    QvbfPageList pages;
    book.Paginate(pages, styles.data(), 100, 1000);
    ASSERT_EQ(pages.size(), 1u);
    // The first line has 100 - 40 = 60 px, room for 3 cells of 20 px; the next has 100 px, room
    // for 5; 2 characters remain. Only the row that ends the block is marked last, and the rows
    // after the first cancel the indent.
    EXPECT_EQ(Wide(book.PageHtml(pages, styles.data(), 100, 1000, 0)),
              u"<p data-paragraph=\"0\" class=\"rowp text last\">"
              u"</p><p data-paragraph=\"0\" class=\"rowp text\">"
              u"<span data-paragraph=\"0\" data-length=\"3\">一二三</span>"
              u"</p><p data-paragraph=\"0\" class=\"rowp text\" style=\"text-indent:0px\">"
              u"<span data-paragraph=\"0\" data-length=\"5\">四五六七八</span>"
              u"</p><p data-paragraph=\"0\" class=\"rowp text last\" style=\"text-indent:0px\">"
              u"<span data-paragraph=\"0\" data-length=\"2\">九十</span>"
              u"</p><p data-paragraph=\"1\" class=\"rowp text last\">"
              u"<span data-paragraph=\"1\" data-length=\"2\">下段</span></p>");

    // A page that begins inside the block: no indent, and the first span starts at that character.
    const QvbfPageList inside{{0, 5}};
    const std::u16string html = Wide(book.PageHtml(inside, styles.data(), 100, 1000, 0));
    // A reverse search limited to position 0 finds the text only at the very start, so this checks
    // the beginning of the page and leaves the second block out.
    EXPECT_EQ(html.rfind(u"<p data-paragraph=\"0\" class=\"rowp text\" style=\"text-indent:0px\">"
                         u"</p><p data-paragraph=\"0\" class=\"rowp text last\" style=\"text-indent:0px\">"
                         u"<span data-paragraph=\"0\" data-length=\"5\">六七八九十</span>",
                         0),
              0u)
        << Utf8(html);
    // A block that begins a line starts with the separator, also on a page that begins inside it.
    EXPECT_EQ(Wide(book.PageText(inside, styles.data(), 100, 1000, 0)), u"\r\n  六七八九十\r\n  下段");
}

TEST_F(QvbfRenderingTest, PageTextStopsWhereTheNextPageBegins)
{
    QVBF &book = OpenBook({Text('D', 't', '0', u"一二三四五六七八九十", 21), Text('P', 't', '1', u"ab")});
    const std::vector<QvbfStyle> styles = Styles();
    QvbfPageList pages;
    book.Paginate(pages, styles.data(), 100, 30);
    // At a height of 30 px a page holds one line, so the pages begin where the lines of 3, 5 and 2
    // characters begin. The inline "ab" has no entry because it still fits behind the last two
    // characters.
    ASSERT_EQ(pages, (QvbfPageList{{0, 0}, {0, 3}, {0, 8}}));
    EXPECT_EQ(Wide(book.PageText(pages, styles.data(), 100, 30, 0)), u"\r\n  一二三");
    EXPECT_EQ(Wide(book.PageText(pages, styles.data(), 100, 30, 1)), u"\r\n  四五六七八");
    EXPECT_EQ(Wide(book.PageText(pages, styles.data(), 100, 30, 2)), u"\r\n  九十ab");
    // One past the last page and one before the first: both give null, which differs from the
    // empty text of an empty page.
    EXPECT_EQ(book.PageText(pages, styles.data(), 100, 30, 3), nullptr);
    EXPECT_EQ(book.PageHtml(pages, styles.data(), 100, 30, -1), nullptr);
}

TEST_F(QvbfRenderingTest, HalfWidthSpacesBecomeFixedBlocksExceptOnFullLines)
{
    // Cell 12 px on a page 120 wide: "a b" fits on the first line; the long text fills whole lines.
    std::vector<QvbfStyle> styles = Styles();
    // With 12 px the first line of the second paragraph has (120 - 40) / 12 = 6 whole cells and
    // the next 120 / 12 = 10. Of its 21 characters 5 are left for the third line.
    styles[kQvbfStyleCount - 1].halfWidth = 12;
    QVBF &book = OpenBook({Text('S', 't', '1', u"a b"), Text('S', 't', '0', u"x y z w v u t s r q p")});
    QvbfPageList pages;
    book.Paginate(pages, styles.data(), 120, 1000);
    const std::u16string html = Wide(book.PageHtml(pages, styles.data(), 120, 1000, 0));
    const std::u16string gap = u"<span style=\"display:inline-block;height:5px;width:12px\"></span>";
    EXPECT_NE(html.find(u">a" + gap + u"b</span>"), std::u16string::npos) << Utf8(html);
    // The second paragraph starts at x = 40: 6 cells on its first line, 10 on the next, both full and
    // stored as they stand; the rest fits and gets the fixed blocks.
    EXPECT_NE(html.find(u"data-length=\"6\">x y z </span>"), std::u16string::npos) << Utf8(html);
    EXPECT_NE(html.find(u"data-length=\"10\">w v u t s </span>"), std::u16string::npos) << Utf8(html);
    EXPECT_NE(html.find(u"data-length=\"5\">r" + gap + u"q" + gap + u"p</span>"), std::u16string::npos) << Utf8(html);
    // Spaces at the beginning and end are replaced like those between characters. The width is the
    // one passed in, while the height stays at 5 px.
    EXPECT_EQ(QVBF::ReplaceSpaces(u" a ", 7), u"<span style=\"display:inline-block;height:5px;width:7px\"></span>a"
                                              u"<span style=\"display:inline-block;height:5px;width:7px\"></span>");
}

TEST_F(QvbfRenderingTest, IllustrationSizes)
{
    const std::vector<QvbfStyle> styles = Styles();
    QVBF &book = OpenBook({Illustration(0, 1200, 900), PageBreak(), Illustration(1, 300, 200),
                           Text('D', 't', '1', u"图后"), Illustration(0, 300, 2000)});
    QvbfPageList pages;
    book.Paginate(pages, styles.data(), 600, 1000);
    // The break at index 1 ends the first page, so the second starts at 2, behind it. The 2000 px
    // picture does not fit below the others and opens a third page.
    ASSERT_EQ(pages, (QvbfPageList{{0, 0}, {2, 0}, {4, 0}}));
    const std::u16string first = Wide(book.PageHtml(pages, styles.data(), 600, 1000, 0));
    // 1200 x 900 is wider than the page and is halved to 600 x 450, which leaves no margin.
    EXPECT_NE(first.find(u"style=\"width:600px;height:450px;margin-left:0px\">"), std::u16string::npos) << Utf8(first);
    const std::u16string second = Wide(book.PageHtml(pages, styles.data(), 600, 1000, 1));
    // A picture that fits keeps its size and is centred: (600 - 300) / 2 = 150.
    EXPECT_NE(second.find(u"style=\"width:300px;height:200px;margin-left:150px\">"), std::u16string::npos)
        << Utf8(second);
    // Taller than the room left: shrunk to it, keeping its proportions.
    const std::u16string third = Wide(book.PageHtml(pages, styles.data(), 600, 1000, 2));
    // The height falls from 2000 to 1000, so the width falls from 300 to 150, and the margin is
    // (600 - 150) / 2 = 225.
    EXPECT_NE(third.find(u"style=\"width:150px;height:1000px;margin-left:225px\">"), std::u16string::npos)
        << Utf8(third);
}

TEST_F(QvbfRenderingTest, ImageAddresses)
{
    QVBF &book = OpenBook({Illustration(1, 64, 48)}, "b&1");
    const std::u16string port = Number16(GetBookServerPort());
    EXPECT_EQ(book.ImageAddress(3), u"http://127.0.0.1:" + port + u"/onlineimg?bookid=b&1&imgix=3");
    const std::u16string html = Wide(book.PageHtml(QvbfPageList{{0, 0}}, nullptr, 600, 800, 0));
    EXPECT_NE(html.find(u"<img src=\"http://127.0.0.1:" + port + u"/onlineimg?bookid=b&amp;1&amp;imgix=1\""),
              std::u16string::npos)
        << Utf8(html);

    QVBF &prefixed = OpenBook({Illustration(1, 64, 48)});
    // A prefix replaces the whole local address including the book id, and only the image number
    // is added to it.
    ASSERT_TRUE(prefixed.SetImageUrlPrefix("https://images.example/get?book=7"));
    EXPECT_EQ(prefixed.ImageAddress(3), u"https://images.example/get?book=7&imgix=3");
    EXPECT_EQ(Wide(prefixed.ParagraphJson(0, 1)),
              u"[{\"id\":\"0\",\"type\":\"illus\",\"data\":{\"img\":{\"src\":\"https://images.example/"
              u"get?book=7\\u0026imgix=1\",\"origWidth\":\"64px\",\"origHeight\":\"48px\"}}}]");
    // A prefix longer than any fixed buffer.
    const std::string longPrefix = "https://images.example/" + std::string(3000, 'x');
    // A later prefix takes the place of the earlier one. The address must come out complete, with
    // the image number still behind the 3000 characters.
    ASSERT_TRUE(prefixed.SetImageUrlPrefix(longPrefix));
    EXPECT_EQ(prefixed.ImageAddress(12), u"https://images.example/" + std::u16string(3000, u'x') + u"&imgix=12");
}

TEST_F(QvbfRenderingTest, RemarkIsOneEmptySpanHoldingTheWholeText)
{
    const std::u16string remark = u"注释：" + std::u16string(2000, u'长');
    QVBF &book = OpenBook({Text('D', 't', '0', u"正文"), Text('R', '3', '1', remark)});
    // Neither a style table nor a computed page list is given here; a null table and a single page
    // start at the beginning must be enough to render.
    const std::u16string html = Wide(book.PageHtml(QvbfPageList{{0, 0}}, nullptr, 600, 800, 0));
    // The remark text of 2003 characters stands in one attribute and is not broken into lines,
    // since it takes no room on the page; only its marker does.
    EXPECT_NE(
        html.find(u"<span data-paragraph=\"1\" class=\"remark remark_ico3\" data-remark=\"" + remark + u"\"></span>"),
        std::u16string::npos);
}

TEST_F(QvbfRenderingTest, RemarkMarkersWrapAndBreakPagesLikeText)
{
    // One block followed by thousands of remarks: 19 px markers, 31 to a line of 600 px, lines of 30 px.
    constexpr int kRemarks = 6000;
    std::vector<QvbfWriterParagraph> paragraphs{Text('D', 't', '0', u"正文")};
    for (int k = 0; k < kRemarks; ++k)
        paragraphs.push_back(Text('R', 't', '1', u"注"));
    QVBF &book = OpenBook(paragraphs);
    const std::vector<QvbfStyle> styles = Styles();
    for (const auto &[width, height] : {std::pair{600, 800}, std::pair{90, 45}})
    {
        QvbfPageList pages;
        book.Paginate(pages, styles.data(), width, height);
        const size_t perLine = static_cast<size_t>(width / 19);
        // An upper bound, not the exact number: one line is added to those that fit. For 600 x 800
        // that is 31 * (26 + 1) = 837 markers, for 90 x 45 it is 4 * (1 + 1) = 8.
        const size_t perPage = perLine * static_cast<size_t>(std::max(height / 30, 1) + 1);
        // If markers took no room, the whole run would land on very few pages. The bound asks for
        // at least 6000 / 837 = 7 pages in the large layout and 6000 / 8 = 750 in the small one.
        ASSERT_GE(pages.size(), kRemarks / perPage) << width << "x" << height;
        QvbfPageList inLanes;
        book.Paginate(inLanes, styles.data(), width, height, QVBF::LayoutThreads::Lanes);
        // Dividing the layout among lanes may change how the work is done but not where a page
        // starts.
        EXPECT_EQ(inLanes, pages);
        // Every marker stands on exactly one page, and no page holds more than fit on it.
        size_t shown = 0;
        for (int32_t n = 0; n < static_cast<int32_t>(pages.size()); ++n)
        {
            const std::u16string html = Wide(book.PageHtml(pages, styles.data(), width, height, n));
            size_t onPage = 0;
            for (size_t at = html.find(u"data-remark="); at != std::u16string::npos;
                 at = html.find(u"data-remark=", at + 1))
                ++onPage;
            ASSERT_LE(onPage, perPage) << "page " << n << " of " << width << "x" << height;
            shown += onPage;
        }
        // The sum over the pages must be 6000 again: a marker lost at a page break makes it
        // smaller, one shown on both sides of the break makes it larger.
        EXPECT_EQ(shown, static_cast<size_t>(kRemarks)) << width << "x" << height;
    }
}

TEST_F(QvbfRenderingTest, ParagraphJsonRanges)
{
    QVBF &book = OpenBook({Text('D', '2', '0', u"标题"), Text('D', 't', '0', u"第一句，"),
                           Text('P', 't', '1', u"第二句\r\n完"), Text('D', 't', '0', u"他说：\"好\"")});
    EXPECT_EQ(Wide(book.ParagraphJson(0, 0)), u"[]");
    // The inline paragraph 2 gets no object of its own; its text joins that of paragraph 1, and
    // the line break inside it is dropped.
    EXPECT_EQ(Wide(book.ParagraphJson(0, 3)),
              u"[{\"id\":\"0\",\"type\":\"headline\",\"data\":{\"level\":\"2\",\"text\":\"标题\"}},"
              u"{\"id\":\"1\",\"type\":\"paragraph\",\"data\":{\"text\":\"第一句，第二句完\"}}]");
    // A range that reaches past the last paragraph is limited to those that exist.
    EXPECT_EQ(Wide(book.ParagraphJson(3, 99)),
              u"[{\"id\":\"3\",\"type\":\"paragraph\",\"data\":{\"text\":\"他说：\\\"好\\\"\"}}]");
    // A negative start gives an empty text, which is neither null nor the "[]" of an empty range.
    // Callers that parse the result must expect it.
    EXPECT_EQ(Wide(book.ParagraphJson(-1, 3)), u"");
    const char16_t *first = book.ParagraphJson(0, 3);
    // Other ranges were rendered since the first call with these numbers, and the same address
    // must still come back, so the results are kept by range.
    EXPECT_EQ(book.ParagraphJson(0, 3), first);
}

TEST_F(QvbfRenderingTest, BookTextStaysInert)
{
    // Besides markup, both kinds of quotes and a backslash, the text ends with U+2028 and the
    // control character 1, which JSON does not allow unescaped inside a string.
    const std::u16string hostile = u"<script>alert(\"x\")</script> & \\ 'q' </p><img src=x onerror=alert(1)>\u2028\x01";
    QVBF &book = OpenBook({Text('D', 't', '0', hostile), Text('R', 't', '1', u"\"><script>bad()</script>"),
                           Text('D', '"', '0', u"style"), Text('P', 't', '1', u"\xD800")});
    const std::u16string html = Wide(book.PageHtml(QvbfPageList{{0, 0}}, nullptr, 600, 800, 0));
    EXPECT_EQ(html.find(u"<script"), std::u16string::npos);
    EXPECT_EQ(html.find(u"<img"), std::u16string::npos);
    EXPECT_NE(html.find(u"&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; \\ &#39;q&#39; &lt;/p&gt;"),
              std::u16string::npos);
    EXPECT_NE(html.find(u"data-remark=\"&quot;&gt;&lt;script&gt;bad()&lt;/script&gt;\""), std::u16string::npos);
    // The style character is book data as well. A quote there ends up inside the class attribute
    // and has to be escaped like the text.
    EXPECT_NE(html.find(u"class=\"rowp title&quot; last\""), std::u16string::npos);

    const std::u16string json = Wide(book.ParagraphJson(0, 4));
    // Not a single "<" may appear, so it has to be written as an escape. The parsed text further
    // down shows that the escape still stands for the same character.
    EXPECT_EQ(json.find(u"<"), std::u16string::npos);
    QJsonParseError error;
    const QJsonDocument document = ParseJson(json, error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonArray objects = document.array();
    // Four paragraphs give two objects. The remark adds nothing to the first, whose text must
    // equal the input exactly, and the quote used as a style comes back as the level of the
    // second.
    ASSERT_EQ(objects.size(), 2);
    EXPECT_EQ(objects[0].toObject()["data"].toObject()["text"].toString().toStdU16String(), hostile);
    EXPECT_EQ(objects[1].toObject()["data"].toObject()["level"].toString(), QString("\""));
}

TEST_F(QvbfRenderingTest, CachedPagesAndANewLayout)
{
    QVBF &book = OpenBook(EveryKind());
    const std::vector<QvbfStyle> styles = Styles();
    QvbfPageList wide;
    book.Paginate(wide, styles.data(), 400, 300);
    const char16_t *html = book.PageHtml(wide, styles.data(), 400, 300, 0);
    const char16_t *text = book.PageText(wide, styles.data(), 400, 300, 0);
    ASSERT_NE(html, nullptr);
    // The address has to be the same, so the page was stored and not rendered again to an equal
    // text.
    EXPECT_EQ(book.PageHtml(wide, styles.data(), 400, 300, 0), html);
    EXPECT_EQ(book.PageText(wide, styles.data(), 400, 300, 0), text);
    // A copy, because the check at the end compares contents after another layout has been
    // rendered.
    const std::u16string wideHtml = html;

    // Another layout: its page 0 is rendered for it, not taken from the earlier layout's cache.
    QvbfPageList narrow;
    book.Paginate(narrow, styles.data(), 150, 300);
    const std::u16string narrowHtml = Wide(book.PageHtml(narrow, styles.data(), 150, 300, 0));
    // Both requests are for page 0 of the same book. A cache that looked at the page number alone
    // would return the wide page here.
    EXPECT_NE(narrowHtml, wideHtml);
    // The earlier list still renders as before.
    EXPECT_EQ(Wide(book.PageHtml(wide, styles.data(), 400, 300, 0)), wideHtml);
}

TEST_F(QvbfRenderingTest, OwnPageListOverloadsAndOddPages)
{
    // A book that ends with page breaks has a last page that starts past its paragraphs.
    QVBF &book = OpenBook({Illustration(0, 10, 10), PageBreak(), PageBreak()});
    // This overload stores its result in the book, and the calls with only a page number below
    // read that list, so it has to run first.
    book.Paginate(100, 100);
    // The two breaks in a row do not make an empty page between them. The second page starts at 3,
    // which equals the paragraph count.
    ASSERT_EQ(book.OwnPages(), (QvbfPageList{{0, 0}, {3, 0}}));
    EXPECT_NE(book.PageHtml(0), nullptr);
    // No paragraph stands at index 3 to give the row a style, so the class ends after "rowp ". The
    // page is empty but exists; page 2 does not and gives null.
    EXPECT_EQ(Wide(book.PageHtml(1)), u"<p data-paragraph=\"3\" class=\"rowp \"></p>");
    EXPECT_EQ(Wide(book.PageText(1)), u"");
    EXPECT_EQ(book.PageHtml(2), nullptr);
}

TEST_F(QvbfRenderingTest, DegenerateStyleTablesStillRender)
{
    QVBF &book = OpenBook({Text('D', 't', '0', u"一二三四"), Text('P', 't', '1', u"ab"), Text('S', 't', '0', u"x y")});

    // No cell widths: every text goes on one line.
    const std::vector<QvbfStyle> zeroCells(kQvbfStyleCount, QvbfStyle{0, 0, 0, 0, 0, 19, 19});
    QvbfPageList pages;
    book.Paginate(pages, zeroCells.data(), 100, 30);
    ASSERT_EQ(pages.size(), 1u);
    const std::u16string html = Wide(book.PageHtml(pages, zeroCells.data(), 100, 30, 0));
    EXPECT_NE(html.find(u"data-length=\"4\">一二三四</span>"), std::u16string::npos) << Utf8(html);

    // A page narrower than one cell: a character per line, one line per page (the first line of each
    // block holds only its indent, and the last character is carried before the inline run).
    const std::vector<QvbfStyle> styles = Styles();
    // The list still holds the page of the layout before. Paginate must replace it, or the
    // comparison below would find one page too many.
    book.Paginate(pages, styles.data(), 10, 30);
    ASSERT_EQ(pages, (QvbfPageList{{0, 0}, {0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 3}, {2, 0}, {2, 0}, {2, 1}, {2, 2}}));
    for (int32_t n = 0; n < static_cast<int32_t>(pages.size()); ++n)
        EXPECT_NE(book.PageHtml(pages, styles.data(), 10, 30, n), nullptr) << n;
    // Page 3 starts at character 2, the third one, and has room for that character only.
    EXPECT_NE(Wide(book.PageHtml(pages, styles.data(), 10, 30, 3)).find(u"data-length=\"1\">三</span>"),
              std::u16string::npos);
}

TEST_F(QvbfRenderingTest, TextsHandedOutStayValidWhileManyMoreAreRendered)
{
    std::vector<QvbfWriterParagraph> paragraphs;
    // Lengths run from 20 to 69 characters, so blocks take different numbers of lines and page
    // breaks fall at varying places inside them.
    for (int k = 0; k < 400; ++k)
        paragraphs.push_back(Text('D', 't', '0', std::u16string(static_cast<size_t>(20 + k % 50), u'字')));
    QVBF &book = OpenBook(paragraphs);
    const std::vector<QvbfStyle> styles = Styles();
    QvbfPageList first;
    book.Paginate(first, styles.data(), 300, 200);
    const char16_t *html = book.PageHtml(first, styles.data(), 300, 200, 0);
    const char16_t *text = book.PageText(first, styles.data(), 300, 200, 0);
    const char16_t *json = book.ParagraphJson(0, 5);
    ASSERT_NE(html, nullptr);
    ASSERT_NE(text, nullptr);
    // Copies of the contents, to be compared later with what the old addresses then hold.
    const std::u16string htmlBefore = html;
    const std::u16string textBefore = text;
    const std::u16string jsonBefore = json;

    // Every page of several layouts, each asked for twice.
    for (int32_t width = 100; width <= 400; width += 50)
    {
        QvbfPageList pages;
        book.Paginate(pages, styles.data(), width, 200);
        for (int32_t n = 0; n < static_cast<int32_t>(pages.size()); ++n)
        {
            const char16_t *page = book.PageHtml(pages, styles.data(), width, 200, n);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(book.PageHtml(pages, styles.data(), width, 200, n), page);
            EXPECT_NE(book.PageText(pages, styles.data(), width, 200, n), nullptr);
        }
    }
    // The book has rendered many pages since, and the three texts must neither have moved nor been
    // dropped to make room. The content is compared first, then the address that a new request
    // returns.
    EXPECT_EQ(std::u16string(html), htmlBefore);
    EXPECT_EQ(std::u16string(text), textBefore);
    EXPECT_EQ(std::u16string(json), jsonBefore);
    EXPECT_EQ(book.PageHtml(first, styles.data(), 300, 200, 0), html);
    EXPECT_EQ(book.ParagraphJson(0, 5), json);
}

TEST_F(QvbfRenderingTest, ParagraphTextsStayValidWhenTheBookObjectOpensAnotherBook)
{
    QVBF &book = OpenBook({Text('D', 't', '0', u"第一本书")});
    // The first book's file remains untouched: the second one has its own, and its path is used to
    // open it again through the first object.
    const QVBF &other = OpenBook({Text('D', 't', '0', u"第二本书")});
    const char16_t *first = book.GetParagraphText(0);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(book.Open(other.GetPath(), "b2"));
    // Both texts are paragraph 0, so a cache kept across Open would return the old one for the new
    // book. The old text must leave the lookup and yet stay in memory, as callers may still hold
    // its address.
    EXPECT_EQ(std::u16string(first), u"第一本书");
    EXPECT_EQ(std::u16string(book.GetParagraphText(0)), u"第二本书");
}
