/*
 * Puts itself in place as the current prompter when made and restores the previous one when
 * destroyed, so nested prompters must go in reverse order. Messages pass on to the previous
 * prompter; folder choices open a Qt dialog, with texts converted between the system code page and
 * Qt's strings.
 */
#include "reader/common/FolderDialogPrompter.h"

#include "Platform/CodePage.h"

#include <QApplication>
#include <QFileDialog>

namespace
{
QString FromAnsi(const std::string &text)
{
    return QString::fromStdString(platform::ToUtf8(text));
}
} // namespace

FolderDialogPrompter::FolderDialogPrompter() : m_previous(platform::Prompter::Current())
{
    platform::Prompter::Install(this);
}

FolderDialogPrompter::~FolderDialogPrompter()
{
    platform::Prompter::Install(&m_previous);
}

void FolderDialogPrompter::ShowMessage(const std::string &text, const std::string &caption, unsigned style)
{
    m_previous.ShowMessage(text, caption, style);
}

bool FolderDialogPrompter::ChooseFolder(const platform::FolderPrompt &prompt, std::string &chosen)
{
    QFileDialog dialog(QApplication::activeWindow(), FromAnsi(prompt.title), FromAnsi(prompt.startFolder));
    dialog.setObjectName("folderDialog");
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const std::string utf8 = dialog.selectedFiles().first().toStdString();
    std::string ansi;
    // A path the code page cannot carry ends like a cancelled dialog: false, with chosen
    // untouched.
    if (!platform::Utf8ToAnsi(utf8, ansi))
        return false;
    chosen = ansi;
    return true;
}
