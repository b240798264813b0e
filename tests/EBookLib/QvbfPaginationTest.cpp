#include "EBookLib/ParallelRanges.h"
#include "EBookLib/Qvbf.h"
#include "EBookLib/QvbfLaneSteps.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/QvbfTestBook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

using qvbftest::Block;
using qvbftest::Illustration;
using qvbftest::PageBreak;
using qvbftest::Text;

namespace
{

// Body text: full-width cell 20, half-width cell 10, line height 30, remark marker 19 x 19.
std::vector<QvbfStyle> BodyStyles(short fullWidth = 20, short halfWidth = 10, short lineHeight = 30)
{
    std::vector<QvbfStyle> styles(kQvbfStyleCount, QvbfStyle{24, 0, 12, 0, 36, 19, 19});
    styles[kQvbfStyleCount - 1] = QvbfStyle{fullWidth, 0, halfWidth, 0, lineHeight, 19, 19};
    return styles;
}

// count paragraphs drawn from kinds by a small random generator started at seed, a page break after
// each paragraph i for which breakAfter(i, state) holds (state being the generator's after drawing it).
template <size_t N, typename BreakAfter>
QvbfBookContent MixedBook(const QvbfWriterParagraph (&kinds)[N], uint32_t seed, int32_t count, BreakAfter breakAfter)
{
    QvbfBookContent book;
    uint32_t state = seed;
    for (int32_t i = 0; i < count; ++i)
    {
        state = state * 1103515245u + 12345u;
        book.paragraphs.push_back(kinds[(state >> 16) % N]);
        if (breakAfter(i, state))
            book.paragraphs.push_back(PageBreak());
    }
    return book;
}

class QvbfPaginationTest : public testsupport::IsolatedTest
{
protected:
    QvbfPageList Paginate(const std::vector<QvbfWriterParagraph> &paragraphs, const std::vector<QvbfStyle> &styles,
                          int width, int height)
    {
        QvbfBookContent fixture;
        fixture.paragraphs = paragraphs;
        const std::string path = WorkPath("book" + std::to_string(m_books++) + ".qvbf");
        EXPECT_TRUE(qvbftest::WriteBook(path, fixture));
        QVBF book;
        EXPECT_TRUE(book.Open(path, "book")) << book.GetLastError();
        QvbfPageList pages;
        book.Paginate(pages, styles.data(), width, height);
        return pages;
    }

private:
    int m_books = 0;
};

} // namespace

