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
    if (m_shown && !m_shelfPainted && event->type() == QEvent::Paint)
    {
        const auto *view = qobject_cast<ShelfBookView *>(watched->parent());
        const int tiles = view && view->model() ? view->model()->rowCount() : 0;
        if (tiles > 0 && view->isVisible() && watched == view->viewport())
        {
            m_shelfPainted = true;
            // Reported once this paint has been done and the frame handed on.
            QTimer::singleShot(0, this, [tiles] {
                std::printf("first shelf %d\n", tiles);
                std::fflush(stdout);
                QApplication::quit();
            });
        }
    }
    return QObject::eventFilter(watched, event);
}
