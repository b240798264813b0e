// A private home for the whole run, and the core application the network classes need.
#include "tests/support/IsolatedEnvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    testsupport::IsolatedEnvironment environment;
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
