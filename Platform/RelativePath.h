#pragma once

// Names that downloaded descriptions give for files of the program folder. A safe name stays inside the
// folder: relative, no "." or ".." element, no empty element, no drive letter, no control character, no
// leading ':'. '\\' counts as a separator, as names written on the original platform use it.

#include <string>

namespace platform
{

// The name with '/' separators (and without the trailing '/' of a folder entry); empty when not safe.
std::string NormalisedRelativePath(const std::string &name);
inline bool IsSafeRelativePath(const std::string &name)
{
    return !NormalisedRelativePath(name).empty();
}

} // namespace platform
