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

// An open or save file dialog: default extension, initial file name, dialog flags of the original
// platform (0x200 lets the user pick several files) and the filter text ("name|pattern|...").
struct FilePrompt
{
    bool open = true;
    std::string defaultExtension;
    std::string fileName;
    unsigned flags = 0;
    std::string filter;
};

class Prompter
{
public:
    virtual ~Prompter() = default;
    virtual void ShowMessage(const std::string &text, const std::string &caption, unsigned style) = 0;
    // True with the chosen folder's path; false when the choice was cancelled.
    virtual bool ChooseFolder(const FolderPrompt &prompt, std::string &chosen) = 0;
    // True with the chosen paths in the dialog's order; false when the dialog was cancelled. Without a
    // file dialog of the program's own, the choice is cancelled.
    virtual bool ChooseFiles(const FilePrompt &, std::vector<std::string> &) { return false; }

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
    bool ChooseFiles(const FilePrompt &prompt, std::vector<std::string> &chosen) override;
    // The next file choice answers these paths; an empty list cancels it (as does no queued answer).
    void QueueFileAnswer(std::vector<std::string> paths);
    std::vector<FilePrompt> FilePrompts() const;

    std::vector<Message> Messages() const;
    std::vector<FolderPrompt> FolderPrompts() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Message> m_messages;
    std::vector<FolderPrompt> m_folderPrompts;
    std::deque<std::string> m_folderAnswers;
    std::vector<FilePrompt> m_filePrompts;
    std::deque<std::vector<std::string>> m_fileAnswers;
};

} // namespace platform
