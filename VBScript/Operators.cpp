/*
 * Implements the script's operators on Values. Operands are dereferenced and, for most operators,
 * reduced by Plain to simple values; Null is then handled before any conversion. Arithmetic picks
 * a result type from the higher operand rank, and FromRank widens it when the number doesn't fit.
 * Relate and ValuesEqual both rest on Compare but treat Null differently. The logical operators
 * work on 32-bit patterns from ReadLogical, and MakeLogical turns the bits back into a Boolean or
 * a Long.
 */
#include "VBScript/Operators.h"

#include "VBScript/Convert.h"
#include "VBScript/Errors.h"

#include <cmath>
#include <limits>

namespace vbs
{

namespace
{
// Numeric ranks used for promotion.
enum Rank
{
    // The order matters: the higher rank of two operands wins, and tests such as "<= rInteger"
    // depend on it. Currency stands above Double, so their sum is Currency, and Date stands above
    // all.
    rByte,
    rInteger,
    rLong,
    rSingle,
    rDouble,
    rCurrency,
    rDate,
};

// Follows a reference first, so the object and array tests see the real value. An object is
// replaced by its primitive value; an array can't be an operand.
Value Plain(const Value &value)
{
    const Value &v = value.Deref();
    if (v.IsObject())
        return ToPrimitive(v);
    if (v.IsArray())
        Throw(err::TypeMismatch);
    return v;
}

// Empty and Boolean count as Integer. Null would end up as Double in the default case, so callers
// deal with Null before they ask for a rank.
Rank RankOf(const Value &v)
{
    switch (v.Type())
    {
    case vtByte:
        return rByte;
    case vtEmpty:
    case vtBoolean:
    case vtInteger:
        return rInteger;
    case vtLong:
    case vtError:
        return rLong;
    case vtSingle:
        return rSingle;
    case vtCurrency:
        return rCurrency;
    case vtDate:
        return rDate;
    default:
        return rDouble; // texts are read as Double
    }
}

// The whole-number ranks fall through to the next wider type until the value fits: 300 at Byte
// rank becomes an Integer, 40000 at Integer rank a Long, and 3000000000 a Double.
Value FromRank(Rank rank, double value)
{
    switch (rank)
    {
    case rByte:
        if (value >= 0 && value <= 255)
            return Value::Byte(static_cast<std::uint8_t>(value));
        [[fallthrough]];
    case rInteger:
        if (value >= -32768 && value <= 32767)
            return Value::Integer(static_cast<std::int16_t>(value));
        [[fallthrough]];
    case rLong:
        if (value >= -2147483648.0 && value <= 2147483647.0)
            return Value::Long(static_cast<std::int32_t>(value));
        return Value::Double(value);
    case rSingle:
        if (std::fabs(value) <= std::numeric_limits<float>::max() || !std::isfinite(value))
            return Value::Single(static_cast<float>(value));
        return Value::Double(value);
    case rCurrency:
        // Written as a negated "less than" so that NaN is rejected too. The limit keeps the scaled
        // value below the 64-bit maximum of about 9.22e18.
        if (!(std::fabs(value) < 9.2e14))
            Throw(err::Overflow);
        // Currency is an integer count of ten-thousandths: 1.5 is stored as 15000.
        return Value::Currency(static_cast<std::int64_t>(std::nearbyint(value * 10000.0)));
    case rDate:
        return Value::Date(value);
    default:
        if (!std::isfinite(value))
            Throw(err::Overflow);
        return Value::Double(value);
    }
}

// Boolean and Empty are left out on purpose of the type test, so they take the general path
// through Arithmetic. Expects dereferenced values.
bool BothIntegral(const Value &a, const Value &b)
{
    auto integral = [](VarType t) { return t == vtInteger || t == vtLong || t == vtByte; };
    return integral(a.Type()) && integral(b.Type());
}

// Calculates in Double and lets the higher rank choose the result type. dateResult says whether a
// Date operand makes the result a Date: true for sums and differences, false for products, which
// become Double.
template <typename Op> Value Arithmetic(const Value &left, const Value &right, Op op, bool dateResult)
{
    Value a = Plain(left), b = Plain(right);
    if (a.IsNull() || b.IsNull())
        return Value::Null();
    Rank ra = RankOf(a), rb = RankOf(b);
    Rank rank = ra > rb ? ra : rb;
    if (a.IsEmpty() && b.IsEmpty())
        rank = rInteger;
    if (rank == rDate && !dateResult)
        rank = rDouble;
    if ((a.Type() == vtBoolean && b.Type() == vtBoolean))
        rank = rInteger;
    double result = op(ToDouble(a), ToDouble(b));
    return FromRank(rank, result);
}
} // namespace

Value Add(const Value &left, const Value &right)
{
    const Value &a = left.Deref(), &b = right.Deref();
    if (BothIntegral(a, b))
    {
        // Added in 64 bits, so two Longs can't overflow before the range is checked: 2147483647 +
        // 1 comes out as a Double.
        std::int64_t sum = static_cast<std::int64_t>(a.AsInt()) + b.AsInt();
        Rank rank = std::max(RankOf(a), RankOf(b));
        // A Long operand keeps a small sum Long, while two Integers move up only when needed:
        // 30000 + 10000 is a Long.
        if (rank == rLong || sum < -32768 || sum > 32767)
            return sum >= INT32_MIN && sum <= INT32_MAX ? Value::Long(static_cast<std::int32_t>(sum))
                                                        : Value::Double(static_cast<double>(sum));
        return FromRank(rank, static_cast<double>(sum));
    }
    // Reduced before the text tests, so an object whose primitive value is a text is joined like a
    // text.
    Value pa = Plain(a), pb = Plain(b);
    // Two texts are joined even if both look like numbers: "1" + "2" is "12". A text beside a
    // number goes on to Arithmetic instead, so "1" + 2 is the Double 3.
    if (pa.IsString() && pb.IsString())
        return Concatenate(pa, pb);
    if (pa.IsString() && pb.IsEmpty())
        return pa;
    if (pb.IsString() && pa.IsEmpty())
        return pb;
    return Arithmetic(pa, pb, [](double x, double y) { return x + y; }, true);
}

Value Subtract(const Value &left, const Value &right)
{
    const Value &a = left.Deref(), &b = right.Deref();
    if (BothIntegral(a, b))
    {
        std::int64_t diff = static_cast<std::int64_t>(a.AsInt()) - b.AsInt();
        Rank rank = std::max(RankOf(a), RankOf(b));
        // Two Bytes can have a negative difference, which no Byte holds: 3 - 5 is the Integer -2.
        if (rank == rByte && diff < 0)
            rank = rInteger;
        if (rank == rLong || diff < -32768 || diff > 32767)
            return diff >= INT32_MIN && diff <= INT32_MAX ? Value::Long(static_cast<std::int32_t>(diff))
                                                          : Value::Double(static_cast<double>(diff));
        return FromRank(rank, static_cast<double>(diff));
    }
    Value pa = Plain(a), pb = Plain(b);
    // The distance between two dates is a plain number of days; a Date less a number stays a Date.
    if (pa.Type() == vtDate && pb.Type() == vtDate)
        return Value::Double(pa.AsReal() - pb.AsReal());
    return Arithmetic(pa, pb, [](double x, double y) { return x - y; }, true);
}

// Has no integer path of its own. The product is formed in Double and FromRank widens it: the
// Integers 300 * 200 give the Long 60000.
Value Multiply(const Value &a, const Value &b)
{
    return Arithmetic(a, b, [](double x, double y) { return x * y; }, false);
}

Value Divide(const Value &left, const Value &right)
{
    Value a = Plain(left), b = Plain(right);
    if (a.IsNull() || b.IsNull())
        return Value::Null();
    double x = ToDouble(a), y = ToDouble(b);
    // 0 / 0 is reported as Overflow, any other number over 0 as DivisionByZero.
    if (y == 0)
        Throw(x == 0 ? err::Overflow : err::DivisionByZero);
    // The result is Single only if one side is Single and the other doesn't rank above it;
    // otherwise it is Double, even for 6 / 2.
    Rank ra = RankOf(a), rb = RankOf(b);
    if ((ra == rSingle && rb <= rSingle) || (rb == rSingle && ra <= rSingle))
        return Value::Single(static_cast<float>(x / y));
    double result = x / y;
    if (!std::isfinite(result))
        Throw(err::Overflow);
    return Value::Double(result);
}

namespace
{
Value IntegerResult(const Value &a, const Value &b, std::int64_t result)
{
    bool small = RankOf(a) <= rInteger && RankOf(b) <= rInteger;
    if (RankOf(a) == rByte && RankOf(b) == rByte)
        return Value::Byte(static_cast<std::uint8_t>(result));
    if (small && result >= -32768 && result <= 32767)
        return Value::Integer(static_cast<std::int16_t>(result));
    return Value::Long(static_cast<std::int32_t>(result));
}
} // namespace

Value IntegerDivide(const Value &left, const Value &right)
{
    Value a = Plain(left), b = Plain(right);
    if (a.IsNull() || b.IsNull())
        return Value::Null();
    std::int64_t x = ToLong(a), y = ToLong(b);
    if (y == 0)
        Throw(err::DivisionByZero);
    return IntegerResult(a, b, x / y);
}

Value Modulo(const Value &left, const Value &right)
{
    Value a = Plain(left), b = Plain(right);
    if (a.IsNull() || b.IsNull())
        return Value::Null();
    std::int64_t x = ToLong(a), y = ToLong(b);
    if (y == 0)
        Throw(err::DivisionByZero);
    // The remainder takes the sign of the left side: -7 Mod 3 is -1, 7 Mod -3 is 1.
    return IntegerResult(a, b, x % y);
}

Value Power(const Value &left, const Value &right)
{
    Value a = Plain(left), b = Plain(right);
    if (a.IsNull() || b.IsNull())
        return Value::Null();
    double x = ToDouble(a), y = ToDouble(b);
    // A negative base with a fractional exponent has no real result. pow would return NaN, which
    // the check below would report as Overflow.
    if (x < 0 && y != std::trunc(y))
        Throw(err::InvalidCall);
    double result = std::pow(x, y);
    // 0 ^ -1 gives infinity and counts as a division by zero; 10 ^ 400 is an Overflow.
    if (!std::isfinite(result))
        Throw(x == 0 ? err::DivisionByZero : err::Overflow);
    return Value::Double(result);
}

// Null counts as an empty text beside another value; only Null & Null stays Null. Operands don't
// pass through Plain, so ToText converts whatever isn't a text.
Value Concatenate(const Value &left, const Value &right)
{
    const Value &a = left.Deref(), &b = right.Deref();
    if (a.IsNull() && b.IsNull())
        return Value::Null();
    if (a.IsString() && b.IsString())
    {
        // With nothing to add from one side, the other operand is returned as it is and no new
        // text is built.
        if (!b.SharedString())
            return a;
        if (!a.SharedString())
            return b;
        std::u16string text;
        text.reserve(a.Text().size() + b.Text().size());
        text.append(a.Text());
        text.append(b.Text());
        return Value::Text(std::move(text));
    }
    std::u16string text = a.IsNull() ? std::u16string() : ToText(a);
    text += b.IsNull() ? std::u16string() : ToText(b);
    return Value::Text(std::move(text));
}

Value Negate(const Value &input)
{
    Value a = Plain(input);
    switch (a.Type())
    {
    case vtNull:
        return a;
    case vtEmpty:
        return Value::Integer(0);
    case vtByte:
    case vtBoolean:
    case vtInteger:
        // The lowest value of a type has no positive counterpart in it, so -32768 moves up to
        // Long, and the lowest Long below moves up to Double. Negating that Long in place would
        // overflow a signed int.
        return a.AsInt() == -32768 ? Value::Long(32768) : Value::Integer(static_cast<std::int16_t>(-a.AsInt()));
    case vtLong:
        return a.AsInt() == INT32_MIN ? Value::Double(2147483648.0) : Value::Long(-a.AsInt());
    case vtSingle:
        return Value::Single(static_cast<float>(-a.AsReal()));
    case vtCurrency:
        return Value::Currency(-a.AsCurrency());
    case vtDate:
        return Value::Date(-a.AsReal());
    default:
        return Value::Double(-ToDouble(a));
    }
}

namespace
{
// Leaves out a Single against a Long: rounding the Long to float could make different numbers
// equal, as with 16777217 and 16777216.
bool SingleAgainstReal(const Value &a, const Value &b)
{
    auto real = [](const Value &v) { return v.Type() == vtSingle || v.Type() == vtDouble; };
    return (a.Type() == vtSingle || b.Type() == vtSingle) && real(a) && real(b);
}
} // namespace

// Only the sign of the result has a meaning. Null has no place in this order, so Relate and
// ValuesEqual test for it before they call.
int Compare(const Value &left, const Value &right, bool ignoreCase)
{
    Value a = Plain(left), b = Plain(right);
    bool sa = a.IsString(), sb = b.IsString();
    // Two texts are compared as texts even if they hold numbers, so "10" sorts before "9".
    if (sa && sb)
        return CompareText(a.Text(), b.Text(), ignoreCase);
    if (sa || sb)
    {
        const Value &text = sa ? a : b;
        const Value &other = sa ? b : a;
        if (other.IsEmpty())
            return sa ? CompareText(text.Text(), u"", ignoreCase) : CompareText(u"", text.Text(), ignoreCase);
        double number;
        if (!ParseNumber(text.Text(), number))
            return sa ? 1 : -1; // a number sorts before a text that is not one
        // x stays the left side and y the right, whichever of them was the text: "10" against 9
        // gives 1.
        double x = sa ? number : ToDouble(a), y = sa ? ToDouble(b) : number;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (BothIntegral(a, b))
        return a.AsInt() < b.AsInt() ? -1 : (a.AsInt() > b.AsInt() ? 1 : 0);
    double x = ToDouble(a), y = ToDouble(b);
    if (SingleAgainstReal(a, b))
    {
        // A Single meets a Double at the Single's precision, so CSng(0.1) = 0.1 holds.
        float fx = static_cast<float>(x), fy = static_cast<float>(y);
        return fx < fy ? -1 : (fx > fy ? 1 : 0);
    }
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Null on either side makes the answer Null, neither True nor False, even for Null = Null.
Value Relate(Relation relation, const Value &left, const Value &right)
{
    const Value &a = left.Deref(), &b = right.Deref();
    if (a.IsNull() || b.IsNull())
        return Value::Null();
    int c = Compare(a, b);
    switch (relation)
    {
    case Relation::Equal:
        return Value::Boolean(c == 0);
    case Relation::NotEqual:
        return Value::Boolean(c != 0);
    case Relation::Less:
        return Value::Boolean(c < 0);
    case Relation::Greater:
        return Value::Boolean(c > 0);
    case Relation::LessEqual:
        return Value::Boolean(c <= 0);
    default:
        return Value::Boolean(c >= 0);
    }
}

namespace
{
// Operands of the logical operators: Booleans stay Booleans, everything else is a Long bit pattern.
struct Logical
{
    bool null;
    bool boolean;
    // True is -1, all bits set, so the same bitwise operators serve Booleans and numbers.
    std::int32_t bits;
};

Logical ReadLogical(const Value &input)
{
    Value v = Plain(input);
    if (v.IsNull())
        return {true, false, 0};
    if (v.Type() == vtBoolean)
        return {false, true, v.AsBool() ? -1 : 0};
    if (v.IsString())
    {
        // "#TRUE#" and "#FALSE#" (the texts Write # gives Booleans) read as Booleans, as in a condition.
        std::u16string text = Lower(v.Text());
        if (text == u"true" || text == u"#true#")
            return {false, true, -1};
        if (text == u"false" || text == u"#false#")
            return {false, true, 0};
    }
    // Any other text has to convert to a number here, like the remaining types.
    return {false, false, ToLong(v)};
}

// One number is enough to make the result a Long: True And 6 is -1 & 6, which is 6.
Value MakeLogical(const Logical &a, const Logical &b, std::int32_t bits)
{
    if (a.boolean && b.boolean)
        return Value::Boolean(bits != 0);
    return Value::Long(bits);
}
} // namespace

Value Not(const Value &input)
{
    Logical a = ReadLogical(input);
    if (a.null)
        return Value::Null();
    if (a.boolean)
        return Value::Boolean(a.bits == 0);
    // Logical doesn't keep the operand's type, so it is read again to choose the result type: Not
    // 5 is the Integer -6.
    Value plain = Plain(input);
    if (plain.Type() == vtInteger || plain.Type() == vtByte || plain.IsEmpty())
        return Value::Integer(static_cast<std::int16_t>(~a.bits));
    return Value::Long(~a.bits);
}

Value And(const Value &left, const Value &right)
{
    Logical a = ReadLogical(left), b = ReadLogical(right);
    if (a.null || b.null)
    {
        const Logical &other = a.null ? b : a;
        // A zero side decides the result whatever the Null stands for, so False And Null is False.
        // Other values leave it open and give Null.
        if (!other.null && other.bits == 0)
            return other.boolean ? Value::Boolean(false) : Value::Long(0);
        return Value::Null();
    }
    return MakeLogical(a, b, a.bits & b.bits);
}

Value Or(const Value &left, const Value &right)
{
    Logical a = ReadLogical(left), b = ReadLogical(right);
    if (a.null || b.null)
    {
        const Logical &other = a.null ? b : a;
        // True decides an Or alone, so True Or Null is True.
        if (!other.null && other.boolean && other.bits != 0)
            return Value::Boolean(true);
        return Value::Null();
    }
    return MakeLogical(a, b, a.bits | b.bits);
}

// Each result bit depends on both sides, so here, as in Eqv, one Null always gives Null.
Value Xor(const Value &left, const Value &right)
{
    Logical a = ReadLogical(left), b = ReadLogical(right);
    if (a.null || b.null)
        return Value::Null();
    return MakeLogical(a, b, a.bits ^ b.bits);
}

Value Eqv(const Value &left, const Value &right)
{
    Logical a = ReadLogical(left), b = ReadLogical(right);
    if (a.null || b.null)
        return Value::Null();
    // Sets the bits in which both sides agree: 5 Eqv 3 is ~6, which is -7, and two equal Booleans
    // give True.
    return MakeLogical(a, b, ~(a.bits ^ b.bits));
}

// Computed as (Not a) Or b. With one Null the result is still known if the right side has all bits
// set or the left side is zero; the known side is then passed twice to MakeLogical, so it alone
// chooses the result type.
Value Imp(const Value &left, const Value &right)
{
    Logical a = ReadLogical(left), b = ReadLogical(right);
    if (a.null)
    {
        if (!b.null && b.bits == -1)
            return MakeLogical(b, b, -1);
        return Value::Null();
    }
    if (b.null)
    {
        if (a.bits == 0)
            return MakeLogical(a, a, -1);
        return Value::Null();
    }
    return MakeLogical(a, b, ~a.bits | b.bits);
}

// Tests identity: two separate objects with the same content are different. Anything but two
// objects is an error, not False.
bool Is(const Value &left, const Value &right)
{
    const Value &a = left.Deref(), &b = right.Deref();
    if (!a.IsObject() || !b.IsObject())
        Throw(err::ObjectRequired);
    return a.AsObject() == b.AsObject();
}

// Unlike Relate, this gives a plain bool and treats two Nulls as equal, while Null against any
// other value is false.
bool ValuesEqual(const Value &left, const Value &right, bool ignoreCase)
{
    const Value &a = left.Deref(), &b = right.Deref();
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull();
    return Compare(a, b, ignoreCase) == 0;
}

} // namespace vbs
