// Plain text is written as the blocks the layout has for it.

#include "EBookLib/QvbfTextRuns.h"
#include "EBookLib/Qvbf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// One input with the blocks expected from it when split with style 't' and first line start '0'.
struct RunCase
{
    // Becomes the last part of the generated test's name, so it must be unique and free of spaces.
    const char *name;
    std::u16string text;
    // Kind and text of each run, in order.
    std::vector<std::pair<char, std::u16string>> runs;
};

class QvbfTextRunsTest : public testing::TestWithParam<RunCase>
{
};

// Besides the listed blocks, checks the fields derived from each block's text and that no
// character is lost or added.
TEST_P(QvbfTextRunsTest, SplitsTextIntoBlocks)
{
    const RunCase &given = GetParam();
    const std::vector<QvbfWriterParagraph> runs = QvbfTextRuns(given.text, 't', '0');
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(runs.size(), given.runs.size());
    std::u16string joined;
    for (size_t i = 0; i < runs.size(); ++i)
    {
        EXPECT_EQ(runs[i].record.kind, given.runs[i].first) << i;
        EXPECT_EQ(runs[i].text, given.runs[i].second) << i;
        // The first block takes the caller's value, and the following ones get '1'.
        EXPECT_EQ(runs[i].record.lineStart, i == 0 ? '0' : '1') << i;
        EXPECT_EQ(runs[i].record.style, 't');
        EXPECT_EQ(runs[i].record.widthOrImage, QvbfDisplayWidth(runs[i].text));
        EXPECT_EQ(runs[i].record.textLength, static_cast<int32_t>(2 * runs[i].text.size()));
        joined += runs[i].text;
    }
    // Spaces belong to the blocks too, so joining them restores the input exactly.
    EXPECT_EQ(joined, given.text);
}

// A Latin word gives an S block with its first letter, led by the space before it, and a P block
// with the rest: "The little" gives "T", "he", " l", "ittle". A one-letter word has no rest, so
// the next word's first letter joins its block, as in " a b". The 10 characters of "well-known"
// stay together, but the 20 of "internationalization" split into 6, 7 and 7. Closing punctuation
// goes to a P block unless it leads the text, while an opening bracket stays with the text after
// it. Empty text still gives one empty D block.
INSTANTIATE_TEST_SUITE_P(
    Texts, QvbfTextRunsTest,
    testing::Values(
        RunCase{"Latin",
                u"The little light never forgot a boat",
                {{'S', u"T"},
                 {'P', u"he"},
                 {'S', u" l"},
                 {'P', u"ittle"},
                 {'S', u" l"},
                 {'P', u"ight"},
                 {'S', u" n"},
                 {'P', u"ever"},
                 {'S', u" f"},
                 {'P', u"orgot"},
                 {'S', u" a b"},
                 {'P', u"oat"}}},
        RunCase{"Chinese", u"春江潮水连海平", {{'D', u"春江潮水连海平"}}},
        RunCase{"ChinesePunctuation",
                u"春江潮水连海平，海上明月共潮生。",
                {{'D', u"春江潮水连海平"}, {'P', u"，"}, {'D', u"海上明月共潮生"}, {'P', u"。"}}},
        RunCase{"Mixed",
                u"读书 and the river，好",
                {{'D', u"读书"},
                 {'S', u" a"},
                 {'P', u"nd"},
                 {'S', u" t"},
                 {'P', u"he"},
                 {'S', u" r"},
                 {'P', u"iver，"},
                 {'D', u"好"}}},
        RunCase{"LatinPunctuation",
                u"Storms came, and stayed.",
                {{'S', u"S"},
                 {'P', u"torms"},
                 {'S', u" c"},
                 {'P', u"ame,"},
                 {'S', u" a"},
                 {'P', u"nd"},
                 {'S', u" s"},
                 {'P', u"tayed."}}},
        RunCase{"PointInsideAWord",
                u"Mr.Lin read 1.5 pages",
                {{'S', u"M"},
                 {'P', u"r.Lin"},
                 {'S', u" r"},
                 {'P', u"ead"},
                 {'S', u" 1"},
                 {'P', u".5"},
                 {'S', u" p"},
                 {'P', u"ages"}}},
        RunCase{"HyphenatedWordStaysWhole",
                u"a well-known road",
                {{'S', u"a w"}, {'P', u"ell-known"}, {'S', u" r"}, {'P', u"oad"}}},
        RunCase{"LongWordBreaksIntoPieces",
                u"internationalization",
                {{'S', u"i"}, {'P', u"ntern"}, {'S', u"a"}, {'P', u"tional"}, {'S', u"i"}, {'P', u"zation"}}},
        RunCase{"LongWordBreaksAfterItsHyphens",
                u"well-known-and-loved",
                {{'S', u"w"},
                 {'P', u"ell-"},
                 {'S', u"k"},
                 {'P', u"nown-"},
                 {'S', u"a"},
                 {'P', u"nd-"},
                 {'S', u"l"},
                 {'P', u"oved"}}},
        RunCase{"DashGoesWithTheWordBefore", u"a - b", {{'S', u"a"}, {'P', u" -"}, {'S', u" b"}}},
        RunCase{"PointsAfterAGap", u"wait ...", {{'S', u"w"}, {'P', u"ait ..."}}},
        RunCase{"LatinWordInChinese", u"春江river流", {{'D', u"春江"}, {'S', u"r"}, {'P', u"iver"}, {'D', u"流"}}},
        RunCase{"ClosersTogether",
                u"他说：「好。」然后",
                {{'D', u"他说"}, {'P', u"："}, {'D', u"「好"}, {'P', u"。」"}, {'D', u"然后"}}},
        RunCase{"LeadingPunctuationStays", u"，开头", {{'D', u"，开头"}}}, RunCase{"Empty", u"", {{'D', u""}}}),
    [](const testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

TEST(QvbfTextRuns, KeepsTheStyleAndTheFirstLineStart)
{
    // Splits into "标题", " T" and "itle", one block each of D, S and P.
    const std::vector<QvbfWriterParagraph> runs = QvbfTextRuns(u"标题 Title", '2', '1');
    ASSERT_EQ(runs.size(), 3u);
    // This '1' comes from the caller; the cases above pass '0' and get '0' here.
    EXPECT_EQ(runs[0].record.lineStart, '1');
    // The style is copied to the later blocks as well, not just to the first.
    EXPECT_EQ(runs[1].record.style, '2');
    EXPECT_EQ(runs[2].record.style, '2');
}

} // namespace
