// forms-host: the host window of the forms runtime. Shows a form page of a forms server: the page's
// control format names the form parser, which makes the page's controls and fills its grid.
//
//   forms-host --system-url [https://]127.0.0.1:<port>/app [--authority PEM] [--page PATH] [--format ID]
//              [--record KEY] [--screenshot FILE [--edit-title TEXT] [--quit 1]]
//
// The same options also come as one "name=value&..." text (how the loader passes start parameters).
// An https address is verified against the system's authorities, or those of --authority.
// With --record the record form shows that book instead of the grid page. With --screenshot the window's
// picture is saved once the grid's first page (or the record) is on screen. On the grid page with
// --edit-title the first row's title is typed over with the text, the next two rows' titles take the
// note in brackets that ends it (in place of their own), all three are saved with one save, and the page
// is refreshed and must show them before the picture is taken; --quit 1 ends the program then (without
// --screenshot, as soon as the page is shown).

#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "forms-host/FormsHostOptions.h"
#include "forms-host/FormsHostSetup.h"
#include "forms-host/FormsHostWindow.h"
#include "forms-host/QtChineseTexts.h"
#include "forms-host/QtFilePrompter.h"
#include "forms-host/RowEditor.h"
#include "forms-host/ServerTrust.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace
{
constexpr int kGiveUpMilliseconds = 30000;
constexpr int kEditedRows = 3;

// The title with the note in brackets that ends the text in place of its own.
QString WithNote(const QString &title, const QString &text)
{
    const int note = text.indexOf(QStringLiteral("（"));
    if (note < 0)
        return title;
    const int own = title.indexOf(QStringLiteral("（"));
    return (own < 0 ? title : title.left(own)) + text.mid(note);
}

bool SaveScreenshot(FormsHostWindow &window, const QString &path)
{
    const bool saved = window.grab().save(path);
    std::fprintf(saved ? stdout : stderr, saved ? "screenshot %s\n" : "cannot save the screenshot %s\n",
                 path.toLocal8Bit().constData());
    std::fflush(stdout);
    return saved;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const std::unique_ptr<QTranslator> qtTexts = InstallQtChineseTexts();
    FormsHostOptions options;
    QString error;
    if (!FormsHostOptions::Parse(QApplication::arguments(), options, error))
    {
        std::fprintf(stderr, "forms-host: %s\n", error.toLocal8Bit().constData());
        return 2;
    }
    CRegisteredClasses classes;
    RegisterFormsHostClasses();
    InstallQtFilePrompter();
    if (!options.authority.isEmpty() && !TrustAuthorityFile(options.authority, error))
    {
        std::fprintf(stderr, "forms-host: %s\n", error.toLocal8Bit().constData());
        return 2;
    }
    SetProcessSystemURL(options.SystemAddress().toStdString());

    FormsHostWindow window(options);
    window.show();
    RowEditor editor(window);
    QStringList typed;
    int exitCode = 0;
    const auto finish = [&](bool succeeded) {
        if (!options.screenshot.isEmpty() && !SaveScreenshot(window, options.screenshot))
            succeeded = false;
        exitCode = succeeded ? 0 : 1;
        if (options.quitAfterScreenshot)
            window.close();
    };
    QObject::connect(&window, &FormsHostWindow::signal_gridPageShown, &window, [&] {
        std::printf(typed.isEmpty() ? "first grid page shown\n" : "grid page shown again\n");
        std::fflush(stdout);
        if (options.screenshot.isEmpty())
        {
            if (options.quitAfterScreenshot)
                window.close();
            return;
        }
        if (options.editTitle.isEmpty())
            return finish(true);
        if (!typed.isEmpty())
        {
            // The refreshed page: the saved titles come back from the server.
            for (int row = 0; row < kEditedRows; ++row)
                if (editor.TitleOf(row) != typed[row])
                {
                    std::fprintf(stderr, "forms-host: row %d shows no saved title after the refresh\n", row + 1);
                    return finish(false);
                }
            std::printf("refreshed\n");
            // Let the page draw before the picture is taken.
            QTimer::singleShot(300, &window, [&] { finish(true); });
            return;
        }
        for (int row = 0; row < kEditedRows; ++row)
        {
            typed.append(row == 0 ? options.editTitle : WithNote(editor.TitleOf(row), options.editTitle));
            if (!editor.EditTitle(row, typed.last()))
            {
                std::fprintf(stderr, "forms-host: row %d could not be edited\n", row + 1);
                return finish(false);
            }
        }
        QString message;
        if (!window.SaveEditedRows(message))
        {
            std::fprintf(stderr, "forms-host: saving failed: %s\n", message.toLocal8Bit().constData());
            return finish(false);
        }
        std::printf("saved: %s\n", message.toLocal8Bit().constData());
        std::fflush(stdout);
        // Not from inside the grid's announcement of the page that is being shown.
        QTimer::singleShot(0, &window, [&] { window.Refresh(); });
    });
    QObject::connect(&window, &FormsHostWindow::signal_gridLoadFailed, &window, [&](const QString &message) {
        std::fprintf(stderr, "forms-host: the grid's page did not come: %s\n", message.toLocal8Bit().constData());
        if (!options.screenshot.isEmpty())
            finish(false);
    });
    QObject::connect(&window, &FormsHostWindow::signal_recordShown, &window, [&](bool shown, const QString &message) {
        if (!shown)
            std::fprintf(stderr, "forms-host: %s\n", message.toLocal8Bit().constData());
        else
            std::printf("record shown\n");
        std::fflush(stdout);
        if (!options.screenshot.isEmpty())
            return finish(shown);
        if (options.quitAfterScreenshot)
            window.close();
    });
    bool answered = false;
    QObject::connect(&window, &FormsHostWindow::signal_recordShown, &window, [&] { answered = true; });
    if (!options.screenshot.isEmpty())
        QTimer::singleShot(kGiveUpMilliseconds, &window, [&] {
            if (window.GridPageShown() || answered)
                return;
            std::fprintf(stderr, "forms-host: the grid's first page did not come\n");
            finish(false);
        });
    window.Open();
    const int result = QApplication::exec();
    return exitCode != 0 ? exitCode : result;
}
