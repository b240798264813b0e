#pragma once

#include <QString>

// Names that the update answer and its archives give for files of the program folder. A safe name stays
// inside the folder: relative, no "." or ".." element, no empty element, no drive letter, no control
// character. '\\' counts as a separator, as archives made elsewhere use it.
namespace SafeRelativePath
{

bool isSafe(const QString &name);
// The name with '/' separators (and without the trailing '/' of a folder entry); empty when not safe.
QString normalised(const QString &name);

} // namespace SafeRelativePath
