#pragma once

// Small QVBF books made by the tests themselves through the library's writer.

#include "EBookLib/Qvbf.h"

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// How test failures print a page start.
inline std::ostream &operator<<(std::ostream &out, const QvbfPageStart &start)
{
    return out << "(" << start.paragraphIndex << "," << start.charIndex << ")";
}

namespace testfixture
{

struct FixtureParagraph
{
    QvbfParagraphRecord record;
    std::u16string text;
};

struct FixtureBook
{
    std::string catalog;
    std::vector<FixtureParagraph> paragraphs;
    std::vector<std::string> images;
    // Printed-page records (leading, paragraph, trailing). A book needs at least one record to have
    // readable sections, so an empty list is written as one record for paragraph 0.
    std::vector<std::array<int32_t, 3>> pageNumbers;
};

// A text paragraph ('D', 'S', 'P', 'R', 'B' or any kind) with its width field; width -1 computes the
// display width of the text (full-width characters count 2).
FixtureParagraph Text(char kind, char style, char lineStart, const std::u16string &text, int32_t width = -1);
// A 'D' paragraph whose width field is given and whose text is count copies of one character.
FixtureParagraph Block(char kind, char style, char lineStart, int32_t widthField, char16_t character = u'字');
FixtureParagraph Illustration(int32_t image, int32_t width, int32_t height);
FixtureParagraph PageBreak();

bool WriteBook(const std::string &path, const FixtureBook &book);

// Bytes that start like a PNG file, distinct for each seed.
std::string PngBytes(int seed);
// A book with a few paragraphs and the given images.
bool WriteImageBook(const std::string &path, const std::vector<std::string> &images);

} // namespace testfixture
