#pragma once

// String resources by number, as the original platform loaded them from a module's string table. A
// program or library registers the texts it carries at start-up; library code loads them by number.
// Texts are in the system code page (GBK).

#include <string>

namespace platform
{
// Adds or replaces the text of a number (1 or more; other numbers are ignored).
void RegisterStringResource(int id, std::string text);
// True with the text of a registered number; false, text untouched, otherwise.
bool LoadStringResource(int id, std::string &text);
} // namespace platform
