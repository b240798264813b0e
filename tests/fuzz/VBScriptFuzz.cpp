// Fuzz target of the script engine: the input, as text, is checked, then compiled and run under tight
// time and memory limits, as a page's script runs. Any input ends in a result or a script error.
#include "VBScript/Engine.h"
#include "VBScript/WScriptObject.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
// UTF-8 where the bytes are UTF-8, otherwise each byte a character: the engine sees the texts a page's
// script would give it and odd characters too.
std::u16string Text(const std::uint8_t *data, std::size_t size)
{
    std::u16string text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i)
    {
        const std::uint8_t c = data[i];
        if (c >= 0xE0 && c < 0xF0 && i + 2 < size && (data[i + 1] & 0xC0) == 0x80 && (data[i + 2] & 0xC0) == 0x80)
        {
            text.push_back(static_cast<char16_t>(((c & 0x0F) << 12) | ((data[i + 1] & 0x3F) << 6) | (data[i + 2] & 0x3F)));
            i += 2;
        }
        else if (c >= 0xC0 && c < 0xE0 && i + 1 < size && (data[i + 1] & 0xC0) == 0x80)
        {
            text.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (data[i + 1] & 0x3F)));
            ++i;
        }
        else
            text.push_back(static_cast<char16_t>(c));
    }
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    const std::u16string text = Text(data, size);
    vbs::Engine engine;
    vbs::Limits limits;
    limits.time = std::chrono::milliseconds(100);
    limits.memoryBytes = 16u << 20;
    limits.recursionDepth = 100;
    engine.SetLimits(limits);
    vbs::ErrorInfo error;
    engine.Check(text, &error);
    vbs::Object *wscript = vbs::NewWScriptObject(u"fuzz.vbs", {u"a"}, [](std::u16string_view) {});
    engine.AddNamedItem(u"WScript", wscript);
    wscript->Release();
    engine.Run(text, &error);
    return 0;
}
