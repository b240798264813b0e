#include "reader/engine/PdfBookPageRenderer.h"

PdfBookPageRenderer::PdfBookPageRenderer(const QList<PdfSource> &parts, const QVector<QPair<int, int>> &places,
                                         QObject *parent)
    : PageRenderer(parent), m_places(places), m_parts(parts)
{
    connect(&m_parts, &PdfPageRenderer::signal_pageImage, this, &PageRenderer::signal_pageImage);
}

void PdfBookPageRenderer::request(int slot, int page, float scale, bool urgent)
{
    // A page outside the book reaches the part renderer as no document, which delivers it as not drawable.
    const QPair<int, int> place = page >= 0 && page < m_places.size() ? m_places[page] : qMakePair(-1, -1);
    m_parts.request(slot, place.first, place.second, scale, urgent);
}
