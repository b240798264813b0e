/*
 * Implements conversion, arithmetic, random numbers and number formatting for scripts. The
 * conversions and most mathematical functions read their argument through CheckNull, which raises
 * an error for Null, while Fix, Int, Abs and Round return Null. KeepType gives Fix, Int and Abs a
 * result of the argument's own type where it fits. Rnd and Randomize share the seed stored in the
 * interpreter, so each interpreter has its own sequence. The three Format functions settle their
 * optional arguments and leave the digits to FormatFixed.
 */
#include "VBScript/BuiltinSupport.h"

#include <cmath>
#include <cstdio>

namespace vbs
{

namespace
{
// Reads the first argument, with an object already replaced by its default property, and raises an
// error for Null, so the callers can convert the result directly.
Value CheckNull(Args a)
{
    Value v = Arg(a, 0);
    if (v.IsNull())
        Throw(err::InvalidUseOfNull);
    return v;
}

Value CInt(Interpreter &, Args a)
{
    return Value::Integer(ToInteger(CheckNull(a)));
}
Value CLng(Interpreter &, Args a)
{
    return Value::Long(ToLong(CheckNull(a)));
}
Value CByte(Interpreter &, Args a)
{
    Value v = CheckNull(a);
    // True is -1 as a number, which a byte cannot hold, so Booleans skip ToByte and True becomes
    // 255, the byte with all bits set.
    if (v.Type() == vtBoolean)
        return Value::Byte(v.AsBool() ? 255 : 0);
    return Value::Byte(ToByte(v));
}
Value CDbl(Interpreter &, Args a)
{
    return Value::Double(ToDouble(CheckNull(a)));
}
Value CSng(Interpreter &, Args a)
{
    return Value::Single(ToSingle(CheckNull(a)));
}
Value CCur(Interpreter &, Args a)
{
    return Value::Currency(ToCurrency(CheckNull(a)));
}
Value CStr(Interpreter &, Args a)
{
    return Value::Text(ToText(CheckNull(a)));
}
Value CBool(Interpreter &, Args a)
{
    return Value::Boolean(ToBool(CheckNull(a)));
}
Value CDate(Interpreter &, Args a)
{
    return Value::Date(ToDate(CheckNull(a)));
}

// Fix, Int and Abs keep the argument's type where it can hold the result.
Value KeepType(const Value &v, double result)
{
    switch (v.Type())
    {
    case vtInteger:
    case vtBoolean:
        // A result outside the Integer range moves up to Long, and in the same way a Long moves up
        // to Double. A Boolean argument comes back as a number, not as a Boolean.
        if (result >= -32768 && result <= 32767)
            return Value::Integer(static_cast<std::int16_t>(result));
        return Value::Long(static_cast<std::int32_t>(result));
    case vtLong:
        if (result >= INT32_MIN && result <= INT32_MAX)
            return Value::Long(static_cast<std::int32_t>(result));
        return Value::Double(result);
    case vtByte:
        return Value::Byte(static_cast<std::uint8_t>(result));
    case vtSingle:
        return Value::Single(static_cast<float>(result));
    case vtCurrency:
        // Currency is stored as a whole number of ten-thousandths, so 12 is stored as 120000.
        return Value::Currency(static_cast<std::int64_t>(result * 10000.0));
    case vtDate:
        return Value::Date(result);
    case vtEmpty:
        return Value::Integer(0);
    // Strings end up here as well as Doubles, so Int("3.7") returns the Double 3.
    default:
        return Value::Double(result);
    }
}

// Cuts towards zero, so -2.5 gives -2, where Int gives -3.
Value Fix(Interpreter &, Args a)
{
    Value v = Arg(a, 0);
    if (v.IsNull())
        return v;
    return KeepType(v, std::trunc(ToDouble(v)));
}

// Rounds down, so -2.5 gives -3, where Fix gives -2.
Value Int(Interpreter &, Args a)
{
    Value v = Arg(a, 0);
    if (v.IsNull())
        return v;
    return KeepType(v, std::floor(ToDouble(v)));
}

Value Abs(Interpreter &, Args a)
{
    Value v = Arg(a, 0);
    if (v.IsNull())
        return v;
    // The Integer and Long ranges reach one further below zero than above, so the lowest value has
    // no positive partner in its own type and the result takes the next wider one.
    if (v.Type() == vtInteger && v.AsInt() == -32768)
        return Value::Long(32768);
    if (v.Type() == vtLong && v.AsInt() == INT32_MIN)
        return Value::Double(2147483648.0);
    return KeepType(v, std::fabs(ToDouble(v)));
}

Value Sgn(Interpreter &, Args a)
{
    Value v = Arg(a, 0);
    if (v.IsNull())
        Throw(err::InvalidUseOfNull);
    double d = ToDouble(v);
    return Value::Integer(static_cast<std::int16_t>(d > 0 ? 1 : d < 0 ? -1 : 0));
}

Value Sqr(Interpreter &, Args a)
{
    double d = ToDouble(CheckNull(a));
    if (d < 0)
        Throw(err::InvalidCall);
    return Value::Double(std::sqrt(d));
}

Value Exp(Interpreter &, Args a)
{
    double r = std::exp(ToDouble(CheckNull(a)));
    // A large argument makes exp return infinity, as 710 does; scripts get an overflow error
    // instead of an infinite number.
    if (!std::isfinite(r))
        Throw(err::Overflow);
    return Value::Double(r);
}

Value Log(Interpreter &, Args a)
{
    double d = ToDouble(CheckNull(a));
    // Zero is refused along with negative numbers, since its logarithm is not finite.
    if (d <= 0)
        Throw(err::InvalidCall);
    return Value::Double(std::log(d));
}

Value Sin(Interpreter &, Args a)
{
    return Value::Double(std::sin(ToDouble(CheckNull(a))));
}
Value Cos(Interpreter &, Args a)
{
    return Value::Double(std::cos(ToDouble(CheckNull(a))));
}
Value Tan(Interpreter &, Args a)
{
    return Value::Double(std::tan(ToDouble(CheckNull(a))));
}
Value Atn(Interpreter &, Args a)
{
    return Value::Double(std::atan(ToDouble(CheckNull(a))));
}

Value Round(Interpreter &, Args a)
{
    Value v = Arg(a, 0);
    if (v.IsNull())
        return v;
    std::int32_t digits = LongArg(a, 1, 0);
    if (digits < 0)
        Throw(err::InvalidCall);
    double d = ToDouble(v);
    double scale = std::pow(10.0, digits);
    double scaled = d * scale;
    // Round half to even on the decimal value the user sees.
    double rounded = std::nearbyint(scaled);
    if (std::fabs(std::fabs(scaled - std::trunc(scaled)) - 0.5) > 1e-9)
        rounded = std::round(scaled);
    double result = rounded / scale;
    // Whole-number types have no decimals to round and digits cannot be negative here, so the
    // argument is returned with its type.
    if (v.Type() == vtInteger || v.Type() == vtLong || v.Type() == vtByte || v.Type() == vtBoolean)
        return v;
    if (v.Type() == vtSingle)
        return Value::Single(static_cast<float>(result));
    if (v.Type() == vtCurrency)
        return Value::Currency(static_cast<std::int64_t>(result * 10000.0));
    return Value::Double(result);
}

// The engine's own generator: a linear congruential sequence, as scripts expect of Rnd and Randomize.
float NextRandom(Interpreter &in)
{
    // The seed is kept as a fraction from 0 up to but not including 1, and is turned into a 24-bit
    // integer for the step. Code that sets randomSeed must keep to that range; Rnd and Randomize
    // do so with fabs and fmod.
    std::uint32_t seed = static_cast<std::uint32_t>(in.randomSeed * 16777216.0) & 0xFFFFFF;
    // The product may wrap at 32 bits without harm, because only the low 24 bits are kept and
    // wrapping does not change them.
    seed = (seed * 1140671485u + 12820163u) & 0xFFFFFF;
    in.randomSeed = seed / 16777216.0;
    // Remembered separately because Randomize and a negative Rnd argument change the seed, while
    // Rnd(0) must still repeat the last number handed out.
    in.lastRandom = in.randomSeed;
    return static_cast<float>(in.randomSeed);
}

Value Rnd(Interpreter &in, Args a)
{
    if (Given(a, 0))
    {
        double n = ToDouble(Arg(a, 0));
        if (n == 0)
            return Value::Single(static_cast<float>(in.lastRandom));
        if (n < 0)
        {
            // A negative argument replaces the seed with one that depends on that argument alone,
            // so the same negative number gives the same result each time. Rnd(-1) starts from
            // 0.3781.
            in.randomSeed = std::fmod(std::fabs(n) * 0.3781, 1.0);
        }
    }
    return Value::Single(NextRandom(in));
}

// Mixes the argument into the present seed instead of replacing it, so calling it twice with one
// number does not restart the sequence. A script that wants a repeatable run calls Rnd with a
// negative number first.
Value Randomize(Interpreter &in, Args a)
{
    double seed;
    if (Given(a, 0))
        seed = ToDouble(Arg(a, 0));
    else
        seed = static_cast<double>(std::chrono::steady_clock::now().time_since_epoch().count() % 1000003);
    in.randomSeed = std::fmod(std::fabs(seed) * 0.000731 + in.randomSeed, 1.0);
    return Value();
}

// Tristate arguments: -2 default, -1 true, 0 false.
bool Tristate(Args a, std::size_t i, bool otherwise)
{
    if (!Given(a, i))
        return otherwise;
    std::int32_t v = LongArg(a, i);
    return v == -2 ? otherwise : v != 0;
}

Value FormatNumberFunction(Interpreter &, Args a)
{
    Value v = Arg(a, 0);
    if (v.IsNull())
        Throw(err::InvalidUseOfNull);
    // An omitted digit count and an explicit -1 both mean two decimals. Other negative counts are
    // left for FormatFixed to refuse.
    std::int32_t digits = LongArg(a, 1, -1);
    if (digits == -1)
        digits = 2;
    return Value::Text(
        FormatFixed(ToDouble(v), digits, Tristate(a, 2, true), Tristate(a, 3, false), Tristate(a, 4, true)));
}

Value FormatPercent(Interpreter &, Args a)
{
    Value v = Arg(a, 0);
    if (v.IsNull())
        Throw(err::InvalidUseOfNull);
    std::int32_t digits = LongArg(a, 1, -1);
    if (digits == -1)
        digits = 2;
    // Multiplies before rounding, so the digit count applies to the percentage: 0.256 gives
    // "25.60%".
    return Value::Text(FormatFixed(ToDouble(v) * 100, digits, Tristate(a, 2, true), Tristate(a, 3, false),
                                   Tristate(a, 4, true)) +
                       u"%");
}

Value FormatCurrency(Interpreter &, Args a)
{
    Value v = Arg(a, 0);
    if (v.IsNull())
        Throw(err::InvalidUseOfNull);
    std::int32_t digits = LongArg(a, 1, -1);
    if (digits == -1)
        digits = 2;
    double d = ToDouble(v);
    bool parens = Tristate(a, 3, false);
    // FormatFixed gets the size without its sign and is told not to use parentheses, because the
    // sign has to stand outside the currency symbol: -5 gives a minus or an opening parenthesis,
    // then the symbol, then 5.00.
    std::u16string body = FormatFixed(std::fabs(d), digits, Tristate(a, 2, true), false, Tristate(a, 4, true));
    std::u16string symbol = u"\u00A5";
    if (d < 0)
        return Value::Text(parens ? u"(" + symbol + body + u")" : u"-" + symbol + body);
    return Value::Text(symbol + body);
}
} // namespace

// Rounds the size of the number, prints it, then edits the text: grouping, leading zero and last
// the sign. For example, -1234.5 with two digits, grouping and parentheses gives "(1,234.50)".
std::u16string FormatFixed(double value, int digits, bool leadingZero, bool parensForNegative, bool groupDigits)
{
    if (digits < 0 || digits > 99)
        Throw(err::InvalidCall);
    // Halves round away from zero here, as the formatting functions do.
    double scale = std::pow(10.0, digits);
    double magnitude = std::fabs(value);
    // The small extra amount lifts halves that binary storage leaves slightly too low: 1.005 * 100
    // is just under 100.5, yet gives 101 and so 1.01. From 1e15 on, a double has too little
    // precision left for this step, and rounding is left to snprintf.
    if (magnitude * scale < 1e15)
        magnitude = std::floor(magnitude * scale + 0.5 + 1e-9) / scale;
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", digits, magnitude);
    std::string text = buffer;
    // Judged by the rounded text, so a number that rounds to zero loses its sign: -0.004 with two
    // digits gives "0.00".
    bool negative = value < 0 && text.find_first_not_of("0.") != std::string::npos;
    // With no digits there is no point, so whole takes the entire text and fraction stays empty.
    // Otherwise fraction keeps the point as its first character.
    std::size_t point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point);
    // Works from right to left, so that a comma does not shift the places still to come: 1234567
    // becomes 1234,567 and then 1,234,567.
    if (groupDigits)
        for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(static_cast<std::size_t>(i), ",");
    // The zero is dropped only when decimals follow, giving ".50"; a plain "0" stays, as the
    // result would otherwise be empty.
    if (whole == "0" && !leadingZero && !fraction.empty())
        whole.clear();
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "(" + text + ")" in optimised builds.
    std::string out;
    if (negative)
        out.push_back(parensForNegative ? '(' : '-');
    out.append(whole).append(fraction);
    if (negative && parensForNegative)
        out.push_back(')');
    return FromAscii(out);
}

