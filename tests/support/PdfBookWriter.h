#pragma once

// Writes illustrated PDF books by hand, without the PDF engine, for tests and the demonstration library:
// letter pages of Latin and Chinese text lines, drawn pictures and an outline. Latin text is set in
// Helvetica and Chinese text in the standard Song font of the Adobe-GB1 collection, neither embedded (the
// engine brings both), so a book stays small.

#include "tests/support/TestPdf.h"

#include <string>
#include <vector>

namespace pdfbook
{

struct Page
{
    std::string heading;            // UTF-8, drawn large at the top
    std::vector<std::string> lines; // UTF-8, one line each, not wrapped
    int pictures = 0;               // drawn pictures below the text (0 to 2)
};

struct Book
{
    std::string title;  // the document's /Title
    std::string author; // the document's /Author
    std::vector<Page> pages;
    std::vector<testsupport::PdfOutlineEntry> outline; // depth first, as testsupport::MakeTextPdf takes it
    unsigned colour = 0x2f5d8c;                        // the pictures' main colour (RGB)
};

// The bytes of the book's PDF file; empty with the reason when the book cannot be written (an outline
// entry leading to no page).
std::string BookBytes(const Book &book, std::string &error);
// Writes the book to path (UTF-8); false with the reason when the engine refused.
bool WriteBook(const Book &book, const std::string &path, std::string &error);

// A book of pageCount pages: page k (1-based) is headed "<marker> k" and holds a few lines of English
// and Chinese text; the first page and every third page after it hold a picture, and the outline has
// one chapter per page with a section below the first.
Book ExampleBook(int pageCount, const std::string &marker = "Page");

} // namespace pdfbook
