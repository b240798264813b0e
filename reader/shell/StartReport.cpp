#include "reader/shell/StartReport.h"

#include "reader/shell/MainWindow.h"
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
    if (!m_shown && event->type() == QEvent::Show && qobject_cast<MainWindow *>(watched))
    {
        m_shown = true;
        std::printf("window shown\n");
        std::fflush(stdout);
    }
    // The frame's paint events come in one pass: the first other event after them ends the frame.
    if (m_tilesPainted > 0 && !m_reported && event->type() != QEvent::Paint)
    {
        m_reported = true;
        std::printf("first shelf %d\n", m_tilesPainted);
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QApplication::quit);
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
