// Feeds arbitrary bytes to the parser and compiler: any input must give a program or a syntax error.
#include "VBScript/Engine.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::u16string text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i)
        text.push_back(static_cast<char16_t>(data[i]));
    vbs::Engine engine;
    vbs::ErrorInfo error;
    engine.Check(text, &error);
    return 0;
}
