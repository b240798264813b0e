#include "Korvand/Registrations.h"

#include "BaseLib/Core/DataDictionary.h"

#include <mutex>

void RegisterLoaderClasses()
{
    static std::once_flag once;
    std::call_once(once, [] { InitExtendDataDictionary(); });
}
