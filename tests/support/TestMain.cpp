// The main of every test executable that needs no QApplication: the whole run gets a private
// home, so even tests that do not use IsolatedTest never touch the real one.
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    testsupport::IsolatedEnvironment environment;
    return RUN_ALL_TESTS();
}
