// The main of the updater's tests: a private home for the whole run, then the QApplication the windows
// need. The environment sets the offscreen platform before Qt starts.
#include "tests/support/IsolatedEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    testsupport::IsolatedEnvironment environment;
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
