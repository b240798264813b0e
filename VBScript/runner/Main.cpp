// vbscript [--timeout SECONDS] [--memory MEGABYTES] [--depth CALLS] FILE [ARGS]: runs a script from the
// shell. The limits may also come from VBSCRIPT_TIMEOUT, VBSCRIPT_MEMORY and VBSCRIPT_DEPTH; options win. WScript.Echo writes lines to standard output;
// the exit code comes from WScript.Quit, 0 when the script ends, 1 on an error nobody handled, which
// is written to standard error as "file(line, column): error text".

#include "VBScript/Engine.h"
#include "VBScript/WScriptObject.h"

#include "Platform/CodePage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

namespace
{
// Tries the encodings from the surest sign to the weakest: a UTF-16 mark, then valid UTF-8 with or
// without its mark, then the system code page. UTF-8 has to come before the code page, which could
// accept the same bytes as different characters.
std::u16string DecodeSource(const std::string &bytes)
{
    std::u16string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
    {
        // Starts after the two-byte mark and joins pairs low byte first, so 41 00 becomes U+0041.
        // An odd last byte is dropped, because i + 1 must still lie inside the data.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        return text;
    }
    std::string_view body(bytes);
    if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF")
        body.remove_prefix(3);
    if (platform::Utf8ToUtf16(body, text))
        return text;
    // Scripts written on the server's side may be in the system code page.
    if (platform::AnsiToUtf16(body, text))
        return text;
    return std::u16string(body.begin(), body.end());
}

// A positive number, whole unless fractions are allowed; false for anything else.
bool ParseLimit(const char *text, bool fractions, double &out)
{
    if (!text || !*text)
        return false;
    char *end = nullptr;
    double value = std::strtod(text, &end);
    // *end refuses trailing text such as "10x", and !(value > 0) also refuses NaN, which value <=
    // 0 would let through. The 1e9 cap is tested before the cast, keeping it within long long.
    // Without fractions, 2.5 fails because the cast gives 2.
    if (*end || !(value > 0) || value > 1e9 || (!fractions && value != static_cast<long long>(value)))
        return false;
    out = value;
    return true;
}

// One row ties an option and its environment variable to the same check and setter, so both routes
// accept the same values. The setter is a plain function pointer, so its lambda cannot capture
// anything.
struct LimitSetting
{
    const char *option;
    const char *variable;
    bool fractions;
    void (*apply)(vbs::Limits &, double);
};

// Converts from the user's units: 1.5 seconds becomes 1500 milliseconds, and 64 megabytes becomes
// 64 << 20 = 67108864 bytes. ParseLimit's cap of 1e9 keeps the depth within a 32-bit int.
const LimitSetting kLimitSettings[] = {
    {"--timeout", "VBSCRIPT_TIMEOUT", true,
     [](vbs::Limits &l, double v) { l.time = std::chrono::milliseconds(static_cast<long long>(v * 1000)); }},
    {"--memory", "VBSCRIPT_MEMORY", false,
     [](vbs::Limits &l, double v) { l.memoryBytes = static_cast<std::size_t>(v) << 20; }},
    {"--depth", "VBSCRIPT_DEPTH", false, [](vbs::Limits &l, double v) { l.recursionDepth = static_cast<int>(v); }},
};

int Usage()
{
    std::fprintf(stderr, "usage: vbscript [--timeout SECONDS] [--memory MEGABYTES] [--depth CALLS] FILE [ARGS]\n");
    return 2;
}

std::string ToOutput(std::u16string_view text)
{
    std::string out;
    if (platform::Utf16ToUtf8(text, out))
        return out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}
} // namespace

int main(int argc, char **argv)
{
    vbs::Limits limits;
    // Runs before the option loop so that an option overwrites the variable's value. An unset
    // variable leaves the default alone, but one set to an empty string fails ParseLimit and ends
    // the run with 2.
    for (const LimitSetting &setting : kLimitSettings)
    {
        double value = 0;
        const char *text = std::getenv(setting.variable);
        if (text && !ParseLimit(text, setting.fractions, value))
        {
            std::fprintf(stderr, "vbscript: %s is not a valid limit\n", setting.variable);
            return 2;
        }
        if (text)
            setting.apply(limits, value);
    }
    int first = 1;
    // Stops at the first argument without "--", so later ones go to the script untouched: in
    // "--depth 50 a.vbs --x", first moves from 1 to 3 and "--x" is the script's.
    while (first < argc && std::strncmp(argv[first], "--", 2) == 0)
    {
        const LimitSetting *found = nullptr;
        for (const LimitSetting &setting : kLimitSettings)
            if (std::strcmp(argv[first], setting.option) == 0)
                found = &setting;
        double value = 0;
        // The order matters: the checks for an unknown option and a missing value come before
        // found and argv[first + 1] are used.
        if (!found || first + 1 >= argc || !ParseLimit(argv[first + 1], found->fractions, value))
            return Usage();
        found->apply(limits, value);
        first += 2;
    }
    if (first >= argc)
        return Usage();
    const char *scriptPath = argv[first];
    std::ifstream file(scriptPath, std::ios::binary);
    if (!file)
    {
        std::fprintf(stderr, "vbscript: cannot open %s\n", scriptPath);
        return 1;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::u16string source = DecodeSource(bytes);

    std::u16string path;
    platform::Utf8ToUtf16(scriptPath, path);
    std::vector<std::u16string> arguments;
    for (int i = first + 1; i < argc; ++i)
    {
        std::u16string argument;
        platform::Utf8ToUtf16(argv[i], argument);
        arguments.push_back(std::move(argument));
    }

    vbs::Engine engine;
    engine.SetLimits(limits);
    // Writes by length rather than as a C string, so a zero character inside the line does not cut
    // it short.
    vbs::Object *wscript = vbs::NewWScriptObject(path, arguments, [](std::u16string_view line) {
        std::string out = ToOutput(line);
        out.push_back('\n');
        std::fwrite(out.data(), 1, out.size(), stdout);
    });
    engine.AddNamedItem(u"WScript", wscript);
    // Gives up the reference held since creation, so it has to follow AddNamedItem; wscript is not
    // used after this.
    wscript->Release();

    vbs::ErrorInfo error;
    int exitCode = 0;
    vbs::RunResult result = engine.Run(source, &error, &exitCode);
    // Pushes out buffered lines before any error text, so the two keep their order when both
    // streams share a terminal.
    std::fflush(stdout);
    if (result == vbs::RunResult::Quit)
        return exitCode;
    if (result == vbs::RunResult::Failed)
    {
        std::string message = std::string(scriptPath) + "(" + std::to_string(error.line) + ", " +
                              std::to_string(error.column) + "): " + ToOutput(error.source) + ": " +
                              ToOutput(error.description) + "\n";
        std::fputs(message.c_str(), stderr);
        return 1;
    }
    return 0;
}
