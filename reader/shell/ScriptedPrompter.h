#pragma once

// A prompter that never shows anything: it records every prompt, file dialog and dialog run, and
// answers from queues filled beforehand. With an empty queue a prompt gets its default button (and
// its check box as it was), a file dialog an empty path (cancelled), a dialog QDialog::Rejected.
// Tests install it with ReaderPrompterScope; headless runs may use it as their prompter.

#include "reader/common/ReaderPrompter.h"

#include <QList>
#include <QQueue>

class ScriptedPrompter : public ReaderPrompter
{
public:
    PromptAnswer ask(const Prompt &prompt) override;
    QString chooseFile(const FilePrompt &prompt) override;
    QStringList chooseFiles(const FilePrompt &prompt) override;
    int runDialog(QDialog &dialog, const QString &name) override;

    // Answers, used in order.
    void answer(int button, bool checked = false) { m_answers.enqueue({button, checked}); }
    // One file dialog's answer: an empty path stands for a cancel.
    void answerFile(const QString &path) { m_files.enqueue(path.isEmpty() ? QStringList() : QStringList{path}); }
    // The answer of a dialog that takes several files.
    void answerFiles(const QStringList &paths) { m_files.enqueue(paths); }
    void answerDialog(int result) { m_dialogResults.enqueue(result); }

    // What was asked, in order.
    const QList<Prompt> &prompts() const { return m_prompts; }
    const QList<FilePrompt> &filePrompts() const { return m_filePrompts; }
    const QStringList &dialogs() const { return m_dialogs; }
    // The texts of the prompts, in order.
    QStringList texts() const;
    void clear();

private:
    QList<Prompt> m_prompts;
    QList<FilePrompt> m_filePrompts;
    QStringList m_dialogs;
    QQueue<PromptAnswer> m_answers;
    QQueue<QStringList> m_files;
    QQueue<int> m_dialogResults;
};
