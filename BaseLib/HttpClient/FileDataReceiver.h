#pragma once

// A receiver that writes into a local file: one it opens itself (and owns) or one attached by the caller.

#include <memory>
#include <string>

#include "BaseLib/BaseClass/File.h"
#include "BaseLib/Core/DataReceiver.h"

class CFileDataReceiver : public CDataReceiver
{
public:
    CFileDataReceiver() = default;
    ~CFileDataReceiver() override;

    // Opens a new file with the CFile open flags. 0, or -1 with the system error number and its text.
    std::int32_t CreateWriteFile(const std::string &path, unsigned flags);
    // Opens an existing file; with append a missing file is created and writing continues at the end.
    std::int32_t OpenWriteFile(const std::string &path, unsigned flags, bool append);
    // Writes into a file opened elsewhere; it is neither closed nor deleted by the receiver.
    void AttachFile(CFile *file);

    std::int32_t Close() override;
    std::int32_t Open() override { return 0; }
    // Writes and flushes, then counts. 0, or -1 with the system error number and its text.
    std::int32_t Write(const void *data, std::int32_t length) override;

    CFile *GetFile() const { return m_file; }

private:
    void DropOwnFile();
    std::int32_t Fail(int error);

    CFile *m_file = nullptr;
    std::unique_ptr<CFile> m_ownFile;
};
