/*
 * Makes a page mark from the local time and a random number.
 */
#include "BaseLib/HtmlDOM/UniqueID.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <cstdio>

std::string CreateUniqueID()
{
    const QDateTime now = QDateTime::currentDateTime();
    const std::string stamp = now.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
    char tail[16];
    // 347 ms and a drawn 42 give 3400042, always seven characters.
    std::snprintf(tail, sizeof tail, "%02d%05u", now.time().msec() / 10,
                  static_cast<unsigned>(QRandomGenerator::global()->bounded(100000)));
    return "R" + stamp + tail;
}
