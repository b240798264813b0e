#pragma once

// The open-file dialog of the form file controls. Tests (and hosts without a window) put their own chooser
// in place of the platform dialog.

#include <string>
#include <vector>

struct FormFileChoice
{
    bool open = true;
    std::string defaultExtension;
    std::string initialName;
    int flags = 0;
    // "Title|patterns|Title|patterns||", as the controls give it.
    std::string filter;
};

// True with the chosen paths (one or more), false when the user cancelled.
using FormFileChooser = bool (*)(const FormFileChoice &choice, std::vector<std::string> &paths);

void SetFormFileChooser(FormFileChooser chooser);
bool ChooseFormFiles(const FormFileChoice &choice, std::vector<std::string> &paths);
