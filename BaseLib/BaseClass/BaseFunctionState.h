#pragma once

// The module-wide values of the base utility functions: the last error text, the cause of the last
// file error and the list separator. Failing functions leave a message in the last error text; the
// caller fetches it right after the failure.

#include <string>

// Sets the last error text; it stays until taken, a later success does not clear it.
void SetLastErrorText(const std::string &text);
// Copies the last error text into the out text and empties it.
void TakeLastErrorText(std::string &text);

// The cause of the last failed file opening (set by the file functions); taking it sets it back to 0.
void SetLastFileErrorCause(int cause);
int TakeLastFileErrorCause();

// The separator of enumerations in messages, the Chinese enumeration comma.
const std::string &GetListSeparator();
