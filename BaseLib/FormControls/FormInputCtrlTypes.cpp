/*
 * Registers the input controls of form pages, most through their own class. The button and the
 * combo box are registered once more under a second number, with creator functions defined here.
 * The two differ in the number the created object reports.
 */
#include "BaseLib/FormControls/FormInputCtrlTypes.h"

#include "BaseLib/FormControls/CheckBoxCtrl.h"
#include "BaseLib/FormControls/DateInputCtrl.h"
#include "BaseLib/FormControls/ImageButtonCtrl.h"
#include "BaseLib/FormControls/RadioGroupCtrl.h"
#include "BaseLib/FormControls/ResizeBarCtrl.h"
#include "BaseLib/FormControls/RunHtmlCtrl.h"
#include "BaseLib/FormControls/StepProgressCtrl.h"
#include "BaseLib/FormControls/TextAreaCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlButtonCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlComboBoxCtrl.h"

namespace
{
constexpr std::int32_t kSecondButtonType = 46;
constexpr std::int32_t kSecondComboBoxType = 66;

// Null until RegisterFormInputCtrlTypes has run.
const CHtmlCtrlTypeRecord *g_secondComboBoxRecord = nullptr;

// The combo box under a number of its own; everything else is the combo box's.
class CSecondNumberComboBoxCtrl : public CHtmlComboBoxCtrl
{
public:
    // Overridden so that the object answers 66, the registered second number, instead of the combo
    // box's own; before registration it answers -1.
    std::int32_t GetCtrlType() override
    {
        return g_secondComboBoxRecord != nullptr ? g_secondComboBoxRecord->type : -1;
    }
};

// A button made by the button's own creator, so it answers the button's number.
CHtmlCtrl *CreateButton()
{
    return new CHtmlButtonCtrl();
}

CHtmlCtrl *CreateSecondComboBox()
{
    return new CSecondNumberComboBoxCtrl();
}
} // namespace

void RegisterFormInputCtrlTypes()
{
    CHtmlImageButtonCtrl::RegisterCtrlType();
    // The record is not kept, since a button created for 46 reports the plain button's number.
    RegisterCtrlType(kSecondButtonType, CHtmlButtonCtrl::kCtrlType, &CreateButton);
    CHtmlRadioGroupCtrl::RegisterCtrlType();
    CHtmlCheckBoxCtrl::RegisterCtrlType();
    // The record must be kept, because GetCtrlType of the created combo boxes reads its number
    // from it.
    g_secondComboBoxRecord = RegisterCtrlType(kSecondComboBoxType, CHtmlComboBoxCtrl::kCtrlType, &CreateSecondComboBox);
    CHtmlDateCtrl::RegisterCtrlType();
    CHtmlTextAreaCtrl::RegisterCtrlType();
    CHtmlStepProgressCtrl::RegisterCtrlType();
    CHtmlColResizeBarCtrl::RegisterCtrlType();
    CHtmlRowResizeBarCtrl::RegisterCtrlType();
    CHtmlRunHtmlCtrl::RegisterCtrlType();
}
