#pragma once

// A plain coloured cover picture with the book's number (index + 1), so shelf screenshots and pixel
// checks show where each book's cover went.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

namespace readertest
{

inline QString numberedCoverFile(const QString &folder, int index)
{
    const QString path = folder + QStringLiteral("/%1.png").arg(index);
    QDir().mkpath(folder);
    QImage image(100, 140, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((index * 53) % 360, 90, 200));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QString(), 28));
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(index + 1));
    painter.end();
    image.save(path);
    return path;
}

} // namespace readertest
