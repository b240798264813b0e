#pragma once

#include "VBScript/Interpreter.h"

namespace vbs
{

// Where a snippet compiled by Execute or Eval runs: the caller's procedure (its locals are reached
// through references placed in the snippet's first slots) and class.
struct SnippetScope
{
    Procedure *caller = nullptr;
};

// Turns a parsed script into procedures of the interpreter; returns the procedure of its global code.
// Throws a compile ScriptError for faults found while compiling.
Procedure *CompileProgram(Interpreter &interpreter, Program &program, const SnippetScope &scope,
                          std::shared_ptr<std::u16string> source);
Procedure *CompileEval(Interpreter &interpreter, Expr &expression, const SnippetScope &scope);

// Targets of DimArray, ReDim and Erase: the kind in the top bits, the slot below.
enum TargetKind : std::int32_t
{
    kTargetLocal = 0,
    kTargetGlobal = 1,
    kTargetField = 2,
};
constexpr std::int32_t PackTarget(TargetKind kind, std::int32_t index)
{
    return (static_cast<std::int32_t>(kind) << 28) | index;
}

} // namespace vbs
