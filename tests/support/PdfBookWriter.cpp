/*
 * Builds a PDF as a list of object bodies in which the position gives the object number, so the
 * order of the push_back calls in BookBytes has to match the references written into the text.
 * TextLine and PageContent produce the drawing operators of a page, PicturePixels and Deflated the
 * two shared images. BookBytes puts these together with the fonts and the outline and hands the
 * list to AssemblePdf. WriteBook stores the result in a file, and ExampleBook supplies ready
 * content for it.
 */
#include "tests/support/PdfBookWriter.h"

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <fstream>

namespace pdfbook
{
namespace
{

// Page sizes are in points, 72 to the inch: 8.5 by 11 inches with a margin of one inch.
constexpr int kPageWidth = 612;
constexpr int kPageHeight = 792;
constexpr int kMargin = 72;
// The 3:2 shape matches the 216 by 144 points PageContent draws it at; changing one alone would
// stretch the picture.
constexpr int kPictureWidth = 240; // pixels
constexpr int kPictureHeight = 160;

// Helvetica's advance widths of the characters 32 to 126, in thousandths of the font size.
constexpr short kHelveticaWidths[95] = {278,  278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
                                        556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
                                        1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
                                        667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
                                        333,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
                                        556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};

std::string Reference(int object)
{
    return std::to_string(object) + " 0 R";
}

// Fixed notation with two decimals, as PDF has no exponent form: 14 becomes "14.00".
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The Unicode code points of UTF-8 text; a broken sequence becomes U+FFFD.
std::vector<uint32_t> CodePoints(const std::string &utf8)
{
    std::vector<uint32_t> points;
    for (size_t i = 0; i < utf8.size();)
    {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A sequence cut off by the end of the text gives one replacement character and ends the
        // loop, so the bytes behind the text are not read.
        if (i + length > utf8.size())
        {
            points.push_back(0xFFFD);
            break;
        }
        // The mask keeps the lead byte's payload bits. For the bytes E7 A4 BA the length is 3 and
        // the mask 0x0F, leaving 7; the next two bytes add six bits each, giving U+793A.
        uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        points.push_back(code);
        i += length;
    }
    return points;
}

bool Printable(uint32_t code)
{
    return code >= 32 && code <= 126;
}

// One line drawn at (x, y): runs of printable ASCII in Helvetica (/F1), everything else in the Song font
// (/F2, UTF-16 codes, each a full em wide).
std::string TextLine(const std::string &utf8, double x, double y, double size)
{
    const std::vector<uint32_t> points = CodePoints(utf8);
    std::string content;
    for (size_t i = 0; i < points.size();)
    {
        // The first character decides the font of the run, which lasts until the kind changes:
        // "第1页" becomes three runs.
        const bool latin = Printable(points[i]);
        std::string run;
        double width = 0;
        for (; i < points.size() && Printable(points[i]) == latin; ++i)
        {
            const uint32_t code = points[i];
            if (latin)
            {
                // Parentheses and backslashes delimit or escape a PDF literal string, so each
                // needs a backslash in front. It adds nothing to the width.
                if (code == '(' || code == ')' || code == '\\')
                    run += '\\';
                run += static_cast<char>(code);
                // The table starts at the space, hence the 32. An "A" (65) is entry 33, 667, so at
                // size 14 it advances 9.338 points.
                width += kHelveticaWidths[code - 32] * size / 1000;
                continue;
            }
            auto unit = [&run](uint32_t value) {
                char digits[8];
                std::snprintf(digits, sizeof digits, "%04X", value);
                run += digits;
            };
            if (code >= 0x10000)
            {
                // Beyond U+FFFF a character takes two UTF-16 units: U+20000 becomes D840 DC00. It
                // still counts as one em of width below.
                unit(0xD800 + ((code - 0x10000) >> 10));
                unit(0xDC00 + ((code - 0x10000) & 0x3FF));
            }
            else
            {
                unit(code);
            }
            width += size;
        }
        // BT resets the text position, so every run is placed with absolute coordinates and x has
        // to carry the width of the runs before it.
        content += "BT /" + std::string(latin ? "F1 " : "F2 ") + Number(size) + " Tf " + Number(x) + " " + Number(y) +
                   " Td " + (latin ? "(" + run + ")" : "<" + run + ">") + " Tj ET\n";
        x += width;
    }
    return content;
}

// A landscape in RGB: a sky fading from the colour to white, a sun and two rows of hills.
std::string PicturePixels(unsigned colour, int variant)
{
    const double red = (colour >> 16) & 0xFF, green = (colour >> 8) & 0xFF, blue = colour & 0xFF;
    std::string pixels;
    pixels.reserve(static_cast<size_t>(kPictureWidth * kPictureHeight * 3));
    const double sunX = 60 + 120 * variant, sunY = 50;
    for (int y = 0; y < kPictureHeight; ++y)
    {
        for (int x = 0; x < kPictureWidth; ++x)
        {
            // The top row has fade 0 and shows the colour itself. Halfway down, a red of 47
            // becomes 255 - 208 * 0.5 = 151.
            const double fade = static_cast<double>(y) / kPictureHeight;
            double r = 255 - (255 - red) * (1 - fade), g = 255 - (255 - green) * (1 - fade),
                   b = 255 - (255 - blue) * (1 - fade);
            if (std::hypot(x - sunX, y - sunY) < 22)
                r = 250, g = 200, b = 60;
            const double far = 105 + 18 * std::sin((x + 40 * variant) / 23.0);
            const double near = 130 + 12 * std::sin((x + 17 * variant) / 15.0 + 1);
            // Rows count downwards, so a larger y lies below the crest. The near hills are tested
            // first because they cover the far ones where both apply.
            if (y > near)
                r = 40, g = 110, b = 60;
            else if (y > far)
                r = 90, g = 150, b = 100;
            // The step through unsigned char matters: converting a double above 127 straight to a
            // signed char is undefined.
            pixels += static_cast<char>(static_cast<unsigned char>(r));
            pixels += static_cast<char>(static_cast<unsigned char>(g));
            pixels += static_cast<char>(static_cast<unsigned char>(b));
        }
    }
    return pixels;
}

// Returns a zlib stream, the form /FlateDecode expects. compressBound gives room for the worst
// case and compress2 sets size to the real length. Even empty data deflates to some bytes, so an
// empty result means failure.
std::string Deflated(const std::string &data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.data()),
                  static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK)
        return std::string();
    out.resize(size);
    return out;
}

