#include "reader/shell/StartReport.h"

#include "reader/shell/MainWindow.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/view/ShelfBookView.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>

bool StartReport::takeOption(QStringList &arguments)
{
    return arguments.removeAll(QStringLiteral("--report-start")) > 0;
}

StartReport::StartReport()
{
    QApplication::instance()->installEventFilter(this);
}

bool StartReport::eventFilter(QObject *watched, QEvent *event)
{
    auto *window = qobject_cast<MainWindow *>(watched);
    if (!m_shown && event->type() == QEvent::Show && window)
    {
        m_shown = true;
        std::printf("window shown\n");
        std::fflush(stdout);
        connect(&window->shelfScreen().controller(), &ShelfController::signal_listMerged, this, [this] {
            if (m_merged)
                return;
            m_merged = true;
            std::printf("shelf merged\n");
            std::fflush(stdout);
            quitWhenDone();
        });
    }
    // The frame's paint events come in one pass: the first other event after them ends the frame.
    if (m_tilesPainted > 0 && !m_reported && event->type() != QEvent::Paint)
    {
        m_reported = true;
        std::printf("first shelf %d\n", m_tilesPainted);
        std::fflush(stdout);
        quitWhenDone();
        // Without an answer from the service nothing merges: the run ends all the same.
        QTimer::singleShot(30000, qApp, &QApplication::quit);
    }
    if (m_shown && m_tilesPainted == 0 && event->type() == QEvent::Paint)
    {
        const auto *view = qobject_cast<ShelfBookView *>(watched->parent());
        const int tiles = view && view->model() ? view->model()->rowCount() : 0;
        if (tiles > 0 && view->isVisible() && watched == view->viewport())
            m_tilesPainted = tiles;
    }
    return QObject::eventFilter(watched, event);
}

void StartReport::quitWhenDone()
{
    // A while longer: a watcher of the screen sees the covers that follow the first frame.
    if (m_reported && m_merged)
        QTimer::singleShot(kLingerMs, qApp, &QApplication::quit);
}
