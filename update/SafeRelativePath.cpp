#include "update/SafeRelativePath.h"

#include <QStringList>
#include <QUrl>

namespace SafeRelativePath
{

QString normalised(const QString &name)
{
    QString path = name;
    path.replace('\\', '/');
    if (path.endsWith('/'))
        path.chop(1);
    if (path.isEmpty() || path.startsWith('/') || path.startsWith(':'))
        return {};
    // "C:x" or "C:/x" names a drive where the archive was made.
    if (path.size() >= 2 && path[1] == ':' && path[0].isLetter())
        return {};
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return {};
    for (const QString &element : path.split('/'))
        if (element.isEmpty() || element == "." || element == "..")
            return {};
    if (path.startsWith(QLatin1String(kStagingPrefix), Qt::CaseInsensitive))
        return {};
    return path;
}

QString urlPath(const QString &name)
{
    QStringList elements = normalised(name).split('/', Qt::SkipEmptyParts);
    for (QString &element : elements)
        element = QString::fromLatin1(QUrl::toPercentEncoding(element));
    return elements.join('/');
}

bool isSafe(const QString &name)
{
    return !normalised(name).isEmpty();
}

} // namespace SafeRelativePath
