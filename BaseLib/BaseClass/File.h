#pragma once

// A file opened by path, with the open-mode bits of the framework's file code and the causes it
// branches on. Paths are framework paths (GBK; '\' and '/' separate folders). Sharing modes are kept
// between the users of this class through advisory locks: a file opened exclusively, or for writing
// with writing denied, cannot be opened that way again until it is closed (cause sharingViolation).

#include "Platform/PlatformFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CFileException
{
public:
    enum Cause
    {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    int m_cause = none;
    int m_lOsError = 0; // the errno value behind the cause
};

class CFile
{
public:
    enum OpenFlags : unsigned
    {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };

    enum SeekPosition
    {
        begin = 0,
        current = 1,
        end = 2,
    };

    CFile() = default;
    ~CFile() = default;
    CFile(const CFile &) = delete;
    CFile &operator=(const CFile &) = delete;
    CFile(CFile &&other) noexcept = default;
    CFile &operator=(CFile &&other) noexcept = default;

    // Opens (modeCreate: creates, and empties unless modeNoTruncate); a file already open is closed
    // first. False with the cause in the record when one is given. Folders are not opened.
    bool Open(const std::string &path, unsigned flags, CFileException *error = nullptr);
    void Close();
    bool IsOpen() const { return m_file.IsOpen(); }

    // The number of bytes read, fewer than asked only at the end of the file; -1 on an error.
    int64_t Read(void *buffer, size_t count);
    bool Write(const void *data, size_t count);
    // The new position, or -1.
    int64_t Seek(int64_t offset, SeekPosition from);
    int64_t SeekToEnd() { return Seek(0, end); }
    int64_t GetPosition() const;
    // -1 when the length cannot be read.
    int64_t GetLength() const;
    bool SetLength(uint64_t length);
    bool Flush();

    const std::string &GetFilePath() const { return m_path; }
    int GetHandle() const { return m_file.Descriptor(); }
    // The errno value of the last failed operation.
    int GetLastOsError() const { return m_lastError; }

private:
    platform::File m_file;
    std::string m_path;
    int m_lastError = 0;
};
