#pragma once

// Data providers: readable byte streams with a size, a read position and a has-more flag. The
// extend-data readers and the reply-block reader read through them without knowing where the bytes
// come from: a file, a stream such as a socket or pipe, a text or a memory block.

#include <cstdint>
#include <string>

#include "BaseLib/Core/Base.h"

class CExtendDataSection;
class CFile;

class CDataProvider : public CBase
{
public:
    CDataProvider() = default;

    // Checks the target: beyond the size raises CThrow(-1); the base moves nothing.
    virtual void Seek(std::uint32_t target);
    virtual std::int32_t HasMoreData() { return m_hasMore; }
    // Copies up to count bytes; fewer only at the end of the data or on an error (then the error code
    // and text say which).
    virtual std::int32_t Read(void *buffer, std::int32_t count) = 0;
    // Makes size and has-more valid and, where the source allows, reading start again from the first byte.
    virtual std::int32_t Reset() = 0;
    virtual std::uint32_t GetSize() { return m_size; }
    std::uint32_t GetPosition() const { return m_position; }

    // Reads one reply block from the current position (ReplyBlock.cpp): a new section of id 20015 with a
    // reference for the caller. Null, without raising, when the header is not 999 / 3 (its values then in
    // this provider's error text) or announces no data (length 0 or less). Raises CThrow(-1, text) when
    // the header or the body is short, the body too large, or the data inside it malformed.
    CExtendDataSection *ReadReplyBlock();

protected:
    std::uint32_t m_position = 0;
    std::uint32_t m_size = 0;
    std::int32_t m_hasMore = 0;
};

// Reads a file it opens itself, a file opened elsewhere, or a stream (a socket or pipe descriptor)
// that has no size and no position of its own.
class CFileDataProvider : public CDataProvider
{
public:
    CFileDataProvider() = default;
    ~CFileDataProvider() override;

    // Opens a file of its own with the CFile open flags. 0, or -1 with the system error number as error
    // code and a message as error text.
    std::int32_t Open(const std::string &path, unsigned flags);
    // Reads from a file opened elsewhere; the provider never closes it.
    void Attach(CFile *file);
    // Reads from a stream descriptor opened elsewhere; the provider never closes it. Such a stream counts
    // as not open: its size is 0, reading does not move the position, and has-more stays set until the
    // stream reports its end.
    void AttachStream(int descriptor);
    std::int32_t IsOpen() const;

    void Seek(std::uint32_t target) override;
    std::int32_t Read(void *buffer, std::int32_t count) override;
    std::int32_t Reset() override;

private:
    void CloseOwnFile();

    CFile *m_file = nullptr;
    bool m_ownsFile = false;
    int m_stream = -1;
};

// Reads the bytes of a text: set the text, then Reset.
class CStringDataProvider : public CDataProvider
{
public:
    CStringDataProvider() = default;
    ~CStringDataProvider() override = default;

    void SetText(const std::string &text) { m_text = text; }
    const std::string &GetText() const { return m_text; }

    void Seek(std::uint32_t target) override;
    std::int32_t Read(void *buffer, std::int32_t count) override;
    std::int32_t Reset() override;

private:
    std::string m_text;
    std::uint32_t m_remaining = 0;
};

// Reads a memory block it does not own: set the data, then Reset. The block must outlive the reading.
class CMemoryDataProvider : public CDataProvider
{
public:
    CMemoryDataProvider() = default;
    ~CMemoryDataProvider() override = default;

    void SetData(const void *data, std::uint32_t length)
    {
        m_data = static_cast<const unsigned char *>(data);
        m_dataLength = data != nullptr ? length : 0;
    }

    void Seek(std::uint32_t target) override;
    std::int32_t Read(void *buffer, std::int32_t count) override;
    std::int32_t Reset() override;

private:
    const unsigned char *m_data = nullptr;
    std::uint32_t m_dataLength = 0;
    std::uint32_t m_remaining = 0;
};
