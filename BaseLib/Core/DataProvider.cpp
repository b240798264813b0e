/*
 * Feeds bytes to readers from a file or descriptor, a text or a memory block, keeping a 32-bit
 * size, a position and a has-more flag for them. The file provider asks the file for its state,
 * while the text and memory providers count down m_remaining in the shared ReadBlock. Call Reset
 * once a source is set: a new text or memory provider has m_remaining 0 and yields nothing before
 * that. Failed seeks raise CThrow, whereas a failed read returns 0 and leaves the reason in the
 * error code and text.
 */
#include "BaseLib/Core/DataProvider.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <unistd.h>

#include "BaseLib/BaseClass/File.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/Throw.h"

namespace
{
// Fits a 64-bit file length into the 32-bit size: -1 becomes 0, and 5000000000 becomes 4294967295.
std::uint32_t ClampSize(std::int64_t length)
{
    if (length <= 0)
        return 0;
    if (length > std::numeric_limits<std::uint32_t>::max())
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(length);
}
} // namespace

void CDataProvider::Seek(std::uint32_t target)
{
    if (target == m_position)
        return;
    // A target equal to the size passes: it is the end of the data, where nothing is left to read.
    if (target > m_size)
        throw CThrow(-1, "需要移动的位置超过数据提供者中数据大小");
}

// File provider.

CFileDataProvider::~CFileDataProvider()
{
    CloseOwnFile();
}

void CFileDataProvider::CloseOwnFile()
{
    if (m_ownsFile)
        delete m_file;
    m_file = nullptr;
    m_ownsFile = false;
}

std::int32_t CFileDataProvider::Open(const std::string &path, unsigned flags)
{
    CloseOwnFile();
    m_stream = -1;
    auto *file = new CFile;
    CFileException error;
    if (!file->Open(path, flags, &error))
    {
        delete file;
        SetErrorCode(error.m_lOsError);
        std::string text = FormatText("不能打开文件 %s，错误号=%d", path.c_str(), error.m_lOsError);
        if (text.size() > 999)
            text.resize(999);
        SetErrorMessage(text);
        return -1;
    }
    m_file = file;
    m_ownsFile = true;
    m_size = ClampSize(file->GetLength());
    return 0;
}

void CFileDataProvider::Attach(CFile *file)
{
    // Must run before m_file is replaced, or a file opened by this provider would leak. It also
    // clears m_ownsFile, so the attached file is not deleted later.
    CloseOwnFile();
    m_stream = -1;
    m_file = file;
}

void CFileDataProvider::AttachStream(int descriptor)
{
    CloseOwnFile();
    m_stream = descriptor;
    // A stream has more until it reports its end.
    m_hasMore = descriptor >= 0 ? 1 : 0;
}

std::int32_t CFileDataProvider::IsOpen() const
{
    return m_file != nullptr && m_file->IsOpen() ? 1 : 0;
}

void CFileDataProvider::Seek(std::uint32_t target)
{
    CDataProvider::Seek(target);
    if (m_file == nullptr)
    {
        if (m_stream >= 0 && target != m_position)
            throw CThrow(-1, "数据流不能移动读取位置");
        return;
    }
    // The file is moved even when target equals m_position, because an attached file can also be
    // moved by its owner.
    if (m_file->Seek(target, CFile::begin) < 0)
        throw CThrow(CFileException::badSeek, FormatText("移动文件 %s 的读取位置错误，错误号=%d",
                                                         m_file->GetFilePath().c_str(), m_file->GetLastOsError()));
}

