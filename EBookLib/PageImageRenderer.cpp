/*
 * Renders PDF pages to RGB pixels or JPEG bytes with MuPDF. A page is first recorded as a display
 * list by Prepare, which also fixes its pixel size, and the list is then replayed into a pixel
 * buffer by DrawPage. RenderPagesAsJpeg records on the calling thread and lets a RenderCrew replay
 * and encode; RenderBytesAsJpeg gives each SeparateCrew worker a renderer and document of its own
 * over shared bytes. Both crews return images through ImageSlots, which puts them back into
 * page-list order. Deadlines and memory limits from pdfdraw can stop a page at either stage.
 */
#include "EBookLib/PageImageRenderer.h"

#include "Platform/CodePage.h"
#include "Platform/PdfDrawLimits.h"
#include "Platform/PdfMemoryCeiling.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include "EBookLib/EngineLocks.h"
#include "EBookLib/JpegWriter.h"
#include "EBookLib/PdfDocument.h"
#include "EBookLib/PdfDocumentEngine.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{

// Pixels per page point at zoom 1; the three limits below then shrink or enlarge the image in
// ComputePageImageGeometry.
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
    // Keeps the variable's value intact across the longjmp into fz_catch, where it is read again.
    fz_var(document);
    fz_try(context)
    {
        document = fz_open_document(context, fileName);
        *pageCount = fz_count_pages(context, document);
    }
    fz_catch(context)
    {
        // The document may already be open when counting its pages fails, so it is dropped here;
        // dropping null does nothing.
        fz_drop_document(context, document);
        document = nullptr;
        std::snprintf(message, size, "%s", fz_caught_message(context));
    }
    return document;
}

// Opens PDF bytes without copying them; the document keeps the stream over them.
fz_document *OpenBytes(fz_context *context, const unsigned char *data, size_t length, int *pageCount, char *message,
                       size_t size)
{
    fz_document *document = nullptr;
    fz_buffer *buffer = nullptr;
    fz_stream *stream = nullptr;
    fz_var(document);
    fz_var(buffer);
    fz_var(stream);
    fz_try(context)
    {
        // The buffer only points at the caller's bytes, so they must stay alive and unchanged for
        // as long as the document does.
        buffer = fz_new_buffer_from_shared_data(context, data, length);
        stream = fz_open_buffer(context, buffer);
        document = fz_open_document_with_stream(context, "application/pdf", stream);
        *pageCount = fz_count_pages(context, document);
    }
    fz_always(context)
    {
        // Gives up only this function's references. It runs on success too, where the stream lives
        // on through the document, and the stream in turn keeps the buffer.
        fz_drop_stream(context, stream);
        fz_drop_buffer(context, buffer);
    }
    fz_catch(context)
    {
        fz_drop_document(context, document);
        document = nullptr;
        std::snprintf(message, size, "%s", fz_caught_message(context));
    }
    return document;
}

// Counts the pages of a document opened elsewhere. On failure the document is left open, because
// it belongs to the caller.
bool CountPages(fz_context *context, fz_document *document, int *pageCount, char *message, size_t size)
{
    bool done = false;
    fz_var(done);
    fz_try(context)
    {
        *pageCount = fz_count_pages(context, document);
        done = true;
    }
    fz_catch(context)
    {
        std::snprintf(message, size, "%s", fz_caught_message(context));
    }
    return done;
}

enum class LoadResult
{
    Loaded,
    PageFailed, // the page itself could not be read
    DrawingFailed,
    Stopped, // the page took longer than its deadline
};

constexpr const char *kTooLongMessage = "页面太复杂，不能在限定时间内绘制";
constexpr const char *kTooLargeMessage = "页面需要的内存超出限度，不能绘制";
constexpr const char *kBookTooLongMessage = "图书太复杂，不能在限定时间内绘制全部页面";

// Why the cookie stopped a page.
const char *StoppedMessage(const pdfdraw::PageCookie &cookie)
{
    return cookie.Refused() == pdfdraw::Refusal::NeedsMemory ? kTooLargeMessage : kTooLongMessage;
}

