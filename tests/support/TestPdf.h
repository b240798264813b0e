#pragma once

// Small PDF files written by hand, without the PDF engine, for the tests of every library and program:
// any list of objects; pages of the given sizes, page k (0-based) showing a black bar of its own width so
// every page renders differently; or letter pages showing a line of text, with an outline.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace testsupport
{

// A PDF file of the given objects, numbered from 1, with object 1 as its catalogue; trailerEntries are
// added to the trailer (an /Info reference, say).
inline std::string AssemblePdf(const std::vector<std::string> &objects, const std::string &trailerEntries = "")
{
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i)
    {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets)
    {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" +
           (trailerEntries.empty() ? std::string() : " " + trailerEntries) + " >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
    return pdf;
}

// A stream object of the dictionary entries and data (its /Length is added).
inline std::string PdfStream(const std::string &dictionary, const std::string &data)
{
    return "<< " + dictionary + (dictionary.empty() ? "" : " ") + "/Length " + std::to_string(data.size()) +
           " >>\nstream\n" + data + "\nendstream";
}

// A PDF text string of UTF-8 text: a literal string for ASCII, UTF-16BE with its byte-order mark otherwise.
inline std::string PdfTextString(const std::string &utf8)
{
    bool ascii = true;
    for (unsigned char c : utf8)
        ascii = ascii && c < 0x80;
    if (ascii)
    {
        std::string literal = "(";
        for (char c : utf8)
        {
            if (c == '(' || c == ')' || c == '\\')
                literal += '\\';
            literal += c;
        }
        return literal + ")";
    }
    std::string hex = "<FEFF";
    auto addUnit = [&hex](uint32_t unit) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04X", unit);
        hex += digits;
    };
    for (size_t i = 0; i < utf8.size();)
    {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (int k = 1; k < length && i + static_cast<size_t>(k) < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
        i += static_cast<size_t>(length);
        if (code >= 0x10000)
        {
            addUnit(0xD800 + ((code - 0x10000) >> 10));
            addUnit(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
        else
        {
            addUnit(code);
        }
    }
    return hex + ">";
}

inline std::string MakeSizedPdf(const std::vector<std::pair<int, int>> &pageSizes)
{
    std::vector<std::string> objects;
    std::string kids;
    const int pageCount = static_cast<int>(pageSizes.size());
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    for (int i = 0; i < pageCount; ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
    for (int i = 0; i < pageCount; ++i)
    {
        const auto &size = pageSizes[static_cast<size_t>(i)];
        // The pages have no /Resources entry: they need none, and saving such pages linearized must not
        // leak (the sanitizer builds check that).
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(size.first) + " " +
                          std::to_string(size.second) + "] /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
        objects.push_back(PdfStream("", "0 0 0 rg 10 10 " + std::to_string(10 + 10 * i) + " 50 re f"));
    }
    return AssemblePdf(objects);
}

// A page of 200 x 200 points that would hold the engine for minutes or forever: forms that each draw
// the next one twice, depth of them (2^depth leaves).
inline std::string MakeNestedFormsPdf(int depth)
{
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                                     "/Resources << /XObject << /F 5 0 R >> >> >>",
                                     PdfStream("", "/F Do")};
    for (int level = 0; level < depth; ++level)
    {
        const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 200 200]";
        if (level + 1 < depth)
            objects.push_back(PdfStream(
                form + " /Resources << /XObject << /F " + std::to_string(6 + level) + " 0 R >> >>", "/F Do /F Do"));
        else
            objects.push_back(PdfStream(form, "0 0 1 1 re f"));
    }
    return AssemblePdf(objects);
}

// A page of 200 x 200 points filled with a tiling pattern whose cells are step points wide and high.
inline std::string MakeTiledPdf(const std::string &step)
{
    return AssemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                        "/Resources << /Pattern << /P 5 0 R >> >> >>",
                        PdfStream("", "/Pattern cs /P scn 0 0 200 200 re f"),
                        PdfStream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " + step + " " +
                                      step + "] /XStep " + step + " /YStep " + step + " /Resources << >>",
                                  "0 0 " + step + " " + step + " re f")});
}

