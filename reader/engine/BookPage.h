#pragma once

// One loaded page of a book with fixed pages, as the page label uses it: drawn at a zoom, its text with
// one box per character, a character hit test and the pictures on it. Geometry is in page space (points,
// origin at the top left); toViewPoint, toPagePoint and toViewRect map between page space and view pixels.

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>

class BookPage
{
public:
    virtual ~BookPage() = default;

    // The whole page on white at the scale; a null image when it cannot be drawn.
    virtual void draw(QImage &image, float scale) const = 0;
    virtual QString extractText(QList<QRectF> &boxes) const = 0;
    virtual bool charAt(const QPointF &point, QRectF &box) const = 0;
    // The topmost picture whose box holds the point, or -1.
    virtual int imageAt(const QPointF &point) const = 0;
    // The picture at its own resolution; false when it cannot be decoded. A picture that has no data of
    // its own leaves the pixmap untouched.
    virtual bool renderImage(int index, QPixmap &pixmap) const = 0;

    virtual QPointF toPagePoint(const QPointF &point, float scaleX, float scaleY, float rotation) const = 0;
    virtual QPointF toViewPoint(const QPointF &point, float scaleX, float scaleY, float rotation) const = 0;
    virtual QRectF toViewRect(const QRectF &rect, float scaleX, float scaleY, float rotation) const = 0;
};