// Loads the page once: its bounds, and (when list is given) a recording of its drawing that any thread
// can replay, made under the cookie.
LoadResult LoadPage(fz_context *context, fz_document *document, int page, fz_rect *bounds, fz_display_list **list,
                    pdfdraw::PageCookie &cookie, char *message, size_t size)
{
    fz_page *loaded = nullptr;
    fz_var(loaded);
    LoadResult result = LoadResult::PageFailed;
    fz_var(result);
    fz_try(context)
    {
        loaded = fz_load_page(context, document, page);
        *bounds = fz_bound_page(context, loaded);
        if (list != nullptr)
        {
            // Set between the two stages, so that an error from here on is reported as a drawing
            // error and not as an unreadable page. The list is assigned only when the recording is
            // complete, so a failed one leaves the caller's pointer as it was.
            result = LoadResult::DrawingFailed;
            *list = pdfdraw::RecordPage(context, loaded, cookie);
        }
        result = LoadResult::Loaded;
    }
    fz_always(context)
    {
        fz_drop_page(context, loaded);
    }
    fz_catch(context)
    {
        std::snprintf(message, size, "%s", fz_caught_message(context));
        // A stop by the cookie outranks the stage reached: whatever the engine threw, the caller
        // then asks the cookie for the reason.
        if (cookie.Aborted())
            result = LoadResult::Stopped;
    }
    return result;
}

// Replays a page's drawing scaled to fill width x height pixels on white, into rgb (rows of 3 x width
// bytes), the memory the caller reads the image from, under the cookie and the tile limit.
bool DrawList(fz_context *context, fz_display_list *list, fz_rect bounds, int width, int height, unsigned char *rgb,
              pdfdraw::PageCookie &cookie, const pdfdraw::DrawLimits &limits, char *message, size_t size)
{
    fz_pixmap *pixmap = nullptr;
    fz_device *device = nullptr;
    fz_var(pixmap);
    fz_var(device);
    bool done = false;
    fz_try(context)
    {
        // The pixmap wraps the caller's memory without alpha or row padding, so drawing writes
        // straight into rgb and dropping the pixmap does not free it. The memory must hold 3 *
        // width * height bytes.
        pixmap = fz_new_pixmap_with_data(context, fz_device_rgb(context), width, height, nullptr, 0, width * 3, rgb);
        fz_clear_pixmap_with_value(context, pixmap, 255);
        // Each axis has its own scale, because width and height were cut to whole pixels
        // separately. Bounds from 10 to 605 and a width of 910 give 910 / 595, about 1.529.
        const float scaleX = static_cast<float>(width) / (bounds.x1 - bounds.x0);
        const float scaleY = static_cast<float>(height) / (bounds.y1 - bounds.y0);
        // The translation applies first and moves the page's corner to 0,0, so that scaling then
        // maps the bounds exactly onto the image.
        const fz_matrix transform = fz_concat(fz_translate(-bounds.x0, -bounds.y0), fz_scale(scaleX, scaleY));
        device = fz_new_draw_device(context, fz_identity, pixmap);
        limits.Apply(device);
        pdfdraw::ReplayPage(context, list, device, transform, fz_infinite_rect, cookie);
        // Closing finishes pending drawing and can itself fail, so the page counts as done only
        // after it.
        fz_close_device(context, device);
        done = true;
    }
    fz_always(context)
    {
        fz_drop_device(context, device);
        fz_drop_pixmap(context, pixmap);
    }
    fz_catch(context)
    {
        std::snprintf(message, size, "%s", cookie.Aborted() ? StoppedMessage(cookie) : fz_caught_message(context));
        done = false;
    }
    return done;
}

// DrawList with a cookie and draw limits of its own for the page, done by finishBy at the latest.
bool DrawPage(fz_context *context, fz_display_list *list, fz_rect bounds, int width, int height, unsigned char *rgb,
              std::chrono::steady_clock::time_point finishBy, char *message, size_t size)
{
    // Recording and replay run under separate cookies, so a page stopped in one stage does not
    // carry that state into the other. The limits refer to the cookie and are declared after it.
    pdfdraw::PageCookie cookie(pdfdraw::PageDeadlineWithin(finishBy));
    const pdfdraw::DrawLimits limits(fz_irect{0, 0, width, height}, cookie);
    return DrawList(context, list, bounds, width, height, rgb, cookie, limits, message, size);
}

