/*
 * Runs a UTF-8 script in a fresh engine, collecting its Echo lines as UTF-8 beside the result,
 * error and exit code.
 */
#include "tests/VBScript/ScriptRunner.h"

#include "Platform/CodePage.h"
#include "VBScript/WScriptObject.h"

namespace vbstest
{

std::string Utf8(std::u16string_view text)
{
    std::string out;
    platform::Utf16ToUtf8(text, out);
    return out;
}

Outcome RunScript(const std::string &utf8Source, const vbs::Limits &limits)
{
    Outcome outcome;
    std::u16string source;
    platform::Utf8ToUtf16(utf8Source, source);
    vbs::Engine engine;
    engine.SetLimits(limits);
    // The callback holds outcome by reference; outcome is declared before the engine and so
    // outlives it.
    vbs::Object *wscript = vbs::NewWScriptObject(u"test.vbs", {u"one", u"two"}, [&](std::u16string_view line) {
        outcome.output += Utf8(line);
        outcome.output += '\n';
    });
    engine.AddNamedItem(u"WScript", wscript);
    wscript->Release();
    outcome.result = engine.Run(source, &outcome.error, &outcome.exitCode);
    return outcome;
}

} // namespace vbstest
