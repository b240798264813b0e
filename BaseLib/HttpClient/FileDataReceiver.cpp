/*
 * Passes received bytes on to a local file and keeps the system error of a failed step. The write
 * pointer refers either to the file held in m_ownFile or to an attached one, and each call that
 * sets a new file first drops the old one.
 */
#include "BaseLib/HttpClient/FileDataReceiver.h"

#include <cerrno>
#include <cstring>

CFileDataReceiver::~CFileDataReceiver()
{
    DropOwnFile();
}

void CFileDataReceiver::DropOwnFile()
{
    if (m_ownFile)
        m_ownFile->Close();
    m_ownFile.reset();
    // Cleared together with the owned file, so that the pointer cannot outlive it.
    m_file = nullptr;
}

std::int32_t CFileDataReceiver::Fail(int error)
{
    SetErrorCode(error);
    SetErrorMessage(std::string(std::strerror(error)).substr(0, 999));
    return -1;
}

std::int32_t CFileDataReceiver::CreateWriteFile(const std::string &path, unsigned flags)
{
    DropOwnFile();
    auto file = std::make_unique<CFile>();
    CFileException error;
    if (!file->Open(path, flags, &error))
        return Fail(error.m_lOsError != 0 ? error.m_lOsError : EIO);
    // The members change only after a successful open; after a failure the receiver has no file
    // and Write answers EBADF.
    m_ownFile = std::move(file);
    m_file = m_ownFile.get();
    return 0;
}

std::int32_t CFileDataReceiver::OpenWriteFile(const std::string &path, unsigned flags, bool append)
{
    DropOwnFile();
    auto file = std::make_unique<CFile>();
    CFileException error;
    if (!file->Open(path, flags, &error))
    {
        // Only a missing file in append mode earns a second attempt, now with modeCreate; other
        // causes are reported as they are.
        if (!(append && error.m_cause == CFileException::fileNotFound))
            return Fail(error.m_lOsError != 0 ? error.m_lOsError : EIO);
        if (!file->Open(path, flags | CFile::modeCreate, &error))
        {
            SetErrorCode(2);
            SetErrorMessage("不能打开/创建文件写");
            return -1;
        }
    }
    if (append && file->SeekToEnd() < 0)
        return Fail(file->GetLastOsError());
    m_ownFile = std::move(file);
    m_file = m_ownFile.get();
    return 0;
}

void CFileDataReceiver::AttachFile(CFile *file)
{
    DropOwnFile();
    m_file = file;
}

std::int32_t CFileDataReceiver::Close()
{
    if (m_ownFile)
        DropOwnFile();
    else if (m_file != nullptr)
    {
        m_file->Close();
        m_file = nullptr;
    }
    return 0;
}

std::int32_t CFileDataReceiver::Write(const void *data, std::int32_t length)
{
    if (m_file == nullptr || !m_file->IsOpen())
        return Fail(EBADF);
    if (length > 0 && (!m_file->Write(data, static_cast<std::size_t>(length)) || !m_file->Flush()))
        return Fail(m_file->GetLastOsError() != 0 ? m_file->GetLastOsError() : EIO);
    // Reached only after write and flush succeeded, so failed bytes are not counted.
    return CDataReceiver::Write(data, length);
}
