#pragma once

// The PDF the reading journeys read: letter pages whose text runs over two lines ("Page k reads this" /
// "text slowly"), the word "Nebula" on page 4 only, the word "Quasar" near the foot of page 5 only, and
// a small picture on page 2, so that contents, search, excerpts, marks and the picture menu each have
// something of their own to find.

#include "tests/support/TestPdf.h"

#include <QPointF>
#include <QRectF>

#include <string>
#include <vector>

namespace readertest
{

inline constexpr int kJourneyPages = 6;
inline constexpr int kJourneySearchPage = 4;
inline constexpr int kJourneyLowHitPage = 5;
inline constexpr int kJourneyPicturePage = 2;
// The picture of page 2 in page space (points, y downwards): 200 x 100 at (72, 292).
inline const QRectF kJourneyPicture(72, 292, 200, 100);

inline std::string MakeJourneyPdf()
{
    // Objects: 1 catalogue, 2 page tree, 3 font, 4 picture, then a page and its content per page.
    const int firstPage = 5;
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int k = 0; k < kJourneyPages; ++k)
        kids += std::to_string(firstPage + 2 * k) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kJourneyPages) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // 16 x 16 pixels (smaller pictures are not offered) in four coloured quarters, drawn large.
    std::string pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const int quarter = (y / 8) * 2 + x / 8;
            pixels += static_cast<char>(quarter == 0 || quarter == 3 ? 0xFF : 0x00);
            pixels += static_cast<char>(quarter == 1 || quarter == 3 ? 0xFF : 0x00);
            pixels += static_cast<char>(quarter == 2 ? 0xFF : 0x00);
        }
    objects.push_back(testsupport::PdfStream(
        "/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8", pixels));
    for (int k = 1; k <= kJourneyPages; ++k)
    {
        const std::string number = std::to_string(k);
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                          "/XObject << /Im1 4 0 R >> >> /Contents " +
                          std::to_string(firstPage + 2 * (k - 1) + 1) + " 0 R >>");
        std::string content = "BT /F1 24 Tf 72 700 Td (Page " + number + " reads this) Tj 0 -40 Td (text slowly) Tj ET";
        if (k == kJourneySearchPage)
            content += " BT /F1 24 Tf 72 560 Td (Nebula rises) Tj ET";
        if (k == kJourneyLowHitPage)
            content += " BT /F1 24 Tf 72 60 Td (Quasar sets) Tj ET";
        if (k == kJourneyPicturePage)
            content += " q 200 0 0 100 72 400 cm /Im1 Do Q";
        objects.push_back(testsupport::PdfStream("", content));
    }
    return testsupport::AssemblePdf(objects);
}

} // namespace readertest
