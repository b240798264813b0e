#pragma once

// Shared dialogs of the reader, shown through the prompter of the run.

#include <QMessageBox>
#include <QString>

class QWidget;

bool showMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                    bool autoClose = false);
bool showTip(QWidget *parent, const QString &text, bool autoClose = false);
bool askQuestion(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                 const QString &yesText, const QString &noText, bool *answered = nullptr);
bool openUrlInBrowser(QWidget *parent, const QString &url);
// Shows the window normal-sized, above the others and active.
void bringToFront(QWidget &window);
// Places the window in the middle of the screen that shows near (the primary screen without one).
void centreOnScreen(QWidget &window, const QWidget *near);
