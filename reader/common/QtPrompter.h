#pragma once

// The prompter of the running program: modal Qt message boxes and file dialogs with the reader's
// Chinese button texts.

#include "reader/common/ReaderPrompter.h"

class QtPrompter : public ReaderPrompter
{
public:
    PromptAnswer ask(const Prompt &prompt) override;
    QString chooseFile(const FilePrompt &prompt) override;
    QStringList chooseFiles(const FilePrompt &prompt) override;
    int runDialog(QDialog &dialog, const QString &name) override;
};
