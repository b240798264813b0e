/*
 * Asks the current prompter for a folder and keeps the answer if it is an existing directory.
 * SelectFolder raises m_showing, calls OnInit before the prompt and OnSelChanged after an answer,
 * then lowers the flag. Owner, root, flags and title change only while it is down, selection and
 * status text only while it is up. CSBDestination uses both hooks to set the start folder and the
 * status text.
 */
#include "BaseLib/BaseClass/BrowseForFolder.h"

#include "Platform/CodePage.h"
#include "Platform/Prompter.h"
#include "Platform/StringResources.h"

#include <filesystem>
#include <system_error>

CBrowseForFolder::CBrowseForFolder(void *owner, const char *root, const char *title)
    : m_title(title ? title : ""), m_owner(owner), m_root(root ? root : "")
{
}

CBrowseForFolder::CBrowseForFolder(void *owner, const char *root, int titleResource)
    : m_owner(owner), m_root(root ? root : "")
{
    SetTitle(titleResource);
}

void CBrowseForFolder::SetOwner(void *owner)
{
    if (!m_showing)
        m_owner = owner;
}

void CBrowseForFolder::SetRoot(const char *root)
{
    if (!m_showing)
        m_root = root ? root : "";
}

void CBrowseForFolder::SetFlags(unsigned flags)
{
    if (!m_showing)
        m_flags = flags;
}

void CBrowseForFolder::SetTitle(const std::string &title)
{
    if (!m_showing)
        m_title = title;
}

bool CBrowseForFolder::SetTitle(int resource)
{
    std::string title;
    if (resource < 1 || !platform::LoadStringResource(resource, title))
        return false;
    SetTitle(title);
    return true;
}

std::string CBrowseForFolder::GetTitle() const
{
    return m_title;
}

void CBrowseForFolder::SetSelection(const std::string &path)
{
    if (m_showing)
        m_selection = path;
}

void CBrowseForFolder::SetStatusText(const std::string &text)
{
    if (m_showing)
        m_statusText = text;
}

bool CBrowseForFolder::SelectFolder()
{
    // Must come before OnInit, whose SetSelection and SetStatusText calls would otherwise be
    // ignored.
    m_showing = true;
    m_selection = m_root;
    // Runs before the prompt is built, so a selection made here replaces the root as the starting
    // folder.
    OnInit();
    platform::FolderPrompt prompt{m_title, m_selection, m_flags};
    std::string chosen;
    bool answered = platform::Prompter::Current().ChooseFolder(prompt, chosen);
    if (answered)
        OnSelChanged(chosen);
    m_showing = false;
    if (!answered)
        return false;
    // Cleared only after an answer: a cancelled prompt keeps the earlier path, a refused choice
    // leaves it empty.
    m_selectedPath.clear();
    // Only a real folder has a file-system path; what does not fit the path buffer has none either.
    std::error_code error;
    std::string utf8 = platform::ToUtf8(chosen);
    // The longest path accepted has 259 bytes. With the error code, is_directory returns false on
    // a failure instead of throwing.
    if (chosen.empty() || chosen.size() >= kMaxPath || utf8.empty() || !std::filesystem::is_directory(utf8, error))
        return false;
    m_displayName = chosen;
    m_selectedPath = chosen;
    return true;
}

CSBDestination::CSBDestination(void *owner, const char *title) : CBrowseForFolder(owner, nullptr, title)
{
}

CSBDestination::CSBDestination(void *owner, int titleResource) : CBrowseForFolder(owner, nullptr, titleResource)
{
}

void CSBDestination::OnInit()
{
    SetSelection(m_initial);
    SetStatusText(m_initial);
}

void CSBDestination::OnSelChanged(const std::string &path)
{
    std::error_code error;
    std::string utf8 = platform::ToUtf8(path);
    // A path that is not an existing directory empties the status text.
    SetStatusText(!utf8.empty() && std::filesystem::is_directory(utf8, error) ? path : std::string());
}
