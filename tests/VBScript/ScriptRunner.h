#pragma once

// Runs a script with a WScript object whose Echo lines are collected.

#include "VBScript/Engine.h"

#include <string>

namespace vbstest
{

struct Outcome
{
    vbs::RunResult result = vbs::RunResult::Completed;
    std::string output; // Echo lines, each followed by '\n', in UTF-8
    vbs::ErrorInfo error;
    int exitCode = 0;
};

Outcome RunScript(const std::string &utf8Source, const vbs::Limits &limits = {});
std::string Utf8(std::u16string_view text);

} // namespace vbstest
