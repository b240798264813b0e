#pragma once

// Renders the pages of a PDF file into RGB page images of the size the page-image exports use: 1.53
// pixels per point times the zoom, both sides capped at 1500 pixels, and a result narrower than 600
// pixels enlarged to a width of 800.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct fz_context fz_context;
typedef struct fz_document fz_document;

class CPdfDocument;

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

    CPageImageRenderer();
    ~CPageImageRenderer();
    CPageImageRenderer(const CPageImageRenderer &) = delete;
    CPageImageRenderer &operator=(const CPageImageRenderer &) = delete;

    // Opens a PDF file (path in the system code page). False with the reason in error.
    bool Open(const std::string &path, std::string &error);
    // Renders the pages of a document already open; the document must outlive the renderer and is not
    // to be used elsewhere meanwhile.
    bool Open(CPdfDocument &document, std::string &error);
    // Page count of the open file; 0 when none is open.
    int GetPageCount() const { return m_pageCount; }
    // Renders a 0-based page on white at the geometry for the zoom. False with the reason in error.
    bool RenderPage(int page, double zoom, PageImage &image, std::string &error);

    // Renders the 0-based pages in the order given and encodes each as JPEG of the quality. Pages are
    // read on the calling thread and drawn and encoded on up to threads worker threads; take receives
    // each image on the calling thread, in the order given, and returns false to stop. False with the
    // reason in error when a page could not be rendered or encoded: take gets no image from it on.
    using TakeImage = std::function<bool(int page, EncodedPageImage &image)>;
    bool RenderPagesAsJpeg(const std::vector<int32_t> &pages, double zoom, int quality, int threads,
                           const TakeImage &take, std::string &error);

private:
    struct Locks;
    struct PreparedPage;
    // Loads the page, works out its image size and records its drawing; false with the reason in error.
    bool Prepare(int page, double zoom, PreparedPage &prepared, std::string &error);

    std::unique_ptr<Locks> m_locks;
    fz_context *m_ownContext = nullptr;
    fz_context *m_context = nullptr; // the own one, or the borrowed document's
    fz_document *m_document = nullptr;
    bool m_ownDocument = false;
    int m_pageCount = 0;
};