TEST_F(QvbfPaginationTest, LayoutRules)
{
    const QvbfWriterParagraph text = Text('D', 't', '0', u"短段落");
    // "ab" as an inline run: two half-width characters, 20 px with the body style.
    const QvbfWriterParagraph run = Text('P', 't', '1', u"ab");
    // A damaged width field: the block lays out no character and leaves the pen at the indent.
    QvbfWriterParagraph negativeWidth = Text('D', 't', '0', u"ab");
    negativeWidth.record.widthOrImage = -4;
    struct Case
    {
        const char *name;
        std::vector<QvbfWriterParagraph> paragraphs;
        std::vector<QvbfStyle> styles;
        int width;
        int height;
        QvbfPageList expected;
    };
    const std::vector<QvbfStyle> body = BodyStyles();
    const std::vector<QvbfStyle> zeroCells(kQvbfStyleCount, QvbfStyle{0, 0, 0, 0, 0, 19, 19});
    const Case cases[] = {
        {"no paragraphs", {}, body, 100, 100, {{0, 0}}},
        // Width field 21: 10 characters; the first line starts at x = 40 and holds 3, then 5, then 2.
        {"10-character block, a page per line", {Block('D', 't', '0', 21)}, body, 100, 30, {{0, 0}, {0, 3}, {0, 8}}},
        {"10-character block, two lines a page", {Block('D', 't', '0', 21)}, body, 100, 60, {{0, 0}, {0, 8}}},
        {"10-character block fits the page", {Block('D', 't', '0', 21)}, body, 100, 90, {{0, 0}}},
        // 40 characters, three lines a page: 3 + 5 + 5, then 5 + 5 + 5, then the rest.
        {"40-character block over three pages", {Block('D', 't', '0', 80)}, body, 100, 100, {{0, 0}, {0, 13}, {0, 28}}},
        {"40-character block, then a block on the page after",
         {Block('D', 't', '0', 80), Block('D', 't', '0', 12)},
         body,
         100,
         100,
         {{0, 0}, {0, 13}, {0, 28}, {1, 0}}},
        {"half-width block counts half-width cells",
         {Block('S', 't', '0', 21, u'a')},
         body,
         100,
         30,
         {{0, 0}, {0, 6}, {0, 16}}},
        // 1200 x 900 on a page 600 wide takes 450; 300 x 200 keeps 200: 450 + 200 + 350 = 1000 fits.
        {"scaled illustration fits",
         {Illustration(0, 1200, 900), Illustration(0, 300, 200), Illustration(0, 300, 350)},
         body,
         600,
         1000,
         {{0, 0}}},
        {"scaled illustration, one pixel too many",
         {Illustration(0, 1200, 900), Illustration(0, 300, 200), Illustration(0, 300, 351)},
         body,
         600,
         1000,
         {{0, 0}, {2, 0}}},
        {"illustration taller than the page fills it",
         {Illustration(0, 100, 2000), text},
         body,
         600,
         1000,
         {{0, 0}, {1, 0}}},
        {"illustration taller than the page after text",
         {text, Illustration(0, 100, 2000), text},
         body,
         600,
         1000,
         {{0, 0}, {1, 0}, {2, 0}}},
        {"page break at the end adds no page", {text, PageBreak()}, body, 100, 100, {{0, 0}}},
        {"page break between texts", {text, PageBreak(), text}, body, 100, 100, {{0, 0}, {2, 0}}},
        {"page break at the top of an empty page", {PageBreak(), text}, body, 100, 100, {{1, 0}}},
        {"page breaks in a row", {text, PageBreak(), PageBreak(), text}, body, 100, 100, {{0, 0}, {3, 0}}},
        // Three characters at x = 40 fill 100, and the 20 px run after them does not fit: the last
        // character moves to a new line, which opens a page with character index 3 - 1.
        {"last character carried with an inline run", {Block('D', 't', '0', 6), run}, body, 100, 30, {{0, 0}, {0, 2}}},
        {"no carry when the run fits", {Block('D', 't', '0', 4), run}, body, 100, 30, {{0, 0}}},
        {"new paragraph line that does not fit starts a page", {text, text, text}, body, 100, 60, {{0, 0}, {2, 0}}},
        // Blocks that begin a line and end on their page have their lines counted: the same pages at the
        // edges of that count.
        {"block ending at the page's foot",
         {Block('D', 't', '0', 21), Block('D', 't', '0', 4)},
         body,
         100,
         120,
         {{0, 0}}},
        {"block one pixel past the page's foot",
         {Block('D', 't', '0', 21), Block('D', 't', '0', 4)},
         body,
         100,
         119,
         {{0, 0}, {1, 0}}},
        // 8 characters: 3 on the first line, a full second line of 5, and the run does not fit after them.
        {"last character of a second line carried with a run",
         {Block('D', 't', '0', 16), run},
         body,
         100,
         90,
         {{0, 0}}},
        {"carried character opens a page", {Block('D', 't', '0', 16), run}, body, 100, 60, {{0, 0}, {0, 7}}},
        {"run fits after a second line", {Block('D', 't', '0', 14), run}, body, 100, 60, {{0, 0}}},
        // 3 characters of the block after it fit after the indent, the other 2 on a new page.
        {"block with a negative width field",
         {negativeWidth, Block('D', 't', '1', 10)},
         body,
         100,
         30,
         {{0, 0}, {1, 3}}},
        // No full-width cell, so no indent: 30 half-width cells fill three lines of 10 exactly.
        {"unindented block, last character carried onto a new page",
         {Block('S', 't', '0', 30, u'a'), run},
         BodyStyles(0, 10, 30),
         100,
         90,
         {{0, 0}, {0, 29}}},
        {"zero cell widths give one page",
         {Block('D', 't', '0', 21), run, Text('R', 't', '1', u"注")},
         zeroCells,
         100,
         30,
         {{0, 0}}},
        {"page narrower than one cell: a character per line",
         {Block('D', 't', '0', 8)},
         body,
         10,
         30,
         {{0, 0}, {0, 0}, {0, 1}, {0, 2}, {0, 3}}},
        {"page of width 0", {Block('D', 't', '0', 4)}, body, 0, 30, {{0, 0}, {0, 0}, {0, 1}}},
        {"unknown kinds are passed over", {Text('X', 't', '0', u"x"), text}, body, 100, 30, {{0, 0}}},
        // A width field no text of this length can have is held to the text: two characters, not a
        // billion lines.
        {"width field larger than its text", {Text('D', 't', '0', u"ab", 2000000000)}, body, 100, 30, {{0, 0}}},
        {"half-width width field larger than its text",
         {Text('S', 't', '0', u"ab", 2000000000)},
         body,
         100,
         30,
         {{0, 0}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Paginate(c.paragraphs, c.styles, c.width, c.height), c.expected);
    }
}

TEST_F(QvbfPaginationTest, OwnPageListAndParagraphToPage)
{
    QvbfBookContent fixture;
    const QvbfWriterParagraph text = Text('D', 't', '0', u"正文");
    fixture.paragraphs = {Illustration(0, 100, 300), PageBreak(), text, Illustration(0, 100, 300),
                          Illustration(0, 100, 300), text};
    const std::string path = WorkPath("own.qvbf");
    ASSERT_TRUE(qvbftest::WriteBook(path, fixture));
    QVBF book;
    ASSERT_TRUE(book.Open(path, "own"));
    EXPECT_EQ(book.PageCount(), 0);
    EXPECT_EQ(book.ParagraphToPage(0), -1);

    // The default style table gives text neither width nor height; only the illustrations take room.
    book.Paginate(300, 400);
    EXPECT_EQ(book.OwnPages(), (QvbfPageList{{0, 0}, {2, 0}, {4, 0}}));
    const int expectedPages[] = {0, 0, 1, 1, 2, 2, -1};
    for (int paragraph = 0; paragraph < 7; ++paragraph)
        EXPECT_EQ(book.ParagraphToPage(paragraph), expectedPages[paragraph]) << paragraph;
    EXPECT_EQ(book.ParagraphToPage(-1), -1);

    const std::vector<QvbfStyle> styles = BodyStyles();
    QvbfPageList pages;
    book.Paginate(pages, styles.data(), 300, 400);
    EXPECT_EQ(book.PageCount(), 0) << "paginating into a caller's list releases the book's own";
    EXPECT_EQ(pages, (QvbfPageList{{0, 0}, {2, 0}, {4, 0}}));

    EXPECT_EQ(QVBF::GetPageStart(pages, -1), nullptr);
    EXPECT_EQ(QVBF::GetPageStart(pages, 3), nullptr);
    ASSERT_NE(QVBF::GetPageStart(pages, 1), nullptr);
    EXPECT_EQ(*QVBF::GetPageStart(pages, 1), (QvbfPageStart{2, 0}));

    book.Paginate(300, 400);
    book.ClearPages();
    EXPECT_EQ(book.PageCount(), 0);
}

TEST(QvbfStyleTest, StylesAndRunWidths)
{
    std::vector<QvbfStyle> styles;
    for (short row = 0; row < kQvbfStyleCount; ++row)
        styles.push_back(QvbfStyle{static_cast<short>(10 + row), 0, static_cast<short>(5 + row), 0, 30,
                                   static_cast<short>(40 + row), 19});
    EXPECT_EQ(QVBF::StyleOf(styles.data(), '1').fullWidth, 10);
    EXPECT_EQ(QVBF::StyleOf(styles.data(), '5').fullWidth, 14);
    EXPECT_EQ(QVBF::StyleOf(styles.data(), 't').fullWidth, 15);
    EXPECT_EQ(QVBF::StyleOf(styles.data(), '6').fullWidth, 15);
    EXPECT_EQ(QVBF::StyleByIndex(styles.data(), 2).fullWidth, 12);

    QvbfParagraphRecord run;
    run.kind = 'P';
    run.style = 't';
    run.textLength = 8;   // 4 characters
    run.widthOrImage = 6; // 2 full-width, 2 half-width
    EXPECT_EQ(QVBF::RunWidth(styles.data(), run), 2 * 15 + 2 * 10);
    QvbfParagraphRecord remark;
    remark.kind = 'R';
    remark.style = '2';
    EXPECT_EQ(QVBF::RunWidth(styles.data(), remark), 41);
    QvbfParagraphRecord image;
    image.kind = 'I';
    image.SetImageSize(640, 480);
    EXPECT_EQ(QVBF::RunWidth(styles.data(), image), 640);
    QvbfParagraphRecord block;
    block.kind = 'D';
    block.widthOrImage = 12;
    EXPECT_EQ(QVBF::RunWidth(styles.data(), block), 0);
}

TEST_F(QvbfPaginationTest, LargeBooksLaidOutInPartsMatchOneThread)
{
    // Enough paragraphs for the layout to be cut into parts at page breaks: every kind, page breaks at
    // odd places (two in a row, one as the very last paragraph), runs and remarks that move the last
    // character of a block to a new line.
    const QvbfWriterParagraph kinds[] = {
        Block('D', 't', '0', 37),   Text('S', 't', '0', u"half width text that wraps around"),
        Text('P', 't', '1', u"ab"), Text('R', '2', '1', u"注"),
        Illustration(0, 1200, 900), Block('D', '1', '0', 9),
        Block('D', 't', '1', 61),   PageBreak(),
        Illustration(0, 300, 2000), Text('P', 't', '0', u"行内"),
    };
    QvbfBookContent fixture =
        MixedBook(kinds, 12345, 240000, [](int32_t, uint32_t state) { return (state >> 8) % 97 == 0; });
    fixture.paragraphs.push_back(PageBreak());
    const std::string path = WorkPath("large.qvbf");
    ASSERT_TRUE(qvbftest::WriteBook(path, fixture));
    QVBF book;
    ASSERT_TRUE(book.Open(path, "book")) << book.GetLastError();
    // The table, read in parts too, holds every paragraph where it belongs.
    ASSERT_EQ(book.ParagraphCount(), static_cast<int32_t>(fixture.paragraphs.size()));
    for (int32_t i = 0; i < book.ParagraphCount(); ++i)
    {
        const QvbfParagraphRecord *record = book.GetParagraphRecord(i);
        const QvbfParagraphRecord &expected = fixture.paragraphs[static_cast<size_t>(i)].record;
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->kind, expected.kind) << i;
        ASSERT_EQ(record->style, expected.style) << i;
        ASSERT_EQ(record->widthOrImage, expected.widthOrImage) << i;
        ASSERT_EQ(record->textLength, expected.textLength) << i;
    }

    const std::vector<QvbfStyle> zeroLines(kQvbfStyleCount, QvbfStyle{20, 0, 10, 0, 0, 19, 19});
    for (const std::vector<QvbfStyle> &styles : {BodyStyles(), BodyStyles(7, 3, 11), zeroLines})
        for (const auto &[width, height] : {std::pair{600, 800}, std::pair{90, 45}})
        {
            QvbfPageList inParts;
            QvbfPageList inLanes;
            QvbfPageList inOneGo;
            book.Paginate(inParts, styles.data(), width, height);
            book.Paginate(inLanes, styles.data(), width, height, QVBF::LayoutThreads::Lanes);
            book.Paginate(inOneGo, styles.data(), width, height, QVBF::LayoutThreads::One);
            ASSERT_GT(inOneGo.size(), 1000u);
            ASSERT_EQ(inParts, inOneGo) << width << "x" << height;
            ASSERT_EQ(inLanes, inOneGo) << width << "x" << height;
        }
    QvbfPageList inParts;
    QvbfPageList inLanes;
    QvbfPageList inOneGo;
    book.Paginate(inParts, nullptr, 600, 800);
    book.Paginate(inLanes, nullptr, 600, 800, QVBF::LayoutThreads::Lanes);
    book.Paginate(inOneGo, nullptr, 600, 800, QVBF::LayoutThreads::One);
    EXPECT_EQ(inParts, inOneGo);
    EXPECT_EQ(inLanes, inOneGo);

    // The lanes and parts a book is cut into follow the number of threads, the pages do not; nor does
    // leaving every paragraph to the lanes' own layouts (processors without the vector steps).
    struct ThreadCapReset
    {
        ~ThreadCapReset()
        {
            SetMostParallelParts(0);
            AllowLaneSteps(true);
            AllowWideLaneSteps(true);
        }
    } reset;
    AllowLaneSteps(false);
    QvbfPageList withoutSteps;
    book.Paginate(withoutSteps, nullptr, 600, 800, QVBF::LayoutThreads::Lanes);
    AllowLaneSteps(true);
    EXPECT_EQ(withoutSteps, inOneGo);
    // Processors with eight lanes to a step (where this one has sixteen, it is made to take eight).
    AllowWideLaneSteps(false);
    for (const std::vector<QvbfStyle> &styles : {BodyStyles(), BodyStyles(7, 3, 11)})
        for (const auto &[width, height] : {std::pair{600, 800}, std::pair{90, 45}})
        {
            QvbfPageList narrow;
            QvbfPageList inOneGo;
            book.Paginate(narrow, styles.data(), width, height, QVBF::LayoutThreads::Lanes);
            book.Paginate(inOneGo, styles.data(), width, height, QVBF::LayoutThreads::One);
            ASSERT_EQ(narrow, inOneGo) << width << "x" << height;
        }
    AllowWideLaneSteps(true);
    for (const int threads : {1, 2, 3, 4, 8})
    {
        SetMostParallelParts(threads);
        QvbfPageList cappedParts;
        QvbfPageList cappedLanes;
        book.Paginate(cappedParts, nullptr, 600, 800);
        book.Paginate(cappedLanes, nullptr, 600, 800, QVBF::LayoutThreads::Lanes);
        ASSERT_EQ(cappedParts, inOneGo) << threads;
        ASSERT_EQ(cappedLanes, inOneGo) << threads;
    }
}

