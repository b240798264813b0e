/*
 * Runs the framework's three registration steps at most once per process; a concurrent caller
 * waits until the first has finished.
 */
#include "Korvand/Registrations.h"

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/FormControls/FormCtrlRegistry.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"

#include <mutex>

void RegisterLoaderClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterAllCtrlTypes();
        InitExtendDataDictionary();
        RegisterHtmlDataTypes();
    });
}
