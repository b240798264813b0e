#pragma once

// The C interface of library functions that program flows call (operation 65190). The library exports
// the function by name with C linkage:
//
//     extern "C" int Function(const char *arguments, char *output, unsigned outputSize);
//
// arguments: "name=value" pairs separated by the byte 6 (GBK text). output: a zero-filled buffer of
// outputSize bytes the function may write a text into (always ending with a zero byte). 0 is success;
// any other result is a failure, and then an output of two fields separated by the byte 6 ("code",
// byte 6, "message") gives the message as the reason.

extern "C"
{
    typedef int (*LocalLibraryFunction)(const char *arguments, char *output, unsigned outputSize);
}

inline constexpr unsigned kLocalLibraryOutputSize = 4096;
