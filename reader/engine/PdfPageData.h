#pragma once

// One loaded page of a PdfDocument: the MuPDF page, the display list it was run into once, and what is
// built from that list on first use (structured text, the pictures drawn on the page).

#include <QList>

#include <mupdf/fitz.h>

struct PdfDocumentData;

namespace pdfdraw
{
class PageCookie;
}

struct PdfPageImage
{
    fz_image *image = nullptr; // held with fz_keep_image
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct PdfPageData
{
    explicit PdfPageData(PdfDocumentData *owner);
    ~PdfPageData();
    PdfPageData(const PdfPageData &) = delete;
    PdfPageData &operator=(const PdfPageData &) = delete;

    // Loads page index under the cookie; false (with nothing held) when MuPDF cannot load or run it, or
    // the cookie stopped it.
    bool load(int index, pdfdraw::PageCookie &cookie);
    // The structured text of the page, built from the display list on the first call (within the page
    // deadline); null on failure.
    fz_stext_page *textPage();
    // The pictures of the page, topmost first, listed from the display list on the first call.
    const QList<PdfPageImage> &images();
    // Frees every MuPDF object of the page; the record stays, empty.
    void freeEngineObjects();
    bool isLoaded() const { return page && displayList; }

    PdfDocumentData *owner = nullptr;
    fz_context *context = nullptr;
    fz_document *document = nullptr;
    fz_page *page = nullptr;
    fz_display_list *displayList = nullptr;
    fz_stext_page *structuredText = nullptr;
    unsigned char noFill = 0;
    int background[4] = {-1, -1, -1, -1};

private:
    QList<PdfPageImage> m_images;
    bool m_imagesListed = false;
};
