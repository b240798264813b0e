#pragma once

// Renders the pages of a PDF file into RGB page images of the size the page-image exports use: 1.53
// pixels per point times the zoom, both sides capped at 1500 pixels, and a result narrower than 600
// pixels enlarged to a width of 800.

#include <memory>
#include <string>
#include <vector>

typedef struct fz_context fz_context;
typedef struct fz_document fz_document;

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
    // Page count of the open file; 0 when none is open.
    int GetPageCount() const { return m_pageCount; }
    // Renders a 0-based page on white at the geometry for the zoom. False with the reason in error.
    bool RenderPage(int page, double zoom, PageImage &image, std::string &error);

private:
    fz_context *m_context = nullptr;
    fz_document *m_document = nullptr;
    int m_pageCount = 0;
};
