/*
 * Runs the program unattended until its main window can be saved as a picture. takeOption strips
 * the option from the arguments, the constructor puts the scripted prompter in place, and watch
 * starts a timer whose polls end in finish. Only a pointer to the window is kept, so the window
 * must live as long as the polling.
 */
#include "reader/shell/ScreenshotRun.h"

#include "reader/shell/MainWindow.h"
#include "reader/view/DownWait.h"

#include <QApplication>
#include <QPixmap>

#include <cstdio>
#include <cstring>

namespace
{

// Four polls make a second, so 8 quiet polls are about 2 seconds and the limit of 360 polls about
// 90.
constexpr int kPollMs = 250;
// The window counts as settled after this many quiet polls in a row.
constexpr int kSettledPolls = 8;
// The run gives up after this many polls.
constexpr int kMaxPolls = 4 * 90;

} // namespace

ScreenshotRun::ScreenshotRun(const QString &file) : m_file(file)
{
    m_prompterScope = std::make_unique<ReaderPrompterScope>(m_prompter);
}

ScreenshotRun::~ScreenshotRun()
{
    // The scope was made with m_prompter, so it ends first, while the prompter still exists.
    m_prompterScope.reset();
}

QString ScreenshotRun::takeOption(QStringList &arguments)
{
    // Index 0 is the program's own name. The search stops at the first match, and a final
    // "--screenshot" with no file after it stays in the arguments.
    for (int i = 1; i < arguments.size(); ++i)
    {
        if (arguments.at(i) == "--screenshot" && i + 1 < arguments.size())
        {
            const QString file = arguments.at(i + 1);
            arguments.erase(arguments.begin() + i, arguments.begin() + i + 2);
            return file;
        }
        if (arguments.at(i).startsWith("--screenshot="))
        {
            const QString file = arguments.at(i).mid(int(std::strlen("--screenshot=")));
            arguments.removeAt(i);
            return file;
        }
    }
    return {};
}

void ScreenshotRun::watch(MainWindow &window)
{
    m_window = &window;
    connect(&m_timer, &QTimer::timeout, this, &ScreenshotRun::poll);
    m_timer.start(kPollMs);
}

void ScreenshotRun::poll()
{
    ++m_polls;
    for (const QString &text : m_prompter.texts())
        std::fprintf(stderr, "Orlisk: prompt: %s\n", text.toUtf8().constData());
    // Without this, the next poll would print the same prompts again.
    m_prompter.clear();
    const bool waiting = m_window->waitBox() && m_window->waitBox()->isVisible();
    if (m_window->isVisible() && !waiting)
        ++m_settledPolls;
    else
        m_settledPolls = 0;
    // The settled test comes before the limit, so a window that settles on the very last poll is
    // still saved.
    if (m_settledPolls >= kSettledPolls)
        finish(m_window->grab().save(m_file, "PNG"), "main window");
    else if (m_polls >= kMaxPolls)
        finish(false, "the main window was not shown after the login");
}

// The message names what was saved on success and follows "no screenshot" on failure. Stopping the
// timer first keeps another poll from ending the run a second time.
void ScreenshotRun::finish(bool saved, const QString &message)
{
    m_timer.stop();
    m_result = saved ? 0 : 1;
    if (saved)
        std::printf("Screenshot of the %s: %s\n", message.toUtf8().constData(), m_file.toUtf8().constData());
    else
        std::fprintf(stderr, "Orlisk: no screenshot: %s\n", message.toUtf8().constData());
    std::fflush(stdout);
    QApplication::quit();
}
