/*
 * Turns a Prompt into a modal QMessageBox and a FilePrompt into one of Qt's static file dialogs,
 * and blocks until the user is done. The message box lives on the stack of ask(), so its buttons,
 * check box and timer end with it, and the answer is copied out first. Nothing is kept between
 * calls.
 */
#include "reader/common/QtPrompter.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

#include <vector>

PromptAnswer QtPrompter::ask(const Prompt &prompt)
{
    QMessageBox box(prompt.icon, prompt.title, prompt.text, QMessageBox::NoButton, prompt.parent);
    std::vector<QPushButton *> buttons;
    for (int i = 0; i < prompt.buttons.size(); ++i)
    {
        QMessageBox::ButtonRole role = i == prompt.escapeButton ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        buttons.push_back(box.addButton(prompt.buttons[i], role));
    }
    // An index outside the list, such as -1, leaves the box without an explicit default button.
    if (prompt.defaultButton >= 0 && prompt.defaultButton < static_cast<int>(buttons.size()))
        box.setDefaultButton(buttons[static_cast<size_t>(prompt.defaultButton)]);
    if (prompt.escapeButton >= 0 && prompt.escapeButton < static_cast<int>(buttons.size()))
        box.setEscapeButton(buttons[static_cast<size_t>(prompt.escapeButton)]);
    QCheckBox *checkBox = nullptr;
    if (!prompt.checkBoxText.isEmpty())
    {
        checkBox = new QCheckBox(prompt.checkBoxText, &box);
        checkBox->setChecked(prompt.checkBoxChecked);
        checkBox->setEnabled(prompt.checkBoxEnabled);
        box.setCheckBox(checkBox);
    }
    if (prompt.autoCloseMs > 0)
    {
        QPushButton *byItself = box.defaultButton();
        // Clicking the button, rather than closing the box, makes clickedButton() report it as if
        // the user had pressed it. Without a default button the answer stays -1. The box is the
        // timer's context, so the lambda cannot run after the box is gone.
        QTimer::singleShot(prompt.autoCloseMs, &box, [&box, byItself] {
            if (byItself)
                byItself->click();
            else
                box.done(QDialog::Accepted);
        });
    }
    box.exec();

    PromptAnswer answer;
    QAbstractButton *clicked = box.clickedButton();
    // With two buttons, pressing the second gives 1; a null clicked matches nothing and leaves -1.
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == clicked)
            answer.button = static_cast<int>(i);
    answer.checked = checkBox && checkBox->isChecked();
    return answer;
}

QString QtPrompter::chooseFile(const FilePrompt &prompt)
{
    switch (prompt.kind)
    {
    case FilePrompt::Kind::OpenFile:
        return QFileDialog::getOpenFileName(prompt.parent, prompt.caption, prompt.folder, prompt.filter);
    case FilePrompt::Kind::SaveFile:
        return QFileDialog::getSaveFileName(prompt.parent, prompt.caption, prompt.folder, prompt.filter);
    case FilePrompt::Kind::Folder:
        return QFileDialog::getExistingDirectory(prompt.parent, prompt.caption, prompt.folder);
    }
    // Reached only for a kind outside the enum; the caller sees it as a cancelled dialog.
    return QString();
}

QStringList QtPrompter::chooseFiles(const FilePrompt &prompt)
{
    return QFileDialog::getOpenFileNames(prompt.parent, prompt.caption, prompt.folder, prompt.filter);
}

int QtPrompter::runDialog(QDialog &dialog, const QString &)
{
    return dialog.exec();
}
