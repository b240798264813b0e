/*
 * Registers the attachment control and the three picture controls by calling each class's own
 * registration.
 */
#include "BaseLib/FormControls/FormFileCtrlTypes.h"

#include "BaseLib/FormControls/AttachmentListCtrl.h"
#include "BaseLib/FormControls/PictureCtrl.h"

void RegisterFormFileCtrlTypes()
{
    CHtmlAttachCtrl::RegisterCtrlType();
    CHtmlImageCtrl::RegisterCtrlType();
    CHtmlUrlImageCtrl::RegisterCtrlType();
    CHtmlStoredImageCtrl::RegisterCtrlType();
}
