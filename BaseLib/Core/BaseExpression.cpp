// Expressions and conditions of form designers, evaluated on the object whose calculators know the data
// sources. Numbers are 64-bit integers or doubles; overflow and division by zero are errors, never wrapped
// values.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/ExpressionArithmetic.h"
#include "BaseLib/Core/ExpressionControl.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataCondition.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/Throw.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{

constexpr int kFieldProperty = 23009;
constexpr int kExpressionSection = 23030;
constexpr int kControlStructSection = 25260;
constexpr int kConditionSection = 25020;
constexpr int kConditionItemSection = 25021;
constexpr int kFieldValueSection = 23002;
constexpr int kParameterType = 3040;
constexpr int kValueMode = 3027;
constexpr int kArithmeticOperator = 3038;
constexpr int kFilterType = 3200;
constexpr int kPostPermissionType = 5361;

constexpr int kTypeString = 7;
constexpr int kTypeInt4 = 4;
constexpr int kTypeReal4 = 5;
// Start value for an item's type and its declared type. It marks "not told yet", so
// EvaluateExpression can fall back on the type of the items before it.
constexpr int kTypeUndecided = 99;

// A parsed operand. Arithmetic stays in integer only while both operands have real false;
// otherwise both sides use value, which ReadNumber fills for integers too. For a real, integer is
// 0 and carries no meaning.
struct Number
{
    bool real = false;
    std::int64_t integer = 0;
    double value = 0;
};

// Up to 18 digits after an optional '-', the form flows mostly hold: no overflow is possible.
bool ReadShortInteger(const std::string &text, std::int64_t &value)
{
    const char *at = text.data();
    const char *end = at + text.size();
    const bool negative = at != end && *at == '-';
    if (negative)
        ++at;
    // A lone "-" is refused here. Longer digit strings, blanks and a leading '+' are refused too,
    // and ReadNumber then gives them to strtoll.
    if (at == end || end - at > 18)
        return false;
    std::int64_t number = 0;
    for (; at != end; ++at)
    {
        if (*at < '0' || *at > '9')
            return false;
        number = number * 10 + (*at - '0');
    }
    value = negative ? -number : number;
    return true;
}

// Read as the designers' "%d" and "%f" read: leading blanks and a sign, then as much of a number as the
// text starts with ("12abc" is 12); a text with a '.' is a real. A text that starts with no number, or
// whose number does not fit, is no number.
bool ReadNumber(const std::string &text, Number &number)
{
    if (text.empty())
        return false;
    // Plain short integers skip the C library; the result is the same as strtoll would give.
    if (std::int64_t value = 0; ReadShortInteger(text, value))
    {
        number = {false, value, static_cast<double>(value)};
        return true;
    }
    char *end = nullptr;
    // strtoll and strtod set errno on a range error but never clear it, so a value left by an
    // earlier call would make a good number look out of range.
    errno = 0;
    // A '.' anywhere in the text selects the real branch, not only one inside the number. "1e3"
    // has none and reads as the integer 1, while "1.5e3" reads as 1500.
    if (text.find('.') == std::string::npos)
    {
        const long long value = std::strtoll(text.c_str(), &end, 10);
        if (errno != 0 || end == text.c_str())
            return false;
        number = {false, value, static_cast<double>(value)};
        return true;
    }
    const double value = std::strtod(text.c_str(), &end);
    // The finite test is needed besides errno: strtod accepts a text such as "inf." as infinity
    // without reporting a range error.
    if (errno != 0 || end == text.c_str() || !std::isfinite(value))
        return false;
    number = {true, 0, value};
    return true;
}

// For the operators that insist on numbers. Add does not use it, because there an unreadable
// operand is passed over instead of raising an error.
Number NumberOrThrow(const std::string &text)
{
    Number number;
    if (!ReadNumber(text, number))
        throw CThrow(-1, "不能将 " + text + " 转换成数值进行计算");
    return number;
}

// Compares the text only, so "0.0" and "00" are not caught here and go on to be parsed. An empty
// operand counts as zero.
bool IsEmptyOrZero(const std::string &text)
{
    return text.empty() || text == "0";
}

bool IsNumericType(int type)
{
    return IsNumericExpressionType(type);
}

[[noreturn]] void ThrowOverflow()
{
    throw CThrow(-1, "计算结果超出数值范围");
}

std::string FormatInteger(std::int64_t value)
{
    return std::to_string(value);
}

void AssignInteger(std::string &text, std::int64_t value)
{
    // The longest value, "-9223372036854775808", takes 20 characters, so to_chars cannot run out
    // of room. It writes no terminator, hence the assignment up to written.ptr.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    text.assign(digits, written.ptr);
}