// The error of pages that were not all drawn by finishBy, or else the page's own.
std::string ExportError(std::chrono::steady_clock::time_point finishBy, const std::string &pageError)
{
    // Once the time for the whole export is over, a page's failure is most likely a consequence,
    // so the book's message replaces the page's.
    if (std::chrono::steady_clock::now() >= finishBy)
        return std::string("绘制页面错误：") + kBookTooLongMessage;
    return pageError;
}

} // namespace

// Picks the scale in up to three steps. A page of 595 x 842 points at zoom 1 gets scale 1.53 and
// becomes 910 x 1288 pixels, 153 percent. At zoom 2 its height would be 2576, so the scale falls
// to 1500 / 842, about 1.78. Both sides are divisors and must be at least 1, which Prepare checks
// before calling.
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
    // Runs after the shrinking and may undo it: a page of 100 x 1000 points is first held to 150 x
    // 1500, then enlarged to 800 x 8000. Height therefore has no bound here, and Prepare checks
    // the pixel count.
    if (geometry.width < kSmallestWidth)
    {
        scale = static_cast<double>(kEnlargedWidth) / pageWidth;
        apply();
    }
    geometry.zoomPercent = pixels(scale * 100);
    return geometry;
}

struct CPageImageRenderer::Locks
{
    EngineLocks engine;
};

// Result of Prepare. The list is a plain pointer with no destructor behind it, so whoever receives
// the page must drop it, also when Prepare returned false.
struct CPageImageRenderer::PreparedPage
{
    fz_display_list *list = nullptr;
    fz_rect bounds{};
    int width = 0;
    int height = 0;
};

CPageImageRenderer::CPageImageRenderer(size_t storeBytes, std::shared_ptr<pdfdraw::MemoryCeiling> memory)
    : m_memory(memory ? std::move(memory) : std::make_shared<pdfdraw::MemoryCeiling>()),
      m_locks(std::make_unique<Locks>())
{
    // With locks of its own the context can be cloned for worker threads.
    const fz_alloc_context allocator = m_memory->Allocator();
    // The context uses the allocator of m_memory and the locks of m_locks until it is dropped, so
    // both members must outlive it. Null on failure, which ReadyToOpenOwn reports later.
    m_ownContext = fz_new_context(&allocator, m_locks->engine.Engine(), storeBytes);
    if (m_ownContext)
    {
        fz_set_error_callback(m_ownContext, IgnoreEngineMessage, nullptr);
        fz_set_warning_callback(m_ownContext, IgnoreEngineMessage, nullptr);
        fz_register_document_handlers(m_ownContext);
    }
    m_context = m_ownContext;
}

CPageImageRenderer::~CPageImageRenderer()
{
    // The document goes before the context it was opened in. A document borrowed from a
    // CPdfDocument is left to its owner. Members go only after this body, so the bytes, locks and
    // memory ceiling are still there while the engine lets go.
    if (m_ownDocument)
        fz_drop_document(m_context, m_document);
    if (m_ownContext)
        fz_drop_context(m_ownContext);
}

bool CPageImageRenderer::ReadyToOpenOwn(std::string &error) const
{
    if (!m_ownContext)
    {
        error = "不能初始化PDF引擎";
        return false;
    }
    if (m_document)
    {
        error = "PDF文件已经打开";
        return false;
    }
    return true;
}

// Called only after an open succeeded. It points m_context at the renderer's own context, which
// the destructor needs to drop the document.
void CPageImageRenderer::KeepOwnDocument(int pageCount)
{
    m_context = m_ownContext;
    m_ownDocument = true;
    m_pageCount = pageCount;
}

