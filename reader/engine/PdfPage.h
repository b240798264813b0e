#pragma once

// One loaded page of a PdfDocument, prepared for display: rendering at a scale, its text with one box per
// character, a character hit test and the pictures on it. Geometry is in page space (PDF points, origin at
// the top left); toViewPoint, toPagePoint and toViewRect map between page space and view pixels.

#include "reader/engine/BookPage.h"
#include "reader/engine/PdfPageData.h"
#include "reader/engine/PdfTextSpan.h"

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRectF>

#include <memory>

class PdfPage : public BookPage
{
public:
    explicit PdfPage(std::unique_ptr<PdfPageData> data);
    ~PdfPage() override;
    PdfPage(const PdfPage &) = delete;
    PdfPage &operator=(const PdfPage &) = delete;

    // The whole page on white at the scales; a null image when rendering failed, ran out of time or was
    // stopped by the cookie (given, or one of its own with the page deadline), or the result would be
    // larger than PdfDocument::maxRenderedPixels.
    void renderPage(QImage &image, float scaleX, float scaleY, float rotation,
                    pdfdraw::PageCookie *cookie = nullptr) const;
    void draw(QImage &image, float scale) const override { renderPage(image, scale, scale, 0); }
    QString extractText(QList<QRectF> &boxes) const override;
    bool charAt(const QPointF &point, QRectF &box) const override;
    // The topmost picture whose box holds the point, or -1.
    int imageAt(const QPointF &point) const override;
    // The picture at its own resolution; false when it cannot be decoded or converted. A picture that has
    // no data of its own leaves the pixmap untouched.
    bool renderImage(int index, QPixmap &pixmap) const override;
    // The same, as an 8-bit palette image for pictures of at most 256 colours, else 32 bits.
    bool renderImage(int index, QImage &image) const;

    QPointF toPagePoint(const QPointF &point, float scaleX, float scaleY, float rotation) const override;
    QPointF toViewPoint(const QPointF &point, float scaleX, float scaleY, float rotation) const override;
    QRectF toViewRect(const QRectF &rect, float scaleX, float scaleY, float rotation) const override;

    const QList<PdfTextSpan> &spans() const;
    int imageCount() const;
    QRectF imageBox(int index) const;

private:
    const QList<PdfTextLine> &lines() const;

    std::unique_ptr<PdfPageData> m_data;
    mutable QList<PdfTextLine> m_lines;
    mutable QList<PdfTextSpan> m_spans;
    mutable bool m_textRead = false;
};
