#pragma once

// Screenshots of widgets for a person to look at: PNG files in build/screenshots/reader.

#include "reader/view/CoverLoader.h"

#include <QDir>
#include <QLayout>
#include <QString>
#include <QWidget>

namespace readertest
{

inline QString screenshotFolder()
{
    QString folder = QString::fromUtf8(PROGRAM_FOLDER) + "/../screenshots/reader";
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

// Lays the widget out, renders it and saves it as <name>.png; the path written, empty on failure.
inline QString saveScreenshot(QWidget &widget, const QString &name)
{
    // Covers arrive from worker threads; the picture shows them, not their placeholders.
    CoverLoader::instance().waitUntilIdle();
    widget.ensurePolished();
    if (widget.layout())
        widget.layout()->activate();
    QString path = screenshotFolder() + "/" + name + ".png";
    return widget.grab().save(path, "PNG") ? path : QString();
}

} // namespace readertest
