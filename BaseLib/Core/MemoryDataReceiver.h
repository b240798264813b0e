#pragma once

// Receivers that collect what is written to them: into a text, handed over at Finish, or into a growing
// memory block that stays until Reset.

#include <string>
#include <vector>

#include "BaseLib/Core/DataReceiver.h"

class CStringDataReceiver : public CDataReceiver
{
public:
    CStringDataReceiver() = default;
    ~CStringDataReceiver() override = default;

    // Moves the collected bytes into the text (up to the first zero byte) and starts empty again.
    std::int32_t Close() override;
    // Drops the collected bytes.
    std::int32_t Open() override;
    std::int32_t Write(const void *data, std::int32_t length) override;

    const std::string &GetText() const { return m_text; }

private:
    std::string m_text;
    std::vector<unsigned char> m_buffer;
};

class CMemoryDataReceiver : public CDataReceiver
{
public:
    CMemoryDataReceiver() = default;
    ~CMemoryDataReceiver() override = default;

    // Nothing to hand over: the bytes stay readable.
    std::int32_t Close() override { return 0; }
    // Drops the collected bytes.
    std::int32_t Open() override;
    std::int32_t Write(const void *data, std::int32_t length) override;

    // The collected bytes (GetByteCount of them); null when none.
    const unsigned char *GetBuffer() const { return m_buffer.empty() ? nullptr : m_buffer.data(); }
    const std::vector<unsigned char> &GetBytes() const { return m_buffer; }

private:
    std::vector<unsigned char> m_buffer;
};
