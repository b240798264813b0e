#pragma once

#include <QString>
#include <QStringList>

// Unpacks a zip archive of an update into a folder. Every entry is checked before anything is written:
// a name that would leave the folder, a link or an entry larger than the limits refuses the whole archive.
namespace ArchiveUnpacker
{

// The largest total of unpacked bytes one archive may give.
inline constexpr qint64 kLargestUnpackedSize = qint64(4) * 1024 * 1024 * 1024;

// written receives the relative names of the files written, with '/' separators.
bool unpack(const QString &archivePath, const QString &folder, QStringList *written, QString *error);

} // namespace ArchiveUnpacker
