#include "forms-host/FormsHostSetup.h"

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/FormControls/FormCtrlRegistry.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLibEx/Parser/FormParser.h"

#include <mutex>

void RegisterFormsHostClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        InitExtendDataDictionary();
        RegisterHtmlDataTypes();
        RegisterAllCtrlTypes();
        RegisterFormParserClasses();
    });
}