TEST_F(QvbfPaginationTest, LargeBooksOfFewPageBreaksAreNotLaidOutInLanes)
{
    // A lane is laid out from its first page break on: books without breaks, and books whose breaks all
    // stand in their first pages (most lanes meet none), are left to the other layouts, with the same
    // pages.
    const QvbfWriterParagraph kinds[] = {
        Block('D', 't', '0', 23),
        Text('P', 't', '1', u"ab"),
        Illustration(0, 700, 300),
        Block('D', 't', '1', 7),
    };
    for (const int32_t breaksUpTo : {0, 40000})
    {
        const QvbfBookContent fixture =
            MixedBook(kinds, 99, 210000, [breaksUpTo](int32_t i, uint32_t) { return i < breaksUpTo && i % 20 == 19; });
        const std::string path = WorkPath("early-breaks-" + std::to_string(breaksUpTo) + ".qvbf");
        ASSERT_TRUE(qvbftest::WriteBook(path, fixture));
        QVBF book;
        ASSERT_TRUE(book.Open(path, "book")) << book.GetLastError();
        const std::vector<QvbfStyle> styles = BodyStyles();
        QvbfPageList chosen;
        QvbfPageList inOneGo;
        book.Paginate(chosen, styles.data(), 300, 400);
        book.Paginate(inOneGo, styles.data(), 300, 400, QVBF::LayoutThreads::One);
        ASSERT_GT(inOneGo.size(), 1000u);
        EXPECT_EQ(chosen, inOneGo) << breaksUpTo;
    }
}

