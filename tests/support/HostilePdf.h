#pragma once

// Small PDF files, written by hand, whose few bytes would crash the PDF engine, hold it or exhaust its
// memory: a calculator function nested deeply, Type 3 fonts whose glyphs show the next font's glyphs, a
// JBIG2 picture declaring a huge page, and documents of very many small objects.

#include "tests/support/TestPdf.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

namespace testsupport
{

namespace hostile
{

inline std::string OnePage(const std::string &resources)
{
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << " + resources +
           " >> >>";
}

} // namespace hostile

// A page of 200 x 200 points filled in a separation colour whose tint is a PostScript calculator
// function of depth nested blocks (`true { true { } if } if` for two).
inline std::string MakeNestedCalculatorPdf(int depth)
{
    std::string code = "{ ";
    code.reserve(static_cast<size_t>(depth) * 14 + 8);
    for (int level = 0; level < depth; ++level)
        code += "true { ";
    for (int level = 0; level < depth; ++level)
        code += "} if ";
    code += "}";
    return AssemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        hostile::OnePage("/ColorSpace << /C [/Separation /Tint /DeviceGray 5 0 R] >>"),
                        PdfStream("", "/C cs 0.5 scn 0 0 200 200 re f"),
                        PdfStream("/FunctionType 4 /Domain [0 1] /Range [0 1]", code)});
}

// A page of 200 x 200 points showing one glyph, larger than the page, of the first of fonts Type 3 fonts:
// the glyph of each font shows the glyph of the next one repeats times over itself, and the last one's is
// a square. The page shows the fonts invisibly first, last to first, so that each is loaded before the one
// whose glyph shows it (the engine refuses to load a Type 3 font while it records another's glyphs).
// Drawing the page draws repeats^(fonts-1) squares.
inline std::string MakeNestedType3Pdf(int fonts, int repeats)
{
    std::string names;
    std::string content = "BT 3 Tr ";
    for (int font = fonts - 1; font >= 0; --font)
    {
        names += "/F" + std::to_string(font) + " " + std::to_string(5 + 2 * font) + " 0 R ";
        if (font > 0)
            content += "/F" + std::to_string(font) + " 1 Tf (a) Tj ";
    }
    content += "0 Tr /F0 1000 Tf 0 0 Td (a) Tj ET";
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     hostile::OnePage("/Font << " + names + ">>"), PdfStream("", content)};
    const std::string shown(static_cast<size_t>(repeats), 'a');
    for (int font = 0; font < fonts; ++font)
    {
        const int object = 5 + 2 * font;
        const bool last = font + 1 == fonts;
        objects.push_back("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                          "/CharProcs << /a " +
                          std::to_string(object + 1) +
                          " 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                          "/Widths [0] /Resources << " +
                          (last ? std::string() : "/Font << /N " + std::to_string(object + 2) + " 0 R >> ") + ">> >>");
        objects.push_back(PdfStream("", last ? "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f"
                                             : "1000 0 0 0 1000 1000 d1 BT /N 1000 Tf 0 0 Td (" + shown + ") Tj ET"));
    }
    return AssemblePdf(objects);
}

// A JBIG2 stream, embedded as in a PDF file, of a page of width x height pixels holding one generic
// region of a single pixel.
inline std::string MakeJbig2Stream(uint32_t width, uint32_t height)
{
    std::string data;
    const auto put = [&data](std::initializer_list<uint32_t> values, int size) {
        for (uint32_t value : values)
            for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
                data += static_cast<char>((value >> shift) & 0xFF);
    };
    // Segment header: number, type, no referred segments, page 1, data length.
    const auto segment = [&put](uint32_t number, uint32_t type, uint32_t length) {
        put({number}, 4);
        put({type, 0, 1}, 1);
        put({length}, 4);
    };
    segment(0, 48, 19); // page information
    put({width, height, 0, 0}, 4);
    put({0}, 1);
    put({0}, 2);
    segment(1, 38, 17 + 1 + 8 + 4); // immediate generic region
    put({1, 1, 0, 0}, 4);
    put({0}, 1);
    put({0}, 1);                                                   // arithmetic coding, template 0
    put({3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE}, 1);           // its adaptive pixels
    put({0, 0, 0xFF, 0xAC}, 1);                                    // the coded pixel
    segment(2, 49, 0); // end of page
    return data;
}