bool CPageImageRenderer::Open(const std::string &path, std::string &error)
{
    if (!ReadyToOpenOwn(error))
        return false;
    std::string fileName;
    if (!platform::AnsiToUtf8(path, fileName))
    {
        error = "文件名无效：" + path;
        return false;
    }
    char message[256] = {};
    int pageCount = 0;
    // Null after a failure, so another Open on the same renderer is allowed.
    m_document = OpenDocument(m_ownContext, fileName.c_str(), &pageCount, message, sizeof message);
    if (!m_document)
    {
        error = "打开pdf文件错误：" + path + "，" + message;
        return false;
    }
    KeepOwnDocument(pageCount);
    return true;
}

bool CPageImageRenderer::Open(std::shared_ptr<const std::vector<unsigned char>> bytes, std::string &error)
{
    if (!ReadyToOpenOwn(error))
        return false;
    if (!bytes)
    {
        error = "打开pdf文件错误：没有内容";
        return false;
    }
    char message[256] = {};
    int pageCount = 0;
    m_document = OpenBytes(m_ownContext, bytes->data(), bytes->size(), &pageCount, message, sizeof message);
    if (!m_document)
    {
        error = std::string("打开pdf文件错误：") + message;
        return false;
    }
    // The document reads from these bytes without a copy, so the renderer holds a share of them
    // for its lifetime.
    m_bytes = std::move(bytes);
    KeepOwnDocument(pageCount);
    return true;
}

// Borrows the document and its context instead of opening a second copy. The CPdfDocument must
// outlive the renderer's use of it. This works without a context of the renderer's own, and the
// message stays empty when there was no context or document to ask.
bool CPageImageRenderer::Open(CPdfDocument &document, std::string &error)
{
    if (m_document)
    {
        error = "PDF文件已经打开";
        return false;
    }
    fz_context *context = document.EngineContext();
    pdf_document *engineDocument = document.EngineDocument();
    fz_document *opened = engineDocument != nullptr ? &engineDocument->super : nullptr;
    char message[256] = {};
    int pageCount = 0;
    if (context == nullptr || opened == nullptr || !CountPages(context, opened, &pageCount, message, sizeof message))
    {
        error = std::string("打开pdf文件错误：") + message;
        return false;
    }
    m_context = context;
    m_document = opened;
    m_ownDocument = false;
    m_pageCount = pageCount;
    return true;
}

// Checks the request, records the page and settles its pixel size. It does not draw. The recording
// is made even if the size is then refused, so callers drop prepared.list whatever the result.
bool CPageImageRenderer::Prepare(int page, double zoom, PreparedPage &prepared, std::string &error)
{
    if (!m_document)
    {
        error = "PDF文件没有打开";
        return false;
    }
    // NaN and infinity are refused along with zero and negative values, since they would pass
    // through the scale into the conversion to int.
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
    fz_display_list *list = nullptr;
    pdfdraw::PageCookie cookie(pdfdraw::PageDeadlineWithin(m_finishBy));
    const LoadResult loaded =
        LoadPage(m_context, m_document, page, &prepared.bounds, &list, cookie, message, sizeof message);
    if (loaded == LoadResult::Stopped)
    {
        error = std::string("绘制页面错误：") + StoppedMessage(cookie);
        return false;
    }
    if (loaded != LoadResult::Loaded)
    {
        error = std::string(loaded == LoadResult::PageFailed ? "读取页面错误：" : "绘制页面错误：") + message;
        return false;
    }
    // The recording goes with the prepared page from here on, also when the size is refused.
    prepared.list = list;
    // Page sizes count in whole points.
    const fz_rect &bounds = prepared.bounds;
    // Cuts a width of 594.96 points to 594. Only the geometry uses these whole numbers; DrawList
    // scales by the unrounded bounds.
    const int pageWidth = static_cast<int>(bounds.x1 - bounds.x0);
    const int pageHeight = static_cast<int>(bounds.y1 - bounds.y0);
    if (pageWidth < 1 || pageHeight < 1)
    {
        error = "页面大小无效";
        return false;
    }
    const PageImageGeometry geometry = ComputePageImageGeometry(pageWidth, pageHeight, zoom);
    // Multiplied as long long because the geometry can reach 1e9 a side: a page of 1 x 20000
    // points becomes 800 x 16000000, and that product no longer fits an int.
    if (geometry.width < 1 || geometry.height < 1 ||
        static_cast<long long>(geometry.width) * geometry.height > kMaxPixels)
    {
        error = "页面图片太大：" + std::to_string(geometry.width) + "x" + std::to_string(geometry.height);
        return false;
    }
    prepared.width = geometry.width;
    prepared.height = geometry.height;
    return true;
}

