/*
 * Adds up reading time from capped intervals.
 */
#include "reader/shell/ReadingClock.h"

qint64 ReadingClock::addElapsed()
{
    // A stopped clock adds nothing on the first call; it only starts timing.
    if (m_timer.isValid())
        m_totalMs += capped(m_timer.restart());
    else
        m_timer.start();
    return m_totalMs;
}

void ReadingClock::reset()
{
    m_timer.invalidate();
    m_totalMs = 0;
    m_progressSynced = false;
}
