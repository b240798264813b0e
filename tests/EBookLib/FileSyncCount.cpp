#include "tests/EBookLib/FileSyncCount.h"

#include <atomic>

#include <dlfcn.h>
#include <unistd.h>

namespace
{

std::atomic<unsigned> g_syncs{0};

} // namespace

// Takes the place of the C library's fsync for the whole program, counts, and hands the call on.
extern "C" int fsync(int descriptor)
{
    using Sync = int (*)(int);
    static const Sync system = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fsync"));
    g_syncs.fetch_add(1);
    return system(descriptor);
}

namespace testsupport
{

unsigned FileSyncs()
{
    return g_syncs.load();
}

} // namespace testsupport