void AddNumberBuiltins(std::vector<Builtin> &t)
{
    // Optional arguments appear as a gap between the two counts; Rnd and Randomize may be called
    // with none.
    t.insert(t.end(), {
                          {u"cint", CInt, 1, 1},
                          {u"clng", CLng, 1, 1},
                          {u"cbyte", CByte, 1, 1},
                          {u"cdbl", CDbl, 1, 1},
                          {u"csng", CSng, 1, 1},
                          {u"ccur", CCur, 1, 1},
                          {u"cstr", CStr, 1, 1},
                          {u"cbool", CBool, 1, 1},
                          {u"cdate", CDate, 1, 1},
                          {u"fix", Fix, 1, 1},
                          {u"int", Int, 1, 1},
                          {u"abs", Abs, 1, 1},
                          {u"sgn", Sgn, 1, 1},
                          {u"sqr", Sqr, 1, 1},
                          {u"exp", Exp, 1, 1},
                          {u"log", Log, 1, 1},
                          {u"sin", Sin, 1, 1},
                          {u"cos", Cos, 1, 1},
                          {u"tan", Tan, 1, 1},
                          {u"atn", Atn, 1, 1},
                          {u"round", Round, 1, 2},
                          {u"rnd", Rnd, 0, 1},
                          {u"randomize", Randomize, 0, 1},
                          {u"formatnumber", FormatNumberFunction, 1, 5},
                          {u"formatpercent", FormatPercent, 1, 5},
                          {u"formatcurrency", FormatCurrency, 1, 5},
                      });
}

} // namespace vbs
