/*
 * Turns error numbers into texts, throws them as ScriptError, and keeps the deadline of the
 * running script. Throw and ThrowText both build a ScriptError, whose constructor looks up the
 * text when none is given. The deadline is separate state for each thread: SetDeadline stores it,
 * and CheckDeadline raises the time-limit error through the same exception type.
 */
#include "VBScript/Errors.h"

#include <unordered_map>

namespace vbs
{

// The table is built on the first call and shared afterwards. Each number must appear once, since
// a map keeps a single text per key. A number added to the err constants needs a row here too, or
// its errors carry an empty description.
std::u16string ErrorText(int number)
{
    static const std::unordered_map<int, const char16_t *> texts = {
        {5, u"Invalid procedure call or argument"},
        {6, u"Overflow"},
        {7, u"Out of memory"},
        {9, u"Subscript out of range"},
        {10, u"This array is fixed or temporarily locked"},
        {11, u"Division by zero"},
        {13, u"Type mismatch"},
        {14, u"Out of string space"},
        {28, u"Out of stack space"},
        {35, u"Sub or Function not defined"},
        {51, u"Internal error"},
        {91, u"Object variable not set"},
        {92, u"For loop not initialized"},
        {94, u"Invalid use of Null"},
        {424, u"Object required"},
        {429, u"ActiveX component can't create object"},
        {438, u"Object doesn't support this property or method"},
        {450, u"Wrong number of arguments or invalid property assignment"},
        {451, u"Object not a collection"},
        {457, u"This key is already associated with an element of this collection"},
        {500, u"Variable is undefined"},
        {501, u"Illegal assignment"},
        {502, u"Object not safe for scripting"},
        {505, u"Invalid or unqualified reference"},
        {506, u"Class not defined"},
        {5017, u"Syntax error in regular expression"},
        {5018, u"Unexpected quantifier"},
        {5019, u"Expected ']' in regular expression"},
        {5020, u"Expected ')' in regular expression"},
        {32811, u"Element not found"},
        {err::TimeLimit, u"The script ran longer than its time limit"},
        {1002, u"Syntax error"},
        {1003, u"Expected ':'"},
        {1005, u"Expected '('"},
        {1006, u"Expected ')'"},
        {1010, u"Expected identifier"},
        {1011, u"Expected '='"},
        {1012, u"Expected 'If'"},
        {1013, u"Expected 'To'"},
        {1014, u"Expected 'End'"},
        {1015, u"Expected 'Function'"},
        {1016, u"Expected 'Sub'"},
        {1017, u"Expected 'Then'"},
        {1018, u"Expected 'Wend'"},
        {1019, u"Expected 'Loop'"},
        {1020, u"Expected 'Next'"},
        {1021, u"Expected 'Case'"},
        {1022, u"Expected 'Select'"},
        {1023, u"Expected expression"},
        {1024, u"Expected statement"},
        {1025, u"Expected end of statement"},
        {1026, u"Expected integer constant"},
        {1027, u"Expected 'While' or 'Until'"},
        {1029, u"Expected 'With'"},
        {1031, u"Invalid number"},
        {1032, u"Invalid character"},
        {1033, u"Unterminated string constant"},
        {1037, u"Invalid use of 'Me' keyword"},
        {1039, u"Invalid 'exit' statement"},
        {1040, u"Invalid 'for' loop control variable"},
        {1041, u"Name redefined"},
        {1044, u"Cannot use parentheses when calling a Sub"},
        {1045, u"Expected literal constant"},
        {1046, u"Expected 'In'"},
        {1047, u"Expected 'Class'"},
        {1050, u"Expected 'Property'"},
        {1052, u"Cannot have multiple default property/method in a Class"},
        {1053, u"Class initialize or terminate do not have arguments"},
        {1054, u"Property Set or Let must have at least one argument"},
        {1055, u"Unexpected 'Next'"},
        {1057, u"'Default' specification must also specify 'Public'"},
    };
    auto found = texts.find(number);
    return found == texts.end() ? std::u16string() : std::u16string(found->second);
}

ScriptError::ScriptError(int number_, std::u16string description_, std::u16string source_)
    : number(number_), description(std::move(description_)), source(std::move(source_))
{
    // Tests the member, since the parameter has already been moved from. A number without a row
    // leaves the description empty.
    if (description.empty())
        description = ErrorText(number);
}

void Throw(int number)
{
    throw ScriptError(number);
}

// An empty description falls back to the table, so number 5 with no text still reads "Invalid
// procedure call or argument".
void ThrowText(int number, std::u16string description)
{
    throw ScriptError(number, std::move(description));
}

namespace
{
// The maximum time point stands for no limit, as the clock never passes it. Being thread_local, a
// deadline set on one thread does not affect scripts on another.
thread_local std::chrono::steady_clock::time_point runDeadline = std::chrono::steady_clock::time_point::max();
}

void SetDeadline(std::chrono::steady_clock::time_point deadline)
{
    runDeadline = deadline;
}

std::chrono::steady_clock::time_point Deadline()
{
    return runDeadline;
}

// Nothing interrupts work by itself, so a long loop has to call this repeatedly. The comparison is
// strict: a call exactly at the deadline still passes.
void CheckDeadline()
{
    if (std::chrono::steady_clock::now() > runDeadline)
        throw ScriptError(err::TimeLimit);
}

} // namespace vbs
