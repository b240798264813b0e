#pragma once

// A test aid of the program: "--screenshot FILE" saves the main window as a PNG once it is shown after
// the login and has settled, then ends the run. Prompts are answered with their default button and
// printed, so a run without a display never waits for a person.

#include "reader/shell/ScriptedPrompter.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class MainWindow;

class ScreenshotRun : public QObject
{
public:
    explicit ScreenshotRun(const QString &file);
    ~ScreenshotRun() override;

    // Takes "--screenshot FILE" or "--screenshot=FILE" out of the arguments; the file, or empty.
    static QString takeOption(QStringList &arguments);

    void watch(MainWindow &window);
    // 0 when the main window was saved, 1 otherwise.
    int result() const { return m_result; }

private:
    void poll();
    void finish(bool saved, const QString &message);

    QString m_file;
    MainWindow *m_window = nullptr;
    QTimer m_timer;
    int m_settledPolls = 0;
    int m_polls = 0;
    int m_result = 1;
    ScriptedPrompter m_prompter;
    std::unique_ptr<ReaderPrompterScope> m_prompterScope;
};