std::int32_t CFileDataProvider::Read(void *buffer, std::int32_t count)
{
    if (count <= 0 || buffer == nullptr)
        return 0;
    if (m_file != nullptr)
    {
        const std::int64_t read = m_file->Read(buffer, static_cast<std::size_t>(count));
        if (read < 0)
        {
            SetErrorCode(m_file->GetLastOsError());
            SetErrorMessage(
                FormatText("读取文件 %s 错误，错误号=%d", m_file->GetFilePath().c_str(), m_file->GetLastOsError()));
        }
        if (IsOpen() != 0)
        {
            m_position = ClampSize(m_file->GetPosition());
            // Compares the 64-bit values, so the flag stays right for files longer than the
            // clamped 32-bit position can express.
            m_hasMore = m_file->GetPosition() < m_file->GetLength() ? 1 : 0;
        }
        return read < 0 ? 0 : static_cast<std::int32_t>(read);
    }
    if (m_stream >= 0)
    {
        for (;;)
        {
            const ssize_t read = ::read(m_stream, buffer, static_cast<std::size_t>(count));
            // Zero bytes mean the stream has ended. A count shorter than requested does not, so it
            // leaves has-more set.
            if (read == 0)
                m_hasMore = 0;
            if (read >= 0)
                return static_cast<std::int32_t>(read);
            // A signal interrupted the wait before any byte arrived, so the read is simply
            // repeated.
            if (errno == EINTR)
                continue;
            SetErrorCode(errno);
            SetErrorMessage(FormatText("读取数据流错误，错误号=%d", errno));
            return 0;
        }
    }
    m_hasMore = 0;
    return 0;
}

std::int32_t CFileDataProvider::Reset()
{
    if (m_file == nullptr)
    {
        m_size = 0;
        // A stream is usable without a size; -1 means there is no source at all.
        return m_stream >= 0 ? 0 : -1;
    }
    const std::int64_t length = m_file->GetLength();
    m_size = ClampSize(length);
    // The file is not rewound: has-more tells whether bytes remain after its present position.
    if (IsOpen() != 0)
        m_hasMore = m_size > 0 && m_file->GetPosition() < length ? 1 : 0;
    return 0;
}

// Text and memory providers share the reading of a block they hold.

namespace
{
// Copies the next bytes of a block and derives the position from what remains. With size 10,
// remaining 4 and count 8, it copies 4 bytes from offset 6, leaving remaining 0, position 10 and
// has-more 0.
std::int32_t ReadBlock(const unsigned char *data, std::uint32_t size, std::uint32_t &remaining, void *buffer,
                       std::int32_t count, std::uint32_t &position, std::int32_t &hasMore)
{
    if (count < 0 || buffer == nullptr)
        count = 0;
    const std::uint32_t taken = remaining < static_cast<std::uint32_t>(count) ? remaining : count;
    // Keeps memcpy away from null pointers, which occur with an empty block or a null buffer.
    if (taken != 0)
        std::memcpy(buffer, data + (size - remaining), taken);
    remaining -= taken;
    hasMore = remaining > 0 ? 1 : 0;
    position = size - remaining;
    return static_cast<std::int32_t>(taken);
}
} // namespace

void CStringDataProvider::Seek(std::uint32_t target)
{
    CDataProvider::Seek(target);
    // ReadBlock finds its offset from m_remaining, not m_position, so both must change together.
    m_remaining = m_size - target;
    m_position = target;
    m_hasMore = m_remaining > 0 ? 1 : 0;
}

std::int32_t CStringDataProvider::Read(void *buffer, std::int32_t count)
{
    // The text may have changed since Reset; never read beyond what it holds now.
    if (m_size > m_text.size())
        m_size = m_remaining = 0;
    return ReadBlock(reinterpret_cast<const unsigned char *>(m_text.data()), m_size, m_remaining, buffer, count,
                     m_position, m_hasMore);
}

std::int32_t CStringDataProvider::Reset()
{
    m_size = ClampSize(static_cast<std::int64_t>(m_text.size()));
    m_remaining = m_size;
    m_position = 0;
    m_hasMore = m_size > 0 ? 1 : 0;
    return 0;
}

void CMemoryDataProvider::Seek(std::uint32_t target)
{
    CDataProvider::Seek(target);
    m_remaining = m_size - target;
    m_position = target;
    m_hasMore = m_remaining > 0 ? 1 : 0;
}

std::int32_t CMemoryDataProvider::Read(void *buffer, std::int32_t count)
{
    return ReadBlock(m_data, m_size, m_remaining, buffer, count, m_position, m_hasMore);
}

std::int32_t CMemoryDataProvider::Reset()
{
    m_size = m_data != nullptr ? m_dataLength : 0;
    m_remaining = m_size;
    m_position = 0;
    m_hasMore = m_size > 0 ? 1 : 0;
    return 0;
}
