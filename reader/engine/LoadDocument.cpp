#include "reader/engine/LoadDocument.h"

#include "reader/engine/EbookLibrary.h"

CLoadDocument::CLoadDocument(QObject *parent) : QThread(parent)
{
}

CLoadDocument::~CLoadDocument()
{
    wait();
    clear();
}

LoadedParts CLoadDocument::parts() const
{
    LoadedParts parts;
    parts.count = static_cast<int>(m_buffers.size());
    for (const EbkBuffer &buffer : m_buffers)
    {
        parts.lengths.append(buffer.length());
        parts.buffers.append(buffer.data());
    }
    return parts;
}

void CLoadDocument::clear()
{
    m_buffers.clear();
}

void CLoadDocument::run()
{
    clear();
    if (!m_library)
    {
        emit signal_finished(false, 0);
        return;
    }
    for (int part = 0; part < kMaximumParts; ++part)
    {
        EbkBuffer buffer = m_library->ebkBuffer(part);
        if (buffer.status() == EbkBuffer::Status::Failed)
        {
            clear();
            emit signal_finished(false, 0);
            return;
        }
        // A missing part ends the book, even when later part files exist; its buffer goes back here.
        if (buffer.status() != EbkBuffer::Status::Loaded || buffer.length() <= 0)
            break;
        m_buffers.push_back(std::move(buffer));
    }
    emit signal_finished(true, static_cast<int>(m_buffers.size()));
}
