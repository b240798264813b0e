// Every real-world PDF converted through the exports as the reader's platform does it, read back part
// by part and as the whole book, and checked against the source page by page; the parts must also pass
// other readers' checks (qpdf, poppler) without a warning or a repair.

#include "tests/Folvex/FolvexLibrary.h"

#include "tests/EBookLib/TestPdf.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace
{

using folvextest::ContainerExports;

struct RealSample
{
    std::filesystem::path path;
    testpdf::PdfInfo source; // as the PDF engine reads the original

    // The conversion refuses a PDF that needs a password, and one in which the engine finds no page
    // (a damaged file whose page tree is gone).
    bool Refused() const
    {
        return path.filename().string().find("-password") != std::string::npos || source.pageCount == 0;
    }
};

// Every sample with what it holds, read once for every test of the process.
const std::vector<RealSample> &RealSamples()
{
    static const std::vector<RealSample> samples = [] {
        std::vector<std::filesystem::path> paths;
        for (const auto &entry : std::filesystem::directory_iterator(PDF_SAMPLES_FOLDER))
            if (entry.path().extension() == ".pdf")
                paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        std::vector<RealSample> read;
        for (const std::filesystem::path &path : paths)
            read.push_back({path, testpdf::ReadPdfFile(path.string())});
        return read;
    }();
    return samples;
}

// Runs a program found on PATH with its arguments, stdout and stderr into output; its exit status, or
// -1 when it cannot be started.
int RunTool(const std::vector<std::string> &arguments, const std::string &outputPath, std::string &output)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = 0;
    const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    output = testsupport::ReadFileBytes(outputPath);
    return WEXITSTATUS(status);
}

bool HaveTool(const std::string &name, const std::string &scratch)
{
    std::string output;
    return RunTool({name, name == "qpdf" ? "--version" : "-v"}, scratch, output) == 0;
}

class RealSampleContainersTest : public testsupport::IsolatedTest, protected ContainerExports
{
protected:
    void SetUp() override
    {
        testsupport::IsolatedTest::SetUp();
        if (!std::filesystem::exists(PDF_SAMPLES_FOLDER))
            GTEST_SKIP() << "no real-world PDF samples in " << PDF_SAMPLES_FOLDER;
        ASSERT_TRUE(m_folvex.IsLoaded()) << m_folvex.Error();
    }

    // The buffer's bytes; the buffer is released.
    std::vector<unsigned char> Take(char *buffer, int length)
    {
        std::vector<unsigned char> bytes;
        if (buffer && length > 0)
            bytes.assign(buffer, buffer + length);
        if (buffer)
            m_freeBuffer(buffer);
        return bytes;
    }

    // Converts the sample; the bytes of its single part.
    std::vector<unsigned char> Convert(const RealSample &sample)
    {
        const std::string book = WorkPath("book.ebk");
        EXPECT_EQ(m_convert(sample.path.c_str(), book.c_str(), "", "title=sample"), 1);
        EXPECT_EQ(m_pageCount(book.c_str(), 0, 0), sample.source.pageCount);
        int length = -1;
        char *bytes = m_partBuffer(book.c_str(), 0, &length);
        return Take(bytes, length);
    }

    // Converts the sample and checks its part and the whole book against the source, page by page.
    void ConvertAndCompare(const RealSample &sample)
    {
        const testpdf::PdfInfo fromPart = testpdf::ReadPdf(Convert(sample));
        ASSERT_TRUE(fromPart.opened) << "part: " << fromPart.error;
        EXPECT_EQ(fromPart.pageTexts, sample.source.pageTexts) << "part";
        EXPECT_EQ(fromPart.outline, sample.source.outline) << "part";

        int length = -1;
        char *bytes = m_wholeBuffer(WorkPath("book.ebk").c_str(), &length);
        const testpdf::PdfInfo fromWhole = testpdf::ReadPdf(Take(bytes, length));
        ASSERT_TRUE(fromWhole.opened) << "whole book: " << fromWhole.error;
        EXPECT_EQ(fromWhole.pageTexts, sample.source.pageTexts) << "whole book";
        EXPECT_EQ(fromWhole.outline, sample.source.outline) << "whole book";
    }

};

// Twice over, in one process: what was converted before must not change what comes out.
TEST_F(RealSampleContainersTest, EverySampleComesBackWholeFromItsPartAndAsTheWholeBook)
{
    int converted = 0;
    for (int round = 1; round <= 2; ++round)
    {
        for (const RealSample &sample : RealSamples())
        {
            SCOPED_TRACE(sample.path.filename().string() + " round " + std::to_string(round));
            if (sample.Refused())
            {
                // Refused, and no book is left behind.
                EXPECT_EQ(m_convert(sample.path.c_str(), WorkPath("refused.ebk").c_str(), "", ""), -2);
                EXPECT_FALSE(std::filesystem::exists(WorkPath("refused.ebk")));
                continue;
            }
            ASSERT_TRUE(sample.source.opened) << sample.source.error;
            ConvertAndCompare(sample);
            ++converted;
        }
    }
    EXPECT_GE(converted, 2 * 29);
}

TEST_F(RealSampleContainersTest, EveryPartPassesQpdfAndPopplerWithoutWarnings)
{
    const std::string scratch = WorkPath("tool-output.txt");
    if (!HaveTool("qpdf", scratch) || !HaveTool("pdfinfo", scratch))
        GTEST_SKIP() << "qpdf or poppler's pdfinfo is not installed";
    for (const RealSample &sample : RealSamples())
    {
        SCOPED_TRACE(sample.path.filename().string());
        if (sample.Refused())
            continue;
        const std::vector<unsigned char> part = Convert(sample);
        const std::string partPath = WorkPath("part.pdf");
        ASSERT_TRUE(testsupport::WriteFileBytes(partPath, std::string(part.begin(), part.end())));

        std::string output;
        EXPECT_EQ(RunTool({"qpdf", "--check", partPath}, scratch, output), 0) << output;
        EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
        EXPECT_NE(output.find("File is linearized"), std::string::npos) << output;
        EXPECT_NE(output.find("No syntax or stream encoding errors found"), std::string::npos) << output;

        // poppler says so when it cannot use the cross-reference data and rebuilds it from the objects.
        // (Complaints about the source's own content, such as a form without fields, may remain.)
        EXPECT_EQ(RunTool({"pdfinfo", partPath}, scratch, output), 0) << output;
        EXPECT_EQ(output.find("XRef"), std::string::npos) << output;
        EXPECT_EQ(output.find("xref"), std::string::npos) << output;
        EXPECT_EQ(output.find("reconstruct"), std::string::npos) << output;
        EXPECT_NE(output.find("Optimized:       yes"), std::string::npos) << output;
        EXPECT_NE(output.find("Pages:           " + std::to_string(sample.source.pageCount) + "\n"),
                  std::string::npos)
            << output;
    }
}

} // namespace
