/*
 * Keeps a library buffer together with the module that allocated it, so the same module can free
 * it. Destruction, move assignment and an explicit reset share one release path.
 */
#include "reader/engine/EbkBuffer.h"

#include "Folvex/Folvex.h"
#include "reader/engine/FolvexModule.h"

#include <utility>

EbkBuffer::EbkBuffer(std::shared_ptr<FolvexModule> module, char *data, int length)
    : m_module(std::move(module)), m_data(data), m_length(length), m_status(data ? Status::Loaded : Status::NoPart)
{
}

EbkBuffer::~EbkBuffer()
{
    reset();
}

// Nulling the source's pointer keeps its destructor from freeing the same buffer again.
EbkBuffer::EbkBuffer(EbkBuffer &&other) noexcept
    : m_module(std::move(other.m_module)), m_data(std::exchange(other.m_data, nullptr)),
      m_length(std::exchange(other.m_length, 0)), m_status(other.m_status)
{
}

EbkBuffer &EbkBuffer::operator=(EbkBuffer &&other) noexcept
{
    // Without this test a self-move would free the buffer it is meant to keep.
    if (this != &other)
    {
        reset();
        m_module = std::move(other.m_module);
        m_data = std::exchange(other.m_data, nullptr);
        m_length = std::exchange(other.m_length, 0);
        m_status = other.m_status;
    }
    return *this;
}

QByteArray EbkBuffer::bytes() const
{
    return m_data && m_length > 0 ? QByteArray(m_data, m_length) : QByteArray();
}

void EbkBuffer::reset()
{
    if (m_data && m_module)
    {
        if (auto freeBuffer = FOLVEX_EXPORT(m_module, FreeBuffer))
            freeBuffer(m_data);
    }
    // The status is left alone, so it can still read Loaded after the data is gone.
    m_data = nullptr;
    m_length = 0;
    m_module.reset();
}
