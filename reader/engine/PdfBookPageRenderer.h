#pragma once

// The renderer a PDF book hands out: book page numbers become a part and a page in it, and the drawing
// is a PdfPageRenderer's, with its thread, tickets, cancelling and deadline.

#include "reader/engine/PageRenderer.h"
#include "reader/engine/PdfPageRenderer.h"

#include <QPair>
#include <QVector>

class PdfBookPageRenderer : public PageRenderer
{
    Q_OBJECT

public:
    // The parts' sources must stay readable until the renderer is destroyed; places gives the part and
    // the index in it of each book page.
    PdfBookPageRenderer(const QList<PdfSource> &parts, const QVector<QPair<int, int>> &places,
                        QObject *parent = nullptr);

    void request(int slot, int page, float scale, bool urgent) override;
    void cancel(int slot) override { m_parts.cancel(slot); }
    void cancelAll() override { m_parts.cancelAll(); }
    bool isPending(int slot) const override { return m_parts.isPending(slot); }
    int pendingCount() const override { return m_parts.pendingCount(); }

private:
    const QVector<QPair<int, int>> m_places;
    PdfPageRenderer m_parts;
};
