// Runs arbitrary bytes as a script under tight limits: any input must end in a result or a script
// error, never a crash.
#include "VBScript/Engine.h"
#include "VBScript/WScriptObject.h"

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
    vbs::Limits limits;
    limits.time = std::chrono::milliseconds(50);
    limits.memoryBytes = 16u << 20;
    limits.recursionDepth = 100;
    engine.SetLimits(limits);
    vbs::Object *wscript = vbs::NewWScriptObject(u"fuzz.vbs", {u"a"}, [](std::u16string_view) {});
    engine.AddNamedItem(u"WScript", wscript);
    wscript->Release();
    vbs::ErrorInfo error;
    engine.Run(text, &error);
    return 0;
}
