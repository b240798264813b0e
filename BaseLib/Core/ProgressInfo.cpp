/*
 * Holds a task's progress and tells the registered handlers about changes, synchronously and
 * within the setter. Each setter stores its value first and then walks one handler list, so a
 * handler reading the object sees the new value. GetStateText turns state and sizes into a display
 * text on request.
 */
#include "BaseLib/Core/ProgressInfo.h"

#include <charconv>
#include <system_error>

void CProgressInfo::Notify(const HandlerList &handlers)
{
    // A handler may add handlers; walk by index over the list as it was when the change happened.
    const std::size_t count = handlers.size();
    for (std::size_t i = 0; i < count && i < handlers.size(); ++i)
    {
        // The record is copied because a handler that adds another to the same list may reallocate
        // it during the call.
        const HandlerRecord record = handlers[i];
        if (record.handler)
            record.handler(this, record.context, 0);
    }
}

void CProgressInfo::Start()
{
    m_state = Running;
    // Only the state handlers hear of this reset; the progress handlers are not called.
    m_doneSize = 0;
    Notify(m_stateHandlers);
}

void CProgressInfo::Resume()
{
    m_state = Running;
    Notify(m_stateHandlers);
}

void CProgressInfo::Pause()
{
    m_state = Paused;
    Notify(m_stateHandlers);
}

void CProgressInfo::Stop()
{
    m_state = Stopped;
    Notify(m_stateHandlers);
}

void CProgressInfo::Complete()
{
    m_state = Completed;
    // The sizes are cleared before the notification, so a state handler that asks for them on
    // completion gets 0.
    m_totalSize = 0;
    m_doneSize = 0;
    Notify(m_stateHandlers);
}

void CProgressInfo::SetState(std::int32_t state)
{
    m_state = state;
    Notify(m_stateHandlers);
}

void CProgressInfo::SetTotalSize(std::int64_t size)
{
    m_totalSize = size;
    Notify(m_totalSizeHandlers);
}

void CProgressInfo::SetDoneSize(std::int64_t size)
{
    m_doneSize = size;
    Notify(m_progressHandlers);
}

void CProgressInfo::SetMessage(const std::string &text)
{
    m_message = text;
    Notify(m_messageHandlers);
}

void CProgressInfo::SetTitle(const std::string &text)
{
    m_title = text;
    Notify(m_titleHandlers);
}

// Duplicates are not filtered: a handler added twice is called twice per change, in the order of
// adding.
void CProgressInfo::AddTitleHandler(Handler handler, std::intptr_t context)
{
    m_titleHandlers.push_back({handler, context});
}

void CProgressInfo::AddMessageHandler(Handler handler, std::intptr_t context)
{
    m_messageHandlers.push_back({handler, context});
}

void CProgressInfo::AddProgressHandler(Handler handler, std::intptr_t context)
{
    m_progressHandlers.push_back({handler, context});
}

void CProgressInfo::AddStateHandler(Handler handler, std::intptr_t context)
{
    m_stateHandlers.push_back({handler, context});
}

void CProgressInfo::AddTotalSizeHandler(Handler handler, std::intptr_t context)
{
    m_totalSizeHandlers.push_back({handler, context});
}

float CProgressInfo::GetStateText(std::string &text, int decimals) const
{
    switch (m_state)
    {
    case Waiting:
        text = "等待";
        return -1.0f;
    case Paused:
        text = "暂停";
        return -1.0f;
    case Completed:
        text = "完成";
        return -1.0f;
    case Error:
        text = "错误";
        return -1.0f;
    case Running:
        break;
    default:
        text = "未知";
        return -1.0f;
    }
    // Also keeps the division below from a zero total.
    if (m_totalSize <= 0)
    {
        text = "完成";
        return -1.0f;
    }

    // Multiplying as double avoids the 64-bit overflow that a very large done size times 100 would
    // cause.
    const float percent =
        static_cast<float>(static_cast<double>(m_doneSize) * 100.0 / static_cast<double>(m_totalSize));
    // Numbers are written in the C form whatever locale the program set.
    char buffer[400];
    std::to_chars_result written{};
    if (decimals >= 1)
    {
        if (decimals > 20)
            decimals = 20;
        written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(percent), std::chars_format::fixed,
                                decimals);
    }
    else
    {
        const double whole = static_cast<double>(percent);
        // Converting a double outside the range of long long is undefined, hence the limits. The
        // fraction is cut, not rounded: 2 of 3 gives "66%".
        const long long truncated = whole >= 9.0e18
                                        ? 9000000000000000000LL
                                        : (whole <= -9.0e18 ? -9000000000000000000LL : static_cast<long long>(whole));
        written = std::to_chars(buffer, buffer + sizeof buffer, truncated);
    }
    text.assign(buffer, written.ec == std::errc() ? written.ptr : buffer);
    // Zeros are trimmed only after a decimal point, so "100" keeps its own. Half done with two
    // decimals goes from "50.00" to "50." to "50", then gets its sign.
    if (text.find('.') != std::string::npos)
    {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        while (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    if (!text.empty())
        text += '%';
    return percent;
}
