#pragma once

// Hand-made PDFs for the reader's PDF engine tests, written with the test support's PDF assembler, and
// the way tests open them.

#include "reader/engine/PdfDocument.h"
#include "tests/support/PdfBookWriter.h"
#include "tests/support/PdfSamples.h"
#include "tests/support/TestPdf.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace pdffixtures
{

using testsupport::PdfStream;

// A catalogue (object 1) over the given objects, numbered from 2.
inline std::string pdfOf(const std::vector<std::string> &objects)
{
    std::vector<std::string> all{"<< /Type /Catalog /Pages 2 0 R >>"};
    all.insert(all.end(), objects.begin(), objects.end());
    return testsupport::AssemblePdf(all);
}

// One page of 600 x 800 points with the given content and resources.
inline std::string onePage(const std::string &content, const std::string &resources,
                           const std::vector<std::string> &more = {})
{
    std::vector<std::string> objects{"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources " + resources +
                                         " /Contents 4 0 R >>",
                                     PdfStream("", content)};
    objects.insert(objects.end(), more.begin(), more.end());
    return pdfOf(objects);
}

inline std::string standardFonts()
{
    return "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
           "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> "
           "/F3 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>";
}

// Opens the bytes, which the caller keeps alive.
inline std::unique_ptr<PdfDocument> open(const std::string &bytes, QString *error = nullptr)
{
    return PdfDocument::openMemory(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), error);
}

// The bytes of the writer's example book of pageCount illustrated pages.
inline std::string exampleBook(int pageCount, const std::string &marker = "Page")
{
    std::string error;
    return pdfbook::BookBytes(pdfbook::ExampleBook(pageCount, marker), error);
}

// A real-world file of the samples folder (tests of real-world input only).
inline QString sample(const char *name)
{
    return QString::fromStdString(testsupport::PdfSample(name));
}

} // namespace pdffixtures