// Records and draws one page on the calling thread. The buffer is resized and reused, so a caller
// that draws many pages can pass the same vector. Width and height are set only on success, while
// rgb may already hold part of a failed drawing.
bool CPageImageRenderer::Draw(int page, double zoom, std::vector<unsigned char> &rgb, int &width, int &height,
                              std::string &error)
{
    PreparedPage prepared;
    const bool ready = Prepare(page, zoom, prepared, error);
    // Takes the list before the result is tested, so the recording is dropped on each way out,
    // including an exception from the resize. A null list is fine.
    const std::unique_ptr<fz_display_list, std::function<void(fz_display_list *)>> list(
        prepared.list, [this](fz_display_list *recorded) { fz_drop_display_list(m_context, recorded); });
    if (!ready)
        return false;
    rgb.resize(static_cast<size_t>(prepared.width) * static_cast<size_t>(prepared.height) * 3);
    char message[256] = {};
    if (!DrawPage(m_context, prepared.list, prepared.bounds, prepared.width, prepared.height, rgb.data(), m_finishBy,
                  message, sizeof message))
    {
        error = std::string("绘制页面错误：") + message;
        return false;
    }
    width = prepared.width;
    height = prepared.height;
    return true;
}

// Draws into a local buffer and moves it over at the end, so a failure leaves the caller's image
// unchanged.
bool CPageImageRenderer::RenderPage(int page, double zoom, PageImage &image, std::string &error)
{
    std::vector<unsigned char> rgb;
    int width = 0;
    int height = 0;
    if (!Draw(page, zoom, rgb, width, height, error))
        return false;
    image.width = width;
    image.height = height;
    image.rgb = std::move(rgb);
    return true;
}

namespace
{

// Pages handed from the reading thread to the drawing threads, and their images back, in the order of
// the page list.
struct RenderJob
{
    // Index into the page list, not a page number; the image goes back into the slot with this
    // index.
    size_t sequence = 0;
    fz_display_list *list = nullptr;
    fz_rect bounds{};
    int width = 0;
    int height = 0;
};

struct RenderedSlot
{
    // Set under the lock by Deliver and means only that the slot is filled. Whether it holds an
    // image or an error is told by ok.
    bool done = false;
    bool ok = false;
    EncodedPageImage image;
    std::string error;
};

// Fills the slot with the JPEG of width x height RGB pixels; false with the reason in the slot.
bool EncodeDrawn(const std::vector<unsigned char> &rgb, int width, int height, int quality, RenderedSlot &slot)
{
    slot.image.width = width;
    slot.image.height = height;
    return EncodeJpeg(rgb.data(), width, height, width * 3, quality, slot.image.jpeg, slot.error);
}

// The images drawing threads hand back, taken in the order of the page list. The threads of a crew wait
// on the same lock and signal.
class ImageSlots
{
public:
    explicit ImageSlots(size_t pages) : m_slots(pages) {}

    bool HasWorkers() const { return !m_workers.empty(); }
    size_t Workers() const { return m_workers.size(); }

    // Waits for the image of the sequence number and hands over its slot; the threads may go one page
    // further.
    RenderedSlot Take(size_t sequence)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Waits until a worker delivers this slot, so each page a worker takes must end in a
        // Deliver, also when it fails. Otherwise the caller would wait without end.
        m_changed.wait(lock, [&] { return m_slots[sequence].done; });
        RenderedSlot slot = std::move(m_slots[sequence]);
        // Callers take the sequence numbers in rising order, since this moves the window
        // SeparateCrew's workers wait on. Moving the slot out also hands over its JPEG bytes, so
        // images already taken do not pile up.
        m_taken = sequence + 1;
        lock.unlock();
        // Wakes everyone, because the taker and the workers wait on one signal for different
        // conditions, and waking a single thread could reach one that has nothing to do.
        m_changed.notify_all();
        return slot;
    }

protected:
    void Deliver(size_t sequence, RenderedSlot slot)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            slot.done = true;
            m_slots[sequence] = std::move(slot);
        }
        m_changed.notify_all();
    }

    // Stops the threads and waits for them; the crew that started them calls it on its way out.
    void StopAndJoin()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        for (std::thread &worker : m_workers)
            worker.join();
        m_workers.clear();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<RenderedSlot> m_slots;
    size_t m_taken = 0; // pages handed on by Take
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

