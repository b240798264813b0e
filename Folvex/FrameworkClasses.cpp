// Folvex is the framework's program inside the reader's process: its script classes are registered when
// the library is loaded and the registry is emptied when the process ends.
#include "BaseLib/Core/ClassRegistry.h"

namespace
{
const CRegisteredClasses g_registeredClasses;
} // namespace
