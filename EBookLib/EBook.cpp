#include "EBookLib/EBook.h"

#include "EBookLib/EBookFile.h"
#include "EBookLib/EntryOrder.h"
#include "Quor/LogFile.h"

#include <algorithm>
#include <cstdarg>
#include <vector>

namespace
{

std::string FormatText(const char *format, va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    char small[512];
    int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0)
        return std::string();
    if (static_cast<size_t>(needed) < sizeof small)
        return std::string(small, static_cast<size_t>(needed));
    std::vector<char> large(static_cast<size_t>(needed) + 1);
    std::vsnprintf(large.data(), large.size(), format, arguments);
    return std::string(large.data(), static_cast<size_t>(needed));
}

} // namespace

CEBook::CEBook() = default;

CEBook::~CEBook() = default;

void CEBook::SetLog(CLogFile *log, const std::string &title)
{
    m_log = log;
    m_logTitle = title;
}

void CEBook::WriteLog(const char *format, ...) const
{
    if (!m_log || !m_log->IsOpen())
        return;
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormatText(format, arguments);
    va_end(arguments);
    m_log->Write(m_logTitle, text);
}

void CEBook::Fail(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    m_errorText = FormatText(format, arguments);
    va_end(arguments);
    if (m_log && m_log->IsOpen())
        m_log->Write(m_logTitle, m_errorText);
}

void CEBook::SetMetadataText(const std::string &text)
{
    m_metadata.ParseText(text);
}

int CEBook::GetPartPosition(int part) const
{
    if (part < 0 || m_partCount < 1 || part >= m_partCount)
        return -1;
    return MappedEntryPosition(m_pageCount, m_partCount, part);
}

std::string CEBook::GetPartFileName(int position) const
{
    return m_path + ".part" + std::to_string(position);
}

int64_t CEBook::GetPartSize(int part) const
{
    if (m_partCount == 1)
        return 0;
    int position = GetPartPosition(part);
    if (position < 0 || static_cast<size_t>(position) >= m_partSizes.size())
        return 0;
    return m_partSizes[static_cast<size_t>(position)];
}

int CEBook::GetPartFileOfPage(int page) const
{
    if (m_partCount == 1)
        return 0;
    if (m_partCount < 1 || page < 0 || page >= m_pageCount)
        return -1;
    int perPart = m_pageCount / m_partCount;
    if (perPart == 0)
        return -1;
    int part = page / perPart;
    if (part > m_partCount - 1)
        part = m_partCount - 1;
    return MappedEntryPosition(m_pageCount, m_partCount, part);
}

int CEBook::IsPartFileReady(int part) const
{
    int position = GetPartPosition(part);
    if (position < 0)
        return 0;
    std::string name = GetPartFileName(position);
    return ebookfile::FileExists(name) && !ebookfile::FileExists(name + ".vexton") ? 1 : 0;
}

int64_t CEBook::SeekLarge(std::FILE *file, int64_t target)
{
    constexpr int64_t kStep = 104857600;
    if (target < 0)
        target = 0;
    if (fseeko(file, static_cast<off_t>(std::min(target, kStep)), SEEK_SET) != 0)
        return ebookfile::Tell(file);
    int64_t position = ebookfile::Tell(file);
    while (position >= 0 && position < target)
    {
        if (fseeko(file, static_cast<off_t>(std::min(target - position, kStep)), SEEK_CUR) != 0)
            break;
        int64_t reached = ebookfile::Tell(file);
        if (reached <= position)
            break;
        position = reached;
    }
    return position;
}
