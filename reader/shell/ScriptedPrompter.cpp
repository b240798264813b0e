/*
 * Stands in for a person at the prompts. Each call first records what was asked, then takes the
 * front of the matching queue or falls back to a default, so the records also show calls nobody
 * prepared an answer for. Answers are matched by order alone, not by the prompt's content.
 */
#include "reader/shell/ScriptedPrompter.h"

#include <QDialog>

PromptAnswer ScriptedPrompter::ask(const Prompt &prompt)
{
    m_prompts.append(prompt);
    if (!m_answers.isEmpty())
        return m_answers.dequeue();
    return {prompt.defaultButton, prompt.checkBoxChecked};
}

QString ScriptedPrompter::chooseFile(const FilePrompt &prompt)
{
    // Shares the queue of chooseFiles: the first path of the queued list is used, and an empty
    // list gives an empty path.
    return chooseFiles(prompt).value(0);
}

QStringList ScriptedPrompter::chooseFiles(const FilePrompt &prompt)
{
    m_filePrompts.append(prompt);
    return m_files.isEmpty() ? QStringList() : m_files.dequeue();
}

int ScriptedPrompter::runDialog(QDialog &, const QString &name)
{
    m_dialogs.append(name);
    return m_dialogResults.isEmpty() ? int(QDialog::Rejected) : m_dialogResults.dequeue();
}

QStringList ScriptedPrompter::texts() const
{
    QStringList texts;
    for (const Prompt &prompt : m_prompts)
        texts << prompt.text;
    return texts;
}

// Drops the unused answers along with the records, so queues must be filled after this call.
void ScriptedPrompter::clear()
{
    m_prompts.clear();
    m_filePrompts.clear();
    m_dialogs.clear();
    m_answers.clear();
    m_files.clear();
    m_dialogResults.clear();
}
