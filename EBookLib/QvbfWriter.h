#pragma once

// Writes a QVBF book. The writer pulls the book's parts from a source one at a time, in the order the
// file stores them, so a source may make paragraphs and images on demand (a saved book reads them from
// its own file, a generated book computes them). The file is written beside the target and renamed onto
// it only when every byte was written, so a failed write never leaves a partial book under the target
// name.

#include "EBookLib/Qvbf.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One paragraph as the writer stores it.
struct QvbfWriterParagraph
{
    // Kind, style, line start, width or image and text length are stored as given. For an illustration
    // the place holds width and height; for every other kind the writer puts its text where it likes
    // and stores that offset.
    QvbfParagraphRecord record;
    // The text; exactly record.textLength bytes of it are stored (zeros when it is shorter).
    std::u16string text;
    // When set, stored as the place field instead of the one the writer computes (at most 15 bytes).
    bool overridePlace = false;
    std::string placeText;
};

struct QvbfWriterImage
{
    std::array<char, kQvbfLabelSize> label{};
    std::vector<uint8_t> bytes;
};

class QvbfWriteSource
{
public:
    virtual ~QvbfWriteSource() = default;

    virtual int16_t PageNumberCount() = 0;
    virtual int32_t ParagraphCount() = 0;
    virtual int32_t ImageCount() = 0;
    // Each call below answers false with error set when the part cannot be given; the write then fails.
    // The catalogue, in the system code page.
    virtual bool Catalog(std::string &text, std::string &error) = 0;
    virtual bool Paragraph(int32_t index, QvbfWriterParagraph &paragraph, std::string &error) = 0;
    virtual bool Image(int32_t index, QvbfWriterImage &image, std::string &error) = 0;
    // The printed-page records as stored: 12 bytes each.
    virtual bool PageNumberTable(std::string &bytes, std::string &error) = 0;
};

// A whole book held in memory.
struct QvbfBookContent
{
    std::string catalog; // system code page
    std::vector<QvbfWriterParagraph> paragraphs;
    std::vector<QvbfWriterImage> images;
    std::vector<QvbfPageNumberEntry> pageNumbers;
    // The header's printed-page count; the number of records when not set.
    std::optional<int16_t> pageNumberCount;
};

class QvbfMemorySource : public QvbfWriteSource
{
public:
    explicit QvbfMemorySource(const QvbfBookContent &content) : m_content(content) {}

    int16_t PageNumberCount() override;
    int32_t ParagraphCount() override;
    int32_t ImageCount() override;
    bool Catalog(std::string &text, std::string &error) override;
    bool Paragraph(int32_t index, QvbfWriterParagraph &paragraph, std::string &error) override;
    bool Image(int32_t index, QvbfWriterImage &image, std::string &error) override;
    bool PageNumberTable(std::string &bytes, std::string &error) override;

private:
    const QvbfBookContent &m_content;
};

class QvbfWriter
{
public:
    // Writes the book the source gives to path (system code page). False with LastError() on failure.
    bool Write(const std::string &path, QvbfWriteSource &source);
    bool Write(const std::string &path, const QvbfBookContent &content);
    const std::string &LastError() const { return m_lastError; }

private:
    std::string m_lastError;
};

// True for a character that takes a full-width cell (Chinese, Japanese and Korean text, full-width forms).
bool QvbfIsFullWidth(char16_t unit);

// Display width of a text in half-width cells: a full-width character counts 2, any other 1.
int32_t QvbfDisplayWidth(std::u16string_view text);
