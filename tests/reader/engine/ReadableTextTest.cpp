/*
 * Runs readableText over a table of texts and compares the results: blanks and line breaks shrink
 * to one space between Latin words, vanish between Chinese characters and are cut at both ends.
 */
#include "reader/engine/ReadableText.h"

#include <gtest/gtest.h>

namespace
{

struct ReadableCase
{
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char *name;
    QString text;
    QString readable;
};

class ReadableTextTest : public ::testing::TestWithParam<ReadableCase>
{
};

TEST_P(ReadableTextTest, KeepsOneBlankBetweenLatinWords)
{
    EXPECT_EQ(readableText(GetParam().text), GetParam().readable);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadableTextTest,
    ::testing::Values(ReadableCase{"LatinWords", "The river  flow", "The river flow"},
                      ReadableCase{"LineBreakBetweenWords", "Outline Example\nDemo Author", "Outline Example Demo Author"},
                      ReadableCase{"ChineseRunsOn", QStringLiteral("春江 潮水\r\n连海平"), QStringLiteral("春江潮水连海平")},
                      ReadableCase{"IdeographicBlanksGo", QStringLiteral("\u3000\u3000第一章　山中"),
                                   QStringLiteral("第一章山中")},
                      ReadableCase{"MixedScripts", QStringLiteral("带目录的文档 Outline Example"),
                                   QStringLiteral("带目录的文档 Outline Example")},
                      ReadableCase{"EdgesTrimmed", " \r\n word \n", "word"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
