#pragma once

// Plain text made into the blocks the page layout has for it. The layout gives every character of a
// block the same cell, so Chinese text goes into full-width blocks and Latin text into half-width
// blocks; punctuation that must not begin a line becomes an inline run after the text it closes, which
// the layout carries to the next line together with the character before it.

#include "EBookLib/QvbfWriter.h"

#include <string_view>
#include <vector>

// The paragraphs of one text: the first with the given line start, the others continuing its line.
std::vector<QvbfWriterParagraph> QvbfTextRuns(std::u16string_view text, char style, char lineStart);
