#pragma once

// The WScript object of the command-line runner: Echo, Arguments, Quit and the script's names.

#include "VBScript/Value.h"

#include <functional>
#include <string>
#include <vector>

namespace vbs
{

Object *NewWScriptObject(std::u16string scriptPath, std::vector<std::u16string> arguments,
                         std::function<void(std::u16string_view)> echo);

} // namespace vbs
