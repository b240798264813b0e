#pragma once

#include "VBScript/Ast.h"

#include <string_view>

namespace vbs
{

// Parses a whole script; throws a compile ScriptError with line and column on the first fault.
Program ParseProgram(std::u16string_view source, int firstLine = 1);
// Parses one expression (Eval).
ExprPtr ParseExpression(std::u16string_view source);

} // namespace vbs
