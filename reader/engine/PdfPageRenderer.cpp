/*
 * Queues page jobs for one worker thread and hands the images back to the renderer's own thread.
 * The queue, the slot being drawn and its cookie are shared under m_mutex, while m_wanted stays
 * with the renderer's thread and decides what is still delivered. A job passes from request
 * through run and draw to signal_drawn, and on_drawn_slot then compares its ticket with the slot's
 * latest one.
 */
#include "reader/engine/PdfPageRenderer.h"

#include "reader/engine/PdfPage.h"

#include "Platform/PdfDrawLimits.h"

#include <QThread>

#include <algorithm>
#include <optional>

PdfPageRenderer::PdfPageRenderer(const QList<PdfSource> &sources, QObject *parent)
    : QObject(parent), m_sources(sources)
{
    // Connected before the thread starts, so no image is emitted without a receiver; the queued
    // type makes the slot run where m_wanted may be touched.
    connect(this, &PdfPageRenderer::signal_drawn, this, &PdfPageRenderer::on_drawn_slot, Qt::QueuedConnection);
    m_thread = QThread::create([this] { run(); });
    m_thread->start();
}

PdfPageRenderer::~PdfPageRenderer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep.
        m_stopping = true;
        m_jobs.clear();
        if (m_drawingCookie)
            m_drawingCookie->Abort();
    }
    m_wake.notify_all();
    m_thread->wait();
    delete m_thread;
}

void PdfPageRenderer::request(int slot, int document, int index, float scale, bool urgent)
{
    // Only slot and scale are compared, so a slot must stand for the same page as long as it is
    // pending.
    const auto wanted = m_wanted.constFind(slot);
    if (wanted != m_wanted.constEnd() && qFuzzyCompare(wanted->scale, scale))
    {
        if (!urgent)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto queued =
            std::find_if(m_jobs.begin(), m_jobs.end(), [slot](const Job &job) { return job.slot == slot; });
        if (queued != m_jobs.end())
        {
            const Job job = *queued;
            m_jobs.erase(queued);
            m_jobs.push_front(job);
        }
        return;
    }
    if (wanted != m_wanted.constEnd())
        stopDrawing(slot);
    const Job job{slot, document, index, scale, ++m_lastTicket};
    // The new ticket outdates the former one: if slot 3 held ticket 7 and now gets 8, an image
    // still arriving with 7 is dropped.
    m_wanted.insert(slot, Wanted{job.ticket, scale});
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.erase(std::remove_if(m_jobs.begin(), m_jobs.end(), [slot](const Job &other) { return other.slot == slot; }),
                     m_jobs.end());
        if (urgent)
            m_jobs.push_front(job);
        else
            m_jobs.push_back(job);
    }
    m_wake.notify_one();
}

void PdfPageRenderer::dropQueued(int slot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.erase(std::remove_if(m_jobs.begin(), m_jobs.end(), [slot](const Job &job) { return job.slot == slot; }),
                 m_jobs.end());
}

void PdfPageRenderer::stopDrawing(int slot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_drawingCookie && (slot < 0 || m_drawingSlot == slot))
        m_drawingCookie->Abort();
}

void PdfPageRenderer::cancel(int slot)
{
    if (m_wanted.remove(slot) > 0)
    {
        dropQueued(slot);
        stopDrawing(slot);
    }
}

void PdfPageRenderer::cancelAll()
{
    m_wanted.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.clear();
    if (m_drawingCookie)
        m_drawingCookie->Abort();
}

void PdfPageRenderer::on_drawn_slot(int slot, quint64 ticket, QImage image)
{
    const auto wanted = m_wanted.constFind(slot);
    if (wanted == m_wanted.constEnd() || wanted->ticket != ticket)
        return;
    // Erased before the signal, so a receiver sees the slot as no longer pending and can request
    // it again at once.
    m_wanted.erase(wanted);
    emit signal_pageImage(slot, std::move(image));
}

void PdfPageRenderer::run()
{
    // Opened on first use and closed on this thread: nobody else touches these documents.
    std::vector<std::unique_ptr<PdfDocument>> documents(static_cast<size_t>(m_sources.size()));
    for (;;)
    {
        Job job;
        std::optional<pdfdraw::PageCookie> cookie; // its deadline runs from when the job is taken
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = m_jobs.front();
            m_jobs.pop_front();
            // Set in the same locked step as the pop, so a job is found either in the queue or as
            // the one being drawn.
            m_drawingSlot = job.slot;
            m_drawingCookie = &cookie.emplace();
        }
        QImage image = draw(job, documents, *cookie);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The cookie ends with this loop pass, so the pointer must be cleared first; Abort is
            // called under the same lock and cannot reach a dead cookie.
            m_drawingCookie = nullptr;
        }
        // Null images are sent too, as the slot would otherwise stay pending.
        emit signal_drawn(job.slot, job.ticket, std::move(image));
    }
}

QImage PdfPageRenderer::draw(const Job &job, std::vector<std::unique_ptr<PdfDocument>> &documents,
                             pdfdraw::PageCookie &cookie)
{
    if (job.document < 0 || job.document >= static_cast<int>(documents.size()))
        return QImage();
    std::unique_ptr<PdfDocument> &document = documents[static_cast<size_t>(job.document)];
    // Opened once per source; a failed open leaves null and is tried again by the next job for
    // that source.
    if (!document)
        document = PdfDocument::openSource(m_sources.at(job.document));
    if (!document)
        return QImage();
    const std::unique_ptr<PdfPage> page = document->page(job.index, true, &cookie);
    QImage image;
    if (page)
        page->renderPage(image, job.scale, job.scale, 0, &cookie);
    return image;
}
