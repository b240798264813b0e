#include "tests/EBookLib/TestPdf.h"

#include "EBookLib/PdfDocumentEngine.h"

#include <fstream>
#include <iterator>

using pdfengine::Guarded;

namespace testpdf
{

namespace
{

void AddOutline(fz_context *ctx, pdf_document *doc, const std::vector<OutlineEntry> &entries)
{
    if (entries.empty())
        return;
    pdf_obj *root = Guarded(ctx, [&] { return pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root)); });
    pdfengine::ObjectHolder outlines(ctx, Guarded(ctx, [&] { return pdf_add_new_dict(ctx, doc, 4); }));
    Guarded(ctx, [&] { pdf_dict_put(ctx, outlines.get(), PDF_NAME(Type), PDF_NAME(Outlines)); });
    Guarded(ctx, [&] { pdf_dict_put(ctx, root, PDF_NAME(Outlines), outlines.get()); });

    // parents[level] is the node that new items of level + 1 hang under; last[level] is the last item
    // written at that level under the current parent.
    std::vector<pdfengine::ObjectHolder> items;
    std::vector<pdf_obj *> parents{outlines.get()};
    std::vector<pdf_obj *> last{nullptr};
    for (const OutlineEntry &entry : entries)
    {
        size_t level = static_cast<size_t>(entry.level);
        parents.resize(level + 1);
        last.resize(level + 1);
        items.emplace_back(ctx, Guarded(ctx, [&] { return pdf_add_new_dict(ctx, doc, 6); }));
        pdf_obj *item = items.back().get();
        pdf_obj *parent = parents[level];
        Guarded(ctx, [&] { pdf_dict_put_text_string(ctx, item, PDF_NAME(Title), entry.title.c_str()); });
        Guarded(ctx, [&] { pdf_dict_put(ctx, item, PDF_NAME(Parent), parent); });
        pdf_obj *page = Guarded(ctx, [&] { return pdf_lookup_page_obj(ctx, doc, entry.page); });
        pdf_obj *dest = Guarded(ctx, [&] { return pdf_dict_put_array(ctx, item, PDF_NAME(Dest), 5); });
        Guarded(ctx, [&] { pdf_array_push(ctx, dest, page); });
        Guarded(ctx, [&] { pdf_array_push(ctx, dest, PDF_NAME(XYZ)); });
        Guarded(ctx, [&] { pdf_array_push_real(ctx, dest, 0); });
        Guarded(ctx, [&] { pdf_array_push_real(ctx, dest, 792); });
        Guarded(ctx, [&] { pdf_array_push_real(ctx, dest, 0); });
        if (last[level])
        {
            pdf_obj *previous = last[level];
            Guarded(ctx, [&] { pdf_dict_put(ctx, previous, PDF_NAME(Next), item); });
            Guarded(ctx, [&] { pdf_dict_put(ctx, item, PDF_NAME(Prev), previous); });
        }
        else
        {
            Guarded(ctx, [&] { pdf_dict_put(ctx, parent, PDF_NAME(First), item); });
        }
        Guarded(ctx, [&] { pdf_dict_put(ctx, parent, PDF_NAME(Last), item); });
        Guarded(ctx, [&] {
            pdf_dict_put_int(ctx, parent, PDF_NAME(Count), pdf_dict_get_int(ctx, parent, PDF_NAME(Count)) + 1);
        });
        last[level] = item;
        parents.push_back(item);
        last.push_back(nullptr);
    }
}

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

std::vector<unsigned char> MakePdf(int pageCount, const std::vector<OutlineEntry> &outline, const std::string &marker,
                                   bool compress)
{
    pdfengine::ContextHolder context(pdfengine::NewContext());
    fz_context *ctx = context.get();
    pdf_document *doc = Guarded(ctx, [&] { return pdf_create_document(ctx); });
    struct DocumentDrop
    {
        fz_context *ctx;
        pdf_document *doc;
        ~DocumentDrop() { pdf_drop_document(ctx, doc); }
    } dropDocument{ctx, doc};

    pdfengine::Holder<fz_font, fz_drop_font> font(ctx,
                                                  Guarded(ctx, [&] { return fz_new_base14_font(ctx, "Helvetica"); }));
    pdfengine::ObjectHolder fontRef(
        ctx, Guarded(ctx, [&] { return pdf_add_simple_font(ctx, doc, font.get(), PDF_SIMPLE_ENCODING_LATIN); }));
    pdfengine::ObjectHolder resources(ctx, Guarded(ctx, [&] { return pdf_new_dict(ctx, doc, 1); }));
    pdf_obj *fonts = Guarded(ctx, [&] { return pdf_dict_put_dict(ctx, resources.get(), PDF_NAME(Font), 1); });
    Guarded(ctx, [&] { pdf_dict_puts(ctx, fonts, "F1", fontRef.get()); });

    for (int k = 1; k <= pageCount; ++k)
    {
        std::string text = "BT /F1 24 Tf 72 700 Td (" + marker + " " + std::to_string(k) + ") Tj ET\n";
        pdfengine::BufferHolder contents(ctx, Guarded(ctx, [&] {
                                             return fz_new_buffer_from_copied_data(
                                                 ctx, reinterpret_cast<const unsigned char *>(text.data()),
                                                 text.size());
                                         }));
        pdfengine::ObjectHolder page(ctx, Guarded(ctx, [&] {
                                         return pdf_add_page(ctx, doc, fz_make_rect(0, 0, 612, 792), 0, resources.get(),
                                                             contents.get());
                                     }));
        Guarded(ctx, [&] { pdf_insert_page(ctx, doc, pdf_count_pages(ctx, doc), page.get()); });
    }
    AddOutline(ctx, doc, outline);

    pdf_write_options options = pdf_default_write_options;
    options.do_compress = compress ? 1 : 0;
    pdfengine::BufferHolder buffer(ctx, Guarded(ctx, [&] { return fz_new_buffer(ctx, 4096); }));
    {
        pdfengine::OutputHolder output(ctx, Guarded(ctx, [&] { return fz_new_output_with_buffer(ctx, buffer.get()); }));
        Guarded(ctx, [&] { pdf_write_document(ctx, doc, output.get(), &options); });
        Guarded(ctx, [&] { fz_close_output(ctx, output.get()); });
    }
    unsigned char *data = nullptr;
    size_t length = fz_buffer_storage(ctx, buffer.get(), &data);
    return std::vector<unsigned char>(data, data + length);
}

bool WritePdf(const std::string &path, const std::vector<unsigned char> &bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

PdfInfo ReadPdf(const void *data, size_t length)
{
    PdfInfo info;
    try
    {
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
    if (!file.good() && !file.eof())
        return PdfInfo();
    return ReadPdf(bytes);
}

std::vector<std::string> PageTexts(int first, int last, const std::string &marker)
{
    std::vector<std::string> texts;
    for (int k = first; k <= last; ++k)
        texts.push_back(marker + " " + std::to_string(k));
    return texts;
}

} // namespace testpdf
