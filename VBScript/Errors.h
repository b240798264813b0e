#pragma once

// Run-time and compile errors carry the language's error numbers and texts.

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace vbs
{

namespace err
{
inline constexpr int InvalidCall = 5;
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int SubscriptOutOfRange = 9;
inline constexpr int ArrayLocked = 10;
inline constexpr int DivisionByZero = 11;
inline constexpr int TypeMismatch = 13;
inline constexpr int OutOfStack = 28;
inline constexpr int SubNotDefined = 35;
inline constexpr int ObjectNotSet = 91;
inline constexpr int ForNotInitialized = 92;
inline constexpr int InvalidUseOfNull = 94;
inline constexpr int ObjectRequired = 424;
inline constexpr int CannotCreateObject = 429;
inline constexpr int NoSuchMember = 438;
inline constexpr int WrongArguments = 450;
inline constexpr int NotACollection = 451;
inline constexpr int KeyExists = 457;
inline constexpr int VariableUndefined = 500;
inline constexpr int IllegalAssignment = 501;
inline constexpr int InvalidReference = 505;
inline constexpr int ClassNotDefined = 506;
inline constexpr int ElementNotFound = 32811;
inline constexpr int TimeLimit = 0x7FFF0001; // the run was stopped: a host limit, not trappable

inline constexpr int SyntaxError = 1002;
inline constexpr int ExpectedColon = 1003;
inline constexpr int ExpectedLParen = 1005;
inline constexpr int ExpectedRParen = 1006;
inline constexpr int ExpectedIdentifier = 1010;
inline constexpr int ExpectedEquals = 1011;
inline constexpr int ExpectedIf = 1012;
inline constexpr int ExpectedTo = 1013;
inline constexpr int ExpectedEnd = 1014;
inline constexpr int ExpectedFunction = 1015;
inline constexpr int ExpectedSub = 1016;
inline constexpr int ExpectedThen = 1017;
inline constexpr int ExpectedWend = 1018;
inline constexpr int ExpectedLoop = 1019;
inline constexpr int ExpectedNext = 1020;
inline constexpr int ExpectedCase = 1021;
inline constexpr int ExpectedSelect = 1022;
inline constexpr int ExpectedExpression = 1023;
inline constexpr int ExpectedStatement = 1024;
inline constexpr int ExpectedEndOfStatement = 1025;
inline constexpr int ExpectedInteger = 1026;
inline constexpr int ExpectedWhileUntil = 1027;
inline constexpr int ExpectedWith = 1029;
inline constexpr int InvalidNumber = 1031;
inline constexpr int InvalidCharacter = 1032;
inline constexpr int UnterminatedString = 1033;
inline constexpr int InvalidMe = 1037;
inline constexpr int InvalidExit = 1039;
inline constexpr int InvalidForVariable = 1040;
inline constexpr int NameRedefined = 1041;
inline constexpr int NoParenthesesForSub = 1044;
inline constexpr int ExpectedLiteral = 1045;
inline constexpr int ExpectedIn = 1046;
inline constexpr int ExpectedClass = 1047;
inline constexpr int ExpectedProperty = 1050;
inline constexpr int MultipleDefault = 1052;
inline constexpr int InitTerminateArguments = 1053;
inline constexpr int PropertyNeedsArgument = 1054;
inline constexpr int UnexpectedNext = 1055;
inline constexpr int DefaultPlacement = 1057;
} // namespace err

// The language's text for an error number; the empty text for numbers it does not name.
std::u16string ErrorText(int number);

// A run-time error on its way to the nearest handler (On Error Resume Next) or out of the run.
struct ScriptError : std::exception
{
    ScriptError(int number, std::u16string description = {}, std::u16string source = {});
    const char *what() const noexcept override { return "script error"; }
    int number;
    std::u16string description;
    std::u16string source;
    int line = -1; // 1-based, set when the error leaves a statement
    int column = -1;
    bool compile = false;
    bool sourceGiven = false; // Err.Raise named the source: it stands as given, even when empty
    std::shared_ptr<std::u16string> sourceText; // the text the line belongs to
};

// The end of the running script's time, for long work outside the instruction loop (a regular
// expression): CheckDeadline throws the time-limit error once it has passed.
void SetDeadline(std::chrono::steady_clock::time_point deadline);
std::chrono::steady_clock::time_point Deadline();
void CheckDeadline();

[[noreturn]] void Throw(int number);
[[noreturn]] void ThrowText(int number, std::u16string description);

} // namespace vbs
