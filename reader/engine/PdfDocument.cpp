#include "reader/engine/PdfDocument.h"

#include "reader/engine/EngineContext.h"
#include "reader/engine/MuPdfGuard.h"
#include "reader/engine/PdfPage.h"
#include "reader/engine/PdfPageData.h"
#include "reader/engine/PdfPageTree.h"
#include "reader/engine/PdfTextSpan.h"

#include "Platform/PdfDrawLimits.h"

#include <QCoreApplication>

PdfDocumentData::~PdfDocumentData()
{
    for (PdfPageData *page : openPages)
    {
        page->freeEngineObjects();
        page->owner = nullptr;
    }
    for (pdf_obj *object : pageObjects)
        pdf_drop_obj(context, object);
    if (document)
        fz_drop_document(context, document);
    if (context)
        fz_drop_context(context);
}

namespace
{

QString protectedMessage()
{
    return QStringLiteral("该PDF文档受密码保护，无法打开。");
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

fz_document *openDocument(fz_context *ctx, const PdfDocumentData &data)
{
    if (data.bytes)
    {
        return muPdfGuard(ctx, [&] {
            fz_document *document = nullptr;
            fz_var(document);
            fz_stream *stream = fz_open_memory(ctx, data.bytes, data.length);
            fz_try(ctx)
            {
                document = fz_open_document_with_stream(ctx, ".pdf", stream);
            }
            fz_always(ctx)
            {
                fz_drop_stream(ctx, stream);
            }
            fz_catch(ctx)
            {
                fz_rethrow(ctx);
            }
            return document;
        });
    }
    const QByteArray path = data.path.toUtf8();
    return muPdfGuard(ctx, [&] { return fz_open_document(ctx, path.constData()); });
}

} // namespace

PdfDocument::PdfDocument(std::unique_ptr<PdfDocumentData> data) : m_data(std::move(data)) {}

PdfDocument::~PdfDocument()
{
    close();
}

std::unique_ptr<PdfDocument> PdfDocument::openFile(const QString &path, QString *error)
{
    auto data = std::make_unique<PdfDocumentData>();
    data->path = path;
    return open(std::move(data), error);
}

std::unique_ptr<PdfDocument> PdfDocument::openMemory(const unsigned char *bytes, size_t length, QString *error)
{
    if (!bytes || length == 0)
    {
        setError(error, QStringLiteral("cannot open an empty PDF buffer"));
        return nullptr;
    }
    auto data = std::make_unique<PdfDocumentData>();
    data->bytes = bytes;
    data->length = length;
    return open(std::move(data), error);
}

std::unique_ptr<PdfDocument> PdfDocument::openSource(const PdfSource &source, QString *error)
{
    return source.bytes ? openMemory(source.bytes, source.length, error) : openFile(source.path, error);
}

PdfSource PdfDocument::source() const
{
    if (!m_data)
        return PdfSource();
    return PdfSource{m_data->path, m_data->bytes, m_data->length};
}

std::unique_ptr<PdfDocument> PdfDocument::openAgain(QString *error) const
{
    if (!m_data)
        return nullptr;
    return openSource(source(), error);
}

std::unique_ptr<PdfDocument> PdfDocument::open(std::unique_ptr<PdfDocumentData> data, QString *error)
{
    data->context = newEngineContext(data->memory);
    if (!data->context)
    {
        setError(error, QStringLiteral("cannot create a MuPDF context"));
        return nullptr;
    }
    fz_context *ctx = data->context;
    try
    {
        data->document = openDocument(ctx, *data);
        if (muPdfGuard(ctx, [&] { return fz_needs_password(ctx, data->document); }))
        {
            setError(error, protectedMessage());
            return nullptr;
        }
        pdf_document *pdf = muPdfGuard(ctx, [&] { return pdf_specifics(ctx, data->document); });
        if (!pdf)
            throw MuPdfError("not a PDF document");
        walkPageTree(ctx, pdf, data->pageObjects);
    }
    catch (const MuPdfError &failure)
    {
        setError(error, QString::fromUtf8(failure.what()));
        return nullptr;
    }
    return std::unique_ptr<PdfDocument>(new PdfDocument(std::move(data)));
}

void PdfDocument::close()
{
    m_data.reset();
}

int PdfDocument::pageCount() const
{
    if (!m_data)
        return -1;
    fz_context *ctx = m_data->context;
    try
    {
        const int count = muPdfGuard(ctx, [&] { return fz_count_pages(ctx, m_data->document); });
        // A root announcing more pages than its tree holds would otherwise make the reader lay out pages
        // that do not exist, up to any number.
        return std::min(count, static_cast<int>(m_data->pageObjects.size()));
    }
    catch (const MuPdfError &)
    {
        return -1;
    }
}

QRectF PdfDocument::pageSize(int index) const
{
    if (index < 0 || index >= pageCount())
        return QRectF();
    return pdfPageSize(m_data->context, m_data->pageObjects.at(index), index);
}

QString PdfDocument::pageText(int index, QList<QRectF> &boxes) const
{
    if (index < 0 || index >= pageCount() || m_data->tooSlowPages.contains(index))
        return QString();
    PdfPageData page(m_data.get());
    pdfdraw::PageCookie cookie;
    if (!page.load(index, cookie))
    {
        if (cookie.DeadlinePassed() || cookie.Refused() != pdfdraw::Refusal::None)
            m_data->tooSlowPages.insert(index);
        return QString();
    }
    return documentPageText(pdfTextLines(page.textPage()), boxes);
}

std::unique_ptr<PdfPage> PdfDocument::page(int index, bool keep, pdfdraw::PageCookie *cookie) const
{
    Q_UNUSED(keep);
    if (index < 0 || index >= pageCount() || m_data->tooSlowPages.contains(index))
        return nullptr;
    pdfdraw::PageCookie own;
    pdfdraw::PageCookie &used = cookie ? *cookie : own;
    auto data = std::make_unique<PdfPageData>(m_data.get());
    if (!data->load(index, used))
    {
        if (used.DeadlinePassed() || used.Refused() != pdfdraw::Refusal::None)
            m_data->tooSlowPages.insert(index);
        return nullptr;
    }
    m_data->openPages.append(data.get());
    return std::unique_ptr<PdfPage>(new PdfPage(std::move(data)));
}
