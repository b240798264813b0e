#pragma once

// Work on a document that takes memory the engine's allocator never sees (qpdf's linearizing, which holds
// every object of the file parsed) takes its share of the document's memory ceiling beforehand
// (Platform/PdfMemoryCeiling.h), and the document is refused when the ceiling has no room for it, rather
// than the process growing past it.

#include "EBookLib/PdfDocument.h"
#include "Platform/PdfMemoryCeiling.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cstddef>

namespace pdfengine
{

// What qpdf takes for each object of the file it linearizes, at most (about a kilobyte and a half for
// the smallest objects).
inline constexpr std::size_t kLinearizingBytesPerObject = 2048;

// What an engine refusal for want of memory says.
inline constexpr const char *kCeilingMessage = "the PDF document needs more memory than its ceiling allows";

// The objects the document's cross-reference table holds, in use.
std::size_t CountObjects(fz_context *ctx, pdf_document *document);

// Memory taken from a ceiling (none without one) while the share lives.
class CeilingShare
{
public:
    explicit CeilingShare(pdfdraw::MemoryCeiling *ceiling) : m_ceiling(ceiling) {}
    ~CeilingShare()
    {
        if (m_ceiling)
            m_ceiling->Unreserve(m_taken);
    }
    CeilingShare(const CeilingShare &) = delete;
    CeilingShare &operator=(const CeilingShare &) = delete;

    // Takes bytes more; raises CPdfError of the memory class when the ceiling has no room for them.
    void Take(std::size_t bytes)
    {
        if (!m_ceiling)
            return;
        if (!m_ceiling->Reserve(bytes))
            throw CPdfError(CPdfError::kMemory, kCeilingMessage);
        m_taken += bytes;
    }

private:
    pdfdraw::MemoryCeiling *m_ceiling;
    std::size_t m_taken = 0;
};

} // namespace pdfengine
