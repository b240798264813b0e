#pragma once

// What a PDF holds, read directly with the PDF engine so that it does not depend on the code under test,
// and the shared hand-written test PDFs in the form the PDF classes take.

#include "tests/support/TestPdf.h"

#include <string>
#include <vector>

namespace testpdf
{

using OutlineEntry = testsupport::PdfOutlineEntry;
using testsupport::PageTexts;

// The bytes of testsupport::MakeTextPdf.
inline std::vector<unsigned char> MakePdf(int pageCount, const std::vector<OutlineEntry> &outline = {},
                                          const std::string &marker = "Page")
{
    const std::string pdf = testsupport::MakeTextPdf(pageCount, outline, marker);
    return std::vector<unsigned char>(pdf.begin(), pdf.end());
}

struct PdfInfo
{
    bool opened = false;
    std::string error;
    int pageCount = 0;
    std::vector<std::string> pageTexts; // text of every page, trimmed
    std::vector<OutlineEntry> outline;  // depth first
};

PdfInfo ReadPdf(const void *data, size_t length);
PdfInfo ReadPdf(const std::vector<unsigned char> &bytes);
PdfInfo ReadPdfFile(const std::string &path);

} // namespace testpdf
