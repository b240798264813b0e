#pragma once

#include <QApplication>

namespace korvandtest
{
// The one application object of the test program, made by the first test that needs widgets.
inline void EnsureApplication()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "KorvandTests";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}
} // namespace korvandtest