// Up to 15 significant digits without exponent form; trailing zeros and point removed.
std::string FormatReal(double value)
{
    // A double that overflows becomes infinity instead of failing, so this check gives real
    // arithmetic the same error as integer overflow.
    if (!std::isfinite(value))
        ThrowOverflow();
    char buffer[64];
    // "%.15g" turns to exponent form once the decimal exponent reaches 15, so values from 1e15 up
    // are written as whole digits with "%.0f".
    if (std::fabs(value) < 1e15)
        std::snprintf(buffer, sizeof buffer, "%.15g", value);
    else
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
    std::string text = buffer;
    // Small values still come out with an exponent: 0.00001 prints as "1e-05", is printed again as
    // "0.000010000000000" and trimmed below to "0.00001". Anything that rounds to nothing in 15
    // decimals ends as "0".
    if (text.find('e') != std::string::npos)
    {
        std::snprintf(buffer, sizeof buffer, "%.15f", value);
        text = buffer;
    }
    // Zeros may be trimmed only behind a point; without this test "100" would become "1".
    if (text.find('.') != std::string::npos)
    {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // Negative zero, or a tiny negative value trimmed away above, must not keep its sign, since
    // IsEmptyOrZero knows only "0".
    if (text == "-0")
        text = "0";
    return text;
}

// Takes the type from the formatted text, so a real result that comes out whole counts as an
// integer from then on: 1.5 * 2 gives "3", and dividing that by 2 gives 1.
int RealType(const std::string &text)
{
    return text.find('.') == std::string::npos ? kTypeInt4 : kTypeReal4;
}

// The right operand's type decides between joining texts and adding numbers. In the numeric case
// an unreadable right side leaves left as it is, and an unreadable or empty left side is replaced
// by right: "" + "5" is "5", "12abc" + "3" is "15". The result type is left to the caller.
void Add(std::string &left, const std::string &right, int rightType)
{
    if (!IsNumericType(rightType))
    {
        left += right;
        return;
    }
    Number b;
    if (!ReadNumber(right, b))
        return;
    Number a;
    if (!ReadNumber(left, a))
    {
        left = right;
        return;
    }
    if (!a.real && !b.real)
    {
        std::int64_t sum = 0;
        if (__builtin_add_overflow(a.integer, b.integer, &sum))
            ThrowOverflow();
        AssignInteger(left, sum);
        return;
    }
    left = FormatReal(a.value + b.value);
}

void Multiply(std::string &left, int &type, const std::string &right)
{
    // The real type set here remains when a zero or empty operand ends the method early. Such an
    // operand gives "0" before the other one is parsed, so text times "0" raises no error.
    type = kTypeReal4;
    if (IsEmptyOrZero(left) || IsEmptyOrZero(right))
    {
        left = "0";
        return;
    }
    const Number a = NumberOrThrow(left);
    const Number b = NumberOrThrow(right);
    if (!a.real && !b.real)
    {
        std::int64_t product = 0;
        if (__builtin_mul_overflow(a.integer, b.integer, &product))
            ThrowOverflow();
        left = FormatInteger(product);
        type = kTypeInt4;
        return;
    }
    left = FormatReal(a.value * b.value);
    type = RealType(left);
}

void Subtract(std::string &left, int &type, const std::string &right)
{
    type = kTypeReal4;
    // An empty or zero left side makes this a negation: "" - "5" gives "-5".
    if (IsEmptyOrZero(left))
    {
        if (IsEmptyOrZero(right))
        {
            left = "0";
            return;
        }
        const Number b = NumberOrThrow(right);
        if (!b.real)
        {
            // The smallest 64-bit integer has no positive counterpart, so negating it would
            // overflow.
            if (b.integer == std::numeric_limits<std::int64_t>::min())
                ThrowOverflow();
            left = FormatInteger(-b.integer);
            type = kTypeInt4;
            return;
        }
        left = FormatReal(-b.value);
        type = RealType(left);
        return;
    }
    // Subtracting nothing keeps the left text exactly as written and does not check that it is a
    // number; only the type changes, to real.
    if (IsEmptyOrZero(right))
        return;
    const Number a = NumberOrThrow(left);
    const Number b = NumberOrThrow(right);
    if (!a.real && !b.real)
    {
        std::int64_t difference = 0;
        if (__builtin_sub_overflow(a.integer, b.integer, &difference))
            ThrowOverflow();
        AssignInteger(left, difference);
        type = kTypeInt4;
        return;
    }
    left = FormatReal(a.value - b.value);
    type = RealType(left);
}

void Divide(std::string &left, int &type, const std::string &right)
{
    type = kTypeReal4;
    // Tested before the divisor, so zero divided by zero is "0" and not an error.
    if (IsEmptyOrZero(left))
    {
        left = "0";
        return;
    }
    const CThrow divisionByZero(-1, "除数中不能出现0，将导致运算溢出");
    if (IsEmptyOrZero(right))
        throw divisionByZero;
    const Number a = NumberOrThrow(left);
    const Number b = NumberOrThrow(right);
    // Catches zeros that IsEmptyOrZero lets through, such as "0.0" or "00". It works for integers
    // as well, because value is filled for both kinds.
    if (b.value == 0)
        throw divisionByZero;
    if (!a.real && !b.real)
    {
        // The one integer quotient that does not fit in 64 bits.
        if (a.integer == std::numeric_limits<std::int64_t>::min() && b.integer == -1)
            ThrowOverflow();
        // Two integers divide as integers, cut towards zero: 7 / 2 is 3 and -7 / 2 is -3. With
        // "7.0" as the left text the real branch gives "3.5".
        left = FormatInteger(a.integer / b.integer);
        type = kTypeInt4;
        return;
    }
    left = FormatReal(a.value / b.value);
    type = RealType(left);
}

// Applies one operator to the running result in left. An unknown operator drops the right operand
// and leaves left and type unchanged.
void Combine(char op, std::string &left, int &type, const std::string &right, int rightType)
{
    switch (op)
    {
    case '+':
        Add(left, right, rightType);
        break;
    case '*':
        Multiply(left, type, right);
        break;
    case '-':
        Subtract(left, type, right);
        break;
    case '/':
        Divide(left, type, right);
        break;
    default:
        break;
    }
}

// The operator stored on an item joins it to the item after it, not to the one before. A missing
// or zero operator means '+'.
char ItemOperator(CExtendData *item)
{
    char op = '+';
    if (AdoptRef(item->FindChild(kArithmeticOperator)).Get() != nullptr)
        item->GetChar(kArithmeticOperator, op, '+');
    return op == '\0' ? '+' : op;
}

bool RelationHolds(int relation, int comparison, bool &known)
{
    return ExpressionRelationHolds(relation, comparison, known);
}

// Compares instead of subtracting, because the difference of two 64-bit integers can overflow.
template <typename T> int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// 1 or 0 when both texts are numbers, -2 when a numeric comparison is impossible.
int CompareOperands(const std::string &left, int leftType, const std::string &right, int rightType, int &comparison)
{
    // One numeric type is enough to ask for a numeric comparison, and then both texts must read as
    // numbers: "abc" against a numeric "5" gives -2 and leaves comparison unset.
    if (!IsNumericType(leftType) && !IsNumericType(rightType))
    {
        comparison = CompareNoCase(left, right);
        return 0;
    }
    Number a;
    Number b;
    if (!ReadNumber(left, a) || !ReadNumber(right, b))
        return -2;
    // Two integers are compared as integers, since doubles cannot tell neighbouring values apart
    // above 2^53.
    comparison = (!a.real && !b.real) ? Order(a.integer, b.integer) : Order(a.value, b.value);
    return 0;
}

// Looks through the direct entries only and evaluates none of them, so it works without a parser.
bool HasPostPermission(CExtendData *condition)
{
    for (int index = 0; index < condition->GetChildCount(); ++index)
    {
        const RefPtr<CExtendData> entryHeld = AdoptRef(condition->GetChildAt(index));
        CExtendData *entry = entryHeld.Get();
        if (entry == nullptr || entry->GetID() != kConditionItemSection)
            continue;
        int filterType = 1;
        entry->GetInt(kFilterType, filterType, 1);
        if (filterType == 2)
            return true;
    }
    return false;
}

// Splits the list at each separator and compares every part, ignoring case, with the user's posts.
// Parts are compared as they stand, without trimming blanks. Without desktop information nobody
// holds a post.
bool UserHoldsOneOf(CParser *parser, const std::string &postList)
{
    CDesktopInfo *desktop = parser->GetDesktopInfo();
    if (desktop == nullptr)
        return false;
    static const std::string separator = "、";
    std::size_t start = 0;
    // After the last part start lies beyond the size by the separator's length, which ends the
    // loop. Because the separator takes several bytes, the step must be its size and not 1.
    while (start <= postList.size())
    {
        std::size_t end = postList.find(separator, start);
        if (end == std::string::npos)
            end = postList.size();
        const std::string part = postList.substr(start, end - start);
        for (const std::string &post : desktop->GetPostIDs())
            if (EqualsNoCase(part, post))
                return true;
        start = end + separator.size();
    }
    return false;
}

} // namespace

