/*
 * Covers the export of a container to an online file and the lookup of page images in it. A test
 * makes a PDF, turns it into a container with DBF2EBK, and passes that to EBK2Online; the position
 * exports then give the offset and length at which an image's bytes lie in the result. Other tests
 * check the temporary folder used during the export, the error codes, and pages too costly to
 * draw. The library is loaded once for the process, so the one test that opens a log runs that
 * part in a child.
 */
#include "tests/Folvex/FolvexLibrary.h"

#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

using folvextest::FolvexLibrary;

class OnlineExportsTest : public testsupport::IsolatedTest
{
protected:
    FolvexLibrary &folvex = FolvexLibrary::Shared();

    // A container converted from a PDF of pages of different sizes.
    std::string MakeContainer(const std::string &name)
    {
        const std::string pdf = WorkPath(name + ".pdf");
        // EXPECT is used because gtest's ASSERT macros only work in functions returning void.
        // Neighbouring pages differ in size, so their images can be told apart; the first and last
        // pages share a size.
        EXPECT_TRUE(testsupport::WriteFileBytes(
            pdf, testsupport::MakeSizedPdf({{612, 792}, {200, 300}, {1000, 800}, {300, 200}, {612, 792}})));
        const std::string container = WorkPath(name + ".ebk");
        EXPECT_EQ(FOLVEX_BIND(folvex, DBF2EBK)(pdf.c_str(), container.c_str(), nullptr, "title=Online&isbn=1"), 1);
        return container;
    }
};

bool IsJpeg(const std::string &bytes)
{
    // The length test comes first, so the indexing from the end can't run below zero. FF D8 opens
    // a JPEG and FF D9 closes it.
    return bytes.size() > 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 &&
           static_cast<unsigned char>(bytes[bytes.size() - 2]) == 0xFF &&
           static_cast<unsigned char>(bytes[bytes.size() - 1]) == 0xD9;
}

} // namespace

TEST_F(OnlineExportsTest, EveryPageImageIsFoundByItsPosition)
{
    const std::string container = MakeContainer("book");
    const std::string online = WorkPath("book.online");
    ASSERT_EQ(FOLVEX_BIND(folvex, EBK2Online)(container.c_str(), online.c_str()), 1);
    EXPECT_EQ(FOLVEX_BIND(folvex, GetEBKPageCount)(online.c_str(), 0, 0), 5);

    const std::string bytes = testsupport::ReadFileBytes(online);
    auto position4 = FOLVEX_BIND(folvex, GetPageImgPosition4);
    auto position = FOLVEX_BIND(folvex, GetPageImgPosition);
    std::string previous;
    for (int page = 0; page < 5; ++page)
    {
        // Neither -1 can pass the checks below, so a lookup that writes nothing is noticed.
        int64_t offset = -1;
        int length = -1;
        position4(online.c_str(), page, &offset, &length);
        ASSERT_GT(offset, 0) << page;
        ASSERT_GT(length, 0) << page;
        // Both values are known to be positive here, so the casts keep them; adding in 64 bits
        // keeps the sum from overflowing. The check must come before substr, which throws when the
        // offset lies past the end.
        ASSERT_LE(static_cast<uint64_t>(offset) + static_cast<uint64_t>(length), bytes.size()) << page;
        const std::string image = bytes.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
        EXPECT_TRUE(IsJpeg(image)) << page;
        EXPECT_NE(image, previous) << page;
        previous = image;

        int offset32 = -1;
        int length32 = -1;
        // The variant with an int offset must agree with the 64-bit one wherever the offset fits
        // in an int.
        position(online.c_str(), page, &offset32, &length32);
        EXPECT_EQ(offset32, static_cast<int>(offset));
        EXPECT_EQ(length32, length);
    }
}

