// The forms host's class registration: every control type a form page of the host may use, the sub-window
// and menu types the common registry leaves to hosts included.

#include "forms-host/FormsHostSetup.h"

#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"

#include <gtest/gtest.h>

namespace
{
TEST(FormsHostSetupTest, SubWindowAndMenuTypesAreRegistered)
{
    RegisterFormsHostClasses();
    for (const std::int32_t type : {40, 50, 65, 80, 180, 190, 210, 50180, 50182, 50183, 50184})
        EXPECT_NE(FindCtrlTypeRecord(type), nullptr) << type;
}
} // namespace
