/*
 * Turns a client's condition text into a where clause with '?' markers and a list of values to
 * bind in the same order. Next() reads one token ahead, and Expression, Term, Predicate and Value
 * check that token, append to m_where and m_values, then step on. Field names come from the table
 * definition and values go to the bound list, so client text is used for lookup and binding but
 * not copied into the clause. The first refusal ends the parse, and the result then carries the
 * reason and an empty where.
 */
#include "service/forms/RecordConditions.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace formsservice
{
namespace
{
// Bounds the recursion, since every parenthesis and every NOT adds a level to the call stack: 32
// levels pass and the 33rd is refused.
constexpr int kDeepestNesting = 32;

// Null is kept apart from Value because IS takes nothing else. No grammar rule accepts Unknown, so
// a token left in that state ends in a refusal.
enum class Token
{
    End,
    Name,
    Value,
    Null,
    Operator,
    Open,
    Close,
    Comma,
    Keyword,
    Unknown,
};

// The cast is needed because a byte of UTF-8 text can be a negative char, for which std::isalpha
// is undefined.
bool IsNameStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool IsNamePart(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

class ConditionParser
{
public:
    // Reads the first token, so every parsing method can start by looking at m_token. The table
    // and the text are held by reference and must outlive the parser.
    ConditionParser(const TableDefinition &table, const std::string &text) : m_table(table), m_text(text) { Next(); }

    RecordCondition Parse()
    {
        RecordCondition result;
        if (m_token == Token::End)
            return Refused("没有给出条件");
        // Asking for End refuses text left over after a complete condition, as in "A = 1 B".
        if (!Expression(0) || !Expect(Token::End))
            return Refused(m_refusal);
        result.where = m_where;
        result.values = std::move(m_values);
        return result;
    }

private:
    static RecordCondition Refused(const std::string &why)
    {
        RecordCondition refused;
        refused.refusal = why;
        return refused;
    }

    // Keeps the first reason, which is nearest the cause, and returns false so that a caller can
    // refuse and leave in one statement.
    bool Fail(const std::string &why)
    {
        if (m_refusal.empty())
            m_refusal = why;
        return false;
    }
    // The text from the token that could not be read, shortened on a character boundary.
    bool NotUnderstood()
    {
        // Takes 24 bytes, then adds continuation bytes (10xxxxxx) until a character is whole. One
        // ASCII letter and eight three-byte characters make 25 bytes: the cut at 24 falls inside
        // the last character and moves to 25.
        std::size_t end = std::min(m_tokenStart + 24, m_text.size());
        while (end < m_text.size() && (static_cast<unsigned char>(m_text[end]) & 0xC0) == 0x80)
            ++end;
        const std::string rest = m_text.substr(m_tokenStart, end - m_tokenStart);
        // Nothing is left to quote when the text ended where more was expected, as after "A =".
        return Fail(rest.empty() ? std::string("条件没有写完") : "看不懂“" + rest + "”");
    }

    bool IsKeyword(const char *word) const { return m_token == Token::Keyword && m_word == word; }
    bool Expect(Token token)
    {
        if (m_token != token)
            return NotUnderstood();
        Next();
        return true;
    }

    // AND and OR share one loop and get no precedence here: they are written out in the order
    // read, so the database itself groups "A OR B AND C".
    bool Expression(int depth)
    {
        if (depth > kDeepestNesting)
            return Fail("括号套得太深");
        if (!Term(depth))
            return false;
        while (IsKeyword("AND") || IsKeyword("OR"))
        {
            m_where += " " + m_word + " ";
            Next();
            if (!Term(depth))
                return false;
        }
        return true;
    }

    bool Term(int depth)
    {
        if (depth > kDeepestNesting)
            return Fail("括号套得太深");
        if (IsKeyword("NOT"))
        {
            m_where += "NOT ";
            Next();
            // NOT counts as a level because a long run of them recurses just as parentheses do.
            return Term(depth + 1);
        }
        if (m_token == Token::Open)
        {
            m_where += "(";
            Next();
            if (!Expression(depth + 1) || !Expect(Token::Close))
                return false;
            m_where += ")";
            return true;
        }
        return Predicate();
    }

    bool Predicate()
    {
        if (m_token != Token::Name)
            return NotUnderstood();
        std::string name = m_word;
        // A field named with its table in front.
        if (const std::size_t dot = name.find('.'); dot != std::string::npos)
        {
            // The name is split at its first dot, and both table names go through LowerName before
            // they are compared.
            if (LowerName(name.substr(0, dot)) != LowerName(m_table.table))
                return Fail("条件里的表 " + name.substr(0, dot) + " 不是要改的表 " + m_table.table);
            name = name.substr(dot + 1);
        }
        const TableField *field = m_table.FindField(name);
        if (field == nullptr)
            return Fail("表 " + m_table.table + " 没有字段 " + name);
        m_where += field->name;
        Next();
        if (m_token == Token::Operator)
        {
            // The operator must be written before Next(), which may overwrite m_word. With a field
            // PRICE, "PRICE >= 10" adds "PRICE>=?" to the clause and "10" to the values.
            m_where += m_word + "?";
            Next();
            return Value();
        }
        if (IsKeyword("IS"))
        {
            Next();
            m_where += " IS ";
            if (IsKeyword("NOT"))
            {
                m_where += "NOT ";
                Next();
            }
            // NULL is written into the clause as a word here, with no marker, so no value is
            // added.
            if (m_token != Token::Null)
                return NotUnderstood();
            m_where += "NULL";
            Next();
            return true;
        }
        if (IsKeyword("NOT"))
        {
            m_where += " NOT";
            Next();
            // After a field name, NOT goes only with LIKE or IN; "A NOT = 1" is refused here.
            if (!IsKeyword("LIKE") && !IsKeyword("IN"))
                return NotUnderstood();
        }
        if (IsKeyword("LIKE"))
        {
            m_where += " LIKE ?";
            Next();
            if (!Value())
                return false;
            // The escape character is bound after the pattern, matching the order of the two
            // markers.
            if (IsKeyword("ESCAPE"))
            {
                m_where += " ESCAPE ?";
                Next();
                return Value();
            }
            return true;
        }
        if (IsKeyword("IN"))
        {
            m_where += " IN (";
            Next();
            if (!Expect(Token::Open))
                return false;
            // Writes one marker per value: (1, 2, 3) becomes (?,?,?) with three bound values. An
            // empty list or a trailing comma is refused, because Value() needs a value after the
            // parenthesis and after every comma.
            for (bool first = true;; first = false)
            {
                m_where += first ? "?" : ",?";
                if (!Value())
                    return false;
                if (m_token != Token::Comma)
                    break;
                Next();
            }
            m_where += ")";
            return Expect(Token::Close);
        }
        return NotUnderstood();
    }

    // Adds exactly one bound entry for the marker the caller has written. Numbers are kept as
    // text, and NULL becomes an entry without a value.
    bool Value()
    {
        if (m_token == Token::Value)
            m_values.emplace_back(m_value);
        else if (m_token == Token::Null)
            m_values.emplace_back(std::nullopt);
        else
            return NotUnderstood();
        Next();
        return true;
    }

    void SkipSpace()
    {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
    }

    // A quoted text from the opening quote at m_at ('' inside for a quote); false when it does not end.
    bool Quoted(std::string &value)
    {
        value.clear();
        // A doubled quote adds one quote and skips the second, so 'it''s' gives it's. A single
        // quote ends the text and leaves m_at just behind it.
        for (++m_at; m_at < m_text.size(); ++m_at)
        {
            if (m_text[m_at] != '\'')
                value += m_text[m_at];
            else if (m_at + 1 < m_text.size() && m_text[m_at + 1] == '\'')
            {
                value += '\'';
                ++m_at;
            }
            else
            {
                ++m_at;
                return true;
            }
        }
        return false;
    }

    // Starts from Unknown, so a branch that returns early marks the token as unreadable, while
    // m_tokenStart still points at its beginning for the message.
    void Next()
    {
        SkipSpace();
        m_tokenStart = m_at;
        m_token = Token::Unknown;
        if (m_at >= m_text.size())
        {
            m_token = Token::End;
            return;
        }
        const char c = m_text[m_at];
        const char after = m_at + 1 < m_text.size() ? m_text[m_at + 1] : '\0';
        if (IsNameStart(c))
        {
            std::size_t end = m_at;
            // A dot belongs to the name only when another name follows it, which makes
            // "BOOKS.TITLE" one token.
            while (end < m_text.size() && (IsNamePart(m_text[end]) ||
                                           (m_text[end] == '.' && end + 1 < m_text.size() && IsNameStart(m_text[end + 1]))))
                ++end;
            m_word = m_text.substr(m_at, end - m_at);
            m_at = end;
            std::string upper = m_word;
            for (char &letter : upper)
                letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
            for (const char *keyword : {"AND", "OR", "NOT", "LIKE", "IN", "IS", "ESCAPE"})
                if (upper == keyword)
                {
                    m_token = Token::Keyword;
                    // Keywords are stored in upper case for IsKeyword and for the clause; a field
                    // name keeps the client's spelling until it is looked up.
                    m_word = upper;
                    return;
                }
            m_token = upper == "NULL" ? Token::Null : Token::Name;
            return;
        }
        if (c == '\'')
        {
            if (Quoted(m_value))
                m_token = Token::Value;
            return;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) != 0 ||
            ((c == '-' || c == '+' || c == '.') && std::isdigit(static_cast<unsigned char>(after)) != 0))
        {
            std::size_t end = m_at + 1;
            bool point = c == '.';
            while (end < m_text.size() &&
                   (std::isdigit(static_cast<unsigned char>(m_text[end])) != 0 || (m_text[end] == '.' && !point)))
                point = point || m_text[end++] == '.';
            m_value = m_text.substr(m_at, end - m_at);
            m_at = end;
            m_token = Token::Value;
            return;
        }
        if (c == '{')
        {
            // A date or time escape: {d '...'}, {t '...'} or {ts '...'}; its text is the value.
            ++m_at;
            SkipSpace();
            std::size_t end = m_at;
            while (end < m_text.size() && std::isalpha(static_cast<unsigned char>(m_text[end])) != 0)
                ++end;
            const std::string kind = LowerName(m_text.substr(m_at, end - m_at));
            m_at = end;
            SkipSpace();
            // Quoted() starts from an opening quote at m_at, so the check for that quote has to
            // come before the call.
            if ((kind != "d" && kind != "t" && kind != "ts") || m_at >= m_text.size() || m_text[m_at] != '\'' ||
                !Quoted(m_value))
                return;
            SkipSpace();
            if (m_at < m_text.size() && m_text[m_at] == '}')
            {
                ++m_at;
                // The braces and the kind are dropped: {t '12:30'} gives the value 12:30.
                m_token = Token::Value;
            }
            return;
        }
        m_at += 1;
        switch (c)
        {
        case '(':
            m_token = Token::Open;
            return;
        case ')':
            m_token = Token::Close;
            return;
        case ',':
            m_token = Token::Comma;
            return;
        case '=':
            m_token = Token::Operator;
            m_word = "=";
            return;
        case '!':
            if (after == '=')
            {
                ++m_at;
                m_token = Token::Operator;
                // Both spellings of "not equal" leave as <>, and a '!' alone stays Unknown.
                m_word = "<>";
            }
            return;
        case '<':
        case '>':
            m_token = Token::Operator;
            m_word = std::string(1, c);
            if (after == '=' || (c == '<' && after == '>'))
            {
                m_word += after;
                ++m_at;
            }
            return;
        default:
            return;
        }
    }

    const TableDefinition &m_table;
    const std::string &m_text;
    std::size_t m_at = 0;
    std::size_t m_tokenStart = 0;
    Token m_token = Token::End;
    std::string m_word;
    // Meaningful only while m_token is Value; Value() copies it out before the next token is read.
    std::string m_value;
    std::string m_where;
    BoundValues m_values;
    std::string m_refusal;
};
} // namespace

RecordCondition ParseRecordCondition(const TableDefinition &table, const std::string &condition)
{
    return ConditionParser(table, condition).Parse();
}
} // namespace formsservice
