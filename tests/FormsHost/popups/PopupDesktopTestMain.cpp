// The forms host's pop-up journeys on a private X server with a window manager: placement on the screen
// and the focus going to another program are things the offscreen platform cannot show. The desktop
// starts before the private home and the QApplication, so the program's windows open on it.
#include "BaseLib/Core/ClassRegistry.h"
#include "forms-host/FormsHostSetup.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/XDesktop.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    testsupport::XDesktop::StartForThisProcess();
    testsupport::IsolatedEnvironment environment;
    QApplication application(argc, argv);
    CRegisteredClasses classes;
    RegisterFormsHostClasses();
    return RUN_ALL_TESTS();
}