std::string PageContent(const Page &page)
{
    std::string content = TextLine(page.heading, kMargin, kPageHeight - 96, 24);
    // PDF measures y from the bottom of the page, so lines move down by subtracting. After four
    // lines y is 652 - 88 = 564, and the pictures' lower edge is at 400.
    double y = kPageHeight - 140;
    for (const std::string &line : page.lines)
    {
        content += TextLine(line, kMargin, y, 14);
        y -= 22;
    }
    const double pictureHeight = 144, pictureWidth = 216;
    // Capped at two because the pages name only /Im1 and /Im2. The second picture starts at 72 +
    // 236 = 308 and ends at 524, inside the right margin.
    for (int k = 0; k < std::min(page.pictures, 2); ++k)
        content += "q " + Number(pictureWidth) + " 0 0 " + Number(pictureHeight) + " " +
                   Number(kMargin + k * (pictureWidth + 20)) + " " + Number(y - 20 - pictureHeight) + " cm /Im" +
                   std::to_string(k + 1) + " Do Q\n";
    return content;
}

} // namespace

std::string BookBytes(const Book &book, std::string &error)
{
    // Objects: 1 catalogue, 2 page tree, 3 Helvetica, 4 Song font, 5 its CID font, 6 its descriptor,
    // 7 and 8 the pictures, 9 document information, 10 outline root, then a page and its content per page,
    // then one object per outline entry.
    const int firstPage = 11;
    const int pageCount = static_cast<int>(book.pages.size());
    std::vector<std::string> objects;
    // Without entries the catalogue leaves the outline out, but object 10 is still made so that
    // the numbers after it hold.
    objects.push_back("<< /Type /Catalog /Pages 2 0 R" +
                      (book.outline.empty() ? std::string() : " /Outlines 10 0 R /PageMode /UseOutlines") + " >>");
    std::string kids;
    // Page k (0-based) is object 11 + 2k and its content 12 + 2k. Three pages take 11 to 16, and
    // the outline entries start at 17.
    for (int k = 0; k < pageCount; ++k)
        kids += Reference(firstPage + 2 * k) + " ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    objects.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UTF16-H "
                      "/DescendantFonts [5 0 R] >>");
    objects.push_back("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo << /Registry "
                      "(Adobe) /Ordering (GB1) /Supplement 4 >> /FontDescriptor 6 0 R /DW 1000 >>");
    objects.push_back("<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [-25 -254 1000 880] "
                      "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 880 /StemV 93 >>");
    for (int variant = 0; variant < 2; ++variant)
    {
        const std::string pixels = Deflated(PicturePixels(book.colour, variant));
        if (pixels.empty())
        {
            error = "the pictures could not be compressed";
            return std::string();
        }
        objects.push_back(testsupport::PdfStream(
            "/Type /XObject /Subtype /Image /Width " + std::to_string(kPictureWidth) + " /Height " +
                std::to_string(kPictureHeight) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
            pixels));
    }
    objects.push_back("<< /Title " + testsupport::PdfTextString(book.title) + " /Author " +
                      testsupport::PdfTextString(book.author) + " /Producer (pdfbook) >>");
    // Holds the place of object 10, so that the first page pushed next becomes object 11.
    objects.push_back(""); // the outline root, below
    for (int k = 0; k < pageCount; ++k)
    {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kPageWidth) + " " +
                          std::to_string(kPageHeight) +
                          "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> /XObject << /Im1 7 0 R /Im2 8 0 R >> >> "
                          "/Contents " +
                          Reference(firstPage + 2 * k + 1) + " >>");
        objects.push_back(testsupport::PdfStream("", PageContent(book.pages[static_cast<size_t>(k)])));
    }
    for (const testsupport::PdfOutlineEntry &entry : book.outline)
    {
        // Entry pages are 0-based; checking them here keeps the lambda below from giving the
        // number of an object that is no page.
        if (entry.page < 0 || entry.page >= pageCount)
        {
            error = "the outline entry \"" + entry.title + "\" leads to no page";
            return std::string();
        }
    }
    std::vector<std::string> items = testsupport::PdfOutlineObjects(book.outline, 10, firstPage + 2 * pageCount,
                                                                    [&](int page) { return firstPage + 2 * page; });
    // Index 9 is object 10. The first item is the root, and the rest follow the pages in the order
    // their numbers were given out.
    objects[9] = items.front();
    objects.insert(objects.end(), items.begin() + 1, items.end());

    return testsupport::AssemblePdf(objects, "/Info 9 0 R");
}

