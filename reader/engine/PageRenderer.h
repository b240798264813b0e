#pragma once

// Draws a book's pages away from the window's thread, by book page number. Every request is delivered
// for its slot at most once: a request for the slot at another scale, a cancel, or the renderer going
// drops what was asked before.

#include <QImage>
#include <QObject>

class PageRenderer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Asks for a book page at scale, delivered for slot. An urgent request goes before the others; asking
    // again for a page already on its way at the same scale only moves it forward.
    virtual void request(int slot, int page, float scale, bool urgent) = 0;
    virtual void cancel(int slot) = 0;
    virtual void cancelAll() = 0;
    virtual bool isPending(int slot) const = 0;
    virtual int pendingCount() const = 0;

signals:
    // A drawn page for its slot; a null image when the page could not be drawn.
    void signal_pageImage(int slot, QImage image);
};
