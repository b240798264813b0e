#pragma once

// Shared helpers of the built-in function tables.

#include "VBScript/Convert.h"
#include "VBScript/Errors.h"
#include "VBScript/Interpreter.h"

#include <span>
#include <vector>

namespace vbs
{

using Args = std::span<Value>;

inline bool Given(Args args, std::size_t i)
{
    return i < args.size() && args[i].Deref().Type() != vtMissing;
}

// The plain value of an argument (an object gives its default property); Empty when omitted.
inline Value Arg(Args args, std::size_t i)
{
    if (!Given(args, i))
        return Value();
    return ToPrimitive(args[i]);
}

inline std::u16string TextArg(Args args, std::size_t i)
{
    return ToText(Arg(args, i));
}

inline std::int32_t LongArg(Args args, std::size_t i, std::int32_t otherwise = 0)
{
    return Given(args, i) ? ToLong(Arg(args, i)) : otherwise;
}

inline bool AnyNull(Args args, std::size_t count)
{
    for (std::size_t i = 0; i < count && i < args.size(); ++i)
        if (args[i].Deref().IsNull())
            return true;
    return false;
}

void AddTextBuiltins(std::vector<Builtin> &table);
void AddByteBuiltins(std::vector<Builtin> &table);
void AddNumberBuiltins(std::vector<Builtin> &table);
void AddDateBuiltins(std::vector<Builtin> &table);
void AddGeneralBuiltins(std::vector<Builtin> &table);

// Formatting shared by FormatNumber, FormatCurrency and FormatPercent.
std::u16string FormatFixed(double value, int digits, bool leadingZero, bool parensForNegative, bool groupDigits);

} // namespace vbs
