#include "service/MarkLog.h"

#include <cerrno>
#include <cstring>

bool MarkLog::Open(const QString &path, bool fresh, QString *error)
{
    Close();
    int code = 0;
    const platform::FilePath file = platform::FilePath::Utf8(path.toStdString());
    // Every write goes to the end, also after a failed one was cut off.
    m_file = platform::File::Open(file, platform::File::Access::Append, code, 0600);
    if (m_file.IsOpen() && fresh && !m_file.Truncate(0))
    {
        code = errno;
        m_file.Close();
    }
    if (!m_file.IsOpen())
    {
        *error = QString("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(code)));
        return false;
    }
    m_size = m_file.Size();
    return m_size >= 0;
}

void MarkLog::Close()
{
    m_file.Close();
    m_size = 0;
}

bool MarkLog::Append(const QByteArray &lines, bool diskFull)
{
    if (!m_file.IsOpen())
        return false;
    // A failed append that could not be cut off: the next record starts on a line of its own.
    const QByteArray bytes = m_cutPending && !CutBack() ? "\n" + lines : lines;
    bool written = false;
    if (diskFull)
        m_file.Write(bytes.constData(), static_cast<size_t>(bytes.size() / 2));
    else
        written = m_file.Write(bytes.constData(), static_cast<size_t>(bytes.size())) && m_file.Sync();
    if (written)
    {
        m_size = m_cutPending ? m_file.Size() : m_size + bytes.size();
        m_cutPending = false;
        return true;
    }
    // What got through is no record of anything answered: take it back.
    m_cutPending = !CutBack();
    return false;
}

bool MarkLog::CutBack()
{
    return m_file.Truncate(static_cast<uint64_t>(m_size)) && m_file.Sync();
}
