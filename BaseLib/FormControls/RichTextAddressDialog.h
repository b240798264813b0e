#pragma once

// What the rich-text box asks when 图片 or 链接 comes without an address, in the program's own words: a
// picture is chosen from the person's files, a link is typed as a web address. Answers are in the system
// code page; empty when the person cancelled.

#include <string>

namespace richtextdialog
{
// The chosen picture file's path.
std::string AskPictureFile();
// The typed link address.
std::string AskLinkAddress();
} // namespace richtextdialog
