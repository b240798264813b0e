#pragma once

// Buffers handed to callers are registered, so that FreeBuffer releases only what an export handed out.

#include <cstddef>

// A zero-filled buffer of size bytes for a caller, released by FreeBuffer; null when it cannot be had.
void *NewCallerBuffer(size_t size);
// The same without the zeros, for bytes the library writes in full before handing the buffer out.
void *NewCallerBufferToFill(size_t size);
// A caller buffer holding a copy of the bytes followed by one zero byte.
char *CopyToCallerBuffer(const void *data, size_t size);
// Releases a buffer that NewCallerBuffer or CopyToCallerBuffer made; false (and nothing released) for
// any other pointer.
bool ReleaseCallerBuffer(void *buffer);
