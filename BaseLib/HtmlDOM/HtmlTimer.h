#pragma once

// One started timer of a form object: a daily program flow. The record owns its Qt timer, so the
// timer stops when the record goes, and the record goes with its owner: no callback reaches a record
// or an owner that is gone.

#include "BaseLib/Core/RefPtr.h"

#include <QDateTime>
#include <QTimer>

class CExtendData;
class CHtmlBase;

class CHtmlTimer
{
public:
    CHtmlTimer(CHtmlBase *owner, CExtendData *definition);
    CHtmlTimer(const CHtmlTimer &) = delete;
    CHtmlTimer &operator=(const CHtmlTimer &) = delete;

    void Start(int milliseconds);
    bool IsActive() const { return m_timer.isActive(); }
    int GetInterval() const { return m_timer.interval(); }
    CExtendData *GetDefinition() const { return m_definition.Get(); }

private:
    void Fire();

    RefPtr<CExtendData> m_definition;
    CHtmlBase *m_owner;
    QTimer m_timer;
};

// The clock the timers read; tests set their own. Null restores the system clock.
using HtmlTimerClock = QDateTime (*)();
void SetHtmlTimerClock(HtmlTimerClock clock);
QDateTime HtmlTimerNow();

// Milliseconds from now (taken to the whole second) to the next time of day at hour:minute:second:
// today when that is later than now, else tomorrow; -1 for a time of day that does not exist.
qint64 MillisecondsToNextRun(const QDateTime &now, int hour, int minute, int second);
