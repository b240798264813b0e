// Books written from plain text break their lines where a reader expects: Latin text at word gaps (a
// word longer than any line in pieces that begin with a letter), Chinese text after any character, and
// no line begins with closing punctuation or a hyphen. Judged on the lines of the page HTML.

#include "EBookLib/Qvbf.h"
#include "EBookLib/QvbfTextRuns.h"
#include "EBookLib/QvbfWriter.h"
#include "tests/EBookLib/QvbfPageLines.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace
{

using qvbftest::PageLine;

std::string Utf8(std::u16string_view text)
{
    std::string out;
    for (const char16_t unit : text)
    {
        if (unit < 0x80)
            out += static_cast<char>(unit);
        else if (unit < 0x800)
            out += {static_cast<char>(0xC0 | (unit >> 6)), static_cast<char>(0x80 | (unit & 0x3F))};
        else
            out += {static_cast<char>(0xE0 | (unit >> 12)), static_cast<char>(0x80 | ((unit >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (unit & 0x3F))};
    }
    return out;
}

bool IsLatinLetter(char16_t unit)
{
    return (unit >= u'0' && unit <= u'9') || ((unit | 0x20) >= u'a' && (unit | 0x20) <= u'z');
}

bool MayNotOpenALine(char16_t unit)
{
    static constexpr std::u16string_view closers = u"，。、；：！？）」』》〉】〕〗”’…,.;:!?)-";
    return closers.find(unit) != std::u16string_view::npos;
}

std::vector<QvbfStyle> Styles()
{
    return std::vector<QvbfStyle>(kQvbfStyleCount, QvbfStyle{20, 0, 10, 0, 30, 19, 19});
}

// How a reader would fault the lines: a list of faults, empty when every line reads well. Lines are
// judged against the one before them when they go on from it (not a paragraph's first line, not after
// a picture); width is checked when given.
std::vector<std::string> LineFaults(QVBF &book, const std::vector<PageLine> &lines, int32_t width = 0)
{
    std::vector<std::string> faults;
    const PageLine *previous = nullptr;
    for (const PageLine &line : lines)
    {
        if (line.image)
        {
            previous = nullptr;
            continue;
        }
        if (line.text.empty())
            continue;
        std::string shown(1, '"');
        shown.append(Utf8(line.text)).push_back('"');
        // Latin letters in full-width cells are drawn spread apart.
        for (size_t k = 0; k < line.text.size(); ++k)
        {
            const QvbfParagraphRecord *record = book.GetParagraphRecord(line.paragraphOf[k]);
            if (record != nullptr && record->kind == kQvbfFullWidthBlock && IsLatinLetter(line.text[k]))
            {
                faults.push_back("Latin in full-width cells: " + shown);
                break;
            }
        }
        if (width > 0)
        {
            int64_t cells = line.indented ? 4 : 0;
            const size_t end = line.text.find_last_not_of(u' ') + 1;
            for (size_t k = 0; k < end; ++k)
                cells += QvbfIsFullWidth(line.text[k]) ? 2 : 1;
            if (cells * 10 > width)
                faults.push_back("wider than the page: " + shown);
        }
        if (previous != nullptr && !line.indented)
        {
            const size_t first = line.text.find_first_not_of(u' ');
            if (first != std::u16string::npos && first == 0 && MayNotOpenALine(line.text[0]))
                faults.push_back("opens with punctuation or a hyphen: " + shown);
            const std::u16string &before = previous->text;
            if (first == 0 && !before.empty() && IsLatinLetter(before.back()) && IsLatinLetter(line.text[0]))
            {
                // A word broken at the line's end: only one too long to be kept whole, in pieces of two
                // letters or more.
                size_t head = 0;
                while (head < before.size() && before[before.size() - 1 - head] != u' ' &&
                       !QvbfIsFullWidth(before[before.size() - 1 - head]))
                    ++head;
                size_t tail = 0;
                while (tail < line.text.size() && line.text[tail] != u' ' && !QvbfIsFullWidth(line.text[tail]))
                    ++tail;
                if (head + tail <= kQvbfLongestWhole || head < 2 || tail < 2)
                    faults.push_back(std::string("word broken: ")
                                         .append(Utf8(before.substr(before.size() - head)))
                                         .append("|")
                                         .append(Utf8(line.text.substr(0, tail))));
            }
        }
        previous = &line;
    }
    return faults;
}

struct BreakCase
{
    const char *name;
    std::vector<std::u16string> texts;
    int32_t width;
};

void PrintTo(const BreakCase &given, std::ostream *out)
{
    *out << given.name;
}

class QvbfLineBreakTest : public testsupport::IsolatedTest, public testing::WithParamInterface<BreakCase>
{
};

TEST_P(QvbfLineBreakTest, LinesBreakWhereAReaderExpects)
{
    const BreakCase &given = GetParam();
    QvbfBookContent content;
    std::u16string written;
    for (size_t i = 0; i < given.texts.size(); ++i)
    {
        for (QvbfWriterParagraph &run : QvbfTextRuns(given.texts[i], i == 0 ? '1' : 't', '0'))
            content.paragraphs.push_back(std::move(run));
        written += given.texts[i];
    }
    const std::string path = WorkPath("book.qvbf");
    QvbfWriter writer;
    ASSERT_TRUE(writer.Write(path, content)) << writer.LastError();
    QVBF book;
    ASSERT_TRUE(book.Open(path, "b"));

    const std::vector<QvbfStyle> styles = Styles();
    const std::vector<PageLine> lines = qvbftest::BookLines(book, styles.data(), given.width, 90);
    std::u16string shown;
    for (const PageLine &line : lines)
        shown += line.text;
    EXPECT_EQ(Utf8(shown), Utf8(written)) << "every character is shown once, in order";
    EXPECT_GT(lines.size(), given.texts.size() + 2) << "the text takes several lines";
    for (const std::string &fault : LineFaults(book, lines, given.width))
        ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QvbfLineBreakTest,
    testing::Values(
        BreakCase{"Latin",
                  {u"The Road to Alexandria",
                   u"Every evening the boats were coming home from Alexandria, and a well-known song rose over "
                   u"the water while the keeper wrote their names in his thick book.",
                   u"Nobody in the village remembered a night without the light."},
                  300},
        // Ten cells a line: the long words do not fit a line and break in pieces.
        BreakCase{"NarrowerThanAWord",
                  {u"Lights", u"An internationalization of extraordinarily well-known-and-loved lights, "
                              u"in an uncharacteristically quiet bay."},
                  100},
        // Eight characters on a first line, ten on the others: each comma and full stop would open one.
        BreakCase{"ClosingPunctuation",
                  {u"春江花月夜", u"一二三四五六七八，九十一二三四五六七八。春江潮水连海平，海上明月共潮生。",
                   u"Rivers run by the old stone bridge, under the hills - and far away."},
                  200},
        BreakCase{"Mixed",
                  {u"茶与 Tea",
                   u"读书的时候泡一杯茶，and the afternoon goes by slowly，窗外的雨声也变得安静了。Oolong lies "
                   u"between the two: green tea is pan-fired soon after picking。",
                   u"清晨的雾从山谷里升起Between the hills and the water河水绕过石桥。"},
                  260}),
    [](const testing::TestParamInfo<BreakCase> &info) { return std::string(info.param.name); });

// A synthetic book of qvbf-make reads the same: Latin words in half-width cells and broken only at
// gaps, no line opened by closing punctuation.
class QvbfSyntheticLinesTest : public testsupport::IsolatedTest
{
};

TEST_F(QvbfSyntheticLinesTest, SyntheticBooksBreakTheirLinesAsPlainTextBooks)
{
    const std::string path = WorkPath("synthetic.qvbf");
    const std::string program = PROGRAM_FOLDER "/qvbf-make";
    std::vector<std::string> arguments = {program, "--out", path, "--synthetic", "2500", "--seed", "11"};
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    QVBF book;
    ASSERT_TRUE(book.Open(path, "b"));
    ASSERT_EQ(book.ParagraphCount(), 2500);
    const std::vector<QvbfStyle> styles = Styles();
    for (const int32_t width : {400, 230})
    {
        SCOPED_TRACE(width);
        const std::vector<PageLine> lines = qvbftest::BookLines(book, styles.data(), width, 600);
        size_t latinLines = 0;
        for (const PageLine &line : lines)
            latinLines += line.text.find(u" the ") != std::u16string::npos;
        EXPECT_GT(latinLines, 10u);
        const std::vector<std::string> faults = LineFaults(book, lines);
        for (size_t k = 0; k < faults.size() && k < 10; ++k)
            ADD_FAILURE() << faults[k];
        EXPECT_TRUE(faults.empty()) << faults.size() << " faults";
    }
}

} // namespace