TEST_F(OnlineExportsTest, PageImagesAreMadeOnlyInAPrivateFolderOfTheLibrarys)
{
    const std::string container = MakeContainer("book");
    // Relies on the isolated environment having set XDG_CACHE_HOME, since a path can't be built
    // from a null pointer.
    const std::filesystem::path temp = std::filesystem::path(std::getenv("XDG_CACHE_HOME")) / "Folvex" / "temp";
    auto export2Online = FOLVEX_BIND(folvex, EBK2Online);

    // A temporary folder open to everyone is narrowed to its owner before anything goes into it.
    std::filesystem::create_directories(temp);
    // Sets 0777 explicitly, because the mode given by create_directories depends on the umask.
    std::filesystem::permissions(temp, std::filesystem::perms::all);
    ASSERT_EQ(export2Online(container.c_str(), WorkPath("one.online").c_str()), 1);
    struct stat status;
    // lstat looks at the entry itself and would not follow a link to some other folder.
    ASSERT_EQ(::lstat(temp.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(temp)) << "the images of the export went with it";

    // A temporary folder that is a link elsewhere is not used.
    std::filesystem::remove_all(temp);
    const std::filesystem::path elsewhere = WorkFolder() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, temp);
    EXPECT_EQ(export2Online(container.c_str(), WorkPath("two.online").c_str()), -1);
    // Refusing the link also means that no image was written through it before the failure.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST_F(OnlineExportsTest, FailuresAndMissingFiles)
{
    auto ebk2Online = FOLVEX_BIND(folvex, EBK2Online);
    EXPECT_EQ(ebk2Online(WorkPath("missing.ebk").c_str(), WorkPath("out.online").c_str()), -1);
    EXPECT_EQ(ebk2Online(nullptr, WorkPath("out.online").c_str()), -1);
    const std::string container = MakeContainer("small");
    // The result tells the two sides apart: -1 above for an input that is missing or null, -3 for
    // an output that can't be created.
    EXPECT_EQ(ebk2Online(container.c_str(), WorkPath("no/such/folder/out.online").c_str()), -3);

    // A missing file, or a container without a page-image table, leaves the variables alone.
    int64_t offset = 77;
    int length = 88;
    FOLVEX_BIND(folvex, GetPageImgPosition4)(WorkPath("missing.online").c_str(), 0, &offset, &length);
    EXPECT_EQ(offset, 77);
    EXPECT_EQ(length, 88);
    int offset32 = 77;
    // This container never went through EBK2Online, so it has no page images to find.
    FOLVEX_BIND(folvex, GetPageImgPosition)(container.c_str(), 0, &offset32, &length);
    EXPECT_EQ(offset32, 77);
    EXPECT_EQ(length, 88);
}

TEST_F(OnlineExportsTest, APageThatWouldHoldTheEngineForMinutesFailsTheExport)
{
    // Forms drawing each other 2^26 times, and a pattern of cells a hundredth of a point wide: each page
    // gives up at its deadline, and the export answers its error instead of running on. A shading of 600
    // triangles each half the page, and a picture of 16000 x 16000 pixels, are refused before they are
    // drawn. A pattern of two-point cells, a shading of two triangles and a small picture are drawn.
    struct Case
    {
        const char *what;
        std::string pdf;
        // What EBK2Online must answer; the conversion before it has to succeed for each case.
        int result;
    };
    // The refused pattern, shading and picture each have a plain twin that differs only in size or
    // count, so a limit set too tight fails the test as well.
    const Case cases[] = {
        {"nested forms", testsupport::MakeNestedFormsPdf(26), -1},
        {"a fine pattern", testsupport::MakeTiledPdf("0.01"), -1},
        {"a plain pattern", testsupport::MakeTiledPdf("2"), 1},
        {"a shading of 600 triangles", testsupport::MakeMeshShadingPdf(4, 600), -1},
        {"a picture of 16000 x 16000 pixels", testsupport::MakeJpxPdf(16000, 16000), -1},
        {"a plain shading", testsupport::MakeMeshShadingPdf(4, 2), 1},
        {"a small picture", testsupport::MakeJpxPdf(64, 64), 1},
    };
    for (const Case &c : cases)
    {
        const std::string pdf = WorkPath("crafted.pdf");
        ASSERT_TRUE(testsupport::WriteFileBytes(pdf, c.pdf));
        const std::string container = WorkPath("crafted.ebk");
        // The cases share one path; without the removal, a container left by the previous case
        // could be taken for this one's.
        std::filesystem::remove(container);
        // A success here places the refusal in the export, where pages are drawn, and not in the
        // making of the container.
        ASSERT_EQ(FOLVEX_BIND(folvex, DBF2EBK)(pdf.c_str(), container.c_str(), nullptr, "title=Crafted"), 1) << c.what;
        EXPECT_EQ(FOLVEX_BIND(folvex, EBK2Online)(container.c_str(), WorkPath("crafted.online").c_str()), c.result)
            << c.what;
    }
}

TEST_F(OnlineExportsTest, PositionsAreLoggedOnceALogIsNamed)
{
    const std::string container = MakeContainer("logged");
    const std::string online = WorkPath("logged.online");
    ASSERT_EQ(FOLVEX_BIND(folvex, EBK2Online)(container.c_str(), online.c_str()), 1);
    const std::string logPath = WorkPath("positions.log");
    // Opening the log in the parent would leave it open in the shared library for later tests of
    // this process. The online file is made before the fork, so the child only has to look a page
    // up.
    const int code = folvextest::RunInFreshProcess([&](FolvexLibrary &library) {
        if (FOLVEX_BIND(library, CreateLogFile)(logPath.c_str()) != 0)
            return 1;
        int64_t offset = 0;
        int length = 0;
        FOLVEX_BIND(library, GetPageImgPosition4)(online.c_str(), 1, &offset, &length);
        return length > 0 ? 0 : 2;
    });
    ASSERT_EQ(code, 0);
    EXPECT_NE(testsupport::ReadFileBytes(logPath).find("位置："), std::string::npos);
}
