/*
 * Formats texts, converts them between the system code page and UTF-8, and writes the log lines of
 * a run through one CLogFile. Start obtains the stamp that Entry and Entryf put on later lines, so
 * it has to come before them; m_mutex guards that stamp between threads. StartOwn and EntryUnder
 * pass a separate stamp through the caller and leave the shared one alone.
 */
#include "Korvand/LoaderLog.h"

#include "Platform/CodePage.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace
{
std::string FormatList(const char *format, va_list arguments)
{
    // Measuring uses up a va_list, so the first pass works on a copy and the second on the
    // original. "%d" with 42 measures 2, and the buffer gets 3 bytes for the terminator.
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A formatting error and an empty result both come back as an empty text.
    if (length <= 0)
        return {};
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}
} // namespace

std::string Format(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormatList(format, arguments);
    va_end(arguments);
    return text;
}

std::string Gbk(const std::string &utf8)
{
    std::string out;
    if (platform::Utf8ToAnsi(utf8, out))
        return out;
    // Text that GBK cannot hold is logged as it came rather than dropped.
    return utf8;
}

std::string Utf8(const std::string &gbk)
{
    std::string out;
    if (platform::AnsiToUtf8(gbk, out))
        return out;
    return gbk;
}

void CLoaderLog::SetFile(const std::string &path)
{
    m_file.SetPath(Gbk(path));
    m_file.SetPlainLines(true);
}

bool CLoaderLog::IsEnabled()
{
    return m_file.IsOpen() != 0;
}

void CLoaderLog::Start(const std::string &text)
{
    std::string stamp;
    m_file.Start(Utf8(text), stamp);
    std::lock_guard lock(m_mutex);
    m_stamp = stamp;
}

std::string CLoaderLog::Stamp()
{
    std::lock_guard lock(m_mutex);
    return m_stamp;
}

void CLoaderLog::Entry(const std::string &text)
{
    if (IsEnabled())
        m_file.Write(Stamp(), Utf8(text));
}

void CLoaderLog::Entryf(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = FormatList(format, arguments);
    va_end(arguments);
    Entry(text);
}

std::string CLoaderLog::StartOwn(const std::string &text)
{
    std::string stamp;
    if (IsEnabled())
        m_file.Start(Utf8(text), stamp);
    return stamp;
}

void CLoaderLog::EntryUnder(const std::string &stamp, const std::string &text)
{
    // StartOwn returns an empty stamp while the log is off; a line under such a stamp is dropped.
    if (IsEnabled() && !stamp.empty())
        m_file.Write(stamp, Utf8(text));
}
