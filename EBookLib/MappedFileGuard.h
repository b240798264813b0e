#pragma once

// Keeps a read of a mapped file that another program cuts short from ending the process. The system
// answers a read of a mapped page past the file's new end with a bus error; while a mapping is watched,
// the guard puts zeros in place of its pages from the one read to its end and notes that the file was
// cut, and the read goes on. Bus errors elsewhere go to the handler that was there before.

#include <cstddef>

namespace mappedfileguard
{

// Watches the mapping of size bytes at begin; the watch's number, or -1 when it cannot be watched (all
// watches taken, or another handler of bus errors has replaced the guard's).
int Watch(const void *begin, size_t size);
// Ends a watch before its mapping goes.
void Unwatch(int watch);
// Whether a read of the watched mapping found its file cut short.
bool WasCut(int watch);

} // namespace mappedfileguard
