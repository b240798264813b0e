/*
 * Answers the platform layer's message, folder and file prompts with Qt widgets. Constructing the
 * object makes it the current prompter, and destroying it puts the former one back. Texts and
 * paths arrive in the ANSI code page and pass through UTF-8 into QString, and chosen paths take
 * the same way back. A cancelled dialog or a failed conversion makes a choice return false.
 */
#include "forms-host/QtFilePrompter.h"

#include "forms-host/FileSizeColumn.h"

#include "Platform/CodePage.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace
{
// Looked at only for open prompts, where it allows several existing files instead of one.
constexpr unsigned kAllowMultiSelect = 0x200;

QString FromAnsi(const std::string &text)
{
    return QString::fromStdString(platform::ToUtf8(text));
}

bool ToAnsi(const QString &text, std::string &ansi)
{
    return platform::Utf8ToAnsi(text.toStdString(), ansi);
}

// On these Qt platforms nobody sees a modal box to close it, so ShowMessage hands the text to the
// former prompter.
bool Headless()
{
    return QGuiApplication::platformName() == QLatin1String("offscreen") ||
           QGuiApplication::platformName() == QLatin1String("minimal");
}
} // namespace

// The current prompter is remembered before Install replaces it; afterwards Current would no
// longer give the former one.
QtFilePrompter::QtFilePrompter() : m_previous(platform::Prompter::Current())
{
    platform::Prompter::Install(this);
}

QtFilePrompter::~QtFilePrompter()
{
    platform::Prompter::Install(&m_previous);
}

void QtFilePrompter::ShowMessage(const std::string &text, const std::string &caption, unsigned style)
{
    if (Headless())
        return m_previous.ShowMessage(text, caption, style);
    const QMessageBox::Icon icon =
        (style & platform::kMessageIconError) != 0 ? QMessageBox::Critical : QMessageBox::Information;
    QMessageBox box(icon, FromAnsi(caption), FromAnsi(text), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

bool QtFilePrompter::ChooseFolder(const platform::FolderPrompt &prompt, std::string &chosen)
{
    QFileDialog dialog(QApplication::activeWindow(), FromAnsi(prompt.title), FromAnsi(prompt.startFolder));
    dialog.setObjectName("folderDialog");
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    return ToAnsi(dialog.selectedFiles().first(), chosen);
}

// Turns "name|patterns" pairs into Qt's filter list: "Text (*.txt)|*.txt;*.log|All|*.*" becomes
// "Text (*.txt *.log);;All (*.*)". A last part without a partner is dropped, as is a pair with an
// empty name or no patterns.
QString QtFilePrompter::QtFilter(const std::string &filter)
{
    const QStringList parts = FromAnsi(filter).split('|');
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2)
    {
        const QString name = parts[i].trimmed();
        QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
        for (QString &pattern : patterns)
            pattern = pattern.trimmed();
        if (name.isEmpty() || patterns.isEmpty())
            continue;
        // A name that already shows its patterns ("Text (*.txt)") keeps them once.
        const QString shown = name.contains('(') ? name.left(name.indexOf('(')).trimmed() : name;
        entries << QStringLiteral("%1 (%2)").arg(shown, patterns.join(' '));
    }
    return entries.join(QStringLiteral(";;"));
}

void QtFilePrompter::Configure(QFileDialog &dialog, const platform::FilePrompt &prompt)
{
    dialog.setObjectName(prompt.open ? "openFileDialog" : "saveFileDialog");
    // Qt's own dialog is needed for the proxy model set next, which a native dialog would not use.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.proxyModel() == nullptr)
        dialog.setProxyModel(new FileSizeColumn(&dialog));
    dialog.setAcceptMode(prompt.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (prompt.open)
        dialog.setFileMode((prompt.flags & kAllowMultiSelect) != 0 ? QFileDialog::ExistingFiles
                                                                   : QFileDialog::ExistingFile);
    else
        dialog.setFileMode(QFileDialog::AnyFile);
    const QString filter = QtFilter(prompt.filter);
    if (!filter.isEmpty())
        dialog.setNameFilter(filter);
    QString extension = FromAnsi(prompt.defaultExtension);
    // The suffix is wanted without its dot, so ".txt" becomes "txt"; an extension of dots alone
    // sets none.
    while (extension.startsWith('.'))
        extension.remove(0, 1);
    if (!extension.isEmpty())
        dialog.setDefaultSuffix(extension);
    // Qt paths use forward slashes, so "docs\a.txt" is selected as "docs/a.txt".
    if (!prompt.fileName.empty())
        dialog.selectFile(FromAnsi(prompt.fileName).replace('\\', '/'));
}

bool QtFilePrompter::ChooseFiles(const platform::FilePrompt &prompt, std::vector<std::string> &chosen)
{
    QFileDialog dialog(QApplication::activeWindow());
    Configure(dialog, prompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // Paths gather here first, so one that fails to convert leaves the caller's list untouched.
    std::vector<std::string> paths;
    for (const QString &file : dialog.selectedFiles())
    {
        std::string ansi;
        if (!ToAnsi(file, ansi))
            return false;
        paths.push_back(ansi);
    }
    chosen = std::move(paths);
    return true;
}

void InstallQtFilePrompter()
{
    // Built on the first call and kept until the program exits; further calls install nothing
    // again.
    static QtFilePrompter prompter;
    (void)prompter;
}
