/*
 * Asks the user for file paths, through an installed chooser function or, without one, through the
 * Qt dialogs. The chooser is one global pointer, so a replacement holds for every caller until it
 * is set again.
 */
#include "BaseLib/FormControls/FormFileChooser.h"

#include "BaseLib/HtmlDOM/HtmlText.h"

#include <QFileDialog>
#include <QStringList>

namespace
{
// Null selects PlatformDialog.
FormFileChooser g_chooser = nullptr;

// "JPEG 文件(*.jpg)|*.jpg|所有文件(*.*)|*.*||" -> "JPEG 文件(*.jpg);;所有文件(*.*)".
QString QtFilter(const std::string &filter)
{
    const QStringList parts = htmltext::ToQString(filter.c_str()).split(QLatin1Char('|'));
    QStringList titles;
    // Steps over title and pattern pairs; the text above splits into six parts, and the empty
    // title at index 4 is skipped. Qt takes the patterns from the parentheses in each title.
    for (int index = 0; index + 1 < parts.size(); index += 2)
        if (!parts[index].isEmpty())
            titles << parts[index];
    return titles.join(QStringLiteral(";;"));
}

bool PlatformDialog(const FormFileChoice &choice, std::vector<std::string> &paths)
{
    const QString initial = htmltext::ToQString(choice.initialName.c_str());
    QStringList chosen;
    if (choice.open)
        chosen = QFileDialog::getOpenFileNames(nullptr, QString(), initial, QtFilter(choice.filter));
    else if (const QString one = QFileDialog::getSaveFileName(nullptr, QString(), initial, QtFilter(choice.filter));
             !one.isEmpty())
        chosen << one;
    for (const QString &path : chosen)
        paths.push_back(htmltext::FromQString(path));
    // A cancelled dialog adds no path and so gives false.
    return !paths.empty();
}
} // namespace

void SetFormFileChooser(FormFileChooser chooser)
{
    g_chooser = chooser;
}

bool ChooseFormFiles(const FormFileChoice &choice, std::vector<std::string> &paths)
{
    paths.clear();
    return (g_chooser != nullptr ? g_chooser : &PlatformDialog)(choice, paths);
}