// A page of 200 x 200 points showing a JBIG2 picture of width x height pixels over the page.
inline std::string MakeJbig2Pdf(uint32_t width, uint32_t height)
{
    return AssemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        hostile::OnePage("/XObject << /I 5 0 R >>"), PdfStream("", "200 0 0 200 0 0 cm /I Do"),
                        PdfStream("/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                                      std::to_string(height) +
                                      " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode",
                                  MakeJbig2Stream(width, height))});
}

// How a document of many small objects holds them.
enum class ManyObjects
{
    InObjectStreams, // a thousand to an object stream, found through an xref stream
    Plain,           // each object stored by itself
    Annotations,     // each object an annotation of the one page, stored by itself
};

// A document of one page of 200 x 200 points and count small objects besides, all reached from the
// catalogue (or, as annotations, from the page).
inline std::string MakeManyObjectsPdf(int count, ManyObjects how)
{
    const int first = 5; // objects 1-4: catalogue, page tree, page, its contents
    std::string list;
    list.reserve(static_cast<size_t>(count) * 10);
    for (int i = 0; i < count; ++i)
        list += std::to_string(first + i) + " 0 R ";
    const bool annotations = how == ManyObjects::Annotations;
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R" + (annotations ? std::string() : " /Things [" + list + "]") + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R" +
            (annotations ? " /Annots [" + list + "]" : std::string()) + " >>",
        PdfStream("", "0 0 1 rg 10 10 50 50 re f")};
    const auto object = [annotations](int i) {
        return annotations ? "<< /Type /Annot /Subtype /Square /Rect [" + std::to_string(i % 190) + " 10 " +
                                 std::to_string(i % 190 + 10) + " 20] >>"
                           : "<< /N " + std::to_string(i) + " >>";
    };
    if (how != ManyObjects::InObjectStreams)
    {
        for (int i = 0; i < count; ++i)
            objects.push_back(object(i));
        return AssemblePdf(objects);
    }
    // Plain objects first, then object streams of up to a thousand objects, then the xref stream.
    std::string pdf = "%PDF-1.5\n";
    std::vector<std::pair<int, uint32_t>> where(static_cast<size_t>(first + count)); // type 1: offset; 2: stream
    for (size_t i = 0; i < objects.size(); ++i)
    {
        where[i + 1] = {1, static_cast<uint32_t>(pdf.size())};
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    int next = first + count;
    for (int start = 0; start < count; start += 1000)
    {
        const int end = std::min(count, start + 1000);
        std::string header;
        std::string body;
        for (int i = start; i < end; ++i)
        {
            header += std::to_string(first + i) + " " + std::to_string(body.size()) + " ";
            body += object(i) + "\n";
            where[static_cast<size_t>(first + i)] = {2, static_cast<uint32_t>(next)};
        }
        where.push_back({1, static_cast<uint32_t>(pdf.size())});
        pdf += std::to_string(next) + " 0 obj\n" +
               PdfStream("/Type /ObjStm /N " + std::to_string(end - start) + " /First " +
                             std::to_string(header.size()),
                         header + body) +
               "\nendobj\n";
        ++next;
    }
    const int xref = next;
    where.push_back({1, static_cast<uint32_t>(pdf.size())});
    std::string entries;
    std::vector<int> indexInStream(where.size(), 0);
    for (int i = 0; i < count; ++i)
        indexInStream[static_cast<size_t>(first + i)] = i % 1000;
    for (size_t number = 0; number < where.size(); ++number)
    {
        const auto [type, value] = where[number];
        const uint32_t second = type == 2 ? static_cast<uint32_t>(indexInStream[number]) : 0;
        entries += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8)
            entries += static_cast<char>((value >> shift) & 0xFF);
        entries += static_cast<char>((second >> 8) & 0xFF);
        entries += static_cast<char>(second & 0xFF);
    }
    const size_t xrefOffset = pdf.size();
    pdf += std::to_string(xref) + " 0 obj\n" +
           PdfStream("/Type /XRef /Size " + std::to_string(where.size()) + " /W [1 4 2] /Root 1 0 R", entries) +
           "\nendobj\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
    return pdf;
}

} // namespace testsupport
