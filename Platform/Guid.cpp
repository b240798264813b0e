#include "Platform/Guid.h"

#include <sys/random.h>

#include <cerrno>

namespace platform
{

bool NewGuid(Guid &guid)
{
    size_t filled = 0;
    while (filled < guid.size())
    {
        const ssize_t got = getrandom(guid.data() + filled, guid.size() - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    // Version 4 (random) in the high half of byte 6, the standard variant in the top bits of byte 8.
    guid[6] = static_cast<std::uint8_t>((guid[6] & 0x0F) | 0x40);
    guid[8] = static_cast<std::uint8_t>((guid[8] & 0x3F) | 0x80);
    return true;
}

} // namespace platform
