/*
 * Reads title and author from a PDF through a short-lived MuPDF context. The C part fills two
 * fixed buffers without throwing past its own handler, and the texts are cleaned only after the
 * context is gone. A failure at any step ends in empty texts.
 */
#include "reader/shell/PdfTitleAuthor.h"

#include "reader/engine/EngineContext.h"

#include <mupdf/fitz.h>

#include <array>

namespace
{

// Keeps MuPDF's warnings and errors off the standard error stream, where they go by default.
void ignoreEngineMessage(void *, const char *)
{
}

// MuPDF leaves by longjmp: no objects with destructors in here. Each text is UTF-8, empty when absent.
void lookUp(fz_context *context, const char *path, char *title, char *author, int size)
{
    fz_document *document = nullptr;
    // Without this the pointer's value could be lost after a longjmp, and the cleanup below might
    // not release the document.
    fz_var(document);
    fz_try(context)
    {
        document = fz_open_document(context, path);
        // A negative result means the entry is absent, so the text is set to empty.
        if (fz_lookup_metadata(context, document, FZ_META_INFO_TITLE, title, size) < 0)
            title[0] = 0;
        if (fz_lookup_metadata(context, document, FZ_META_INFO_AUTHOR, author, size) < 0)
            author[0] = 0;
    }
    fz_always(context)
    {
        fz_drop_document(context, document);
    }
    fz_catch(context)
    {
        title[0] = 0;
        author[0] = 0;
    }
}

// Producers fill the fields with blanks or control characters when they have nothing to say.
QString cleaned(const char *text)
{
    // Tabs and line breaks become single spaces here, before the check for control characters:
    // "A\tB" turns into "A B" and is kept, while a text holding the character 1 is discarded as a
    // whole.
    QString value = QString::fromUtf8(text).simplified();
    value.remove(QChar(0xFEFF));
    for (const QChar c : value)
        if (c.category() == QChar::Other_Control)
            return QString();
    return value;
}

} // namespace

PdfTitleAuthor readPdfTitleAuthor(const QString &path)
{
    PdfTitleAuthor info;
    pdfdraw::MemoryCeiling memory;
    fz_context *context = newEngineContext(memory);
    if (!context)
        return info;
    fz_set_warning_callback(context, ignoreEngineMessage, nullptr);
    fz_set_error_callback(context, ignoreEngineMessage, nullptr);
    constexpr int kSize = 1024;
    std::array<char, kSize> title{};
    std::array<char, kSize> author{};
    const QByteArray file = path.toUtf8();
    lookUp(context, file.constData(), title.data(), author.data(), kSize);
    fz_drop_context(context);
    // Longer texts are cut to the buffer; the last byte is forced to zero so that reading the text
    // always stops inside it.
    title.back() = 0;
    author.back() = 0;
    info.title = cleaned(title.data());
    info.author = cleaned(author.data());
    return info;
}
