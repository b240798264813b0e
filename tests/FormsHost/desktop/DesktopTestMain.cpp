// The forms host's journeys on a private X server with a window manager: real frames, focus and mouse
// pointer. The desktop is started before Qt so that the program's windows open on it; without Xvfb or
// openbox the journeys skip.
#include "BaseLib/Core/ClassRegistry.h"
#include "forms-host/FormsHostSetup.h"
#include "forms-host/QtChineseTexts.h"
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
    const std::unique_ptr<QTranslator> qtTexts = InstallQtChineseTexts();
    CRegisteredClasses classes;
    RegisterFormsHostClasses();
    return RUN_ALL_TESTS();
}
