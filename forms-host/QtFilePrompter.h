#pragma once

// The framework's prompter (Platform/Prompter.h) in the forms host: the file and folder choices of the
// parser's system functions show Qt's file dialogs, message boxes show a Qt message box (logged instead
// when the host runs without a display). It is installed while it lives.

#include "Platform/Prompter.h"

#include <QString>

class QFileDialog;

class QtFilePrompter : public platform::Prompter
{
public:
    QtFilePrompter();
    ~QtFilePrompter() override;
    QtFilePrompter(const QtFilePrompter &) = delete;
    QtFilePrompter &operator=(const QtFilePrompter &) = delete;

    void ShowMessage(const std::string &text, const std::string &caption, unsigned style) override;
    // Texts in and out are in the system code page; a path that code page cannot carry is not handed back.
    bool ChooseFolder(const platform::FolderPrompt &prompt, std::string &chosen) override;
    bool ChooseFiles(const platform::FilePrompt &prompt, std::vector<std::string> &chosen) override;

    // The Qt form of a filter text "name|pattern|name|pattern|" (patterns separated by ';'):
    // "name (pattern pattern);;name (pattern)".
    static QString QtFilter(const std::string &filter);
    // Sets a file dialog up as the prompt asks: open or save, one or several files (flag 0x200), the
    // filter, the initial name and the default extension.
    static void Configure(QFileDialog &dialog, const platform::FilePrompt &prompt);

private:
    platform::Prompter &m_previous;
};

// Installs one prompter for the rest of the program's run.
void InstallQtFilePrompter();
