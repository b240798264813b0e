#include "update/UpdateVersion.h"

#include <QStringList>

namespace UpdateVersion
{

int compare(const QString &a, const QString &b)
{
    const QStringList left = a.split('.');
    const QStringList right = b.split('.');
    const int common = qMin(left.size(), right.size());
    for (int i = 0; i < common; ++i)
    {
        bool leftIsNumber = false;
        bool rightIsNumber = false;
        const qlonglong leftPart = left[i].toLongLong(&leftIsNumber);
        const qlonglong rightPart = right[i].toLongLong(&rightIsNumber);
        if (!leftIsNumber || !rightIsNumber)
            return -2;
        if (leftPart != rightPart)
            return leftPart < rightPart ? -1 : 1;
    }
    if (left.size() == right.size())
        return 0;
    return right.size() < left.size() ? 1 : -1;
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
