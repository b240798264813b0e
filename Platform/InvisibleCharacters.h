#pragma once

// Characters that show nothing themselves but change what text around them does or how it reads:
// controls (C0, DEL, C1), format characters (among them the bidirectional overrides, embeddings and
// isolates that make "invoice<U+202E>fdp.sh" read as a PDF), the line and paragraph separators, the
// default-ignorable code points and fillers that draw as nothing (a name of Hangul fillers or blank Braille
// looks empty), and the spaces other than the plain one, which can push a name's real ending out of view.
// Names, folders and addresses handed on to other programs hold none of them.

#include <string_view>

namespace platform
{

bool IsControlOrFormatCharacter(char32_t character);

// Whether the UTF-16 text holds such a character, or an unpaired surrogate.
bool HoldsControlOrFormatCharacter(std::u16string_view text);

} // namespace platform
