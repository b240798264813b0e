// The fixture program qvbf-make writes books that the library reads back.

#include "EBookLib/Qvbf.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace
{

// Runs qvbf-make with the arguments; its exit status, or -1 when it could not run.
int RunQvbfMake(std::vector<std::string> arguments)
{
    const std::string program = PROGRAM_FOLDER "/qvbf-make";
    // By convention argv[0] is the program itself. It goes in before argv is filled, because an
    // insertion can move the strings that argv points to.
    arguments.insert(arguments.begin(), program);
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    // posix_spawn finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // waitpid also reaps the child. One ended by a signal has no exit status, so it gives -1 as
    // well.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class QvbfMakeTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        // GoogleTest calls just this override, so the base class has to be set up from here.
        testsupport::IsolatedTest::SetUp();
        // A fatal failure in SetUp skips the test body, so a missing program is reported once for
        // the test instead of as a string of failed runs.
        ASSERT_TRUE(std::filesystem::exists(PROGRAM_FOLDER "/qvbf-make")) << "qvbf-make is not built";
    }
};

} // namespace

TEST_F(QvbfMakeTest, DescriptionBecomesABook)
{
    // The bytes need not be a real image, as they are only compared with what the book gives back.
    // The file has to exist before the program runs, because the description names it.
    ASSERT_TRUE(WriteFileBytes(WorkFolder() / "cover.png", "PNG-BYTES"));
    // The description is UTF-8 whatever the narrow literals of this program are.
    const std::string description = reinterpret_cast<const char *>(u8R"({
        "catalog": "目录\r\n第一章\t3",
        "paragraphs": [
            {"kind": "D", "style": "1", "text": "第一章"},
            {"kind": "D", "text": "中文 and Latin", "width": 12},
            {"kind": "I", "image": 0, "width": 640, "height": 480},
            {"kind": "P", "lineStart": "1", "text": "run"},
            {"kind": "B"},
            {"kind": "D", "text": "abcd", "textLength": 7, "place": "99"}
        ],
        "images": [{"file": "cover.png", "label": "x"}],
        "pageNumbers": [[0, 0, 0], [1, 4, 2]]
    })");
    ASSERT_TRUE(WriteFileBytes(WorkFolder() / "book.json", description));
    ASSERT_EQ(RunQvbfMake({"--out", WorkPath("book.qvbf"), "--from", WorkPath("book.json")}), 0);

    QVBF book;
    ASSERT_TRUE(book.Open(WorkPath("book.qvbf"), "id"));
    ASSERT_EQ(book.ParagraphCount(), 6);
    EXPECT_EQ(book.GetParagraphRecord(0)->style, '1');
    // The description gives no lineStart here, so this is the default. The default style 't' is
    // checked on paragraph 1 below.
    EXPECT_EQ(book.GetParagraphRecord(0)->lineStart, '0');
    EXPECT_EQ(book.GetParagraphRecord(0)->widthOrImage, 6); // three full-width characters
    EXPECT_EQ(std::u16string(book.GetParagraphText(0)), u"第一章");
    // The text would measure 14 cells, 4 for the two Chinese characters and 10 for the rest, so 12
    // shows that a given width is stored as it is.
    EXPECT_EQ(book.GetParagraphRecord(1)->widthOrImage, 12);
    EXPECT_EQ(book.GetParagraphRecord(1)->style, 't');
    EXPECT_EQ(std::u16string(book.GetParagraphText(1)), u"中文 and Latin");
    EXPECT_EQ(book.GetParagraphRecord(2)->kind, 'I');
    EXPECT_EQ(book.GetParagraphRecord(2)->ImageWidth(), 640);
    EXPECT_EQ(book.GetParagraphRecord(2)->ImageHeight(), 480);
    EXPECT_EQ(book.GetParagraphRecord(3)->lineStart, '1');
    EXPECT_EQ(book.GetParagraphRecord(4)->kind, 'B');
    // Four characters would make 8 bytes; the odd 7 shows that a given textLength is not
    // corrected.
    EXPECT_EQ(book.GetParagraphRecord(5)->textLength, 7);
    EXPECT_EQ(book.GetParagraphRecord(5)->TextOffset(), 99);
    const std::vector<uint8_t> image = book.GetImageData(0);
    EXPECT_EQ(std::string(image.begin(), image.end()), "PNG-BYTES");
    EXPECT_EQ(book.GetImageInfo(0)->Label(), "x");
    // The raw literal passes \r\n and \t on as JSON escapes, and the catalog read back has neither
    // the line end nor the tab.
    EXPECT_STREQ(book.GetCatalog(), "目录第一章3"); // stored in the system code page
    // The middle value of the second record, [1, 4, 2], is the paragraph.
    EXPECT_EQ(book.PageNoToParagraph(1), 4);
}