void CombineExpressionValues(char op, std::string &left, int &type, const std::string &right, int rightType)
{
    Combine(op, left, type, right, rightType);
}

int CompareExpressionOperands(const std::string &left, int leftType, const std::string &right, int rightType,
                              int &comparison)
{
    return CompareOperands(left, leftType, right, rightType, comparison);
}

// Integer counterpart of Combine, which avoids going through texts. It returns false only for '+'
// with a right type that is not numeric; left is then untouched and the caller has to join the
// texts itself. Both ways must stay in step, including the types they set.
bool CombineOtherExpressionIntegers(char op, std::int64_t &left, int &type, std::int64_t right, int rightType)
{
    // Each case gives what the text rules give for the two integers' decimal texts.
    switch (op)
    {
    case '+':
        if (!IsNumericType(rightType))
            return false;
        // The builtin stores the wrapped sum in left even when it reports overflow, so left is of
        // no use once the error has been raised. The same goes for the product and the difference
        // below.
        if (__builtin_add_overflow(left, right, &left))
            ThrowOverflow();
        return true;
    case '*':
        type = kTypeReal4;
        // A zero product keeps the real type, as in Multiply.
        if (left == 0 || right == 0)
        {
            left = 0;
            return true;
        }
        if (__builtin_mul_overflow(left, right, &left))
            ThrowOverflow();
        type = kTypeInt4;
        return true;
    case '-':
        type = kTypeReal4;
        if (left == 0)
        {
            if (right == 0)
                return true;
            if (right == std::numeric_limits<std::int64_t>::min())
                ThrowOverflow();
            left = -right;
            type = kTypeInt4;
            return true;
        }
        if (right == 0)
            return true;
        if (__builtin_sub_overflow(left, right, &left))
            ThrowOverflow();
        type = kTypeInt4;
        return true;
    case '/':
        type = kTypeReal4;
        // As in Divide, a zero left side wins over a zero divisor.
        if (left == 0)
            return true;
        if (right == 0)
            throw CThrow(-1, "除数中不能出现0，将导致运算溢出");
        if (left == std::numeric_limits<std::int64_t>::min() && right == -1)
            ThrowOverflow();
        left /= right;
        type = kTypeInt4;
        return true;
    default:
        return true;
    }
}

