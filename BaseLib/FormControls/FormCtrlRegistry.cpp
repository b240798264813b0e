#include "BaseLib/FormControls/FormCtrlRegistry.h"

#include "BaseLib/FormControls/FormContainerCtrl.h"
#include "BaseLib/FormControls/FormFileCtrlTypes.h"
#include "BaseLib/FormControls/FormInputCtrlTypes.h"
#include "BaseLib/FormControls/ReportViewerCtrl.h"
#include "BaseLib/FormControls/RichTextCtrlTypes.h"
#include "BaseLib/FormControls/SubPageCtrl.h"
#include "BaseLib/HtmlDOM/HtmlCtrlTypes.h"

void RegisterAllCtrlTypes()
{
    RegisterBasicCtrlTypes();
    RegisterFormInputCtrlTypes();
    RegisterRichTextCtrlTypes();
    RegisterFormFileCtrlTypes();
    RegisterHtmlFormContainerCtrlType();
    RegisterHtmlSubPageCtrlType();
    RegisterHtmlReportViewerCtrlType();
}
