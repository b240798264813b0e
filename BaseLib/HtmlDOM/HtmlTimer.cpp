/*
 * Runs a form object's program flow at a time of day and rearms itself afterwards. The Qt timer is
 * single-shot: Fire runs the flow first and then asks the owner for the next interval, so one run
 * cannot overlap the next through this timer. The time calculation works on whole seconds taken
 * from the clock value passed in.
 */
#include "BaseLib/HtmlDOM/HtmlTimer.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"

namespace
{
HtmlTimerClock g_clock = nullptr;
}

void SetHtmlTimerClock(HtmlTimerClock clock)
{
    g_clock = clock;
}

QDateTime HtmlTimerNow()
{
    return g_clock != nullptr ? g_clock() : QDateTime::currentDateTime();
}

qint64 MillisecondsToNextRun(const QDateTime &now, int hour, int minute, int second)
{
    const QTime time(hour, minute, second);
    if (!time.isValid())
        return -1;
    QDateTime today = now;
    today.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    QDateTime next(today.date(), time);
    // An equal time counts as past: at 10:00:00.700 a target of 10:00:00 gives tomorrow, 86400000
    // ms, while 10:00:05 gives 5000.
    if (next <= today)
        next = QDateTime(today.date().addDays(1), time);
    return today.secsTo(next) * 1000;
}

CHtmlTimer::CHtmlTimer(CHtmlBase *owner, CExtendData *definition) : m_definition(KeepRef(definition)), m_owner(owner)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Fire(); });
}

void CHtmlTimer::Start(int milliseconds)
{
    m_timer.start(milliseconds);
}

void CHtmlTimer::Fire()
{
    m_timer.stop();
    // The flow may drop the owner's last other reference; the record lives as long as the owner.
    RefPtr<CBase> owner = KeepRef<CBase>(m_owner);
    RefPtr<CExtendData> definition = m_definition;
    if (RefPtr<CExtendData> flow = AdoptRef(definition->FindChild(DataItem::ProgramFlowSection)))
        m_owner->RunProgramFlow(m_owner, flow.Get(), nullptr, nullptr);
    try
    {
        const std::int32_t interval = m_owner->CalcTimerInterval(definition.Get());
        // A negative interval leaves the timer stopped, which ends the daily repetition.
        if (interval >= 0)
            m_timer.start(interval);
    }
    catch (const CThrow &)
    {
        // The definition cannot have changed into an invalid one; the message is on the owner.
    }
}