// Folds the items strictly from left to right, with no operator precedence: 2 + 3 * 4 gives 20. A
// nested expression section is evaluated first and so acts as a pair of brackets. text and
// valueType are written only when the end is reached, so a failure or a raised answer leaves the
// caller's values alone.
std::int32_t CBase::EvaluateExpression(CExtendData *expression, CBase *runningFlow, std::string &text,
                                       std::int32_t &valueType, CExtendData *flowParameters,
                                       CExtendData *localVariables)
{
    if (expression == nullptr)
        return Failure;
    try
    {
        std::int32_t status = Success;
        std::string result;
        std::int32_t resultType = kTypeString;
        char pending = '+';
        bool first = true;
        CExpressionControl control(*this, runningFlow, flowParameters, localVariables);
        for (int index = 0; index < expression->GetChildCount(); ++index)
        {
            const RefPtr<CExtendData> childHeld = AdoptRef(expression->GetChildAt(index));
            CExtendData *child = childHeld.Get();
            if (child == nullptr || !child->IsSection())
                continue;
            std::string itemText;
            std::int32_t itemType = kTypeUndecided;
            int declaredType = kTypeUndecided;
            child->GetCharAsInt(kValueMode, declaredType, kTypeUndecided);
            switch (child->GetID())
            {
            case kFieldProperty: {
                char sourceKind = '0';
                child->GetChar(kParameterType, sourceKind, '0');
                CalcExpressionItem(sourceKind, runningFlow, child, itemText, itemType, flowParameters, localVariables);
                break;
            }
            case kExpressionSection:
                if (EvaluateExpression(AdoptRef(child->FindChild(kExpressionSection)).Get(), runningFlow, itemText,
                                       itemType, flowParameters, localVariables) == Failure)
                    return Failure;
                break;
            case kControlStructSection:
                // When no branch is chosen the item still takes part, as an empty text; after a
                // '*' that makes the result "0".
                if (const RefPtr<CExtendData> chosen = control.Choose(child, status))
                {
                    if (EvaluateExpression(AdoptRef(chosen->FindChild(kExpressionSection)).Get(), runningFlow, itemText,
                                           itemType, flowParameters, localVariables) == Failure)
                        return Failure;
                }
                break;
            default:
                // Skipped sections leave pending alone, so the operator of the item before them
                // joins the next item that counts.
                continue;
            }
            // An item without a type of its own takes the type of the result so far, otherwise it
            // sets it. A declared type overrides both and is what Combine sees: "3" + "5" gives
            // "8" when the second item is declared numeric, even if its own type is a string.
            if (itemType == kTypeUndecided)
                itemType = resultType;
            else
                resultType = itemType;
            if (declaredType == kTypeUndecided)
                declaredType = itemType;
            else
                resultType = declaredType;
            // The first item is copied, not combined with the empty result: Add would drop a text
            // of numeric type that does not read as a number.
            if (first)
                result = itemText;
            else
                Combine(pending, result, resultType, itemText, declaredType);
            first = false;
            // Must follow Combine, which still needs the operator of the previous item.
            pending = ItemOperator(child);
        }
        text = result;
        valueType = resultType;
        return status;
    }
    catch (const CThrow &error)
    {
        SetErrorMessage(error.GetErrorText());
        return Failure;
    }
    catch (std::int32_t answer)
    {
        return answer;
    }
}