// Threads that replay display lists recorded by the caller and encode the results. The document
// itself is touched only by the caller's thread, and each worker draws through a clone of the
// caller's context. The crew owns a list from Submit on: a worker drops it after drawing, the
// destructor drops those never taken.
class RenderCrew : public ImageSlots
{
public:
    RenderCrew(fz_context *context, int threads, size_t pages, int quality,
               std::chrono::steady_clock::time_point finishBy)
        : ImageSlots(pages), m_context(context), m_quality(quality), m_finishBy(finishBy)
    {
        for (int k = 0; k < threads; ++k)
        {
            // A context serves one thread at a time, so each worker needs a clone. Cloning gives
            // null for a context without locks, and the crew then goes on with the workers it has,
            // possibly none; the caller checks HasWorkers.
            fz_context *clone = fz_clone_context(context);
            if (clone == nullptr)
                break;
            fz_set_error_callback(clone, IgnoreEngineMessage, nullptr);
            fz_set_warning_callback(clone, IgnoreEngineMessage, nullptr);
            try
            {
                m_workers.emplace_back([this, clone] { Work(clone); });
            }
            catch (const std::system_error &)
            {
                // The thread that would have dropped the clone never started, so it is dropped
                // here.
                fz_drop_context(clone);
                break; // the ones started do the work
            }
        }
    }

    ~RenderCrew()
    {
        // Must run in this destructor and not in the base class's: the workers use m_jobs and
        // other members of this class, which are gone by the time the base is destroyed. With the
        // threads joined, the queue can be read without the lock.
        StopAndJoin();
        for (const RenderJob &job : m_jobs)
            fz_drop_display_list(m_context, job.list);
    }
    RenderCrew(const RenderCrew &) = delete;
    RenderCrew &operator=(const RenderCrew &) = delete;

    void Submit(const RenderJob &job)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(job);
        }
        m_changed.notify_all();
    }

private:
    void Work(fz_context *context)
    {
        std::vector<unsigned char> rgb;
        for (;;)
        {
            RenderJob job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
                // Stop is tested before the queue, so waiting jobs are left for the destructor
                // instead of being drawn for nobody.
                if (m_stop)
                    break;
                job = m_jobs.front();
                m_jobs.pop_front();
            }
            RenderedSlot slot;
            slot.ok = Render(context, job, rgb, slot);
            // Dropped here for failed pages too, since Render never throws a std::exception past
            // its own handler.
            fz_drop_display_list(context, job.list);
            Deliver(job.sequence, std::move(slot));
        }
        fz_drop_context(context);
    }

    bool Render(fz_context *context, const RenderJob &job, std::vector<unsigned char> &rgb, RenderedSlot &slot) const
    {
        // An exception that left the thread's function would end the process, so a failed
        // allocation or the like becomes the slot's error text. The buffer lives in Work and is
        // reused from page to page.
        try
        {
            rgb.resize(static_cast<size_t>(job.width) * static_cast<size_t>(job.height) * 3);
            char message[256] = {};
            if (!DrawPage(context, job.list, job.bounds, job.width, job.height, rgb.data(), m_finishBy, message,
                          sizeof message))
            {
                slot.error = std::string("绘制页面错误：") + message;
                return false;
            }
            return EncodeDrawn(rgb, job.width, job.height, m_quality, slot);
        }
        catch (const std::exception &exception)
        {
            slot.error = exception.what();
            return false;
        }
    }

    fz_context *m_context;
    std::deque<RenderJob> m_jobs;
    int m_quality;
    std::chrono::steady_clock::time_point m_finishBy;
};

} // namespace

