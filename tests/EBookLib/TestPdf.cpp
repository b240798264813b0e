/*
 * Turns the bytes of a PDF into a PdfInfo that a test can compare: page count, trimmed text per
 * page and a flattened outline. The file and vector readers both end in the pointer version, which
 * makes its own engine context for the call and releases it on return. A std::exception on the way
 * is reported in the result instead of reaching the test.
 */
#include "tests/EBookLib/TestPdf.h"

#include "EBookLib/PdfDocumentEngine.h"

#include <fstream>
#include <iterator>

using pdfengine::Guarded;

namespace testpdf
{

namespace
{

// Siblings are walked by the loop and children by recursion, so a parent comes right before its
// subtree: A with child B, then C, gives levels 0, 1, 0. A null node adds nothing.
void ReadOutline(fz_context *ctx, fz_outline *node, int level, std::vector<OutlineEntry> &out)
{
    for (; node; node = node->next)
    {
        out.push_back({node->title ? node->title : "", node->uri ? node->page.page : -1, level});
        ReadOutline(ctx, node->down, level + 1, out);
    }
}

std::string Trim(const std::string &text)
{
    size_t first = text.find_first_not_of(" \r\n\t");
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(" \r\n\t");
    return text.substr(first, last - first + 1);
}

} // namespace

PdfInfo ReadPdf(const void *data, size_t length)
{
    PdfInfo info;
    try
    {
        // Locals are released in reverse order, so the document goes before its stream, the stream
        // before its buffer and the context last.
        pdfengine::ContextHolder context(pdfengine::NewContext());
        fz_context *ctx = context.get();
        pdfengine::BufferHolder buffer(ctx, Guarded(ctx, [&] {
                                           return fz_new_buffer_from_copied_data(
                                               ctx, static_cast<const unsigned char *>(data), length);
                                       }));
        pdfengine::StreamHolder stream(ctx, Guarded(ctx, [&] { return fz_open_buffer(ctx, buffer.get()); }));
        pdf_document *doc = Guarded(ctx, [&] { return pdf_open_document_with_stream(ctx, stream.get()); });
        struct DocumentDrop
        {
            fz_context *ctx;
            pdf_document *doc;
            ~DocumentDrop() { pdf_drop_document(ctx, doc); }
        } dropDocument{ctx, doc};
        fz_document *document = &doc->super;
        info.pageCount = Guarded(ctx, [&] { return fz_count_pages(ctx, document); });
        for (int i = 0; i < info.pageCount; ++i)
        {
            pdfengine::PageHolder page(ctx, Guarded(ctx, [&] { return fz_load_page(ctx, document, i); }));
            pdfengine::Holder<fz_stext_page, fz_drop_stext_page> text(
                ctx, Guarded(ctx, [&] { return fz_new_stext_page_from_page(ctx, page.get(), nullptr); }));
            pdfengine::BufferHolder textBuffer(
                ctx, Guarded(ctx, [&] { return fz_new_buffer_from_stext_page(ctx, text.get()); }));
            unsigned char *bytes = nullptr;
            size_t size = fz_buffer_storage(ctx, textBuffer.get(), &bytes);
            info.pageTexts.push_back(Trim(std::string(reinterpret_cast<char *>(bytes), size)));
        }
        pdfengine::Holder<fz_outline, fz_drop_outline> outline(
            ctx, Guarded(ctx, [&] { return fz_load_outline(ctx, document); }));
        ReadOutline(ctx, outline.get(), 0, info.outline);
        // Set last: a failure on the third page leaves opened false although pageCount and the
        // first two texts are already filled in.
        info.opened = true;
    }
    catch (const std::exception &error)
    {
        info.error = error.what();
    }
    return info;
}

PdfInfo ReadPdf(const std::vector<unsigned char> &bytes)
{
    return ReadPdf(bytes.data(), bytes.size());
}

PdfInfo ReadPdfFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // istreambuf_iterator does not touch the stream's flags, so this catches a file that did not
    // open. Its result has opened false and an empty error.
    if (!file.good() && !file.eof())
        return PdfInfo();
    return ReadPdf(bytes);
}

} // namespace testpdf