// The return value tells only whether evaluation worked; the outcome is in result, 0 when the
// condition holds and -1 when it does not. A null condition holds.
std::int32_t CBase::EvaluateCondition(CExtendData *condition, std::int32_t &result, CExtendData *flowParameters,
                                      CExtendData *localVariables, CBase *runningFlow)
{
    result = 0;
    if (condition == nullptr)
        return Success;
    CParser *parser = GetParser();
    if (parser == nullptr)
    {
        // Without the user's posts a post test cannot be decided; it denies rather than allows.
        if (HasPostPermission(condition))
            result = -1;
        return Success;
    }
    bool failed = false;
    for (int index = 0; index < condition->GetChildCount(); ++index)
    {
        const RefPtr<CExtendData> entryHeld = AdoptRef(condition->GetChildAt(index));
        CExtendData *entry = entryHeld.Get();
        if (entry == nullptr)
            continue;
        int connector = ConnectorAnd;
        if (entry->GetID() == kConditionItemSection)
        {
            int filterType = 1;
            entry->GetInt(kFilterType, filterType, 1);
            if (filterType == 1)
            {
                std::string left;
                std::string right;
                std::int32_t leftType = kTypeString;
                std::int32_t rightType = kTypeString;
                failed = EvaluateExpression(AdoptRef(entry->FindChild(kFieldProperty)).Get(), runningFlow, left,
                                            leftType, flowParameters, localVariables) == Failure ||
                         EvaluateExpression(AdoptRef(entry->FindChild(kFieldValueSection)).Get(), runningFlow, right,
                                            rightType, flowParameters, localVariables) == Failure;
                int comparison = 0;
                // result is written only when the operands can be compared and the relation is
                // known. Otherwise it keeps the outcome of the entries before, or the initial 0.
                if (!failed && CompareOperands(left, leftType, right, rightType, comparison) == 0)
                {
                    int relation = RelationEqual;
                    entry->GetCharAsInt(condition::kRelation, relation, RelationEqual);
                    bool known = false;
                    const bool holds = RelationHolds(relation, comparison, known);
                    if (known)
                        result = holds ? 0 : -1;
                }
            }
            else if (filterType == 2)
            {
                char permissionType = 'A';
                entry->GetChar(kPostPermissionType, permissionType, 'A');
                if (permissionType == 'A' || permissionType == 'a')
                {
                    // Denied until a match is found, so an empty list or an evaluation that does
                    // not end in Success also denies. The list is evaluated without flow
                    // parameters and local variables.
                    result = -1;
                    std::string posts;
                    std::int32_t postsType = kTypeString;
                    if (EvaluateExpression(AdoptRef(entry->FindChild(kExpressionSection)).Get(), runningFlow, posts,
                                           postsType, nullptr, nullptr) == Success &&
                        !posts.empty() && UserHoldsOneOf(parser, posts))
                        result = 0;
                }
            }
            entry->GetCharAsInt(condition::kConnector, connector, ConnectorAnd);
        }
        else if (entry->GetID() == kConditionSection)
        {
            entry->GetCharAsInt(condition::kConnector, connector, ConnectorAnd);
        }
        else
        {
            continue;
        }
        if (failed)
            break;
        // Entries are decided in order and the first decisive one ends the loop: a true entry
        // followed by "or", or a false one not followed by "or". In "A and B or C" a false A
        // therefore gives -1 without looking at B or C.
        if (result == 0 && connector == ConnectorOr)
            break;
        if (result != 0 && connector != ConnectorOr)
            break;
    }
    return failed ? Failure : Success;
}