bool CPageImageRenderer::RenderPagesAsJpeg(const std::vector<int32_t> &pages, double zoom, int quality, int threads,
                                           const TakeImage &take, std::string &error)
{
    if (!m_document)
    {
        error = "PDF文件没有打开";
        return false;
    }
    const auto finishBy = pdfdraw::BookFinishBy(pages.size());
    const auto outer = m_finishBy;
    // The export may shorten a deadline already set on the renderer but not extend it. Prepare and
    // the crew both use the result.
    m_finishBy = std::min(outer, finishBy);
    // Puts the earlier deadline back on each return. Declared before the crew, so it runs after
    // the crew's threads have been joined.
    struct Restore
    {
        CPageImageRenderer &renderer;
        std::chrono::steady_clock::time_point finishBy;
        ~Restore() { renderer.m_finishBy = finishBy; }
    } restore{*this, outer};
    // At least one thread and no more than there are pages: 8 threads for 3 pages become 3. The
    // inner maximum keeps the upper bound at 1 for an empty list, as std::clamp needs bounds in
    // order.
    RenderCrew crew(m_context, std::clamp<int>(threads, 1, static_cast<int>(std::max<size_t>(pages.size(), 1))),
                    pages.size(), quality, m_finishBy);
    if (!crew.HasWorkers())
    {
        error = "不能初始化PDF引擎";
        return false;
    }
    // A few pages per drawing thread are read ahead, so none waits, and no more are held.
    const size_t window = 2 * crew.Workers();
    size_t prepared = 0;
    bool failed = false;
    for (size_t taken = 0; taken < pages.size(); ++taken)
    {
        // Tops up the window before each take. With 3 workers the window is 6: pages 0 to 5 are
        // recorded before the first image is taken, then one more for each image taken.
        for (; !failed && prepared < pages.size() && prepared - taken < window; ++prepared)
        {
            PreparedPage page;
            if (!Prepare(pages[prepared], zoom, page, error))
            {
                // Prepare can fail after recording, and this page was not submitted, so its list
                // is still ours to drop.
                fz_drop_display_list(m_context, page.list);
                error = ExportError(m_finishBy, error);
                failed = true;
                break;
            }
            crew.Submit({prepared, page.list, page.bounds, page.width, page.height});
        }
        // Reached only after a failed Prepare, since the window otherwise keeps at least one page
        // ahead. The pages before the failed one have been handed over by then, and error already
        // holds the reason.
        if (taken == prepared)
            return false;
        RenderedSlot slot = crew.Take(taken);
        if (!slot.ok)
        {
            // Replaces the error of a later page that failed in Prepare, so the caller hears of
            // the first failure in page order.
            error = ExportError(m_finishBy, slot.error);
            return false;
        }
        // The receiver ending the export counts as success. The crew's destructor then stops the
        // threads and drops the lists still queued.
        if (!take(pages[taken], slot.image))
            return true;
    }
    return !failed;
}

namespace
{

// Workers that each render pages from a document of their own, read from the same bytes, and hand the
// images back in the order of the page list.
class SeparateCrew : public ImageSlots
{
public:
    SeparateCrew(const std::shared_ptr<const std::vector<unsigned char>> &bytes, const std::vector<int32_t> &pages,
                 double zoom, int quality, int threads, std::chrono::steady_clock::time_point finishBy)
        : ImageSlots(pages.size()), m_bytes(bytes), m_pages(pages), m_zoom(zoom), m_quality(quality),
          m_window(2 * static_cast<size_t>(threads)), m_finishBy(finishBy)
    {
        // Started in the constructor's body, when all members the workers read are set, including
        // m_memory, which is declared last.
        for (int k = 0; k < threads; ++k)
        {
            try
            {
                m_workers.emplace_back([this, threads] { Work(threads); });
            }
            catch (const std::system_error &)
            {
                break; // the ones started do the work
            }
        }
    }

