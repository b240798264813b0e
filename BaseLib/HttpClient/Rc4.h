#pragma once

// The RC4 stream cipher, which the text cipher's stored values need and OpenSSL 3 keeps only in its
// legacy provider. Each object is one key stream from its start.

#include <array>
#include <cstddef>
#include <cstdint>

class Rc4
{
public:
    Rc4(const unsigned char *key, std::size_t keyLength);
    // Enciphers or deciphers in place, continuing the key stream.
    void Process(unsigned char *data, std::size_t length);

private:
    std::array<std::uint8_t, 256> m_state{};
    std::uint8_t m_i = 0;
    std::uint8_t m_j = 0;
};
