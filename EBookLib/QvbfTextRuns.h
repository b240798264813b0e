#pragma once

// Plain text made into the blocks the page layout has for it. The layout gives every character of a
// block the same cell and may end a line after any character of a block, so Chinese text goes into
// full-width blocks, and Latin text is written so that its lines can only end at word gaps: each word's
// first character stands in a half-width block and the rest of the word follows it as an inline run,
// which never wraps and which the layout carries to the next line together with the character before
// it. Closing punctuation (and a word that begins with a dash) joins the run before it the same way, so
// no line begins with it. A word too long for any line is written as pieces that each begin with a
// letter, so it breaks between them.

#include "EBookLib/QvbfWriter.h"

#include <string_view>
#include <vector>

// Words of up to this many characters are never broken; longer ones break into pieces of at most
// kQvbfLongestPiece characters, after a hyphen inside them where there is one.
constexpr size_t kQvbfLongestWhole = 12;
constexpr size_t kQvbfLongestPiece = 8;

// The paragraphs of one text: the first with the given line start, the others continuing its line.
std::vector<QvbfWriterParagraph> QvbfTextRuns(std::u16string_view text, char style, char lineStart);
