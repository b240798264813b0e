/*
 * Derives the names and addresses of a container's files from those of the file just fetched. This
 * is plain text editing that relies on part numbers having a single digit; only earlierFileHere
 * looks at the disk.
 */
#include "reader/net/ContainerParts.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace ContainerParts
{

namespace
{

// The number the address or the part file's name ends with is the part's.
QString withLastDigit(const QString &text, int number)
{
    // Swaps just the last character: "partindex=1" with 3 becomes "partindex=3".
    return text.left(text.size() - 1) + QString::number(number);
}

} // namespace

std::optional<PartFile> nextInOrder(const QString &file, const QString &url)
{
    if (file.endsWith("ebk"))
    {
        QString next = url;
        next.replace("part=ebk", "part=part");
        return PartFile{file + ".part1", withLastDigit(next, 1), 1};
    }
    const int number = file.right(1).toInt() + 1;
    // After ".part3" comes 4; after ".part9" the number would be 10, which ends the walk.
    if (number > kLastPart)
        return std::nullopt;
    return PartFile{withLastDigit(file, number), withLastDigit(url, number), number};
}

PartFile listed(const QString &file, const QString &url, int number)
{
    QString address = withLastDigit(url, number);
    address.replace("=ebk", "=part");
    QString name = file;
    // Removing an existing suffix first lets a base file and a part give the same result: "7.ebk"
    // and "7.ebk.part2" with 5 both become "7.ebk.part5".
    name.remove(QRegularExpression("\\.part\\d"));
    return {name + ".part" + QString::number(number), address, number};
}

bool earlierFileHere(const QString &file)
{
    static const QRegularExpression partName(QStringLiteral("^(.*\\.ebk)\\.part(\\d)$"));
    const QRegularExpressionMatch match = partName.match(file);
    if (!match.hasMatch())
        return false;
    const QString base = match.captured(1);
    // QFileInfo gives size 0 for a missing file, so missing and empty files alike do not count.
    if (QFileInfo(base).size() > 0)
        return true;
    const int number = match.captured(2).toInt();
    for (int earlier = 1; earlier < number; ++earlier)
        if (QFileInfo(base + ".part" + QString::number(earlier)).size() > 0)
            return true;
    return false;
}

} // namespace ContainerParts
