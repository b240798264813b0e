/*
 * Reads the highest resident memory of this process from Linux's /proc, restarting the count first
 * when asked.
 */
#include "tests/support/PeakMemory.h"

#include <fstream>
#include <string>

namespace testsupport
{
std::int64_t PeakResidentKiB(bool reset)
{
    if (reset)
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        // The flush forces the write now, so a refusal shows here.
        if (!clear.flush())
            return -1;
    }
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6));
    return -1;
}
} // namespace testsupport
