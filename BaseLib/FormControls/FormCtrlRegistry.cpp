/*
 * Makes every form page control type known by calling the registration function of each control
 * family in a fixed sequence.
 */
#include "BaseLib/FormControls/FormCtrlRegistry.h"

#include "BaseLib/FormControls/DetailsGridCtrl.h"
#include "BaseLib/FormControls/FormContainerCtrl.h"
#include "BaseLib/FormControls/FormFileCtrlTypes.h"
#include "BaseLib/FormControls/FormInputCtrlTypes.h"
#include "BaseLib/FormControls/ListCtrl.h"
#include "BaseLib/FormControls/ReportViewerCtrl.h"
#include "BaseLib/FormControls/RichTextCtrlTypes.h"
#include "BaseLib/FormControls/SelectionCtrl.h"
#include "BaseLib/FormControls/SubPageCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"

void RegisterAllCtrlTypes()
{
    // The basic types stay first, because registrations further down pass the number of another
    // control type as the one they build on.
    RegisterBasicCtrlTypes();
    RegisterFormInputCtrlTypes();
    RegisterHtmlSelectionCtrlType();
    RegisterHtmlListCtrlType();
    RegisterHtmlDetailsGridCtrlType();
    RegisterRichTextCtrlTypes();
    RegisterFormFileCtrlTypes();
    RegisterHtmlFormContainerCtrlType();
    RegisterHtmlSubPageCtrlType();
    RegisterHtmlReportViewerCtrlType();
}
