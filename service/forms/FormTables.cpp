/*
 * Turns a client's key condition into pairs of field and value, and finds a table's fields by
 * name. ParseKeyCondition moves one reader over the text from left to right: a name, an equals
 * sign, a literal, then either the end or the word AND and the next pair. The reader's position is
 * the state its methods share, so each call goes on where the last one stopped. The first thing
 * that does not fit gives nullopt for the whole condition, not a partial list.
 */
#include "service/forms/FormTables.h"

#include "service/forms/FormsDatabase.h"

#include <cctype>

namespace formsservice
{
// Compares without ASCII case; the first match wins. The pointer leads into the fields vector, so
// it holds only while the definition lives and its fields stay unchanged.
const TableField *TableDefinition::FindField(const std::string &name) const
{
    const std::string wanted = LowerName(name);
    for (const TableField &field : fields)
        if (LowerName(field.name) == wanted)
            return &field;
    return nullptr;
}

namespace
{
class ConditionReader
{
public:
    explicit ConditionReader(const std::string &text) : m_text(text) {}

    void SkipSpace()
    {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
    }
    bool AtEnd()
    {
        SkipSpace();
        return m_at >= m_text.size();
    }
    std::optional<std::string> Name()
    {
        SkipSpace();
        const std::size_t start = m_at;
        while (m_at < m_text.size() &&
               (std::isalnum(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '_'))
            ++m_at;
        if (m_at == start)
            return std::nullopt;
        return m_text.substr(start, m_at - start);
    }
    bool Take(char c)
    {
        SkipSpace();
        if (m_at < m_text.size() && m_text[m_at] == c)
        {
            ++m_at;
            return true;
        }
        return false;
    }
    // A quoted text ('' inside for a quote) or a plain number.
    std::optional<std::string> Literal()
    {
        SkipSpace();
        std::string value;
        if (Take('\''))
        {
            for (;;)
            {
                // The text ended before its closing quote, so there is no literal.
                if (m_at >= m_text.size())
                    return std::nullopt;
                const char c = m_text[m_at++];
                // A doubled quote adds one quote and a lone one ends the value: 'O''K' gives O'K,
                // and '' alone gives an empty text, not nullopt.
                if (c != '\'')
                    value += c;
                else if (m_at < m_text.size() && m_text[m_at] == '\'')
                {
                    value += '\'';
                    ++m_at;
                }
                else
                    return value;
            }
        }
        if (m_at < m_text.size() && (m_text[m_at] == '-' || m_text[m_at] == '+'))
            value += m_text[m_at++];
        while (m_at < m_text.size() && (std::isdigit(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '.'))
            value += m_text[m_at++];
        if (value.empty() || value == "-" || value == "+")
            return std::nullopt;
        return value;
    }

private:
    // A reference, not a copy: the text must outlive the reader.
    const std::string &m_text;
    std::size_t m_at = 0;
};
} // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> ParseKeyCondition(const TableDefinition &table,
                                                                                   const std::string &condition)
{
    ConditionReader reader(condition);
    std::vector<std::pair<std::string, std::string>> pairs;
    do
    {
        const std::optional<std::string> name = reader.Name();
        if (!name || LowerName(*name) == "and")
            return std::nullopt;
        const TableField *field = table.FindField(*name);
        if (field == nullptr || !reader.Take('='))
            return std::nullopt;
        const std::optional<std::string> value = reader.Literal();
        if (!value)
            return std::nullopt;
        // The name comes from the definition, not from the client's spelling: for a field RUID,
        // ruid='R03' gives RUID and R03.
        pairs.emplace_back(field->name, *value);
        if (reader.AtEnd())
            return pairs;
        // After AND the loop needs another whole pair, so "PK1=1 AND" fails at the next Name.
        const std::optional<std::string> joiner = reader.Name();
        if (!joiner || LowerName(*joiner) != "and")
            return std::nullopt;
    } while (true);
}
} // namespace formsservice
