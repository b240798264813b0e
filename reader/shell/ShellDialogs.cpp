/*
 * Shows message boxes, tips and yes/no questions by filling a Prompt and passing it to the current
 * ReaderPrompter, and places or raises windows. Button 0 is the confirming answer throughout, so
 * the dialog functions return true for that button alone.
 */
#include "reader/shell/ShellDialogs.h"

#include "reader/common/ReaderPrompter.h"
#include "reader/shell/BrowserOpener.h"

#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWidget>

bool showMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text, bool autoClose)
{
    Prompt prompt;
    prompt.parent = parent;
    prompt.icon = icon;
    prompt.title = title;
    prompt.text = text;
    // The box closes after 3000 ms; 0 stands for no automatic closing.
    prompt.autoCloseMs = autoClose ? 3000 : 0;
    return ReaderPrompter::current().ask(prompt).button == 0;
}

bool showTip(QWidget *parent, const QString &text, bool autoClose)
{
    return showMessageBox(parent, QMessageBox::NoIcon, QStringLiteral("提示"), text, autoClose);
}

bool askQuestion(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                 const QString &yesText, const QString &noText, bool *answered)
{
    Prompt prompt;
    prompt.parent = parent;
    prompt.icon = icon;
    prompt.title = title;
    prompt.text = text;
    prompt.buttons = QStringList{yesText, noText};
    prompt.escapeButton = 1;
    const PromptAnswer answer = ReaderPrompter::current().ask(prompt);
    // Written only when a button was reported, and never set to false here, so the caller must
    // initialise it.
    if (answered && answer.button >= 0)
        *answered = true;
    return answer.button == 0;
}

bool openUrlInBrowser(QWidget *parent, const QString &url)
{
    if (browser::open(QUrl(url)))
        return true;
    showMessageBox(parent, QMessageBox::Warning, QStringLiteral("错误"), QStringLiteral("无法打开网址"));
    return false;
}

void centreOnScreen(QWidget &window, const QWidget *near)
{
    QScreen *screen = near && near->screen() ? near->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame rectangle includes the window's decorations, and move places the frame's corner,
    // so the whole window is centred rather than its contents.
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

void bringToFront(QWidget &window)
{
    window.showNormal();
    window.raise();
    window.activateWindow();
}
