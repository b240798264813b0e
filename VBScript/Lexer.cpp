/*
 * Turns script text into tokens in one forward pass. Run calls Next until the text is used up;
 * Next looks at the character at m_pos and either skips it or picks a reader, which moves m_pos
 * past the token and appends it through Push. Line, token column and the space flag are shared
 * state that Make copies into a token, so Next sets the column before a reader runs. Input that
 * can't be read throws a ScriptError out of Run, so a caller gets either the full list or none.
 */
#include "VBScript/Lexer.h"

#include "VBScript/CompileMeter.h"
#include "VBScript/Convert.h"
#include "VBScript/Errors.h"

#include <cmath>

namespace vbs
{

namespace
{
// Code units from 0x80 up all count as letters, surrogate halves included, so no Unicode table is
// needed. Digits and the underscore can only follow, see IsNameChar.
bool IsNameStart(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0x80;
}

bool IsNameChar(char16_t c)
{
    return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'_';
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Good for one Run, which moves the tokens out. m_src is only a view, so the source must outlive
// the lexer; the tokens own copies of their text.
class Lexer
{
public:
    Lexer(std::u16string_view source, int firstLine) : m_src(source), m_line(firstLine) {}

    std::vector<Token> Run()
    {
        while (m_pos < m_src.size())
            Next();
        // Next sets the column for other tokens, but the closing ones are made here. They are
        // added even to an empty text, so the last statement is ended without a line break.
        m_tokenColumn = Column();
        Token end = Make(Tok::Newline);
        Push(end);
        end.kind = Tok::End;
        Push(end);
        return std::move(m_tokens);
    }

private:
    // The line is the current one, but the column is the caller's choice: the start of the token
    // or the exact character that is wrong.
    [[noreturn]] void Fail(int number, int column)
    {
        ScriptError error(number);
        error.line = m_line;
        error.column = column;
        error.compile = true;
        throw error;
    }

    // Counts UTF-16 code units from 1, a tab as one: m_pos 7 on a line that starts at 5 is column
    // 3.
    int Column() const { return static_cast<int>(m_pos - m_lineStart) + 1; }

    // Has to run before NewLine raises m_line and before Push clears m_space, as it copies both.
    Token Make(Tok kind)
    {
        Token token;
        token.kind = kind;
        token.line = m_line;
        token.column = m_tokenColumn;
        token.spaceBefore = m_space;
        return token;
    }

    // m_pos must already be past the line break, because it becomes the origin for Column.
    void NewLine()
    {
        ++m_line;
        m_lineStart = m_pos;
    }

    // Stops in front of the break, so Next still emits the Newline that ends a statement with a
    // comment behind it.
    void SkipToLineEnd()
    {
        while (m_pos < m_src.size() && m_src[m_pos] != u'\n' && m_src[m_pos] != u'\r')
            ++m_pos;
    }

    void Next()
    {
        char16_t c = m_src[m_pos];
        m_tokenColumn = Column();
        // The no-break space and the byte order mark have to be caught here, since IsNameStart
        // would accept both as letters.
        if (c == u' ' || c == u'\t' || c == 0xA0 || c == 0xFEFF)
        {
            ++m_pos;
            m_space = true;
            return;
        }
        if (c == u'\r' || c == u'\n')
        {
            Token token = Make(Tok::Newline);
            ++m_pos;
            // CR LF is one break; taken separately it would raise the line number twice.
            if (c == u'\r' && m_pos < m_src.size() && m_src[m_pos] == u'\n')
                ++m_pos;
            Push(std::move(token));
            NewLine();
            return;
        }
        if (c == u'\'')
        {
            SkipToLineEnd();
            return;
        }
        // An underscore with more text behind it on the line falls through to ReadOperator, which
        // rejects it.
        if (c == u'_' && LineContinues())
            return;
        if (c == u':')
        {
            // Ends a statement but not the line, so NewLine isn't called and the columns run on.
            Token token = Make(Tok::Newline);
            token.colon = true;
            Push(std::move(token));
            ++m_pos;
            return;
        }
        if (c == u'"')
            return ReadText();
        if (c == u'#')
            return ReadDate();
        // In "x = .5" the point starts a number; in "a.5" it directly follows a name and becomes
        // an operator.
        if (IsDigit(c) || (c == u'.' && m_pos + 1 < m_src.size() && IsDigit(m_src[m_pos + 1]) && !AfterOperand()))
            return ReadNumber();
        if (c == u'&' && IsRadixStart())
            return ReadRadix();
        if (IsNameStart(c))
            return ReadName();
        if (c == u'[')
            return ReadBracketName();
        ReadOperator();
    }

    // A blank before the point cancels the operand, so "Foo .5" has the number 0.5 after the name.
    bool AfterOperand() const
    {
        if (m_tokens.empty() || m_space)
            return false;
        const Token &last = m_tokens.back();
        return last.kind == Tok::Name || (last.kind == Tok::Op && last.text == u")");
    }

    // Blanks may stand between the underscore and the line end. m_pos moves only when the result
    // is true, so after false Next can go on with the same character.
    bool LineContinues()
    {
        std::size_t p = m_pos + 1;
        while (p < m_src.size() && (m_src[p] == u' ' || m_src[p] == u'\t'))
            ++p;
        if (p < m_src.size() && m_src[p] != u'\r' && m_src[p] != u'\n')
            return false;
        if (p >= m_src.size())
        {
            m_pos = p;
            return true;
        }
        if (m_src[p] == u'\r' && p + 1 < m_src.size() && m_src[p + 1] == u'\n')
            ++p;
        m_pos = p + 1;
        NewLine();
        // The joined break acts as a blank in front of the next token.
        m_space = true;
        return true;
    }

    // A doubled quote stands for one quote and doesn't end the text: "a""b" gives a"b. A line
    // break before the closing quote is an error.
    void ReadText()
    {
        Token token = Make(Tok::Text);
        ++m_pos;
        for (;;)
        {
            if (m_pos >= m_src.size() || m_src[m_pos] == u'\n' || m_src[m_pos] == u'\r')
                Fail(err::UnterminatedString, m_tokenColumn);
            char16_t c = m_src[m_pos++];
            if (c == u'"')
            {
                if (m_pos < m_src.size() && m_src[m_pos] == u'"')
                {
                    token.text.push_back(u'"');
                    ++m_pos;
                    continue;
                }
                break;
            }
            token.text.push_back(c);
        }
        Push(std::move(token));
    }

    void ReadDate()
    {
        Token token = Make(Tok::Date);
        std::size_t start = ++m_pos;
        while (m_pos < m_src.size() && m_src[m_pos] != u'#' && m_src[m_pos] != u'\n' && m_src[m_pos] != u'\r')
            ++m_pos;
        if (m_pos >= m_src.size() || m_src[m_pos] != u'#')
            Fail(err::SyntaxError, m_tokenColumn);
        double value = 0;
        // m_pos is on the closing '#', which stays out of the parsed part and is passed
        // afterwards.
        if (!ParseDate(m_src.substr(start, m_pos - start), value))
            Fail(err::SyntaxError, m_tokenColumn);
        ++m_pos;
        token.number = value;
        Push(std::move(token));
    }

    // Copies the characters for strtod; they are all ASCII here, so the narrowing casts lose
    // nothing. A point, an exponent or a value above 2147483647 makes the token Real, so
    // 2147483648 is Real without a point.
    void ReadNumber()
    {
        Token token = Make(Tok::Integer);
        std::string digits;
        bool real = false;
        while (m_pos < m_src.size() && IsDigit(m_src[m_pos]))
            digits.push_back(static_cast<char>(m_src[m_pos++]));
        if (m_pos < m_src.size() && m_src[m_pos] == u'.')
        {
            real = true;
            digits.push_back('.');
            ++m_pos;
            while (m_pos < m_src.size() && IsDigit(m_src[m_pos]))
                digits.push_back(static_cast<char>(m_src[m_pos++]));
        }
        if (m_pos < m_src.size() && (m_src[m_pos] == u'e' || m_src[m_pos] == u'E'))
        {
            // An 'e' without digits is given back: for "1e+" m_pos returns to the 'e', and the
            // check for a following name character then fails at column 2.
            std::size_t mark = m_pos++;
            std::string exponent = "e";
            if (m_pos < m_src.size() && (m_src[m_pos] == u'+' || m_src[m_pos] == u'-'))
                exponent.push_back(static_cast<char>(m_src[m_pos++]));
            if (m_pos < m_src.size() && IsDigit(m_src[m_pos]))
            {
                while (m_pos < m_src.size() && IsDigit(m_src[m_pos]))
                    exponent.push_back(static_cast<char>(m_src[m_pos++]));
                digits += exponent;
                real = true;
            }
            else
                m_pos = mark;
        }
        // Keeps "12abc" from splitting into a number and a name; the error points at the 'a'.
        if (m_pos < m_src.size() && (IsNameStart(m_src[m_pos]) || m_src[m_pos] == u'_'))
            Fail(err::ExpectedEndOfStatement, Column());
        token.number = std::strtod(digits.c_str(), nullptr);
        if (!std::isfinite(token.number))
            Fail(err::InvalidNumber, m_tokenColumn);
        if (real || token.number > 2147483647.0)
            token.kind = Tok::Real;
        Push(std::move(token));
    }

    // "&h1F" and "&o17" are numbers; "&hi" is the operator '&' before the name "hi".
    bool IsRadixStart() const
    {
        // Needs a digit after the letter, so "&h" at the end of the text is an operator and a
        // name.
        if (m_pos + 2 >= m_src.size())
            return false;
        char16_t kind = m_src[m_pos + 1], d = m_src[m_pos + 2];
        if (kind == u'H' || kind == u'h')
            return IsDigit(d) || (d >= u'a' && d <= u'f') || (d >= u'A' && d <= u'F');
        if (kind == u'O' || kind == u'o')
            return d >= u'0' && d <= u'7';
        return false;
    }

    void ReadRadix()
    {
        Token token = Make(Tok::Integer);
        bool hex = m_src[m_pos + 1] == u'H' || m_src[m_pos + 1] == u'h';
        m_pos += 2;
        std::uint64_t value = 0;
        int count = 0;
        for (; m_pos < m_src.size(); ++m_pos)
        {
            char16_t c = m_src[m_pos];
            // 99 is above both bases and ends the loop for a character that is no digit.
            int d = IsDigit(c) ? c - u'0' : (c >= u'a' && c <= u'f') ? c - u'a' + 10 : (c >= u'A' && c <= u'F') ? c - u'A' + 10 : 99;
            if (d >= (hex ? 16 : 8))
                break;
            value = value * (hex ? 16 : 8) + d;
            // Checked after each digit, so the 64-bit value can't overflow however many digits
            // follow.
            if (value > 0xFFFFFFFFull)
                Fail(err::InvalidNumber, m_tokenColumn);
            ++count;
        }
        if (count == 0)
            Fail(err::SyntaxError, m_tokenColumn);
        if (m_pos < m_src.size() && m_src[m_pos] == u'&')
        {
            token.longSuffix = true;
            ++m_pos;
        }
        // Up to 0xFFFF without a suffix the value is a signed 16-bit pattern: &hFFFF is -1, but
        // &hFFFF& is 65535. The rest is signed 32-bit, so &hFFFFFFFF is -1 too.
        if (!token.longSuffix && value <= 0xFFFF)
            token.number = static_cast<std::int16_t>(value);
        else
            token.number = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        Push(std::move(token));
    }

    void ReadName()
    {
        Token token = Make(Tok::Name);
        std::size_t start = m_pos;
        while (m_pos < m_src.size() && IsNameChar(m_src[m_pos]))
            ++m_pos;
        token.text = std::u16string(m_src.substr(start, m_pos - start));
        token.lower = Lower(token.text);
        // Rem starts a comment unless it follows a point, where it is a member name as in
        // "obj.rem". The token is dropped without a Push.
        if (token.lower == u"rem" && (m_pos >= m_src.size() || !IsNameChar(m_src[m_pos])) &&
            !(AfterDot()))
        {
            SkipToLineEnd();
            return;
        }
        Push(std::move(token));
    }

    bool AfterDot() const
    {
        return !m_tokens.empty() && m_tokens.back().kind == Tok::Op && m_tokens.back().text == u".";
    }

    // Takes the characters between the brackets as they are, blanks included. "[rem]" stays a name
    // because the Rem test is in ReadName.
    void ReadBracketName()
    {
        Token token = Make(Tok::Name);
        std::size_t start = ++m_pos;
        while (m_pos < m_src.size() && m_src[m_pos] != u']' && m_src[m_pos] != u'\n' && m_src[m_pos] != u'\r')
            ++m_pos;
        if (m_pos >= m_src.size() || m_src[m_pos] != u']')
            Fail(err::InvalidCharacter, m_tokenColumn);
        token.text = std::u16string(m_src.substr(start, m_pos - start));
        token.lower = Lower(token.text);
        ++m_pos;
        Push(std::move(token));
    }

    void ReadOperator()
    {
        Token token = Make(Tok::Op);
        char16_t c = m_src[m_pos++];
        switch (c)
        {
        case u'+':
        case u'-':
        case u'*':
        case u'/':
        case u'\\':
        case u'^':
        case u'&':
        case u'(':
        case u')':
        case u',':
        case u'.':
            token.text = std::u16string(1, c);
            break;
        case u'<':
            token.text = u"<";
            if (m_pos < m_src.size() && (m_src[m_pos] == u'=' || m_src[m_pos] == u'>'))
                token.text.push_back(m_src[m_pos++]);
            break;
        case u'>':
            // "><" is "<>", as "=>" and "=<" are ">=" and "<=".
            token.text = u">";
            if (m_pos < m_src.size() && m_src[m_pos] == u'=')
                token.text.push_back(m_src[m_pos++]);
            else if (m_pos < m_src.size() && m_src[m_pos] == u'<')
            {
                token.text = u"<>";
                ++m_pos;
            }
            break;
        case u'=':
            token.text = u"=";
            if (m_pos < m_src.size() && (m_src[m_pos] == u'>' || m_src[m_pos] == u'<'))
                token.text = m_src[m_pos++] == u'>' ? u">=" : u"<=";
            break;
        default:
            Fail(err::InvalidCharacter, m_tokenColumn);
        }
        Push(std::move(token));
    }

    // The one place that appends to m_tokens. Clearing m_space here makes the flag describe just
    // the gap before the next token.
    void Push(Token token)
    {
        // Text compiled at run time (Execute, Eval) must not outgrow the script's memory limit.
        CompileMeter::Charge(HeapBytes(token.text) + HeapBytes(token.lower));
        MeteredPush(m_tokens, std::move(token));
        m_space = false;
    }

    std::u16string_view m_src;
    std::size_t m_pos = 0;
    std::size_t m_lineStart = 0;
    int m_line;
    // Start column of the token being read; Column() moves on with m_pos, this doesn't.
    int m_tokenColumn = 1;
    bool m_space = false;
    std::vector<Token> m_tokens;
};
} // namespace

std::vector<Token> Tokenize(std::u16string_view source, int firstLine)
{
    return Lexer(source, firstLine).Run();
}

// Uses capacity, not size, because the unused slots of the vector take memory too.
std::size_t TokenBytes(const std::vector<Token> &tokens)
{
    std::size_t bytes = tokens.capacity() * sizeof(Token);
    for (const Token &token : tokens)
        bytes += HeapBytes(token.text) + HeapBytes(token.lower);
    return bytes;
}

} // namespace vbs
