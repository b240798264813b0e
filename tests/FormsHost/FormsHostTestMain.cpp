// The forms host's tests: a private home, the QApplication the pages need (offscreen, set by the
// environment before Qt starts) and the framework's classes as the host registers them.
#include "BaseLib/Core/ClassRegistry.h"
#include "forms-host/FormsHostSetup.h"
#include "forms-host/QtChineseTexts.h"
#include "tests/support/IsolatedEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    testsupport::IsolatedEnvironment environment;
    QApplication application(argc, argv);
    const std::unique_ptr<QTranslator> qtTexts = InstallQtChineseTexts();
    CRegisteredClasses classes;
    RegisterFormsHostClasses();
    return RUN_ALL_TESTS();
}
