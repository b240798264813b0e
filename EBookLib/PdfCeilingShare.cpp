/*
 * Counts a document's used cross-reference entries, so that the memory for linearizing can be
 * reserved by object count.
 */
#include "EBookLib/PdfCeilingShare.h"

#include "EBookLib/PdfDocumentEngine.h"

namespace pdfengine
{

std::size_t CountObjects(fz_context *ctx, pdf_document *document)
{
    return Guarded(ctx, [&] {
        std::size_t count = 0;
        const int length = pdf_xref_len(ctx, document);
        // Entry 0 heads the free list, so counting starts at 1.
        for (int number = 1; number < length; ++number)
        {
            const pdf_xref_entry *entry = pdf_get_xref_entry_no_null(ctx, document, number);
            count += entry->type == 'n' || entry->type == 'o' ? 1 : 0;
        }
        return count;
    });
}

} // namespace pdfengine
