#pragma once

// Small PDF files written by hand, without the PDF engine: any list of objects, or pages of the given
// sizes in points, page k (0-based) showing a black bar of its own width, so every page renders
// differently.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace testsupport
{

// A PDF file of the given objects, numbered from 1, with object 1 as its catalogue.
inline std::string AssemblePdf(const std::vector<std::string> &objects)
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
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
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
        const std::string content = "0 0 0 rg 10 10 " + std::to_string(10 + 10 * i) + " 50 re f\n";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    return AssemblePdf(objects);
}

} // namespace testsupport
