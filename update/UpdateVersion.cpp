/*
 * Compares and pads dotted version texts.
 */
#include "update/UpdateVersion.h"

#include "Platform/VersionText.h"

#include <QStringList>

namespace UpdateVersion
{

// Surrounding white space is ignored.
int compare(const QString &a, const QString &b)
{
    return platform::CompareVersionText(a.trimmed().toStdString(), b.trimmed().toStdString());
}

QString normalised(const QString &version)
{
    switch (version.split('.').size())
    {
    case 2:
        return version + ".0.0";
    case 3:
        return version + ".0";
    default:
        return version;
    }
}

} // namespace UpdateVersion
