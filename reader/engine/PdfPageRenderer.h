#pragma once

// Draws pages of open PDF documents on a thread of its own, so that a heavy page never holds up the
// window. The thread opens its own copy of every document (a MuPDF context serves one thread only) on
// the same file or bytes and keeps it until the renderer goes. Every request gets a ticket: an image
// whose page was cancelled or asked for again at another scale is dropped instead of delivered, and
// nothing is delivered once the renderer is gone. The page being drawn stops at once when it is no
// longer wanted, and any page gives up at the page deadline (delivered as a null image).

#include "reader/engine/PdfDocument.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class QThread;

namespace pdfdraw
{
class PageCookie;
}

class PdfPageRenderer : public QObject
{
    Q_OBJECT

public:
    // The sources must stay readable until the renderer is destroyed.
    explicit PdfPageRenderer(const QList<PdfSource> &sources, QObject *parent = nullptr);
    // Stops the thread after the page it draws; images still on their way are not delivered.
    ~PdfPageRenderer() override;

    // Asks for page index of document (a source's position) at scale, delivered for slot. An urgent
    // request goes before the others; asking again for a page already on its way at the same scale
    // only moves it forward.
    void request(int slot, int document, int index, float scale, bool urgent);
    void cancel(int slot);
    void cancelAll();
    bool isPending(int slot) const { return m_wanted.contains(slot); }
    int pendingCount() const { return static_cast<int>(m_wanted.size()); }

signals:
    // A drawn page for its slot; a null image when the page could not be drawn.
    void signal_pageImage(int slot, QImage image);
    // From the drawing thread to the renderer's own thread.
    void signal_drawn(int slot, quint64 ticket, QImage image);

private slots:
    void on_drawn_slot(int slot, quint64 ticket, QImage image);

private:
    struct Job
    {
        int slot = 0;
        int document = 0;
        int index = 0;
        float scale = 1.0f;
        quint64 ticket = 0;
    };
    struct Wanted
    {
        quint64 ticket = 0;
        float scale = 1.0f;
    };

    void run();
    QImage draw(const Job &job, std::vector<std::unique_ptr<PdfDocument>> &documents, pdfdraw::PageCookie &cookie);
    void dropQueued(int slot);
    // Stops the page being drawn for slot (any slot when -1).
    void stopDrawing(int slot);

    const QList<PdfSource> m_sources;
    QHash<int, Wanted> m_wanted; // the renderer's thread only
    quint64 m_lastTicket = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    int m_drawingSlot = -1;
    pdfdraw::PageCookie *m_drawingCookie = nullptr; // the page being drawn, under m_mutex
    bool m_stopping = false;
    QThread *m_thread = nullptr;
};
