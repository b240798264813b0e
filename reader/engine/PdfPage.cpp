#include "reader/engine/PdfPage.h"

#include "reader/engine/MuPdfGuard.h"
#include "reader/engine/PdfDocument.h"

#include "Platform/PdfDrawLimits.h"

#include <QHash>

PdfPage::PdfPage(std::unique_ptr<PdfPageData> data) : m_data(std::move(data)) {}

PdfPage::~PdfPage() = default;

namespace
{

fz_matrix viewMatrix(float scaleX, float scaleY, float rotation)
{
    return fz_pre_scale(fz_pre_rotate(fz_identity, rotation), scaleX, scaleY);
}

void fillBackground(fz_context *ctx, fz_pixmap *pixmap, const int background[4])
{
    if (background[0] < 0 || background[1] < 0 || background[2] < 0 || background[3] < 0)
    {
        fz_clear_pixmap_with_value(ctx, pixmap, 255);
        return;
    }
    unsigned char *samples = fz_pixmap_samples(ctx, pixmap);
    const qint64 pixels = qint64(fz_pixmap_width(ctx, pixmap)) * fz_pixmap_height(ctx, pixmap);
    for (qint64 i = 0; i < pixels; ++i)
        for (int c = 0; c < 4; ++c)
            samples[i * 4 + c] = static_cast<unsigned char>(background[c]);
}

} // namespace

void PdfPage::renderPage(QImage &image, float scaleX, float scaleY, float rotation, pdfdraw::PageCookie *cookie) const
{
    image = QImage();
    if (!m_data->isLoaded())
        return;
    fz_context *ctx = m_data->context;
    const fz_matrix matrix = viewMatrix(scaleX, scaleY, rotation);
    fz_rect bounds;
    try
    {
        bounds = fz_transform_rect(muPdfGuard(ctx, [&] { return fz_bound_page(ctx, m_data->page); }), matrix);
    }
    catch (const MuPdfError &)
    {
        return;
    }
    const fz_irect box = fz_round_rect(bounds);
    const qint64 width = qint64(box.x1) - box.x0, height = qint64(box.y1) - box.y0;
    if (width <= 0 || height <= 0 || width * height > PdfDocument::maxRenderedPixels)
        return;
    // MuPDF draws straight into the image's pixels: BGRA bytes, premultiplied, are Qt's ARGB32 on this
    // little-endian machine.
    QImage target(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (target.isNull())
        return;
    unsigned char *samples = target.bits();
    pdfdraw::PageCookie own;
    pdfdraw::PageCookie &used = cookie ? *cookie : own;
    const pdfdraw::DrawLimits limits(box, used);
    fz_pixmap *pixmap = nullptr;
    fz_device *device = nullptr;
    bool drawn = false;
    fz_var(drawn);
    fz_var(pixmap);
    fz_var(device);
    fz_try(ctx)
    {
        pixmap = fz_new_pixmap_with_bbox_and_data(ctx, fz_device_bgr(ctx), box, nullptr, 1, samples);
        if (!m_data->noFill)
            fillBackground(ctx, pixmap, m_data->background);
        else
            fz_clear_pixmap(ctx, pixmap);
        device = fz_new_draw_device(ctx, fz_identity, pixmap);
        limits.Apply(device);
        pdfdraw::ReplayPage(ctx, m_data->displayList, device, matrix, bounds, used);
        fz_close_device(ctx, device);
        drawn = true;
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, device);
        fz_drop_pixmap(ctx, pixmap);
    }
    fz_catch(ctx) {}
    if (drawn)
        image = std::move(target);
}

const QList<PdfTextLine> &PdfPage::lines() const
{
    if (!m_textRead)
    {
        m_textRead = true;
        m_lines = pdfTextLines(m_data->textPage());
        for (const PdfTextLine &line : m_lines)
            m_spans.append(line);
    }
    return m_lines;
}

const QList<PdfTextSpan> &PdfPage::spans() const
{
    lines();
    return m_spans;
}

QString PdfPage::extractText(QList<QRectF> &boxes) const
{
    return pageContentText(lines(), boxes);
}

bool PdfPage::charAt(const QPointF &point, QRectF &box) const
{
    for (const PdfTextSpan &span : spans())
    {
        for (int i = 0; i < span.length(); ++i)
        {
            if (span.charBox(i).contains(point))
            {
                box = span.charBox(i);
                return true;
            }
        }
    }
    return false;
}

int PdfPage::imageCount() const
{
    return static_cast<int>(m_data->images().size());
}

QRectF PdfPage::imageBox(int index) const
{
    const QList<PdfPageImage> &images = m_data->images();
    if (index < 0 || index >= images.size())
        return QRectF();
    const PdfPageImage &entry = images.at(index);
    return QRectF(QPointF(entry.x0, entry.y0), QPointF(entry.x1, entry.y1));
}

int PdfPage::imageAt(const QPointF &point) const
{
    const QList<PdfPageImage> &images = m_data->images();
    for (int i = 0; i < images.size(); ++i)
    {
        const PdfPageImage &entry = images.at(i);
        if (point.x() >= entry.x0 && point.x() <= entry.x1 && point.y() >= entry.y0 && point.y() <= entry.y1)
            return i;
    }
    return -1;
}

