#pragma once

// Splits script text into tokens with their line and column; keywords come out as names and the
// parser decides where a name is a keyword.

#include "VBScript/Value.h"

#include <string>
#include <string_view>
#include <vector>

namespace vbs
{

enum class Tok : std::uint8_t
{
    Name,
    Integer, // value in number (Integer or Long by size)
    Real,
    Text,
    Date,
    Op,      // one of + - * / \ ^ & = < > <= >= <> ( ) , .
    Newline, // line end or ':'
    End,
};

struct Token
{
    Tok kind;
    std::u16string text; // name as written, text literal, or the operator
    std::u16string lower; // names in lower case
    double number = 0;
    bool longSuffix = false; // hexadecimal or octal with the '&' suffix
    bool spaceBefore = false;
    bool colon = false; // a Newline that was ':'
    int line = 1;
    int column = 1;
};

// Throws ScriptError (compile) for invalid characters, numbers and unterminated texts.
std::vector<Token> Tokenize(std::u16string_view source, int firstLine = 1);
// The memory the tokens hold, as the lexer counted it.
std::size_t TokenBytes(const std::vector<Token> &tokens);

} // namespace vbs