// A page of 200 x 200 points showing one shading of count pieces, each as large as the page: triangles of
// a free-form mesh (type 4) or Coons patches (type 6), in grey, coordinates and colours a byte each.
inline std::string MakeMeshShadingPdf(int type, int count)
{
    std::string data;
    const auto put = [&data](std::initializer_list<int> bytes) {
        for (int value : bytes)
            data += static_cast<char>(value & 0xFF);
    };
    for (int piece = 0; piece < count; ++piece)
    {
        if (type == 4)
        {
            // Each triangle starts afresh (flag 0 before each vertex): half the page, turn about.
            const int corner = piece % 2 == 0 ? 0 : 255;
            put({0, corner, corner, piece, 0, 255, 0, 128, 0, 0, 255, 255});
            continue;
        }
        // A patch of its own (flag 0): twelve points round the page's edge, then a grey for each corner.
        put({0, 0, 0, 0, 85, 0, 170, 0, 255, 85, 255, 170, 255, 255, 255, 255, 170, 255, 85, 255, 0, 170, 0, 85, 0});
        put({piece, piece + 60, piece + 120, piece + 180});
    }
    return AssemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                        "/Resources << /Shading << /S 5 0 R >> >> >>",
                        PdfStream("", "/S sh"),
                        PdfStream("/ShadingType " + std::to_string(type) +
                                      " /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                                      "/BitsPerFlag 8 /Decode [0 200 0 200 0 1]",
                                  data)});
}

// A JPEG 2000 code stream of a grey picture of width x height pixels, all of one shade: one tile, no
// wavelet levels, one empty packet. It is a few dozen bytes whatever its size.
inline std::string MakeJpxCodeStream(uint32_t width, uint32_t height)
{
    std::string code;
    const auto bytes = [&code](std::initializer_list<uint32_t> values, int size) {
        for (uint32_t value : values)
            for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
                code += static_cast<char>((value >> shift) & 0xFF);
    };
    bytes({0xFF4F}, 2);                                           // start of the code stream
    bytes({0xFF51, 41, 0}, 2);                                    // image and tile size, one component
    bytes({width, height, 0, 0, width, height, 0, 0}, 4);
    bytes({1}, 2);
    bytes({7, 1, 1}, 1);                                          // 8 bits, not subsampled
    bytes({0xFF52, 12, 0, 1}, 2);                                 // coding: one layer, no wavelet levels
    bytes({0, 0, 4, 4, 0, 1}, 1);
    bytes({0xFF5C, 4}, 2);                                        // no quantisation
    bytes({0x40, 0x40}, 1);
    bytes({0xFF90, 10, 0}, 2);                                    // the one tile part, 15 bytes long
    bytes({15}, 4);
    bytes({0, 1}, 1);
    bytes({0xFF93}, 2);                                           // its data: one empty packet
    bytes({0}, 1);
    bytes({0xFFD9}, 2);
    return code;
}

// A page of 200 x 200 points showing a JPEG 2000 picture of width x height grey pixels over the page.
inline std::string MakeJpxPdf(uint32_t width, uint32_t height)
{
    return AssemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                        "/Resources << /XObject << /I 5 0 R >> >> >>",
                        PdfStream("", "200 0 0 200 0 0 cm /I Do"),
                        PdfStream("/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                                      std::to_string(height) +
                                      " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /JPXDecode",
                                  MakeJpxCodeStream(width, height))});
}

// A book of pages of 200 x 200 points that all draw the same form, which draws the next one twice, depth
// of them: each page is 2^depth small fills, and the file stays small however many pages it has.
inline std::string MakeSharedFormBookPdf(int pages, int depth)
{
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    const int firstForm = 3 + 2 * pages;
    std::string kids;
    for (int page = 0; page < pages; ++page)
    {
        const int object = 3 + 2 * page;
        kids += std::to_string(object) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " +
                          std::to_string(object + 1) + " 0 R /Resources << /XObject << /F " +
                          std::to_string(firstForm) + " 0 R >> >> >>");
        objects.push_back(PdfStream("", "/F Do"));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    for (int level = 0; level < depth; ++level)
    {
        const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 200 200]";
        if (level + 1 < depth)
            objects.push_back(PdfStream(form + " /Resources << /XObject << /F " + std::to_string(firstForm + level + 1) +
                                            " 0 R >> >>",
                                        "/F Do /F Do"));
        else
            objects.push_back(PdfStream(form, "0 0 1 1 re f"));
    }
    return AssemblePdf(objects);
}

struct PdfOutlineEntry
{
    std::string title; // UTF-8
    int page = 0;      // 0-based page of the destination
    int level = 0;     // 0 for top-level items, 1 for their children, ...

    bool operator==(const PdfOutlineEntry &) const = default;
};

