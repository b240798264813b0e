/*
 * Builds the text of a WHERE condition from the filter's sections, without the word WHERE itself.
 * Each section gives a field, an operator code, a value, optional brackets and the logical
 * operator that links it to the section after it. Names and brackets go through checks and values
 * through SqlLiteral before they are joined to the text.
 */
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/SqlText.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Database/OdbcDatabase.h"

namespace
{

constexpr int kFilterId = 23005;
constexpr int kFieldNameId = 3010;
constexpr int kFieldTypeId = 3011;
constexpr int kFieldValueId = 3015;
constexpr int kRelativeOperatorId = 3031;
constexpr int kLogicalOperatorId = 3032;
constexpr int kLeftBracketId = 3033;
constexpr int kRightBracketId = 3034;

std::string OperatorText(int code)
{
    switch (code)
    {
    case 0:
        return "=";
    case 1:
        return ">";
    case 2:
        return ">=";
    case 3:
        return "<";
    case 4:
        return "<=";
    case 5:
        return "<>";
    // Codes 6, 61 and 63 give the same operator, as do 7, 62 and 64; the text returned does not
    // tell them apart.
    case 6:
    case 61:
    case 63:
        return "like";
    case 7:
    case 62:
    case 64:
        return "not like";
    case 10:
        return "AND";
    case 11:
        return "OR";
    default:
        return std::string();
    }
}

} // namespace

std::int32_t COdbcDatabase::BuildFilter(CExtendData *filter, std::string &text)
{
    text.clear();
    if (filter == nullptr)
        return 0;
    RefPtr<CExtendData> held = RefPtr<CExtendData>::Keep(filter);
    std::string joiner;
    CExtendDataArray conditions;
    filter->CollectChildren(kFilterId, conditions);
    for (const RefPtr<CExtendData> &condition : conditions)
    {
        std::string left, right, field, value;
        condition->GetString(kLeftBracketId, left);
        condition->GetString(kRightBracketId, right);
        condition->GetString(kFieldNameId, field);
        // The text is built in the caller's string, so after this throw it still holds the
        // conditions before the bad one.
        if (field.empty())
            throw CThrow(-1, "缺少记录过滤条件的字段名");
        CheckedSqlName(field);
        CheckedSqlBrackets(left);
        CheckedSqlBrackets(right);
        char type = 'C';
        condition->GetChar(kFieldTypeId, type, 'C');
        int code = 0;
        condition->GetCharAsInt(kRelativeOperatorId, code, 0);
        std::string op = OperatorText(code);
        condition->GetString(kFieldValueId, value);
        // An empty value cannot be compared as a literal: equality becomes IS NULL, codes 1, 5 and
        // 7 become IS NOT NULL, and other operators drop the condition.
        if (!value.empty())
            value = SqlLiteral(type, value);
        else if (code == 0)
        {
            op = "IS";
            value = "NULL";
        }
        else if (code == 1 || code == 5 || code == 7)
        {
            op = "IS NOT";
            value = "NULL";
        }
        else
            continue;
        if (text.empty())
            text = left + field + " " + op + " " + value + right;
        else
            text += " " + joiner + " " + left + field + " " + op + " " + value + right;
        int logical = 10;
        condition->GetCharAsInt(kLogicalOperatorId, logical, 10);
        // Kept for the next round: NAME with code 0, no value and logical 11, then AGE with code 5
        // and no value, give "NAME IS NULL OR AGE IS NOT NULL".
        joiner = OperatorText(logical);
    }
    return 0;
}
