/*
 * Checks the text work behind a reading page, mostly with tables of inputs and expected values.
 * One group finds the page or chapter for a place in the book, counting pages from 0. Another
 * reads the data-paragraph and data-length marks back out of page HTML, and a third puts pictures
 * and paragraphs into it; inlineImages() changes the string it is given. The reading styles are
 * lookups by index or name.
 */
#include "reader/view/PageHtml.h"
#include "reader/view/ReadingStyles.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace
{

using pagehtml::PageStarts;

TEST(PageHtml, PageOfParagraphTable)
{
    // Pages begin in paragraphs 0, 0 (a long first paragraph), 3, 3, 7 and 12. A paragraph in which
    // several pages begin goes to the one of them the search meets first.
    const PageStarts starts{{0, 0}, {0, 400}, {3, 0}, {3, 300}, {7, 10}, {12, 0}};
    // Paragraph 3 begins pages 2 and 3 and gives 3. Paragraphs 4 to 6 begin none, so they lie on
    // page 3 as well, and whatever comes after 12 stays on the last page, 5.
    const struct
    {
        int paragraph;
        int page;
    } cases[] = {
        {0, 1}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {6, 3}, {7, 4}, {8, 4}, {11, 4}, {12, 5}, {13, 5}, {500, 5},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pagehtml::pageOfParagraph(starts, c.paragraph), c.page) << c.paragraph;
    EXPECT_EQ(pagehtml::pageOfParagraph({}, 4), 0);
    EXPECT_EQ(pagehtml::pageOfParagraph({{0, 0}}, 9), 0);
}

TEST(PageHtml, PageOfPositionTable)
{
    // A paragraph that runs over pages: the position's character decides which of them shows it.
    const pagehtml::PageStarts starts{{0, 0}, {3, 0}, {3, 120}, {3, 260}, {5, 10}};
    // A position is paragraph_character, and its page is the last one that begins at or before it.
    // 3_119 is on page 1 and 3_120 on page 2, which begins there; 5_9 is still on page 3, as page
    // 4 begins at character 10. Malformed, empty and negative positions give page 0.
    const struct
    {
        const char *position;
        int page;
    } cases[] = {{"0_0", 0}, {"2_999", 0}, {"3_0", 1},  {"3_119", 1}, {"3_120", 2}, {"3_259", 2}, {"3_260", 3},
                 {"5_9", 3}, {"5_10", 4},  {"80_0", 4}, {"x_1", 0},   {"", 0},      {"-1_0", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(pagehtml::pageOfPosition(starts, QString::fromLatin1(c.position)), c.page) << c.position;
    EXPECT_EQ(pagehtml::pageOfPosition({}, "3_0"), 0);
}

// An entry with just a title and its paragraph, kept as text. The values go in by position, so the
// order of the fields in CONTENTS matters here.
Contents::CONTENTS entry(const char *text, int paragraph)
{
    return {QString(), QString::fromUtf8(text), QString(), QString::number(paragraph)};
}

TEST(PageHtml, ChapterTitleTable)
{
    const QList<Contents::CONTENTS> entries{entry("序", 0), entry("第一章", 4), entry("第一节", 9),
                                            entry("第二章", 20)};
    // The title is that of the last entry that begins at or before the paragraph: 8 lies between 4
    // and 9 and gives 第一章. Paragraph -1 gives no title.
    const struct
    {
        int paragraph;
        const char *title;
    } cases[] = {{0, "序"},      {3, "序"},      {4, "第一章"},  {8, "第一章"}, {9, "第一节"},
                 {19, "第一节"}, {20, "第二章"}, {99, "第二章"}, {-1, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(pagehtml::chapterTitle(entries, c.paragraph), QString::fromUtf8(c.title)) << c.paragraph;
    EXPECT_EQ(pagehtml::chapterTitle({}, 3), QString());
    // Ahead of the first entry, that entry's title is used all the same: paragraph 2 comes before
    // 5.
    EXPECT_EQ(pagehtml::chapterTitle({entry("后", 5)}, 2), QStringLiteral("后"));
}

TEST(PageHtml, PageEndValues)
{
    // The last marked run decides: the second case gives 2 and 30, not 1 and 3. A run without
    // data-length gives -1, and a page without marks, such as a lone picture, gives 0 and 0.
    const struct
    {
        const char *html;
        int paragraph;
        int length;
    } cases[] = {
        {"<p data-paragraph=\"4\"><span data-paragraph=\"4\" data-length=\"12\">abc</span></p>", 4, 12},
        {"<span data-paragraph=\"1\" data-length=\"3\">a</span><span data-paragraph=\"2\" data-length=\"30\">b</span>",
         2, 30},
        {"<span data-paragraph=\"9\" class=\"remark remark_ico1\" data-remark=\"x\"></span>", 9, -1},
        {"<span data-paragraph=\"5\">x</span>", 5, -1},
        {"<p class=\"rowp\"><img src=\"a\"></p>", 0, 0},
    };
    for (const auto &c : cases)
    {
        // No case expects -7, so a value that readPageEnd() left unset would show.
        int paragraph = -7;
        int length = -7;
        pagehtml::readPageEnd(QString::fromUtf8(c.html), &paragraph, &length);
        EXPECT_EQ(paragraph, c.paragraph) << c.html;
        EXPECT_EQ(length, c.length) << c.html;
    }
}

TEST(PageHtml, ParagraphEndOnPageCountsAllItsRuns)
{
    const QString html = QStringLiteral(
        "<p data-paragraph=\"2\"><span data-paragraph=\"2\" data-length=\"5\">a</span></p>"
        "<p data-paragraph=\"3\"><span data-paragraph=\"3\" data-length=\"28\">b</span></p>"
        "<p data-paragraph=\"3\"><span data-paragraph=\"3\" data-length=\"28\">c</span></p>"
        "<p data-paragraph=\"3\" class=\"last\"><span data-paragraph=\"3\" data-length=\"1\">d</span></p>");
    // The data-length values of the paragraph's runs are added to the first character: 0 + 28 + 28
    // + 1 = 57, and 40 + 57 = 97. Paragraph 7 is not on the page and gives 0.
    const struct
    {
        int paragraph;
        int firstCharacter;
        int end;
    } cases[] = {{3, 0, 57}, {3, 40, 97}, {2, 0, 5}, {7, 0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(pagehtml::paragraphEndOnPage(html, c.paragraph, c.firstCharacter), c.end) << c.paragraph;
}

TEST(PageHtml, SelectionToTextTable)
{
    // A paragraph row gets two ideographic spaces (U+3000) as its indent unless its style sets
    // text-indent:0px. A line break comes between rows of different paragraphs, while rows of one
    // paragraph join, so 一 and 行 become 一行.
    const struct
    {
        const char *html;
        const char *text;
    } cases[] = {
        {"<span data-paragraph=\"1\" data-length=\"3\">从前有</span>", "从前有"},
        {"<p data-paragraph=\"1\" class=\"rowp text\"><span data-paragraph=\"1\" data-length=\"2\">山上</span></p>",
         "\u3000\u3000山上"},
        {"<p data-paragraph=\"1\" class=\"rowp text\" style=\"text-indent:0px\"><span data-paragraph=\"1\">前"
         "</span></p><p data-paragraph=\"2\" class=\"rowp text\"><span data-paragraph=\"2\">后</span></p>",
         "前\n\u3000\u3000后"},
        {"<p data-paragraph=\"1\" class=\"rowp text\" style=\"text-indent:0px\"><span data-paragraph=\"1\">一"
         "</span></p><p data-paragraph=\"1\" class=\"rowp text\" style=\"text-indent:0px\"><span "
         "data-paragraph=\"1\">行</span></p>",
         "一行"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pagehtml::selectionToText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;
}

// Makes a picture whose PNG is small or large on demand: a single colour packs to very little,
// while the noisy pattern packs badly. The remainders keep the colour values below 256.
QByteArray pngOf(int width, int height, bool noisy)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           noisy ? qRgb((x * 7919 + y * 104729) % 251, (x * y) % 253, (x + y * 31) % 255)
                                 : qRgb(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(PageHtml, InlineImagesSpliceSmallAndLarge)
{
    const QByteArray small = pngOf(20, 10, false);
    const QByteArray large = pngOf(900, 600, true);
    // Makes sure that the two pictures lie on either side of the limit; otherwise both would be
    // treated alike and one way would go untested.
    ASSERT_LT(small.size(), pagehtml::kInlineImageLimit);
    ASSERT_GT(large.size(), pagehtml::kInlineImageLimit);
    QString html = QStringLiteral(
        "<p class=\"rowp\" style=\"display:block\" data-paragraph=\"2\"><img src=\"http://127.0.0.1:1/onlineimg?"
        "bookid=b&amp;imgix=3\" style=\"width:20px;height:10px;margin-left:10px\"></p>"
        "<p class=\"rowp\" style=\"display:block\" data-paragraph=\"5\"><img src=\"http://127.0.0.1:1/onlineimg?"
        "bookid=b&amp;imgix=12\" style=\"width:600px;height:400px;margin-left:0px\"></p>");
    QList<int> asked;
    pagehtml::inlineImages(
        html, 0,
        [&](int index) {
            asked << index;
            return index == 3 ? small : large;
        },
        QSize(600, 800));
    EXPECT_EQ(asked, (QList<int>{3, 12}));
    EXPECT_FALSE(html.contains(QStringLiteral("127.0.0.1")));
    // Below the limit the bytes go in as they are and the style stays untouched.
    const QString first = QStringLiteral("img src=\"data:image/jpg;imgix=3;base64,") +
                          QString::fromLatin1(small.toBase64()) +
                          QStringLiteral("\" style=\"width:20px;height:10px;margin-left:10px\"");
    EXPECT_TRUE(html.contains(first));
    // The large picture was scaled to the page width: its size is given anew, its margin kept.
    EXPECT_TRUE(html.contains(QStringLiteral("\" style=\"width:583px;height:388px;margin-left:0px\"")));
    // 16 is the length of the text searched for, so start is the first character of the base64
    // data, which runs to the closing quote.
    const int start = html.indexOf(QStringLiteral("imgix=12;base64,")) + 16;
    const QByteArray jpeg = QByteArray::fromBase64(html.mid(start, html.indexOf('"', start) - start).toLatin1());
    // The large picture is stored anew as JPEG, which begins with the bytes ff d8. 900 by 600
    // fitted into 600 by 800 gives 600 by 400; the style checked above shows it a little smaller.
    EXPECT_TRUE(jpeg.startsWith("\xff\xd8"));
    EXPECT_EQ(QImage::fromData(jpeg).size(), QSize(600, 400));
    EXPECT_EQ(pagehtml::imageIndexOfAddress(QStringLiteral("data:image/jpg;imgix=12;base64,QUJD")), 12);
    EXPECT_EQ(pagehtml::imageIndexOfAddress(QStringLiteral("data:image/jpg;base64,QUJD")), -1);
    // The index is read from data addresses; one in a web address gives -1.
    EXPECT_EQ(pagehtml::imageIndexOfAddress(QStringLiteral("http://h/?imgix=4;x")), -1);
}

TEST(PageHtml, InlineImagesLeaveOtherPagesAlone)
{
    const QString plain = QStringLiteral("<p class=\"rowp text\"><span data-paragraph=\"1\">字</span></p>");
    QString html = plain;
    pagehtml::inlineImages(
        html, 0, [](int) { return QByteArray("x"); }, QSize(100, 100));
    EXPECT_EQ(html, plain);
    QString missing = QStringLiteral("<img src=\"http://h/?a&amp;imgix=4\" style=\"margin-left:0\">");
    const QString before = missing;
    // The loader has no bytes for picture 4, so its tag has to stay as it was, address included.
    pagehtml::inlineImages(
        missing, 0, [](int) { return QByteArray(); }, QSize(100, 100));
    EXPECT_EQ(missing, before);
}

TEST(PageHtml, SplicePageIntoTemplate)
{
    const QByteArray page = "<html><body><div id=\"para_container\" class=\"a\"></div><div>x</div></body></html>";
    EXPECT_EQ(pagehtml::splicePage(page, QStringLiteral("<p>中</p>")),
              QByteArray("<html><body><div id=\"para_container\" class=\"a\">") + QString("<p>中</p>").toUtf8() +
                  "</div><div>x</div></body></html>");
    // Text before and after the paragraph is dropped, and the character entity inside it goes
    // through undecoded.
    EXPECT_EQ(pagehtml::splicePage(page, QStringLiteral("lead<p>a&#39;</p>'rest")),
              QByteArray("<html><body><div id=\"para_container\" class=\"a\"><p>a&#39;</p></div><div>x</div>"
                         "</body></html>"));
    // A template without the container div has no place for the paragraphs, and the empty result
    // says so.
    EXPECT_TRUE(pagehtml::splicePage("<div></div>", QStringLiteral("<p>")).isEmpty());
}

TEST(ReadingStyles, FontClassesAndThemes)
{
    EXPECT_EQ(readingstyles::fontClassOfIndex(0), QStringLiteral("font-smaller"));
    EXPECT_EQ(readingstyles::fontClassOfIndex(4), QStringLiteral("font-larger"));
    EXPECT_EQ(readingstyles::fontClassOfIndex(5), QString());
    EXPECT_EQ(readingstyles::fontClassOfIndex(-1), QString());
    EXPECT_EQ(readingstyles::indexOfFontClass(QStringLiteral("font-large")), 3);
    // An unknown class falls back to 2, the middle of the five sizes 0 to 4.
    EXPECT_EQ(readingstyles::indexOfFontClass(QStringLiteral("huge")), 2);
    EXPECT_EQ(readingstyles::backgroundOfTheme(QStringLiteral("theme-lightgreen")), QStringLiteral("#cce8cf"));
    EXPECT_EQ(readingstyles::backgroundOfTheme(QStringLiteral("theme-pdf")), QStringLiteral("#ababab"));
    EXPECT_EQ(readingstyles::backgroundOfTheme(QStringLiteral("other")), QString());
    EXPECT_STREQ(readingstyles::themeOfIndex(1)->themeClass, "theme-lightgray");
    EXPECT_STREQ(readingstyles::themeOfIndex(2)->emptyPage, "theme-bg3");
    // Index 7 names no theme and gives null, so a caller has to check before reading a field.
    EXPECT_EQ(readingstyles::themeOfIndex(7), nullptr);
}

} // namespace
