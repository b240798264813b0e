#pragma once

// Every message box, question, file dialog and offer box of the reader goes through the prompter of
// the run. The program installs the Qt one (QtPrompter); tests and headless runs install one that
// answers from a script and records what was asked (ScriptedPrompter), so nothing blocks on a dialog.
// Prompts are shown on the GUI thread; a worker thread hands its prompt over with notify(), which
// never waits.

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

// One message box or question.
struct Prompt
{
    QWidget *parent = nullptr;
    QMessageBox::Icon icon = QMessageBox::Information;
    QString title;
    QString text;
    // Button texts, left to right as the box shows them.
    QStringList buttons{QStringLiteral("确定")};
    // The button Return presses; also the answer of a box that closes by itself.
    int defaultButton = 0;
    // The button Escape and the window's close button stand for; -1 when the box cannot be escaped.
    int escapeButton = 0;
    // A check box under the text, when its text is not empty.
    QString checkBoxText;
    bool checkBoxChecked = false;
    bool checkBoxEnabled = true;
    // The box accepts its default button by itself after this many milliseconds (0: never).
    int autoCloseMs = 0;
};

struct PromptAnswer
{
    int button = -1; // index into Prompt::buttons; -1 when the box was closed without one
    bool checked = false;
};

// One file or folder dialog.
struct FilePrompt
{
    enum class Kind
    {
        OpenFile,
        SaveFile,
        Folder,
    };
    QWidget *parent = nullptr;
    Kind kind = Kind::OpenFile;
    QString caption;
    QString folder; // where the dialog starts, or the proposed file
    QString filter;
};

class ReaderPrompter
{
public:
    virtual ~ReaderPrompter() = default;

    // Shows the prompt and waits for the answer (GUI thread only).
    virtual PromptAnswer ask(const Prompt &prompt) = 0;
    // The chosen path; empty when the user cancelled.
    virtual QString chooseFile(const FilePrompt &prompt) = 0;
    // An open-file dialog that takes several files: the chosen paths, none when the user cancelled.
    virtual QStringList chooseFiles(const FilePrompt &prompt) = 0;
    // Runs a dialog of the reader's own (offer boxes, forms) modally; name identifies it to scripts.
    // Returns the dialog's result (QDialog::Accepted, QDialog::Rejected or its own code).
    virtual int runDialog(QDialog &dialog, const QString &name) = 0;

    // The prompter of this run (a Qt prompter until another is installed).
    static ReaderPrompter &current();
    // Installs a prompter; not owned. Null puts the default back.
    static void install(ReaderPrompter *prompter);

    // From any thread: on the GUI thread the prompt is shown at once; from another thread it is
    // queued to the GUI thread and the caller goes on without waiting for the answer.
    static void notify(const Prompt &prompt);

    // Short forms over ask().
    static void information(QWidget *parent, const QString &title, const QString &text);
    static void warning(QWidget *parent, const QString &title, const QString &text);
    static void critical(QWidget *parent, const QString &title, const QString &text);
    // "确定" / "取消"; true for "确定".
    static bool confirm(QWidget *parent, const QString &title, const QString &text);
};

// Sets a prompter for the lifetime of this object and puts the previous one back afterwards.
class ReaderPrompterScope
{
public:
    explicit ReaderPrompterScope(ReaderPrompter &prompter);
    ~ReaderPrompterScope();
    ReaderPrompterScope(const ReaderPrompterScope &) = delete;
    ReaderPrompterScope &operator=(const ReaderPrompterScope &) = delete;

private:
    ReaderPrompter *m_previous;
};
