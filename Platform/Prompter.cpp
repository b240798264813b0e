/*
 * Directs message boxes and chooser requests to one process-wide prompter held in an atomic
 * pointer, with a stateless logging object standing in while that pointer is null. The recording
 * variant keeps two kinds of state under one mutex: lists of what was asked, and queues of
 * prepared answers that are used up from the front. Answers must be queued before the code that
 * asks for them runs.
 */
#include "Platform/Prompter.h"

#include <atomic>
#include <cstdio>

namespace platform
{

namespace
{
class LoggingPrompter : public Prompter
{
public:
    void ShowMessage(const std::string &text, const std::string &caption, unsigned) override
    {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    }
    bool ChooseFolder(const FolderPrompt &, std::string &) override { return false; }
};

LoggingPrompter defaultPrompter;
std::atomic<Prompter *> installed{nullptr};
} // namespace

Prompter &Prompter::Current()
{
    // One load serves both the test and the dereference; loading twice could see a null stored by
    // Install in between.
    Prompter *prompter = installed.load();
    return prompter ? *prompter : defaultPrompter;
}

void Prompter::Install(Prompter *prompter)
{
    installed.store(prompter);
}

void RecordingPrompter::ShowMessage(const std::string &text, const std::string &caption, unsigned style)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back({text, caption, style});
}

bool RecordingPrompter::ChooseFolder(const FolderPrompt &prompt, std::string &chosen)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded before the queue is looked at, so cancelled choices show up in FolderPrompts too.
    m_folderPrompts.push_back(prompt);
    if (m_folderAnswers.empty())
        return false;
    std::string answer = std::move(m_folderAnswers.front());
    m_folderAnswers.pop_front();
    // An empty answer is already off the queue here, so it cancels just this choice and leaves
    // chosen as it was.
    if (answer.empty())
        return false;
    chosen = std::move(answer);
    return true;
}

void RecordingPrompter::QueueFolderAnswer(std::string path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_folderAnswers.push_back(std::move(path));
}

std::vector<RecordingPrompter::Message> RecordingPrompter::Messages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

std::vector<FolderPrompt> RecordingPrompter::FolderPrompts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_folderPrompts;
}

bool RecordingPrompter::ChooseFiles(const FilePrompt &prompt, std::vector<std::string> &chosen)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_filePrompts.push_back(prompt);
    if (m_fileAnswers.empty())
        return false;
    std::vector<std::string> answer = std::move(m_fileAnswers.front());
    m_fileAnswers.pop_front();
    if (answer.empty())
        return false;
    chosen = std::move(answer);
    return true;
}

void RecordingPrompter::QueueFileAnswer(std::vector<std::string> paths)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fileAnswers.push_back(std::move(paths));
}

std::vector<FilePrompt> RecordingPrompter::FilePrompts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_filePrompts;
}

} // namespace platform
