/*
 * Checks two ways of keeping the start parameter out of the visible command line: copying the
 * arguments and wiping the block they came in, and reading the parameter from an input device. The
 * first is tried on a command line built in memory, the second on a table of argument lists and
 * inputs.
 */
#include "reader/common/StartArguments.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// A command line laid out as the system lays one out: the strings one after the other in one block.
struct CommandLine
{
    // Works in two passes because growing the block can move it, so pointers are taken only once
    // it is complete. For "ab" and "c" the block holds five bytes, ends included, and the pointers
    // lie at 0 and 3.
    explicit CommandLine(const std::vector<std::string> &arguments)
    {
        for (const std::string &argument : arguments)
            block.insert(block.end(), argument.c_str(), argument.c_str() + argument.size() + 1);
        size_t at = 0;
        for (const std::string &argument : arguments)
        {
            argv.push_back(block.data() + at);
            at += argument.size() + 1;
        }
        // argv ends with a null pointer that argc does not count; the copy is expected to have one
        // too.
        argv.push_back(nullptr);
    }
    // Built from the whole range, so the zero bytes inside are kept and the wiped part can be
    // compared.
    std::string blockText() const { return std::string(block.begin(), block.end()); }

    std::vector<char> block;
    std::vector<char *> argv;
};

TEST(StartArguments, TheProgramKeepsItsArgumentsWhileTheProcessShowsOnlyItsName)
{
    const std::vector<std::string> arguments = {"/opt/Orlisk", "--website-url", "https://x.test",
                                                "user=r&token=secret.token.value&from=demo"};
    CommandLine line(arguments);
    const size_t blockSize = line.block.size();
    StartArguments taken(int(arguments.size()), line.argv.data());

    ASSERT_EQ(taken.argc(), int(arguments.size()));
    for (size_t i = 0; i < arguments.size(); ++i)
        EXPECT_STREQ(taken.argv()[i], arguments[i].c_str());
    EXPECT_EQ(taken.argv()[arguments.size()], nullptr);

    // The block keeps its size and its string ends; only the program's name is left in it.
    ASSERT_EQ(line.block.size(), blockSize);
    EXPECT_EQ(line.blockText(), std::string("/opt/Orlisk") + std::string(blockSize - std::strlen("/opt/Orlisk"), '\0'));
    EXPECT_EQ(line.blockText().find("secret"), std::string::npos);
}

TEST(StartArguments, TheParameterComesFromStandardInputOnlyWhenAskedFor)
{
    // The parameter ends at the first line break, "\r\n" included, and goes right behind the
    // program's name, ahead of "given". Empty input still adds an empty argument, and of input 10
    // bytes over the limit just those 10 are dropped.
    const struct
    {
        QStringList arguments;
        QByteArray input;
        QStringList expected;
    } cases[] = {
        {{"Orlisk", "--start-parameter-stdin"}, "user=r&token=t&from=demo\n", {"Orlisk", "user=r&token=t&from=demo"}},
        {{"Orlisk", "--start-parameter-stdin"}, "user=r&token=t&from=demo\r\nrest\n", {"Orlisk", "user=r&token=t&from=demo"}},
        {{"Orlisk", "given", "--start-parameter-stdin"}, "from-input", {"Orlisk", "from-input", "given"}},
        {{"Orlisk", "--start-parameter-stdin"}, "", {"Orlisk", ""}},
        {{"Orlisk", "given"}, "never read\n", {"Orlisk", "given"}},
        {{"Orlisk", "--start-parameter-stdin"}, QByteArray(StartArguments::kMostInputBytes + 10, 'x'),
         {"Orlisk", QString(int(StartArguments::kMostInputBytes), 'x')}},
    };
    for (const auto &c : cases)
    {
        QByteArray input = c.input;
        QBuffer buffer(&input);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        QStringList arguments = c.arguments;
        StartArguments::takeParameterFromInput(arguments, buffer);
        EXPECT_EQ(arguments, c.expected) << c.arguments.join(' ').toStdString() << " / " << c.input.left(40).toStdString();
        // Without the option the input must stay unread, since reading a terminal or an open pipe
        // could block the start.
        if (!c.arguments.contains("--start-parameter-stdin"))
        {
            EXPECT_EQ(buffer.pos(), 0);
        }
    }
}

} // namespace
