#pragma once

// Reading time of a PDF book in the main window's PDF area. The area starts the clock when the book is
// shown and adds the time of each page when the page changes; a single addition never counts more than
// half an hour, so a page left open overnight does not count as a night of reading.
//
// Used by the PDF area: start() when its pages are attached, addElapsed() at every page turn once the
// position was synchronised (progressSynced()), reset() when the reading page closes. The reading
// records read totalMs() when they are reported.

#include <QElapsedTimer>
#include <QtGlobal>

class ReadingClock
{
public:
    static constexpr qint64 kIntervalCap = 1800000;

    // What one interval counts: at most half an hour, never negative.
    static qint64 capped(qint64 elapsedMs) { return qBound<qint64>(0, elapsedMs, kIntervalCap); }

    // Starts (or restarts) timing the page that is shown now.
    void start() { m_timer.start(); }
    bool isRunning() const { return m_timer.isValid(); }
    // Adds the time since the last start (capped) to the total, restarts, and returns the total in ms.
    qint64 addElapsed();
    // Adds an interval measured elsewhere (capped).
    void add(qint64 elapsedMs) { m_totalMs += capped(elapsedMs); }
    qint64 totalMs() const { return m_totalMs; }
    // Forgets the book's reading time and stops timing (the reading page closed).
    void reset();

    // Set once per opened book when its position was synchronised with the service; page turns count
    // reading time only after that.
    bool progressSynced() const { return m_progressSynced; }
    void setProgressSynced(bool synced) { m_progressSynced = synced; }

private:
    QElapsedTimer m_timer;
    qint64 m_totalMs = 0;
    bool m_progressSynced = false;
};
