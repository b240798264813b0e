#pragma once

// Number texts: fixing the decimals of a numeric text and recognising integer and decimal texts.

#include "BaseLib/Core/Variant.h"

#include <string>

// Gives the numeric text exactly that many decimals, cutting (not rounding) or adding '0's; a
// negative count leaves the text as it is. "12.500", 2 -> "12.50"; "12", 2 -> "12.00"; "7.90", 0 -> "7".
void SetDecimalPlaces(std::string &text, int decimals);

// Recognises "12" (a 4-byte integer) and "12.50" (a 4-byte real; also "12.00"). 0 with the value
// written, or -1 when the text is no such number ("007", "+5", "1e5", "1.2.3", more than six digits
// after the point are lost in a 4-byte real).
int ParseNumberText(const char *text, automation::Variant &value);
