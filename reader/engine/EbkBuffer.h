#pragma once

// The PDF bytes of one part of an e-book container, as the library handed them out. The buffer is
// given back to the library (FreeBuffer) when this object goes away or is reset; it can be moved but
// not copied, so there is exactly one owner.

#include <QByteArray>

#include <memory>

class FolvexModule;

class EbkBuffer
{
public:
    enum class Status
    {
        Loaded,  // the part's bytes
        NoPart,  // no such part, or its file cannot be read
        Failed,  // the library lacks the function
    };

    EbkBuffer() = default;
    EbkBuffer(Status status) : m_status(status) {}
    EbkBuffer(std::shared_ptr<FolvexModule> module, char *data, int length);
    ~EbkBuffer();
    EbkBuffer(EbkBuffer &&other) noexcept;
    EbkBuffer &operator=(EbkBuffer &&other) noexcept;
    EbkBuffer(const EbkBuffer &) = delete;
    EbkBuffer &operator=(const EbkBuffer &) = delete;

    Status status() const { return m_status; }
    const char *data() const { return m_data; }
    int length() const { return m_length; }
    // A copy of the bytes.
    QByteArray bytes() const;
    // Gives the buffer back now.
    void reset();

private:
    std::shared_ptr<FolvexModule> m_module;
    char *m_data = nullptr;
    int m_length = 0;
    Status m_status = Status::NoPart;
};
