#pragma once

// A journey through the forms host on the private desktop: the mouse and keyboard of the X server
// (xdotool) instead of events sent to the widgets, and the whole screen photographed.

#include "tests/FormsHost/HostJourney.h"

#include <QPoint>
#include <QString>

#include <string>

namespace journey
{
class DesktopJourney : public HostJourney
{
protected:
    void SetUp() override;

    // Moves the X pointer to the point of the widget and clicks there.
    void ClickOnScreen(QWidget *widget, const QPoint &point);
    // Clicks the element of the page where it is on the screen now.
    void ClickElementOnScreen(FormsHostWindow &window, const QString &element);
    // Key presses through the X server, as xdotool names them ("ctrl+a", "Escape", "Return").
    void PressKeys(const std::string &keys);
    // Plain text typed through the X server.
    void TypeText(const std::string &text);
    // Photographs the whole screen into the build folder.
    void ShootScreen(const QString &name);
};
} // namespace journey