TEST_F(QvbfPaginationTest, LargeBooksWithFewOrNoPageBreaksMatchOneThread)
{
    // Lanes of the layout that hold no page break at all are laid out again after the lane before them;
    // a book without any is laid out in one go in effect.
    const QvbfWriterParagraph kinds[] = {
        Block('D', 't', '0', 23),   Text('S', 't', '0', u"half width text"),
        Text('P', 't', '1', u"ab"), Text('R', '2', '1', u"注"),
        Illustration(0, 700, 300),  Block('D', 't', '1', 7),
    };
    for (const int breakEvery : {0, 9000})
    {
        const QvbfBookContent fixture = MixedBook(kinds, 777, 150000, [breakEvery](int32_t i, uint32_t) {
            return breakEvery > 0 && i % breakEvery == breakEvery - 1;
        });
        const std::string path = WorkPath("few-breaks-" + std::to_string(breakEvery) + ".qvbf");
        ASSERT_TRUE(qvbftest::WriteBook(path, fixture));
        QVBF book;
        ASSERT_TRUE(book.Open(path, "book")) << book.GetLastError();
        const std::vector<QvbfStyle> zeroLines(kQvbfStyleCount, QvbfStyle{20, 0, 10, 0, 0, 19, 19});
        for (const std::vector<QvbfStyle> &styles : {BodyStyles(), BodyStyles(7, 3, 11), zeroLines})
            for (const auto &[width, height] : {std::pair{300, 400}, std::pair{90, 45}, std::pair{1000, 700}})
            {
                QvbfPageList inLanes;
                QvbfPageList inOneGo;
                book.Paginate(inLanes, styles.data(), width, height, QVBF::LayoutThreads::Lanes);
                book.Paginate(inOneGo, styles.data(), width, height, QVBF::LayoutThreads::One);
                ASSERT_GT(inOneGo.size(), 10u);
                ASSERT_EQ(inLanes, inOneGo) << breakEvery << " " << width << "x" << height;
            }
    }
}
