#include "EBookLib/PageImageRenderer.h"

#include "Platform/CodePage.h"

#include <mupdf/fitz.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

constexpr double kPixelsPerPoint = 1.53;
constexpr int kLargestSide = 1500;
constexpr int kSmallestWidth = 600;
constexpr int kEnlargedWidth = 800;

void IgnoreEngineMessage(void *, const char *)
{
    // The engine's own warnings and errors are reported through the caught message instead.
}

// Engine calls live in plain functions without objects that need destructors: the engine's errors
// leave them by longjmp.
fz_document *OpenDocument(fz_context *context, const char *fileName, int *pageCount, char *message, size_t size)
{
    fz_document *document = nullptr;
    fz_var(document);
    fz_try(context)
    {
        document = fz_open_document(context, fileName);
        *pageCount = fz_count_pages(context, document);
    }
    fz_catch(context)
    {
        fz_drop_document(context, document);
        document = nullptr;
        std::snprintf(message, size, "%s", fz_caught_message(context));
    }
    return document;
}

bool PageSize(fz_context *context, fz_document *document, int page, fz_rect *bounds, char *message, size_t size)
{
    fz_page *loaded = nullptr;
    fz_var(loaded);
    bool done = false;
    fz_try(context)
    {
        loaded = fz_load_page(context, document, page);
        *bounds = fz_bound_page(context, loaded);
        done = true;
    }
    fz_always(context)
    {
        fz_drop_page(context, loaded);
    }
    fz_catch(context)
    {
        std::snprintf(message, size, "%s", fz_caught_message(context));
        done = false;
    }
    return done;
}

// Draws the page scaled to fill width x height pixels into rgb (rows of 3 x width bytes).
bool DrawPage(fz_context *context, fz_document *document, int page, fz_rect bounds, int width, int height,
              unsigned char *rgb, char *message, size_t size)
{
    fz_page *loaded = nullptr;
    fz_pixmap *pixmap = nullptr;
    fz_device *device = nullptr;
    fz_var(loaded);
    fz_var(pixmap);
    fz_var(device);
    bool done = false;
    fz_try(context)
    {
        loaded = fz_load_page(context, document, page);
        const fz_irect box = {0, 0, width, height};
        pixmap = fz_new_pixmap_with_bbox(context, fz_device_rgb(context), box, nullptr, 0);
        fz_clear_pixmap_with_value(context, pixmap, 255);
        const float scaleX = static_cast<float>(width) / (bounds.x1 - bounds.x0);
        const float scaleY = static_cast<float>(height) / (bounds.y1 - bounds.y0);
        const fz_matrix transform = fz_concat(fz_translate(-bounds.x0, -bounds.y0), fz_scale(scaleX, scaleY));
        device = fz_new_draw_device(context, fz_identity, pixmap);
        fz_run_page(context, loaded, device, transform, nullptr);
        fz_close_device(context, device);
        const unsigned char *samples = fz_pixmap_samples(context, pixmap);
        const int stride = fz_pixmap_stride(context, pixmap);
        for (int row = 0; row < height; ++row)
            std::memcpy(rgb + static_cast<size_t>(row) * static_cast<size_t>(width) * 3,
                        samples + static_cast<size_t>(row) * static_cast<size_t>(stride),
                        static_cast<size_t>(width) * 3);
        done = true;
    }
    fz_always(context)
    {
        fz_drop_device(context, device);
        fz_drop_pixmap(context, pixmap);
        fz_drop_page(context, loaded);
    }
    fz_catch(context)
    {
        std::snprintf(message, size, "%s", fz_caught_message(context));
        done = false;
    }
    return done;
}

} // namespace

PageImageGeometry ComputePageImageGeometry(int pageWidth, int pageHeight, double zoom)
{
    PageImageGeometry geometry;
    double scale = kPixelsPerPoint * zoom;
    // Sizes beyond any image are held at a value that still converts to int.
    auto pixels = [](double value) { return static_cast<int>(std::clamp(value, -1e9, 1e9)); };
    auto apply = [&] {
        geometry.scale = scale;
        geometry.width = pixels(pageWidth * scale);
        geometry.height = pixels(pageHeight * scale);
    };
    apply();
    if (geometry.height > kLargestSide || geometry.width > kLargestSide)
    {
        scale = std::min(static_cast<double>(kLargestSide) / pageWidth, static_cast<double>(kLargestSide) / pageHeight);
        apply();
    }
    if (geometry.width < kSmallestWidth)
    {
        scale = static_cast<double>(kEnlargedWidth) / pageWidth;
        apply();
    }
    geometry.zoomPercent = pixels(scale * 100);
    return geometry;
}

CPageImageRenderer::CPageImageRenderer()
{
    m_context = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (m_context)
    {
        fz_set_error_callback(m_context, IgnoreEngineMessage, nullptr);
        fz_set_warning_callback(m_context, IgnoreEngineMessage, nullptr);
        fz_register_document_handlers(m_context);
    }
}

CPageImageRenderer::~CPageImageRenderer()
{
    if (m_context)
    {
        fz_drop_document(m_context, m_document);
        fz_drop_context(m_context);
    }
}

bool CPageImageRenderer::Open(const std::string &path, std::string &error)
{
    if (!m_context)
    {
        error = "不能初始化PDF引擎";
        return false;
    }
    if (m_document)
    {
        error = "PDF文件已经打开";
        return false;
    }
    std::string fileName;
    if (!platform::AnsiToUtf8(path, fileName))
    {
        error = "文件名无效：" + path;
        return false;
    }
    char message[256] = {};
    int pageCount = 0;
    m_document = OpenDocument(m_context, fileName.c_str(), &pageCount, message, sizeof message);
    if (!m_document)
    {
        error = "打开pdf文件错误：" + path + "，" + message;
        return false;
    }
    m_pageCount = pageCount;
    return true;
}

bool CPageImageRenderer::RenderPage(int page, double zoom, PageImage &image, std::string &error)
{
    if (!m_document)
    {
        error = "PDF文件没有打开";
        return false;
    }
    if (!std::isfinite(zoom) || zoom <= 0)
    {
        error = "缩放比例无效";
        return false;
    }
    if (page < 0 || page >= m_pageCount)
    {
        error = "页码超出范围：" + std::to_string(page);
        return false;
    }
    char message[256] = {};
    fz_rect bounds;
    if (!PageSize(m_context, m_document, page, &bounds, message, sizeof message))
    {
        error = std::string("读取页面错误：") + message;
        return false;
    }
    // Page sizes count in whole points.
    const int pageWidth = static_cast<int>(bounds.x1 - bounds.x0);
    const int pageHeight = static_cast<int>(bounds.y1 - bounds.y0);
    if (pageWidth < 1 || pageHeight < 1)
    {
        error = "页面大小无效";
        return false;
    }
    const PageImageGeometry geometry = ComputePageImageGeometry(pageWidth, pageHeight, zoom);
    if (geometry.width < 1 || geometry.height < 1 ||
        static_cast<long long>(geometry.width) * geometry.height > kMaxPixels)
    {
        error = "页面图片太大：" + std::to_string(geometry.width) + "x" + std::to_string(geometry.height);
        return false;
    }
    std::vector<unsigned char> rgb(static_cast<size_t>(geometry.width) * static_cast<size_t>(geometry.height) * 3);
    if (!DrawPage(m_context, m_document, page, bounds, geometry.width, geometry.height, rgb.data(), message,
                  sizeof message))
    {
        error = std::string("绘制页面错误：") + message;
        return false;
    }
    image.width = geometry.width;
    image.height = geometry.height;
    image.rgb = std::move(rgb);
    return true;
}
