#pragma once

// Message boxes and the folder chooser of library code go through the prompter of the process. A Qt
// program installs one that shows dialogs; without one, messages are logged to standard error and a
// folder choice is cancelled, so nothing blocks. Tests install a RecordingPrompter that keeps what was
// shown and answers folder choices from a script. Texts are in the system code page (GBK).

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace platform
{

// Message box styles the framework passes on (icon and modality bits of the original platform).
inline constexpr unsigned kMessageIconError = 0x10;
inline constexpr unsigned kMessageTaskModal = 0x2000;

struct FolderPrompt
{
    std::string title;
    std::string startFolder;
    unsigned flags = 0;
};

class Prompter
{
public:
    virtual ~Prompter() = default;
    virtual void ShowMessage(const std::string &text, const std::string &caption, unsigned style) = 0;
    // True with the chosen folder's path; false when the choice was cancelled.
    virtual bool ChooseFolder(const FolderPrompt &prompt, std::string &chosen) = 0;

    // The prompter of the process; not owned. Null puts the logging default back.
    static Prompter &Current();
    static void Install(Prompter *prompter);
};

class RecordingPrompter : public Prompter
{
public:
    struct Message
    {
        std::string text;
        std::string caption;
        unsigned style;
    };

    void ShowMessage(const std::string &text, const std::string &caption, unsigned style) override;
    bool ChooseFolder(const FolderPrompt &prompt, std::string &chosen) override;

    // The next folder choice answers this path; an empty text cancels it. Without a queued answer the
    // choice is cancelled.
    void QueueFolderAnswer(std::string path);

    std::vector<Message> Messages() const;
    std::vector<FolderPrompt> FolderPrompts() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Message> m_messages;
    std::vector<FolderPrompt> m_folderPrompts;
    std::deque<std::string> m_folderAnswers;
};

} // namespace platform