bool WriteBook(const Book &book, const std::string &path, std::string &error)
{
    // The bytes are made before the file is opened, so a book that cannot be built leaves an
    // existing file as it was.
    const std::string pdf = BookBytes(book, error);
    if (pdf.empty())
        return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // The flush brings out errors, such as a full disk, that buffering would hide until after the
    // return.
    if (!file.write(pdf.data(), static_cast<std::streamsize>(pdf.size())) || !file.flush())
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

Book ExampleBook(int pageCount, const std::string &marker)
{
    Book book;
    book.title = "Example book 示例图书";
    book.author = "pdfbook";
    for (int k = 1; k <= pageCount; ++k)
    {
        const std::string number = std::to_string(k);
        // The remainder test gives a picture to pages 1, 4, 7 and so on.
        book.pages.push_back(Page{marker + " " + number,
                                  {"This is page " + number + " of a book the tests write themselves.",
                                   "It has lines of text, pictures and an outline.",
                                   "这是第" + number + "页，中文文字。", "Search word: lighthouse"},
                                  k % 3 == 1 ? 1 : 0});
        // The outline counts pages from 0, hence k - 1. The section is added right after its
        // chapter, since entries run depth first.
        book.outline.push_back({"Chapter " + number, k - 1, 0});
        if (k == 1)
            book.outline.push_back({"第一节 Section", 0, 1});
    }
    return book;
}

} // namespace pdfbook
