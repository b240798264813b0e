#pragma once

// How many times this test program asked the system to sync a file or folder to the disk (fsync), for
// tests of what is synced. Every call still reaches the system.

namespace testsupport
{

unsigned FileSyncs();

} // namespace testsupport
