// Plain text is written as the blocks the layout has for it.

#include "EBookLib/Qvbf.h"
#include "EBookLib/QvbfTextRuns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct RunCase
{
    const char *name;
    std::u16string text;
    // Kind and text of each run, in order.
    std::vector<std::pair<char, std::u16string>> runs;
};

class QvbfTextRunsTest : public testing::TestWithParam<RunCase>
{
};

TEST_P(QvbfTextRunsTest, SplitsTextIntoBlocks)
{
    const RunCase &given = GetParam();
    const std::vector<QvbfWriterParagraph> runs = QvbfTextRuns(given.text, 't', '0');
    ASSERT_EQ(runs.size(), given.runs.size());
    std::u16string joined;
    for (size_t i = 0; i < runs.size(); ++i)
    {
        EXPECT_EQ(runs[i].record.kind, given.runs[i].first) << i;
        EXPECT_EQ(runs[i].text, given.runs[i].second) << i;
        EXPECT_EQ(runs[i].record.lineStart, i == 0 ? '0' : '1') << i;
        EXPECT_EQ(runs[i].record.style, 't');
        EXPECT_EQ(runs[i].record.widthOrImage, QvbfDisplayWidth(runs[i].text));
        EXPECT_EQ(runs[i].record.textLength, static_cast<int32_t>(2 * runs[i].text.size()));
        joined += runs[i].text;
    }
    EXPECT_EQ(joined, given.text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QvbfTextRunsTest,
    testing::Values(
        RunCase{"Latin", u"The little light never forgot a boat", {{'S', u"The little light never forgot a boat"}}},
        RunCase{"Chinese", u"春江潮水连海平", {{'D', u"春江潮水连海平"}}},
        RunCase{"ChinesePunctuation",
                u"春江潮水连海平，海上明月共潮生。",
                {{'D', u"春江潮水连海平"}, {'P', u"，"}, {'D', u"海上明月共潮生"}, {'P', u"。"}}},
        RunCase{"Mixed",
                u"读书 and the river，好",
                {{'D', u"读书"}, {'S', u" and the river"}, {'P', u"，"}, {'D', u"好"}}},
        RunCase{"LatinPunctuation",
                u"Storms came and went, and the light stayed.",
                {{'S', u"Storms came and went"}, {'P', u","}, {'S', u" and the light stayed"}, {'P', u"."}}},
        RunCase{"PointInsideAWord", u"Mr.Lin read 1.5 pages", {{'S', u"Mr.Lin read 1.5 pages"}}},
        RunCase{"ClosersTogether", u"他说：「好。」然后", {{'D', u"他说"}, {'P', u"："}, {'D', u"「好"}, {'P', u"。」"},
                                                        {'D', u"然后"}}},
        RunCase{"LeadingPunctuationStays", u"，开头", {{'D', u"，开头"}}},
        RunCase{"Empty", u"", {{'D', u""}}}),
    [](const testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

TEST(QvbfTextRuns, KeepsTheStyleAndTheFirstLineStart)
{
    const std::vector<QvbfWriterParagraph> runs = QvbfTextRuns(u"标题 Title", '2', '1');
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].record.lineStart, '1');
    EXPECT_EQ(runs[1].record.style, '2');
}

} // namespace
