// WHERE texts from filter sections. Designer texts (expressions) are taken as written; everything that
// can come from a user or a record — values, value lists, post and user ids — is escaped for its field
// type, and names are checked before they reach the statement.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataCondition.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/Throw.h"

#include <cctype>
#include <cstring>

namespace
{

constexpr int kExpressionSection = 23030;
constexpr int kFieldValueSection = 23002;
constexpr int kLeftBracket = 3033;
constexpr int kRightBracket = 3034;
constexpr int kFilterType = 3200;
constexpr int kFieldName = 3010;
constexpr int kErrorAction = 3024;
constexpr int kFieldType = 3011;
constexpr int kTableName = 3025;

// A number written as digits with at most one point, blanks around it allowed.
bool IsPlainNumber(const std::string &text)
{
    // Blanks at both ends are left out, and from first to last only one leading sign, digits and
    // one point may stand. " -12.5 " is accepted; "1 2", "1.2.3" and "1e5" stop at the first
    // character that does not fit, and a lone "-" or "." fails for want of a digit.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return false;
    const std::size_t last = text.find_last_not_of(' ');
    std::size_t at = first;
    if (text[at] == '-' || text[at] == '+')
        ++at;
    bool digits = false;
    bool point = false;
    for (; at <= last; ++at)
    {
        if (std::isdigit(static_cast<unsigned char>(text[at])) != 0)
            digits = true;
        else if (text[at] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

bool IsNumericLetter(char fieldType)
{
    return fieldType == 'I' || fieldType == 'N' || fieldType == 'Z';
}

// A non-empty value for a numeric type must pass IsPlainNumber, so "12a" for type 'N' throws.
// BuildSqlCondition catches the CThrow around its loop, so one bad value ends the whole condition.
// An empty value skips the check and is left to SqlLiteral.
std::string Literal(char fieldType, std::string value)
{
    const bool numberExpected = IsNumericLetter(fieldType) && !value.empty();
    if (numberExpected && !IsPlainNumber(value))
        throw CThrow(-1, "条件值 " + value + " 不符合字段类型 " + std::string(1, fieldType));
    return SqlLiteral(fieldType, value);
}

std::string Quoted(const std::string &value)
{
    return Literal('C', value);
}

bool IsQuotedType(char fieldType)
{
    // strchr also finds the terminating zero, so without the first test a field type of '\0' would
    // count as quoted.
    return fieldType != '\0' && std::strchr("0CDEGMORSUX", fieldType) != nullptr;
}

// Texts are quoted for the types the database reads as texts; other types must fit their type.
std::string ValueLiteral(char fieldType, const std::string &value)
{
    return IsQuotedType(fieldType) ? Quoted(value) : Literal(fieldType, value);
}

// The designer's value goes between the wildcards as it is, so its own '%' and '_' act as wildcards too;
// only its quotes are doubled.
std::string LikePattern(const std::string &value, const char *before, const char *after)
{
    return before + value + after;
}

// Only blanks are cut. A text of nothing but blanks gives an empty string, which ValueList uses to
// drop empty elements and to recognise an opening quote.
std::string Trimmed(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The elements of a value list "a, 'b c', 'it''s'", each a literal of the field type.
std::string ValueList(const std::string &text, char fieldType)
{
    std::string list;
    std::string element;
    // quoted is true between an opening quote and its closing one; wasQuoted stays true until the
    // element ends, so that finish keeps its outer blanks.
    bool quoted = false;
    bool wasQuoted = false;
    auto finish = [&]() {
        const std::string value = wasQuoted ? element : Trimmed(element);
        // Unquoted empty elements vanish, so "a,,b" gives two literals, but a written '' stays as
        // an empty text element.
        if (!value.empty() || wasQuoted)
            list += (list.empty() ? "" : ",") + ValueLiteral(fieldType, value);
        element.clear();
        wasQuoted = false;
    };
    for (std::size_t at = 0; at < text.size(); ++at)
    {
        const char c = text[at];
        if (quoted)
        {
            // Two quotes in a row inside a quoted element stand for one: 'it''s' is collected as
            // it's. The index skips the second quote, which would otherwise close the element.
            if (c == '\'' && at + 1 < text.size() && text[at + 1] == '\'')
            {
                element += '\'';
                ++at;
            }
            else if (c == '\'')
                quoted = false;
            else
                element += c;
        }
        else if (c == '\'' && Trimmed(element).empty())
        {
            // A quote opens a quoted element only when nothing but blanks came before it, and
            // those blanks are dropped. In don't the quote follows other text and is kept as an
            // ordinary character.
            element.clear();
            quoted = true;
            wasQuoted = true;
        }
        else if (c == ',')
            finish();
        else if (!wasQuoted)
            element += c;
        else if (c != ' ')
            throw CThrow(-1, "值列表不合法：" + text);
    }
    // A list that ends inside quotes is refused, not cut short. The loop likewise refuses anything
    // but blanks between a closing quote and the next comma.
    if (quoted)
        throw CThrow(-1, "值列表不合法：" + text);
    finish();
    // IN () is not valid SQL, so a list without elements becomes NULL. In standard SQL both IN
    // (NULL) and NOT IN (NULL) are unknown and select no row.
    return list.empty() ? "NULL" : list;
}

const char *ComparisonOperator(int relation)
{
    switch (relation)
    {
    case RelationGreater:
        return ">";
    case RelationGreaterOrEqual:
        return ">=";
    case RelationLess:
        return "<";
    case RelationLessOrEqual:
        return "<=";
    case RelationNotEqual:
        return "<>";
    // RelationEqual lands here, and so does any number not named above. BuildSqlCondition handles
    // the LIKE relations and 8 and 9 itself.
    default:
        return "=";
    }
}

// Only the text is upper-cased, so word must be given in capitals. at must not lie past the end of
// the text: size() - at is unsigned and would wrap to a huge length.
bool StartsWithNoCase(const std::string &text, std::size_t at, const char *word)
{
    const std::size_t length = std::strlen(word);
    if (text.size() - at < length)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (std::toupper(static_cast<unsigned char>(text[at + i])) != word[i])
            return false;
    return true;
}

// Removes connectors left dangling next to the outer parentheses of an expression's condition.
std::string WithoutDanglingConnectors(std::string text)
{
    // Worked example: in "(AND A=1 OR)" start is 1; the first loop removes "AND " and leaves "(A=1
    // OR)", the second removes " OR" and leaves "(A=1)". An empty text, or one of opening
    // parentheses only, has no start and skips the first loop.
    std::size_t start = text.find_first_not_of('(');
    if (start != std::string::npos)
    {
        for (;;)
        {
            // The blank after the word keeps a name such as ORDERNO from losing its first letters.
            // The length counts the word alone, as the next step skips the blanks.
            std::size_t length = StartsWithNoCase(text, start, "AND ")  ? 3
                                 : StartsWithNoCase(text, start, "OR ") ? 2
                                                                        : 0;
            if (length == 0)
                break;
            std::size_t end = text.find_first_not_of(' ', start + length);
            // start stays put while the text moves up to it, so "AND OR A=1" loses one connector
            // per pass.
            text.erase(start, (end == std::string::npos ? text.size() : end) - start);
        }
    }
    for (;;)
    {
        const std::size_t last = text.find_last_not_of(')');
        if (last == std::string::npos)
            break;
        const std::size_t wordEnd = last + 1;
        std::size_t length = 0;
        for (const char *word : {"AND", "OR"})
        {
            const std::size_t n = std::strlen(word);
            // The connector must stand as a word of its own.
            if (wordEnd >= n && StartsWithNoCase(text, wordEnd - n, word) &&
                (wordEnd == n || text[wordEnd - n - 1] == ' ' || text[wordEnd - n - 1] == '('))
                length = n;
        }
        if (length == 0)
            break;
        std::size_t from = wordEnd - length;
        while (from > 0 && text[from - 1] == ' ')
            --from;
        text.erase(from, wordEnd - from);
    }
    return text;
}

// Builds the test for one permission; position picks one character of PERMISSIONTYPE. Null or
// blank lets everyone through, 'C' admits the creator and the listed posts, 'R' the listed posts
// only, and 'A' everyone except users with a listed post. A post is listed when the table with the
// suffix "_P_" has a row for it with this position and the record's RUID.
std::string PermissionText(CParser *parser, int position, const std::string &table)
{
    std::vector<std::string> posts;
    std::string userID;
    if (parser != nullptr && parser->GetDesktopInfo() != nullptr)
    {
        posts = parser->GetDesktopInfo()->GetPostIDs();
        userID = parser->GetDesktopInfo()->GetUserID();
    }
    const std::string t = CheckedSqlName(table);
    const std::string p = t + "_P_";
    const std::string n = std::to_string(position);
    // substring counts from 1, so position 1 reads the second character, while rows of the
    // permission table are compared with the position itself.
    const std::string c = std::to_string(position + 1);
    std::string postList;
    std::string exclusion;
    for (const std::string &post : posts)
    {
        const std::string literal = Quoted(post);
        postList += (postList.empty() ? "" : ",") + literal;
        // The parts are joined by AND, so one listed post is enough to shut the user out under
        // 'A'.
        exclusion += (exclusion.empty() ? "" : " AND ") + literal + " NOT IN(SELECT " + p + ".POSTID FROM " + p +
                     " WHERE " + p + ".PERMISSIONTYPE=" + n + " AND " + p + ".RECORDID=" + t + ".RUID)";
    }
    if (posts.empty())
    {
        // Without posts the list would be empty: the placeholder keeps POSTID IN(...) well formed,
        // and 1=1 says that no post shuts the user out.
        postList = "'_NOPOST_'";
        exclusion = "1=1";
    }
    const std::string character = "{fn substring(PERMISSIONTYPE," + c + ",1)}";
    const std::string listed = "RUID IN (SELECT RECORDID AS RUID FROM " + p + " WHERE " + p + ".PERMISSIONTYPE=" + n +
                               " AND POSTID IN(" + postList + "))";
    return "(" + character + " IS NULL) OR " + character + "=' ' OR (" + character +
           "='C' AND (CREATORID=" + Quoted(userID) + " OR " + listed + ")) OR (" + character + "='A' AND (" +
           exclusion + ")) OR (" + character + "='R' AND " + listed + ")";
}

} // namespace

// An expression on the filter replaces its entries; otherwise each usable entry adds one piece of
// text. The joined text reaches sql only at the end, so a Failure leaves sql empty, while a null
// filter or one without usable entries gives Success with an empty text.
std::int32_t CBase::BuildSqlCondition(CExtendData *filter, std::string &sql, CExtendData *flowParameters,
                                      CExtendData *localVariables, CDataDict *dictionary, CBase *runningFlow)
{
    sql.clear();
    if (filter == nullptr)
        return Success;
    std::int32_t type = 7;
    if (const RefPtr<CExtendData> expression = AdoptRef(filter->FindChild(kExpressionSection)))
    {
        // The designer's own condition text: taken as written.
        if (EvaluateExpression(expression.Get(), runningFlow, sql, type, nullptr, nullptr) == Failure)
        {
            sql.clear();
            return Failure;
        }
        return Success;
    }
    bool failed = false;
    std::string result;
    // Holds the connector of the last entry that gave text, because an entry's connector stands
    // between it and the next one. Entries A (Or), B (And) and C become "A OR B AND C"; the
    // connector of C goes unused.
    std::string connectorWord;
    try
    {
        for (int index = 0; index < filter->GetChildCount(); ++index)
        {
            const RefPtr<CExtendData> entryHeld = AdoptRef(filter->GetChildAt(index));
            CExtendData *entry = entryHeld.Get();
            if (entry == nullptr || entry->GetID() != condition::kFilterSection)
                continue;
            int connector = ConnectorAnd;
            entry->GetCharAsInt(condition::kConnector, connector, ConnectorAnd);
            int filterType = 1;
            entry->GetInt(kFilterType, filterType, 1);
            std::string left;
            std::string right;
            entry->GetString(kLeftBracket, left);
            entry->GetString(kRightBracket, right);
            left = CheckedSqlBrackets(left);
            right = CheckedSqlBrackets(right);
            std::string text;
            if (filterType == 1)
            {
                std::string value;
                if (EvaluateExpression(AdoptRef(entry->FindChild(kFieldValueSection)).Get(), runningFlow, value, type,
                                       nullptr, nullptr) == Failure)
                {
                    int errorAction = 0;
                    entry->GetCharAsInt(kErrorAction, errorAction, 0);
                    value.clear();
                    // With error action 0 the whole condition will fail, but the remaining entries
                    // are still worked through first. Any other action goes on with an empty
                    // value.
                    if (errorAction == 0)
                    {
                        failed = true;
                        continue;
                    }
                }
                std::string fieldName;
                entry->GetString(kFieldName, fieldName);
                const std::string field = CheckedSqlName(fieldName);
                char fieldType = 'C';
                // The dictionary's type wins over the one stored in the entry; it decides how the
                // value is quoted or checked. The lookup takes the name as written, the statement
                // only the checked one.
                CExtendData *record = dictionary != nullptr ? dictionary->FindFieldRecord(fieldName, 0) : nullptr;
                if (record != nullptr)
                    record->GetChar(kFieldType, fieldType, 'C');
                else
                    entry->GetChar(kFieldType, fieldType, 'C');
                int relation = RelationEqual;
                entry->GetCharAsInt(condition::kRelation, relation, RelationEqual);
                switch (relation)
                {
                case RelationContains:
                case RelationNotContains:
                case RelationBeginsWith:
                case RelationNotBeginsWith:
                case RelationEndsWith:
                case RelationNotEndsWith: {
                    const bool negated = relation == RelationNotContains || relation == RelationNotBeginsWith ||
                                         relation == RelationNotEndsWith;
                    const bool anyStart = relation != RelationBeginsWith && relation != RelationNotBeginsWith;
                    const bool anyEnd = relation != RelationEndsWith && relation != RelationNotEndsWith;
                    // For "ab", begins-with gives 'ab%', ends-with '%ab' and contains '%ab%'. The
                    // pattern is quoted as text whatever the field type.
                    const std::string pattern = LikePattern(value, anyStart ? "%" : "", anyEnd ? "%" : "");
                    text = left + field + (negated ? " NOT LIKE " : " LIKE ") + Quoted(pattern) + right;
                    break;
                }
                case 8:
                case 9:
                    text = left + field + (relation == 8 ? " IN (" : " NOT IN (") + ValueList(value, fieldType) + ")" +
                           right;
                    break;
                default:
                    text = left + field + " " + ComparisonOperator(relation) + " " + ValueLiteral(fieldType, value) +
                           right;
                    break;
                }
            }
            else if (filterType == 5 || filterType == 6 || filterType == 7 || filterType == 9)
            {
                const int position = filterType == 5 ? 0 : (filterType == 6 ? 1 : 2);
                std::string table;
                entry->GetString(kTableName, table);
                text = left + " " + PermissionText(GetParser(), position, table) + " " + right;
            }
            else if (filterType == 8)
            {
                // A condition text the designer wrote: taken as written, only its dangling connectors go.
                const RefPtr<CExtendData> expressionHeld = AdoptRef(entry->FindChild(kExpressionSection));
                CExtendData *expression = expressionHeld.Get();
                // Skipping here also leaves connectorWord alone, so the neighbours are joined as
                // if this entry were not there.
                if (expression == nullptr)
                    continue;
                std::string condition;
                EvaluateExpression(expression, runningFlow, condition, type, flowParameters, localVariables);
                if (condition.empty())
                {
                    // An empty condition becomes the value that leaves its neighbour unchanged:
                    // 1=1 beside AND, 1=0 beside OR. If the entry closes a bracket, the connector
                    // in front of it decides, otherwise the one after it. "(A=1 OR" followed by an
                    // empty entry with ")" gives "(A=1 OR 1=0)".
                    const bool neutralTrue = right.empty() ? connector == ConnectorAnd : connectorWord == "AND";
                    condition = neutralTrue ? "1=1" : "1=0";
                }
                else
                {
                    condition = WithoutDanglingConnectors(condition);
                }
                text = left + condition + right;
            }
            // Filter types without a branch above give no text and take no part in the joining.
            if (text.empty())
                continue;
            result = result.empty() ? text : result + " " + connectorWord + " " + text;
            connectorWord = connector == ConnectorOr ? "OR" : "AND";
        }
    }
    catch (const CThrow &error)
    {
        SetErrorMessage(error.GetErrorText());
        return Failure;
    }
    if (failed)
        return Failure;
    sql = result;
    return Success;
}
