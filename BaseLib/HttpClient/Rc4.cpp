/*
 * Shuffles a 256-entry permutation with the key, then XORs data with bytes drawn from it, so the
 * same call enciphers and deciphers.
 */
#include "BaseLib/HttpClient/Rc4.h"

#include <utility>

Rc4::Rc4(const unsigned char *key, std::size_t keyLength)
{
    for (std::size_t i = 0; i < 256; ++i)
        m_state[i] = static_cast<std::uint8_t>(i);
    // With no key bytes the modulo below would divide by zero; the permutation stays in ascending
    // order.
    if (keyLength == 0)
        return;
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < 256; ++i)
    {
        j = static_cast<std::uint8_t>(j + m_state[i] + key[i % keyLength]);
        std::swap(m_state[i], m_state[j]);
    }
}

void Rc4::Process(unsigned char *data, std::size_t length)
{
    for (std::size_t n = 0; n < length; ++n)
    {
        m_i = static_cast<std::uint8_t>(m_i + 1);
        m_j = static_cast<std::uint8_t>(m_j + m_state[m_i]);
        std::swap(m_state[m_i], m_state[m_j]);
        data[n] ^= m_state[static_cast<std::uint8_t>(m_state[m_i] + m_state[m_j])];
    }
}
