/*
 * Forwards to the rich-text control class, which registers its own type.
 */
#include "BaseLib/FormControls/RichTextCtrlTypes.h"

#include "BaseLib/FormControls/RichTextCtrl.h"

void RegisterRichTextCtrlTypes()
{
    CHtmlRichTextCtrl::RegisterCtrlType();
}
