#pragma once

// Small PDF files made by the tests themselves, and a reader that tells what a PDF holds, both written
// directly against the PDF engine so that they do not depend on the code under test.

#include <string>
#include <vector>

namespace testpdf
{

struct OutlineEntry
{
    std::string title; // UTF-8
    int page = 0;      // 0-based page of the destination
    int level = 0;     // 0 for top-level items, 1 for their children, ...

    bool operator==(const OutlineEntry &) const = default;
};

// A PDF of pageCount pages of 612 x 792 points; page k (1-based) shows the text "<marker> k". With
// compress false the content streams are left uncompressed.
std::vector<unsigned char> MakePdf(int pageCount, const std::vector<OutlineEntry> &outline = {},
                                   const std::string &marker = "Page", bool compress = false);
bool WritePdf(const std::string &path, const std::vector<unsigned char> &bytes);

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

// The page texts "<marker> first" .. "<marker> last".
std::vector<std::string> PageTexts(int first, int last, const std::string &marker = "Page");

} // namespace testpdf
