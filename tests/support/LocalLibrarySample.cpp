// A library whose functions program flows call in the tests, through the C interface of
// BaseLib/ClientProgram/LocalLibraryFunction.h.
#include <cstring>
#include <string>

extern "C"
{
    __attribute__((visibility("default"))) int Succeed(const char *, char *, unsigned)
    {
        return 0;
    }

    // Fails with the arguments it received, in brackets, as its message; their separators shown as ';'.
    __attribute__((visibility("default"))) int EchoFailure(const char *arguments, char *output, unsigned size)
    {
        std::string text = std::string("1\x06[") + arguments + "]";
        for (std::size_t at = 2; at < text.size(); ++at)
            if (text[at] == '\x06')
                text[at] = ';';
        std::strncpy(output, text.c_str(), size - 1);
        return 1;
    }

    // Fails with an output that is not the two-field form.
    __attribute__((visibility("default"))) int FailPlainly(const char *, char *output, unsigned size)
    {
        std::strncpy(output, "plain", size - 1);
        return 2;
    }
}
