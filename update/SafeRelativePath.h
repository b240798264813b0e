#pragma once

#include <QString>

// Names that the update answer and its archives give for files of the program folder. A safe name stays
// inside the folder: relative, no "." or ".." element, no empty element, no drive letter, no control
// character, no leading ':' (Qt takes such a name for a resource path, which a folder's filePath passes
// through unchanged, so it would land in the current folder), and nothing under the updater's own staging
// folders, which the next start would take for an interrupted update. '\\' counts as a separator, as
// archives made elsewhere use it.
namespace SafeRelativePath
{

// The names of the updater's staging folders in the program folder begin with this.
inline constexpr const char *kStagingPrefix = ".update-staging-";

bool isSafe(const QString &name);
// The name with '/' separators (and without the trailing '/' of a folder entry); empty when not safe.
QString normalised(const QString &name);
// The name as the path of an address below a folder's address: every element percent-encoded, so that
// the server reads back exactly the name ("%2e%2e" stays a name, never "..", and '?' or '#' stay in the
// path); empty when not safe.
QString urlPath(const QString &name);

} // namespace SafeRelativePath