    // Stops the workers here because Work reads members of this class that are destroyed before
    // the base class.
    ~SeparateCrew() { StopAndJoin(); }
    SeparateCrew(const SeparateCrew &) = delete;
    SeparateCrew &operator=(const SeparateCrew &) = delete;

private:
    void Work(int threads)
    {
        // The engine keeps a share of the usual store per worker, so that all of them together hold no
        // more than one renderer would, and the workers' memory counts against one ceiling, the
        // document's. A worker without a document of its own fails the pages it takes, with the reason.
        std::unique_ptr<CPageImageRenderer> renderer;
        // Stands as the reason when constructing the renderer throws; a failed Open writes its
        // own.
        std::string openError = "不能初始化PDF引擎";
        try
        {
            renderer = std::make_unique<CPageImageRenderer>(
                CPageImageRenderer::kDefaultStore / static_cast<size_t>(threads), m_memory);
            renderer->SetFinishBy(m_finishBy);
            if (!renderer->Open(m_bytes, openError))
                renderer.reset();
        }
        catch (const std::exception &)
        {
            renderer.reset();
        }
        std::vector<unsigned char> rgb;
        for (;;)
        {
            size_t sequence = 0;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // Wakes for a stop, for the end of the list, or for room in the window. With a
                // window of 8 and 3 images taken, pages up to index 10 may start, which bounds the
                // finished images held in memory.
                m_changed.wait(lock, [&] { return m_stop || m_next >= m_pages.size() || m_next < m_taken + m_window; });
                if (m_stop || m_next >= m_pages.size())
                    return;
                // Taken under the lock, so no two workers get the same page.
                sequence = m_next++;
            }
            RenderedSlot slot;
            if (renderer)
                slot.ok = Render(*renderer, m_pages[sequence], rgb, slot);
            else
                slot.error = openError;
            Deliver(sequence, std::move(slot));
        }
    }

    bool Render(CPageImageRenderer &renderer, int page, std::vector<unsigned char> &rgb, RenderedSlot &slot) const
    {
        try
        {
            int width = 0;
            int height = 0;
            if (!renderer.Draw(page, m_zoom, rgb, width, height, slot.error))
                return false;
            return EncodeDrawn(rgb, width, height, m_quality, slot);
        }
        catch (const std::exception &exception)
        {
            slot.error = exception.what();
            return false;
        }
    }

    const std::shared_ptr<const std::vector<unsigned char>> m_bytes;
    const std::vector<int32_t> &m_pages;
    const double m_zoom;
    const int m_quality;
    size_t m_next = 0; // the next page a worker takes
    const size_t m_window;
    const std::chrono::steady_clock::time_point m_finishBy;
    const std::shared_ptr<pdfdraw::MemoryCeiling> m_memory = std::make_shared<pdfdraw::MemoryCeiling>();
};

} // namespace

// Renders through separate documents, so reading and recording pages run in parallel too, not only
// drawing. Images reach take on the calling thread and in list order, and the first failed page in
// that order ends the export.
bool CPageImageRenderer::RenderBytesAsJpeg(const std::shared_ptr<const std::vector<unsigned char>> &bytes,
                                           const std::vector<int32_t> &pages, double zoom, int quality, int threads,
                                           const TakeImage &take, std::string &error)
{
    // Returns early because the clamp below needs an upper bound of at least 1.
    if (pages.empty())
        return true;
    const auto finishBy = pdfdraw::BookFinishBy(pages.size());
    SeparateCrew crew(bytes, pages, zoom, quality, std::clamp<int>(threads, 1, static_cast<int>(pages.size())),
                      finishBy);
    if (!crew.HasWorkers())
    {
        error = "不能初始化PDF引擎";
        return false;
    }
    for (size_t taken = 0; taken < pages.size(); ++taken)
    {
        RenderedSlot slot = crew.Take(taken);
        if (!slot.ok)
        {
            error = ExportError(finishBy, slot.error);
            return false;
        }
        // As in RenderPagesAsJpeg, false from the receiver ends the export early without an error,
        // and leaving the function joins the workers.
        if (!take(pages[taken], slot.image))
            return true;
    }
    return true;
}
