/*
 * Drives the window with real X input: the helpers run xdotool, then let Qt's event loop run for
 * 150 ms so that the window has time to handle the input before the test checks the result.
 */
#include "tests/FormsHost/desktop/DesktopJourney.h"

#include "tests/support/XDesktop.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

namespace journey
{
using testsupport::XDesktop;

void DesktopJourney::SetUp()
{
    // GTEST_SKIP returns from this function only, so a derived SetUp must check IsSkipped() before
    // it goes on.
    if (!XDesktop::Running())
        GTEST_SKIP() << XDesktop::Reason();
    HostJourney::SetUp();
}

void DesktopJourney::ClickOnScreen(QWidget *widget, const QPoint &point)
{
    const QPoint screen = widget->mapToGlobal(point);
    ASSERT_TRUE(XDesktop::Xdotool({"mousemove", "--sync", std::to_string(screen.x()), std::to_string(screen.y())}));
    ASSERT_TRUE(XDesktop::Xdotool({"click", "1"}));
    // The X events reach the window through the event loop.
    QTest::qWait(150);
}

void DesktopJourney::ClickElementOnScreen(FormsHostWindow &window, const QString &element)
{
    const QPoint centre = CenterOf(window, element, true);
    // A failed ASSERT leaves only this helper, without clicking; the calling test runs on.
    ASSERT_GE(centre.x(), 0) << element.toStdString();
    ClickOnScreen(View(window), centre);
}

void DesktopJourney::PressKeys(const std::string &keys)
{
    ASSERT_TRUE(XDesktop::Xdotool({"key", "--clearmodifiers", keys}));
    QTest::qWait(150);
}

void DesktopJourney::TypeText(const std::string &text)
{
    ASSERT_TRUE(XDesktop::Xdotool({"type", "--delay", "20", text}));
    QTest::qWait(150);
}

void DesktopJourney::ShootScreen(const QString &name)
{
    // Lets pending paints finish before the screen is taken.
    QTest::qWait(150);
    EXPECT_TRUE(XDesktop::SaveScreen((QCoreApplication::applicationDirPath() + "/" + name + ".png").toStdString()));
}
} // namespace journey
