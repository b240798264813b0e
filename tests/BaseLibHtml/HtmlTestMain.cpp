// The main of the browser side's tests: a private home for the whole run, the QApplication that pages
// need (the environment sets the offscreen platform before Qt starts), and the framework's classes.
#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/Core/DataDictionary.h"
#include "tests/support/IsolatedEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    testsupport::IsolatedEnvironment environment;
    QApplication application(argc, argv);
    InitExtendDataDictionary();
    CRegisteredClasses classes;
    return RUN_ALL_TESTS();
}
