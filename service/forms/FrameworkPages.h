#pragma once

// The framework's own pages that controls and system functions open from the forms service: the calendar
// of a date box, the context and drop-down menus, the sort and column dialogs of a grid, the colour
// choice and tool bar of a rich-text box, the login dialog, the report page and the navigator. Each is
// a file below the application folder, GBK like every page of the service.

#include <QByteArray>
#include <QString>

#include <vector>

namespace formsservice
{
struct FrameworkFile
{
    QString path; // below the application folder
    QByteArray bytes;
};

// A button of the rich-text box's tool bar: the page's element id is the named event its click sends to
// the box ("OnBold" ...); a group starts a new cluster of buttons.
struct ToolbarCommand
{
    const char *event;
    const char *title;   // UTF-8
    const char *caption; // UTF-8
    bool newGroup;
};
const std::vector<ToolbarCommand> &RichTextToolbarCommands();

// Every framework page and the pictures they show; empty with the reason when a page is not GBK text.
std::vector<FrameworkFile> FrameworkFiles(std::string &error);
} // namespace formsservice
