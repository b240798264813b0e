// Documents of very many small objects, whose linearizing would take memory far past the engine's
// ceiling (qpdf holds every object parsed): the conversion refuses them as needing more memory than the
// ceiling allows, before anything is written.
#include "EBookLib/EBook.h"
#include "EBookLib/PdfDocument.h"
#include "tests/support/HostilePdf.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/PeakMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace
{

class ObjectCountCeilingTest : public testsupport::IsolatedTest
{
};

} // namespace

TEST_F(ObjectCountCeilingTest, AConversionOfMoreObjectsThanTheCeilingHoldsIsRefusedWithoutTakingTheMemory)
{
    struct Case
    {
        const char *what;
        testsupport::ManyObjects how;
    };
    const Case cases[] = {{"in object streams", testsupport::ManyObjects::InObjectStreams},
                          {"stored plainly", testsupport::ManyObjects::Plain}};
    for (const Case &c : cases)
    {
        const std::string path = WorkPath("many.pdf");
        {
            const std::string pdf = testsupport::MakeManyObjectsPdf(600000, c.how);
            std::ofstream(path, std::ios::binary) << pdf;
        }
        testsupport::PeakResidentKiB(true);
        const std::int64_t before = testsupport::PeakResidentKiB();
        EXPECT_EQ(CEBook::ConvertPDF(path, WorkPath("many.ebk"), "", nullptr), -2) << c.what;
        // Opening the document's cross-reference costs some (more under the sanitizers); linearizing it would
        // have taken gigabytes.
        EXPECT_LT(testsupport::PeakResidentKiB() - before, 512 * 1024) << c.what;

        const auto document = CPdfDocument::CreateFromFileContents(path);
        ASSERT_NE(document, nullptr);
        try
        {
            document->SaveMemoryBuffer(CPdfDocument::kSaveLinearized);
            ADD_FAILURE() << c.what << ": linearized";
        }
        catch (const CPdfError &error)
        {
            EXPECT_TRUE(error.IsMemoryExhausted()) << c.what << ": " << error.what();
        }
    }
    // A book of ordinary size still converts.
    const std::string small = WorkPath("small.pdf");
    std::ofstream(small, std::ios::binary) << testsupport::MakeManyObjectsPdf(2000, testsupport::ManyObjects::InObjectStreams);
    EXPECT_EQ(CEBook::ConvertPDF(small, WorkPath("small.ebk"), "", nullptr), 1);
}
