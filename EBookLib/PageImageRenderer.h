#pragma once

// Renders the pages of a PDF file into RGB page images of the size the page-image exports use: 1.53
// pixels per point times the zoom, both sides capped at 1500 pixels, and a result narrower than 600
// pixels enlarged to a width of 800.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct fz_context fz_context;
typedef struct fz_document fz_document;

class CPdfDocument;

namespace pdfdraw
{
class MemoryCeiling;
}

struct PageImageGeometry
{
    int width = 0;       // pixels
    int height = 0;      // pixels
    double scale = 0;    // pixels per point
    int zoomPercent = 0; // the scale in percent, fraction dropped
};

// The image size of a page of pageWidth x pageHeight points (whole points, at least 1) at the zoom.
PageImageGeometry ComputePageImageGeometry(int pageWidth, int pageHeight, double zoom);

struct PageImage
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb; // rows of width x 3 bytes, top row first
};

// One page's image encoded as JPEG.
struct EncodedPageImage
{
    int width = 0;
    int height = 0;
    std::string jpeg;
};

class CPageImageRenderer
{
public:
    // Page images larger than this many pixels are refused rather than allocated.
    static constexpr long long kMaxPixels = 64LL * 1024 * 1024;
    static constexpr size_t kDefaultStore = 256u << 20;

    // storeBytes bounds what the engine keeps of the document between pages (fonts, images). The engine
    // takes its memory from the ceiling given, shared with others drawing the same document, or from one
    // of the renderer's own; a page that needs more fails. A document opened elsewhere keeps its own.
    explicit CPageImageRenderer(size_t storeBytes = kDefaultStore,
                                std::shared_ptr<pdfdraw::MemoryCeiling> memory = nullptr);
    ~CPageImageRenderer();
    CPageImageRenderer(const CPageImageRenderer &) = delete;
    CPageImageRenderer &operator=(const CPageImageRenderer &) = delete;

    // Opens a PDF file (path in the system code page). False with the reason in error.
    bool Open(const std::string &path, std::string &error);
    // Renders the pages of a document already open; the document must outlive the renderer and is not
    // to be used elsewhere meanwhile.
    bool Open(CPdfDocument &document, std::string &error);
    // Opens PDF bytes that others may read at the same time; they stay unchanged while the renderer
    // lives.
    bool Open(std::shared_ptr<const std::vector<unsigned char>> bytes, std::string &error);
    // The time by which every page drawn from now on has to be done: a page still drawing then stops.
    void SetFinishBy(std::chrono::steady_clock::time_point finishBy) { m_finishBy = finishBy; }
    // Page count of the open file; 0 when none is open.
    int GetPageCount() const { return m_pageCount; }
    // Renders a 0-based page on white at the geometry for the zoom. False with the reason in error.
    bool RenderPage(int page, double zoom, PageImage &image, std::string &error);
    // The same into rgb, resized to the image (a buffer kept from page to page is not cleared again).
    bool Draw(int page, double zoom, std::vector<unsigned char> &rgb, int &width, int &height, std::string &error);

    // Renders the 0-based pages in the order given and encodes each as JPEG of the quality. Pages are
    // read on the calling thread and drawn and encoded on up to threads worker threads; take receives
    // each image on the calling thread, in the order given, and returns false to stop. False with the
    // reason in error when a page could not be rendered or encoded, or the pages took longer together
    // than pdfdraw::BookFinishBy allows: take gets no image from it on.
    using TakeImage = std::function<bool(int page, EncodedPageImage &image)>;
    bool RenderPagesAsJpeg(const std::vector<int32_t> &pages, double zoom, int quality, int threads,
                           const TakeImage &take, std::string &error);

    // The same for a document given as PDF bytes, on workers that each read the bytes into a document of
    // their own. Drawing from one shared document makes the threads take turns at the engine's locks for
    // every glyph and allocation; these share nothing but the bytes, and each reads and draws its pages
    // whole. Pages are taken at most 2 x threads ahead of the ones handed to take.
    static bool RenderBytesAsJpeg(const std::shared_ptr<const std::vector<unsigned char>> &bytes,
                                  const std::vector<int32_t> &pages, double zoom, int quality, int threads,
                                  const TakeImage &take, std::string &error);

private:
    struct Locks;
    struct PreparedPage;
    // False with the reason when no document can be opened in the own context (none, or one already open).
    bool ReadyToOpenOwn(std::string &error) const;
    // Makes m_document, just opened in the own context, the one rendered.
    void KeepOwnDocument(int pageCount);
    // Loads the page, works out its image size and records its drawing; false with the reason in error.
    bool Prepare(int page, double zoom, PreparedPage &prepared, std::string &error);

    std::shared_ptr<pdfdraw::MemoryCeiling> m_memory; // outlives the own context
    std::unique_ptr<Locks> m_locks;
    fz_context *m_ownContext = nullptr;
    std::chrono::steady_clock::time_point m_finishBy = std::chrono::steady_clock::time_point::max();
    fz_context *m_context = nullptr; // the own one, or the borrowed document's
    fz_document *m_document = nullptr;
    bool m_ownDocument = false;
    int m_pageCount = 0;
    std::shared_ptr<const std::vector<unsigned char>> m_bytes; // read by the document opened from them
};
