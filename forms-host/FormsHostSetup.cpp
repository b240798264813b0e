#include "forms-host/FormsHostSetup.h"

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/FormControls/DropDownMenuCtrl.h"
#include "BaseLib/FormControls/FormCtrlRegistry.h"
#include "BaseLib/FormControls/MenuItemCtrl.h"
#include "BaseLib/FormControls/SubWndCtrl.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "BaseLibEx/Parser/FormParser.h"

#include <mutex>

void RegisterFormsHostClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        InitExtendDataDictionary();
        RegisterHtmlDataTypes();
        RegisterAllCtrlTypes();
        // The common registry leaves these to hosts that show sub-windows and menus; form pages here may.
        RegisterHtmlSubWndCtrlType();
        RegisterHtmlDropDownMenuCtrlType();
        RegisterHtmlMenuItemCtrlTypes();
        RegisterFormParserClasses();
    });
}
