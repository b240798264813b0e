#pragma once

// The language's operators over values: arithmetic with its type promotion, comparison, logic.

#include "VBScript/Value.h"

namespace vbs
{

Value Add(const Value &a, const Value &b);
Value Subtract(const Value &a, const Value &b);
Value Multiply(const Value &a, const Value &b);
Value Divide(const Value &a, const Value &b);
Value IntegerDivide(const Value &a, const Value &b);
Value Modulo(const Value &a, const Value &b);
Value Power(const Value &a, const Value &b);
Value Concatenate(const Value &a, const Value &b);
Value Negate(const Value &a);

// -1, 0 or 1; Null when either side is Null is the caller's business (see IsNullCompare).
int Compare(const Value &a, const Value &b, bool ignoreCase = false);
enum class Relation
{
    Equal,
    NotEqual,
    Less,
    Greater,
    LessEqual,
    GreaterEqual
};
Value Relate(Relation relation, const Value &a, const Value &b);

Value Not(const Value &a);
Value And(const Value &a, const Value &b);
Value Or(const Value &a, const Value &b);
Value Xor(const Value &a, const Value &b);
Value Eqv(const Value &a, const Value &b);
Value Imp(const Value &a, const Value &b);
bool Is(const Value &a, const Value &b);

// Equality as Select Case, Filter and Dictionary keys see it (no Null result).
bool ValuesEqual(const Value &a, const Value &b, bool ignoreCase = false);

} // namespace vbs
