#pragma once

// The text of a PDF page as lines of spans, copied out of MuPDF's structured text so that it stays valid
// whatever happens to the page afterwards, and the two ways the reader turns it into one text with one
// box per character.

#include <QList>
#include <QRectF>
#include <QString>

#include <mupdf/fitz.h>

struct PdfTextChar
{
    int code = 0;
    QRectF box; // page space: smaller corner, then width and height
};

class PdfTextSpan
{
public:
    PdfTextSpan() = default;
    explicit PdfTextSpan(QList<PdfTextChar> chars) : m_chars(std::move(chars)) {}

    int length() const { return static_cast<int>(m_chars.size()); }
    QRectF charBox(int i) const { return m_chars.at(i).box; }
    int charCode(int i) const { return m_chars.at(i).code; }
    // Each character's code as one UTF-16 unit.
    QString text() const;

private:
    QList<PdfTextChar> m_chars;
};

using PdfTextLine = QList<PdfTextSpan>;

// The lines of every text block of the page in order; image blocks are skipped.
QList<PdfTextLine> pdfTextLines(fz_stext_page *page);

// The box of a MuPDF character quad: x and y the smaller corner values, width and height the differences.
QRectF pdfCharBox(const fz_quad &quad);

// The text the document hands to search: spaces between spans, a line feed between lines of words (in
// place of a line's trailing space); Chinese lines run on without one.
QString documentPageText(const QList<PdfTextLine> &lines, QList<QRectF> &boxes);

// The text the page label selects in: as above, but every line ends in a line feed.
QString pageContentText(const QList<PdfTextLine> &lines, QList<QRectF> &boxes);