TEST_F(QvbfMakeTest, SyntheticBooksAreRepeatableAndReadable)
{
    ASSERT_EQ(RunQvbfMake({"--out", WorkPath("a.qvbf"), "--synthetic", "3000", "--seed", "5"}), 0);
    ASSERT_EQ(RunQvbfMake({"--out", WorkPath("b.qvbf"), "--synthetic", "3000", "--seed", "5"}), 0);
    ASSERT_EQ(RunQvbfMake({"--out", WorkPath("c.qvbf"), "--synthetic", "3000", "--seed", "6"}), 0);
    // Whole files are compared, so a time stamp or any other value that changes between runs would
    // fail this.
    EXPECT_EQ(ReadFileBytes(WorkPath("a.qvbf")), ReadFileBytes(WorkPath("b.qvbf")));
    EXPECT_NE(ReadFileBytes(WorkPath("a.qvbf")), ReadFileBytes(WorkPath("c.qvbf")));

    QVBF book;
    ASSERT_TRUE(book.Open(WorkPath("a.qvbf"), "id"));
    ASSERT_EQ(book.ParagraphCount(), 3000);
    EXPECT_GT(book.ImageCount(), 0);
    EXPECT_GT(book.PageNumberCount(), 0);
    std::string kinds;
    for (int32_t i = 0; i < book.ParagraphCount(); ++i)
    {
        const QvbfParagraphRecord *record = book.GetParagraphRecord(i);
        ASSERT_NE(record, nullptr);
        // Gathers each kind once, for the check after the loop that all six occur.
        if (kinds.find(record->kind) == std::string::npos)
            kinds += record->kind;
        if (record->kind == 'I')
        {
            // For an illustration widthOrImage is the image index, so this shows that the
            // reference leads to stored bytes.
            EXPECT_FALSE(book.GetImageData(record->widthOrImage).empty());
        }
        else if (record->kind != 'B')
        {
            // The string built from the pointer ends at the first zero unit, so equal sizes also
            // mean that no zero unit lies inside the text. The length is doubled because the
            // record counts bytes.
            EXPECT_EQ(std::u16string(book.GetParagraphText(i)).size() * 2, static_cast<size_t>(record->textLength));
        }
    }
    for (char kind : std::string("DSPRIB"))
        EXPECT_NE(kinds.find(kind), std::string::npos) << kind;
    EXPECT_STRNE(book.GetCatalog(), "");
    EXPECT_EQ(book.PageNoToParagraph(0), 0);
}

// Synthetic texts are written as plain text is, Latin never in full-width blocks; whole texts keep one
// paragraph per text, the mix the layout benchmark measures.
TEST_F(QvbfMakeTest, SyntheticTextsAreWrittenAsRunsOrWhole)
{
    ASSERT_EQ(RunQvbfMake({"--out", WorkPath("runs.qvbf"), "--synthetic", "800", "--seed", "5"}), 0);
    ASSERT_EQ(RunQvbfMake({"--out", WorkPath("whole.qvbf"), "--synthetic", "800", "--seed", "5", "--texts", "whole"}),
              0);
    // An unknown value for --texts must be refused, not replaced by a default.
    EXPECT_NE(RunQvbfMake({"--out", WorkPath("x.qvbf"), "--synthetic", "800", "--texts", "words"}), 0);
    for (const char *name : {"runs.qvbf", "whole.qvbf"})
    {
        SCOPED_TRACE(name);
        QVBF book;
        ASSERT_TRUE(book.Open(WorkPath(name), "id"));
        ASSERT_EQ(book.ParagraphCount(), 800);
        int32_t latinInFullWidth = 0;
        for (int32_t i = 0; i < book.ParagraphCount(); ++i)
        {
            const QvbfParagraphRecord *record = book.GetParagraphRecord(i);
            ASSERT_NE(record, nullptr);
            if (record->kind != kQvbfFullWidthBlock || book.GetParagraphText(i) == nullptr)
                continue;
            // Setting bit 0x20 folds upper case onto lower case: 'L' (0x4C) becomes 'l' (0x6C).
            // Digits and full-width characters do not count as Latin here.
            for (const char16_t *unit = book.GetParagraphText(i); *unit != 0; ++unit)
                if ((*unit | 0x20) >= u'a' && (*unit | 0x20) <= u'z')
                {
                    ++latinInFullWidth;
                    // Counts paragraphs, not letters.
                    break;
                }
        }
        // Both books use the same seed and size. Finding Latin in the whole texts shows that the
        // loop can detect it, which gives the zero for the runs its meaning.
        if (std::string(name) == "runs.qvbf")
            EXPECT_EQ(latinInFullWidth, 0);
        else
            EXPECT_GT(latinInFullWidth, 0);
    }
}

// Covers a kind of two letters, JSON that breaks off, an image file and a description that do not
// exist, a count that is not a number, and a missing --out.
TEST_F(QvbfMakeTest, BadInputFailsWithoutWritingABook)
{
    ASSERT_TRUE(WriteFileBytes(WorkFolder() / "bad.json", R"({"paragraphs": [{"kind": "DD"}]})"));
    ASSERT_TRUE(WriteFileBytes(WorkFolder() / "broken.json", R"({"paragraphs": [)"));
    ASSERT_TRUE(WriteFileBytes(WorkFolder() / "missing-image.json", R"({"images": [{"file": "nowhere.png"}]})"));
    EXPECT_NE(RunQvbfMake({"--out", WorkPath("x.qvbf"), "--from", WorkPath("bad.json")}), 0);
    EXPECT_NE(RunQvbfMake({"--out", WorkPath("x.qvbf"), "--from", WorkPath("broken.json")}), 0);
    EXPECT_NE(RunQvbfMake({"--out", WorkPath("x.qvbf"), "--from", WorkPath("missing-image.json")}), 0);
    EXPECT_NE(RunQvbfMake({"--out", WorkPath("x.qvbf"), "--from", WorkPath("absent.json")}), 0);
    EXPECT_NE(RunQvbfMake({"--out", WorkPath("x.qvbf"), "--synthetic", "many"}), 0);
    EXPECT_NE(RunQvbfMake({"--synthetic", "10"}), 0);
    // The runs that name an output share x.qvbf, so one check at the end covers them all.
    EXPECT_FALSE(std::filesystem::exists(WorkPath("x.qvbf")));
}