// The objects of an outline: first the outline root (to be object rootObject), then one item per entry
// (objects firstItem onwards). The entries are given depth first; an entry's level is at most one more
// than the level of the entry before it. pageObject gives the object number of a 0-based page.
template <class PageObject>
std::vector<std::string> PdfOutlineObjects(const std::vector<PdfOutlineEntry> &outline, int rootObject, int firstItem,
                                           PageObject pageObject)
{
    auto reference = [](int object) { return std::to_string(object) + " 0 R"; };
    // The tree of the outline: each entry's parent, children and neighbours.
    const int count = static_cast<int>(outline.size());
    std::vector<int> parent(outline.size(), 0), previous(outline.size(), -1), next(outline.size(), -1);
    std::vector<int> first(outline.size() + 1, -1), last(outline.size() + 1, -1), children(outline.size() + 1, 0);
    std::vector<int> open; // entries along the current path; node count means the outline root
    for (int i = 0; i < count; ++i)
    {
        const size_t level = static_cast<size_t>(outline[static_cast<size_t>(i)].level);
        open.resize(std::min(open.size(), level));
        const int above = open.empty() ? count : open.back();
        parent[static_cast<size_t>(i)] = above;
        const size_t node = static_cast<size_t>(above);
        if (last[node] >= 0)
        {
            previous[static_cast<size_t>(i)] = last[node];
            next[static_cast<size_t>(last[node])] = i;
        }
        else
        {
            first[node] = i;
        }
        last[node] = i;
        ++children[node];
        open.push_back(i);
    }
    auto itemObject = [&](int entry) { return entry == count ? rootObject : firstItem + entry; };
    auto treeEntries = [&](int node) {
        const size_t at = static_cast<size_t>(node);
        if (first[at] < 0)
            return std::string();
        return " /First " + reference(itemObject(first[at])) + " /Last " + reference(itemObject(last[at])) +
               " /Count " + std::to_string(children[at]);
    };
    std::vector<std::string> objects{"<< /Type /Outlines" + treeEntries(count) + " >>"};

    for (int i = 0; i < count; ++i)
    {
        const size_t at = static_cast<size_t>(i);
        std::string item = "<< /Title " + PdfTextString(outline[at].title) + " /Parent " +
                           reference(itemObject(parent[at])) + " /Dest [" + reference(pageObject(outline[at].page)) +
                           " /XYZ 0 792 0]" + treeEntries(i);
        if (previous[at] >= 0)
            item += " /Prev " + reference(itemObject(previous[at]));
        if (next[at] >= 0)
            item += " /Next " + reference(itemObject(next[at]));
        objects.push_back(item + " >>");
    }
    return objects;
}

// A PDF of pageCount pages of 612 x 792 points; page k (1-based) shows the text "<marker> k" in
// Helvetica. The outline entries are given depth first; an entry's level is at most one more than the
// level of the entry before it.
inline std::string MakeTextPdf(int pageCount, const std::vector<PdfOutlineEntry> &outline = {},
                               const std::string &marker = "Page")
{
    // Objects: 1 catalogue, 2 page tree, 3 font, 4 outline root, then a page and its content per page,
    // then one object per outline entry.
    const int firstPage = 5;
    const int firstItem = firstPage + 2 * pageCount;
    auto reference = [](int object) { return std::to_string(object) + " 0 R"; };

    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R" + (outline.empty() ? std::string() : " /Outlines 4 0 R") +
                      " >>");
    std::string kids;
    for (int k = 0; k < pageCount; ++k)
        kids += reference(firstPage + 2 * k) + " ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");

    objects.push_back("");
    for (int k = 0; k < pageCount; ++k)
    {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                          ">> /Contents " +
                          reference(firstPage + 2 * k + 1) + " >>");
        objects.push_back(PdfStream("", "BT /F1 24 Tf 72 700 Td (" + marker + " " + std::to_string(k + 1) + ") Tj ET"));
    }
    std::vector<std::string> items =
        PdfOutlineObjects(outline, 4, firstItem, [&](int page) { return firstPage + 2 * page; });
    objects[3] = items.front();
    objects.insert(objects.end(), items.begin() + 1, items.end());
    return AssemblePdf(objects);
}

// The page texts "<marker> first" .. "<marker> last".
inline std::vector<std::string> PageTexts(int first, int last, const std::string &marker = "Page")
{
    std::vector<std::string> texts;
    for (int k = first; k <= last; ++k)
        texts.push_back(marker + " " + std::to_string(k));
    return texts;
}

} // namespace testsupport
