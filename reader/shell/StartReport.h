#pragma once

// A measuring aid of the program: "--report-start" prints "window shown" when the main window first
// shows, "first shelf N" (N tiles) once the first frame with tiles is painted, and "shelf merged" once
// the service's shelf list has merged into the shelf, then ends the run a few seconds later: the window
// lives on until the merge is done, as a user's would, and a watcher of the screen sees what follows the
// first frame. The start-up benchmark times these lines from the process's start.

#include <QObject>
#include <QStringList>

class StartReport : public QObject
{
public:
    // Takes "--report-start" out of the arguments; true when it was there.
    static bool takeOption(QStringList &arguments);

    StartReport();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static constexpr int kLingerMs = 3000;
    // Ends the run once the first shelf was reported and the list merged, and a while has passed.
    void quitWhenDone();

    bool m_shown = false;
    // The tiles of the first frame that painted any; 0 until then.
    int m_tilesPainted = 0;
    bool m_reported = false;
    bool m_merged = false;
};
