#pragma once

// A value the user chose with a click: stored as display value inside a transaction of its own, committed
// when the store answers 0. A text equal to the display value (letter case aside) changes nothing.

#include <cstdint>
#include <string>

class CHtmlCtrl;

std::int32_t ApplyUserValue(CHtmlCtrl &control, const std::string &text);

// The leading decimal integer of a text (blanks and a sign allowed before it), as a scan for one number
// reads it; false when the text starts with none.
bool ScanDecimal(const std::string &text, int &value);
