/*
 * Formats printf-style arguments into strings of any length through FormatLogLineV and passes log
 * lines to a CLogFile, doing nothing when the log pointer is null.
 */
#include "EBookLib/EBookRunLog.h"

#include "Quor/LogFile.h"

#include <cstdio>
#include <vector>

std::string FormatLogLineV(const char *format, va_list arguments)
{
    // The first pass uses up its va_list, so it works on a copy and leaves arguments for the
    // second pass.
    va_list copy;
    va_copy(copy, arguments);
    char small[512];
    int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0)
        return std::string();
    // The terminator needs a byte too: 511 characters fit, 512 take the second pass.
    if (static_cast<size_t>(needed) < sizeof small)
        return std::string(small, static_cast<size_t>(needed));
    std::vector<char> large(static_cast<size_t>(needed) + 1);
    std::vsnprintf(large.data(), large.size(), format, arguments);
    return std::string(large.data(), static_cast<size_t>(needed));
}

std::string FormatLogLine(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormatLogLineV(format, arguments);
    va_end(arguments);
    return text;
}

void WriteLogLineV(CLogFile *log, const std::string &title, const char *format, va_list arguments)
{
    if (log && log->IsOpen())
        log->Write(title, FormatLogLineV(format, arguments));
}

void EBookRunLog::Start(const std::string &text)
{
    if (m_log)
        m_log->Start(text, m_title);
}

void EBookRunLog::Write(const std::string &text)
{
    if (m_log)
        m_log->Write(m_title, text);
}
