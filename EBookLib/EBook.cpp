/*
 * Implements CEBook's log and error lines and the arithmetic that leads from a page to its part
 * file. A page is divided down to a part number, and MappedEntryPosition turns that into the
 * position which both indexes the size table and numbers the part file.
 */
#include "EBookLib/EBook.h"

#include "BaseLib/Core/NameValueList.h"
#include "EBookLib/EBookFile.h"
#include "EBookLib/EBookRunLog.h"
#include "EBookLib/EntryOrder.h"
#include "Quor/LogFile.h"

#include <algorithm>
#include <cstdarg>

CEBook::CEBook() : m_metadata(MakeRef<CNameValueList>()) {}

CEBook::~CEBook() = default;

void CEBook::SetLog(CLogFile *log, const std::string &title)
{
    m_log = log;
    m_logTitle = title;
}

void CEBook::WriteLog(const char *format, ...) const
{
    va_list arguments;
    va_start(arguments, format);
    WriteLogLineV(m_log, m_logTitle, format, arguments);
    va_end(arguments);
}

// Stores the formatted reason before looking at the log, so GetErrorText has it even when no log
// is open.
void CEBook::Fail(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    m_errorText = FormatLogLineV(format, arguments);
    va_end(arguments);
    if (m_log && m_log->IsOpen())
        m_log->Write(m_logTitle, m_errorText);
}

void CEBook::SetMetadataText(const std::string &text)
{
    m_metadata->ParseText(text);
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
    // The last part also takes the remainder: 10 pages in 3 parts give 3 per part, so page 9
    // computes part 3 and is lowered to 2. With fewer pages than parts the quotient is 0 and
    // cannot serve as a divisor.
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
