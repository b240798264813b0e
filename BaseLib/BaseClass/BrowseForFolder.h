#pragma once

// CBrowseForFolder lets the user pick a folder through the prompter of the process (the Qt programs
// install a folder dialog; tests answer from a script). CSBDestination starts at a given folder and
// shows the current path as status text. Paths are in the system code page.

#include <cstddef>
#include <string>

class CBrowseForFolder
{
public:
    // Flags the callers pass (file-system folders only, status text line).
    static constexpr unsigned kReturnOnlyFileSystemFolders = 0x1;
    static constexpr unsigned kStatusText = 0x4;
    static constexpr std::size_t kMaxPath = 260;

    CBrowseForFolder(void *owner = nullptr, const char *root = nullptr, const char *title = "");
    CBrowseForFolder(void *owner, const char *root, int titleResource);
    virtual ~CBrowseForFolder() = default;

    void SetOwner(void *owner);
    void SetRoot(const char *root);
    void SetFlags(unsigned flags);
    void SetTitle(const std::string &title);
    // The title from the string resources of the process (Platform/StringResources.h): false for a number
    // below 1 or one without a text, else true.
    bool SetTitle(int resource);

    std::string GetTitle() const;
    unsigned GetFlags() const { return m_flags; }
    std::string GetDisplayName() const { return m_displayName; }
    const std::string &GetSelectedPath() const { return m_selectedPath; }
    const std::string &GetStatusText() const { return m_statusText; }

    // Runs the chooser; true when a folder with a file-system path was chosen.
    bool SelectFolder();

    // Only while the chooser shows.
    void SetSelection(const std::string &path);
    void SetStatusText(const std::string &text);

protected:
    virtual void OnInit() {}
    virtual void OnSelChanged(const std::string &) {}
    bool IsShowing() const { return m_showing; }

private:
    std::string m_title;
    void *m_owner = nullptr;
    std::string m_root;
    unsigned m_flags = 0;
    std::string m_displayName;
    std::string m_selectedPath;
    bool m_showing = false;
    std::string m_selection;
    std::string m_statusText;
};

class CSBDestination : public CBrowseForFolder
{
public:
    CSBDestination(void *owner = nullptr, const char *title = "");
    CSBDestination(void *owner, int titleResource);

    void SetInitialSelection(const std::string &path) { m_initial = path; }

protected:
    void OnInit() override;
    void OnSelChanged(const std::string &path) override;

private:
    std::string m_initial;
};
