#pragma once

// Files the desktop's opener would run rather than show: desktop entries, scripts and programs. They are
// known by their name's extension, by their first bytes ("#!", an ELF or PE header, a "[Desktop Entry]"
// group) and by an executable bit, since the opener looks at any of these. A downloaded file is only
// ever handed to the opener when none of them holds.

#include <string>

// Why the file would be run (a short English phrase), or empty when it would not. A file that cannot be
// read counts as one that would be run.
std::string WhyTheDesktopWouldRun(const std::string &path);
