#pragma once

// The framework's prompter (Platform/Prompter.h) in a Qt program: a folder choice shows a folder dialog
// (Qt's own, so that it looks and behaves the same on every desktop); messages go on where they went
// before. It is installed while it lives; the program makes one after its QApplication.

#include "Platform/Prompter.h"

class FolderDialogPrompter : public platform::Prompter
{
public:
    FolderDialogPrompter();
    ~FolderDialogPrompter() override;
    FolderDialogPrompter(const FolderDialogPrompter &) = delete;
    FolderDialogPrompter &operator=(const FolderDialogPrompter &) = delete;

    void ShowMessage(const std::string &text, const std::string &caption, unsigned style) override;
    // Texts in and out are in the system code page; a folder whose path that code page cannot carry is
    // not handed back.
    bool ChooseFolder(const platform::FolderPrompt &prompt, std::string &chosen) override;

private:
    platform::Prompter &m_previous;
};
