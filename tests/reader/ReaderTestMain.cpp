// The main of the reader's tests: a private home for the whole run, then the QApplication that widgets,
// the page view and queued signals need. The environment sets the offscreen platform before Qt starts.
#include "reader/data/DataThreads.h"
#include "tests/support/IsolatedEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    testsupport::IsolatedEnvironment environment;
    QApplication application(argc, argv);
    const int result = RUN_ALL_TESTS();
    finishDataThreads();
    return result;
}
