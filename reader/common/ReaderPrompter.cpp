/*
 * Keeps one process-wide pointer to the installed prompter and sends every short form and
 * notification through current(), which falls back to a Qt prompter while the pointer is null. The
 * short forms build a Prompt and call ask() directly, so they block and belong on the GUI thread.
 * Only notify() checks the calling thread.
 */
#include "reader/common/ReaderPrompter.h"

#include "reader/common/QtPrompter.h"

#include <QCoreApplication>
#include <QThread>

namespace
{

// Returned by reference so that install() can assign through it; the prompter is not owned.
ReaderPrompter *&installed()
{
    static ReaderPrompter *prompter = nullptr;
    return prompter;
}

Prompt simplePrompt(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    Prompt prompt;
    prompt.parent = parent;
    prompt.icon = icon;
    prompt.title = title;
    prompt.text = text;
    return prompt;
}

} // namespace

ReaderPrompter &ReaderPrompter::current()
{
    if (ReaderPrompter *prompter = installed())
        return *prompter;
    static QtPrompter qtPrompter;
    return qtPrompter;
}

void ReaderPrompter::install(ReaderPrompter *prompter)
{
    installed() = prompter;
}

void ReaderPrompter::notify(const Prompt &prompt)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
    {
        current().ask(prompt);
        return;
    }
    // A parent widget belongs to the GUI thread; the queued prompt is shown without one.
    Prompt queued = prompt;
    queued.parent = nullptr;
    // The lambda holds its own copy because the caller's prompt may be gone when it runs. The
    // prompter is looked up at that moment, not when notify() was called.
    QMetaObject::invokeMethod(application, [queued] { current().ask(queued); }, Qt::QueuedConnection);
}

void ReaderPrompter::information(QWidget *parent, const QString &title, const QString &text)
{
    current().ask(simplePrompt(parent, QMessageBox::Information, title, text));
}

void ReaderPrompter::warning(QWidget *parent, const QString &title, const QString &text)
{
    current().ask(simplePrompt(parent, QMessageBox::Warning, title, text));
}

void ReaderPrompter::critical(QWidget *parent, const QString &title, const QString &text)
{
    current().ask(simplePrompt(parent, QMessageBox::Critical, title, text));
}

bool ReaderPrompter::confirm(QWidget *parent, const QString &title, const QString &text)
{
    Prompt prompt = simplePrompt(parent, QMessageBox::Question, title, text);
    prompt.buttons = QStringList{QStringLiteral("确定"), QStringLiteral("取消")};
    // Escape answers 1, so it counts as a refusal, as does -1.
    prompt.escapeButton = 1;
    return current().ask(prompt).button == 0;
}

ReaderPrompterScope::ReaderPrompterScope(ReaderPrompter &prompter) : m_previous(installed())
{
    ReaderPrompter::install(&prompter);
}

// Nested scopes must end in reverse order, or an outer prompter is put back too early.
ReaderPrompterScope::~ReaderPrompterScope()
{
    ReaderPrompter::install(m_previous);
}
