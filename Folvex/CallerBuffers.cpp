/*
 * Allocates the buffers that exports hand out and keeps each address in a mutex-guarded set until
 * its release. Releasing checks the set first, so a foreign or already released pointer never
 * reaches free.
 */
#include "Folvex/CallerBuffers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace
{

std::mutex g_bufferMutex;
std::unordered_set<void *> g_liveBuffers;

// The buffer registered as handed out; null (and the buffer freed) when it cannot be.
void *Registered(void *buffer)
{
    if (buffer == nullptr)
        return nullptr;
    try
    {
        std::lock_guard<std::mutex> lock(g_bufferMutex);
        g_liveBuffers.insert(buffer);
    }
    catch (...)
    {
        std::free(buffer);
        return nullptr;
    }
    return buffer;
}

} // namespace

void *NewCallerBuffer(size_t size)
{
    // An allocation of 0 bytes may answer null, which would look like a failure, so one byte is
    // asked for.
    return Registered(std::calloc(size > 0 ? size : 1, 1));
}

void *NewCallerBufferToFill(size_t size)
{
    return Registered(std::malloc(size > 0 ? size : 1));
}

char *CopyToCallerBuffer(const void *data, size_t size)
{
    // Adding the terminator's byte to SIZE_MAX would wrap to 0.
    if (size == SIZE_MAX)
        return nullptr;
    char *buffer = static_cast<char *>(NewCallerBuffer(size + 1));
    if (buffer != nullptr && size > 0)
        std::memcpy(buffer, data, size);
    return buffer;
}

bool ReleaseCallerBuffer(void *buffer)
{
    if (buffer == nullptr)
        return false;
    {
        std::lock_guard<std::mutex> lock(g_bufferMutex);
        // The address leaves the set before the memory is freed; in the other order, a new buffer
        // at the same address could lose its entry.
        if (g_liveBuffers.erase(buffer) == 0)
            return false;
    }
    std::free(buffer);
    return true;
}
