#pragma once

#include <QString>

// Dotted version texts as the update answer and the installed reader give them.
namespace UpdateVersion
{

// -1 when a is older than b, 0 when equal, 1 when newer, -2 when a compared part is not a number. Parts
// compare as numbers; with all compared parts equal the text with more parts is the newer.
int compare(const QString &a, const QString &b);
// Four parts, as the uninstall entry keeps versions: ".0.0" added to two parts, ".0" to three.
QString normalised(const QString &version);

} // namespace UpdateVersion