namespace
{

// An 8-bit palette image of the RGB pixmap, or a null image when it has more than 256 colours. Grey
// pixels find their entry through a cache indexed by the grey level.
QImage paletteImage(fz_context *ctx, fz_pixmap *pixmap)
{
    const int width = fz_pixmap_width(ctx, pixmap), height = fz_pixmap_height(ctx, pixmap);
    const int components = fz_pixmap_components(ctx, pixmap);
    const ptrdiff_t stride = fz_pixmap_stride(ctx, pixmap);
    const unsigned char *samples = fz_pixmap_samples(ctx, pixmap);
    QImage image(width, height, QImage::Format_Indexed8);
    if (image.isNull())
        return QImage();
    QVector<QRgb> palette;
    QHash<QRgb, int> entries;
    int greyEntries[256];
    std::fill(std::begin(greyEntries), std::end(greyEntries), -1);
    for (int y = 0; y < height; ++y)
    {
        const unsigned char *pixel = samples + y * stride;
        uchar *line = image.scanLine(y);
        for (int x = 0; x < width; ++x, pixel += components)
        {
            const QRgb colour = qRgb(pixel[0], pixel[1], pixel[2]);
            const bool grey = pixel[0] == pixel[1] && pixel[1] == pixel[2];
            int entry = grey ? greyEntries[pixel[0]] : entries.value(colour, -1);
            if (entry < 0)
            {
                entry = entries.value(colour, -1);
                if (entry < 0)
                {
                    if (palette.size() == 256)
                        return QImage();
                    entry = static_cast<int>(palette.size());
                    palette.append(colour);
                    entries.insert(colour, entry);
                }
                if (grey)
                    greyEntries[pixel[0]] = entry;
            }
            line[x] = static_cast<uchar>(entry);
        }
    }
    image.setColorTable(palette);
    return image;
}

QImage trueColourImage(fz_context *ctx, fz_pixmap *pixmap)
{
    const int width = fz_pixmap_width(ctx, pixmap), height = fz_pixmap_height(ctx, pixmap);
    const int components = fz_pixmap_components(ctx, pixmap);
    const ptrdiff_t stride = fz_pixmap_stride(ctx, pixmap);
    const unsigned char *samples = fz_pixmap_samples(ctx, pixmap);
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return QImage();
    for (int y = 0; y < height; ++y)
    {
        const unsigned char *pixel = samples + y * stride;
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x, pixel += components)
            line[x] = qRgb(pixel[0], pixel[1], pixel[2]);
    }
    return image;
}

} // namespace

bool PdfPage::renderImage(int index, QImage &image) const
{
    const QList<PdfPageImage> &images = m_data->images();
    if (index < 0 || index >= images.size())
        return false;
    fz_context *ctx = m_data->context;
    fz_image *picture = images.at(index).image;
    if (!fz_compressed_image_buffer(ctx, picture))
        return true;
    fz_pixmap *decoded = nullptr;
    fz_pixmap *rgb = nullptr;
    fz_var(decoded);
    fz_var(rgb);
    bool converted = false;
    fz_var(converted);
    fz_try(ctx)
    {
        decoded = fz_get_pixmap_from_image(ctx, picture, nullptr, nullptr, nullptr, nullptr);
        fz_colorspace *space = fz_pixmap_colorspace(ctx, decoded);
        if (space && fz_colorspace_is_rgb(ctx, space))
            rgb = fz_keep_pixmap(ctx, decoded);
        else
            rgb = fz_convert_pixmap(ctx, decoded, fz_device_rgb(ctx), nullptr, nullptr, fz_default_color_params, 0);
        converted = true;
    }
    fz_always(ctx)
    {
        fz_drop_pixmap(ctx, decoded);
    }
    fz_catch(ctx)
    {
        fz_drop_pixmap(ctx, rgb);
        rgb = nullptr;
    }
    if (!converted)
        return false;
    QImage result = paletteImage(ctx, rgb);
    if (result.isNull())
        result = trueColourImage(ctx, rgb);
    fz_drop_pixmap(ctx, rgb);
    if (!result.isNull())
        image = std::move(result);
    return true;
}

bool PdfPage::renderImage(int index, QPixmap &pixmap) const
{
    QImage image;
    if (!renderImage(index, image))
        return false;
    if (!image.isNull())
        pixmap = QPixmap::fromImage(image);
    return true;
}

QPointF PdfPage::toViewPoint(const QPointF &point, float scaleX, float scaleY, float rotation) const
{
    const fz_point result =
        fz_transform_point(fz_make_point(float(point.x()), float(point.y())), viewMatrix(scaleX, scaleY, rotation));
    return QPointF(result.x, result.y);
}

QPointF PdfPage::toPagePoint(const QPointF &point, float scaleX, float scaleY, float rotation) const
{
    const fz_matrix inverse = fz_invert_matrix(viewMatrix(scaleX, scaleY, rotation));
    const fz_point result = fz_transform_point(fz_make_point(float(point.x()), float(point.y())), inverse);
    return QPointF(result.x, result.y);
}

QRectF PdfPage::toViewRect(const QRectF &rect, float scaleX, float scaleY, float rotation) const
{
    const fz_rect corners =
        fz_make_rect(float(rect.left()), float(rect.top()), float(rect.right()), float(rect.bottom()));
    const fz_rect result = fz_transform_rect(corners, viewMatrix(scaleX, scaleY, rotation));
    return QRectF(QPointF(result.x0, result.y0), QPointF(result.x1, result.y1));
}
