#pragma once

// The toolbar page of the rich-text control as the forms server serves it ("ctrlToolbar_richtext.htm"):
// one button per editing command; a click raises the command's named event ("OnBold" ...) on the
// control through the page's parser.
const char *RichTextToolbarPageHtml();
