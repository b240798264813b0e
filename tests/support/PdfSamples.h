#pragma once

// The folder of real-world PDF files beside the checkout, outside the repository. Only tests whose point
// is real-world input read it; they skip with one line when it or their file is absent. The environment
// variable PDF_SAMPLES_FOLDER names another folder for a run ("" or a missing folder: none).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport
{

inline std::string PdfSamplesFolder()
{
    const char *given = std::getenv("PDF_SAMPLES_FOLDER");
    return given ? std::string(given) : std::string(PDF_SAMPLES_FOLDER);
}

// The path of one sample file of the folder.
inline std::string PdfSample(const std::string &name)
{
    return PdfSamplesFolder() + "/" + name;
}

} // namespace testsupport

// Skips the running test, with its reason, when the samples folder is absent (name "") or lacks the file.
#define SKIP_WITHOUT_PDF_SAMPLE(name)                                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        const std::string samplePath_ =                                                                                \
            std::string(name).empty() ? testsupport::PdfSamplesFolder() : testsupport::PdfSample(name);                \
        if (!std::filesystem::exists(samplePath_))                                                                     \
            GTEST_SKIP() << "real-world PDF sample absent: " << samplePath_;                                           \
    } while (false)
