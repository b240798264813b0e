#pragma once

#include <cstdint>

namespace testsupport
{
// The process's peak resident size in KiB, from this moment on when reset; -1 where the system does not
// tell.
std::int64_t PeakResidentKiB(bool reset = false);
} // namespace testsupport
