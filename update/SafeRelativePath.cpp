/*
 * Leaves the whole decision to normalised, which returns the cleaned name or an empty string;
 * isSafe and urlPath build on it, so the three cannot disagree about a name.
 */
#include "update/SafeRelativePath.h"

#include "Platform/RelativePath.h"

#include <QStringList>
#include <QUrl>

namespace SafeRelativePath
{

QString normalised(const QString &name)
{
    const QString path = QString::fromStdString(platform::NormalisedRelativePath(name.toStdString()));
    // Case is ignored, so ".Update-Staging-1" is refused as well.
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
