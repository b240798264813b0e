#pragma once

// What the loader's threads use of the main dialog. The Qt dialog forwards every call to its own thread;
// tests and scripted runs use a recording view. Texts are in the system code page.

#include <string>

class ILoaderView
{
public:
    virtual ~ILoaderView() = default;
    virtual void SetStatusText(const std::string &text) = 0;
    virtual void SetProgress(int position) = 0;
    virtual void SetCaption(const std::string &text) = 0;
    // After installation: caption, status and buttons of the finished state.
    virtual void ShowFinished(const std::string &caption, const std::string &welcome) = 0;
    // A message box owned by the dialog (title "系统提示"); returns when the user has closed it.
    virtual void ShowMessage(const std::string &text, bool stopIcon) = 0;
    // The work is done: the dialog closes as OK.
    virtual void WorkDone() = 0;
};
