/*
 * Implements the general functions a script can call by name (type tests, array bounds, running
 * text as code, escaping, locale) and the lookup of functions and named constants. A function
 * receives the interpreter and a span of arguments, and returns a Value or raises a script error.
 * Table gathers the rows of the five Add functions on first use, and Index maps names to positions
 * in it. FindBuiltin answers by name, while BuiltinIndex and BuiltinAt turn an entry into a number
 * and back, so the table must stay unchanged once built. Constants have a separate map behind
 * FindConstant.
 */
#include "VBScript/BuiltinSupport.h"
#include "VBScript/ErrObject.h"

#include <unordered_map>

namespace vbs
{

namespace
{
// Follows a reference to the value behind it but, unlike Arg, leaves an object as an object, which
// the type tests depend on. The index is not checked, so the table row must demand enough
// arguments: callers here read index 0 and have a minimum of 1.
const Value &Raw(Args a, std::size_t i)
{
    return a[i].Deref();
}

Value IsArray(Interpreter &, Args a)
{
    return Value::Boolean(Raw(a, 0).IsArray());
}

Value IsEmpty(Interpreter &, Args a)
{
    return Value::Boolean(Raw(a, 0).IsEmpty());
}

Value IsNull(Interpreter &, Args a)
{
    return Value::Boolean(Raw(a, 0).IsNull());
}

Value IsObject(Interpreter &, Args a)
{
    return Value::Boolean(Raw(a, 0).IsObject());
}

// Works on a copy, because an object is replaced by its default property before the test. A script
// error while reading that property means "not numeric" and does not reach the script.
Value IsNumeric(Interpreter &, Args a)
{
    Value v = Raw(a, 0);
    if (v.IsObject())
    {
        // An object is numeric when its default property is.
        try
        {
            v = ToPrimitive(v);
        }
        catch (const ScriptError &)
        {
            return Value::Boolean(false);
        }
    }
    // Dates are refused here, before IsNumericValue sees them. The second test covers a value that
    // is still an object after ToPrimitive.
    if (v.Type() == vtDate || v.IsObject())
        return Value::Boolean(false);
    return Value::Boolean(IsNumericValue(v));
}

// Accepts a date as it is, or a string that ParseDate can read; the parsed date itself is thrown
// away. A number gives False, and so does an object, since its default property is not consulted.
Value IsDate(Interpreter &, Args a)
{
    const Value &v = Raw(a, 0);
    if (v.Type() == vtDate)
        return Value::Boolean(true);
    double out;
    return Value::Boolean(v.IsString() && ParseDate(v.Text(), out));
}

std::u16string TypeNameOf(const Value &v)
{
    switch (v.Type())
    {
    case vtEmpty:
        return u"Empty";
    case vtNull:
        return u"Null";
    case vtInteger:
        return u"Integer";
    case vtLong:
        return u"Long";
    case vtSingle:
        return u"Single";
    case vtDouble:
        return u"Double";
    case vtCurrency:
        return u"Currency";
    case vtDate:
        return u"Date";
    case vtString:
        return u"String";
    case vtBoolean:
        return u"Boolean";
    case vtByte:
        return u"Byte";
    case vtError:
        return u"Error";
    case vtArray:
        return u"Variant()";
    case vtObject:
        // An object value may hold a null pointer, which scripts know as Nothing, so the pointer
        // is tested before the class is asked for its name.
        return v.AsObject() ? v.AsObject()->ClassName() : u"Nothing";
    default:
        return u"Unknown";
    }
}

Value TypeName(Interpreter &, Args a)
{
    return Value::Text(TypeNameOf(Raw(a, 0)));
}

Value VarTypeFunction(Interpreter &, Args a)
{
    const Value &v = Raw(a, 0);
    // An array reports the sum of two tags, array plus element type. With the constants offered by
    // FindConstant, a script sees this as vbArray + vbVariant, 8192 + 12 = 8204.
    if (v.IsArray())
        return Value::Integer(vtArray + vtVariant);
    return Value::Integer(static_cast<std::int16_t>(v.Type()));
}

// Builds a new array from the arguments in order. References are followed first, so an element
// holds the value a variable has now and not a link to the variable.
Value ArrayFunction(Interpreter &, Args a)
{
    std::vector<Value> items;
    for (Value &v : a)
    {
        Value item = v.Deref();
        // A nested array is cloned, so that a later change to an element of the source array does
        // not show up in the new one.
        if (item.IsArray())
            item = Value::AdoptArray(CloneArray(*item.AsArray()));
        items.push_back(std::move(item));
    }
    return ArrayOf(std::move(items));
}

// Shared by UBound and LBound. Anything but an array is a type mismatch, and an omitted dimension
// means the first.
Value Bound(Args a, bool upper)
{
    const Value &v = Raw(a, 0);
    if (!v.IsArray())
        Throw(err::TypeMismatch);
    const Array &array = *v.AsArray();
    std::int32_t dimension = LongArg(a, 1, 1);
    // Dimensions count from 1, while the bounds vector counts from 0. The lower limit is tested
    // first, so the cast to an unsigned type never sees a negative number. An array with no bounds
    // fails for any dimension.
    if (dimension < 1 || static_cast<std::size_t>(dimension) > array.bounds.size())
        Throw(err::SubscriptOutOfRange);
    const Array::Bound &b = array.bounds[dimension - 1];
    // The upper bound is derived from the count: lower 0 and count 5 give 4. A dimension with
    // lower 0 and count 0 gives -1, so a loop from LBound to UBound runs zero times.
    return Value::Long(upper ? b.lower + b.count - 1 : b.lower);
}

Value UBound(Interpreter &, Args a)
{
    return Bound(a, true);
}

Value LBound(Interpreter &, Args a)
{
    return Bound(a, false);
}

Value GetRefFunction(Interpreter &in, Args a)
{
    return in.GetRef(TextArg(a, 0));
}

// Code handed over as a text is read where it is: a large text is not copied before it is compiled.
struct CodeArgument
{
    // Text() returns a view into held, so the object has to live until the code has been run. The
    // callers keep it as a local for the whole call for that reason.
    explicit CodeArgument(Args a) : held(Arg(a, 0))
    {
        // A value that is not a string is converted once and stored, because Text() needs a string
        // to point into.
        if (!held.IsString())
            held = Value::Text(ToText(held));
    }
    std::u16string_view Text() const { return held.Text(); }
    Value held;
};

Value EvalFunction(Interpreter &in, Args a)
{
    CodeArgument code(a);
    return in.Evaluate(code.Text());
}

// Runs statements, so the script gets Empty back, whereas Eval returns a value. The flag passed to
// ExecuteText is the only difference from ExecuteGlobal.
Value ExecuteFunction(Interpreter &in, Args a)
{
    CodeArgument code(a);
    in.ExecuteText(code.Text(), false);
    return Value();
}

Value ExecuteGlobalFunction(Interpreter &in, Args a)
{
    CodeArgument code(a);
    in.ExecuteText(code.Text(), true);
    return Value();
}

Value CreateObjectFunction(Interpreter &in, Args a)
{
    std::u16string id = TextArg(a, 0);
    Object *object = in.CreateObject(id);
    // A null pointer is how CreateObject reports failure. The requested name is added to the
    // message so the script's author can see which class was missing.
    if (!object)
        ThrowText(err::CannotCreateObject, ErrorText(err::CannotCreateObject) + u": '" + id + u"'");
    return Value::AdoptObject(object);
}

Value GetObjectFunction(Interpreter &, Args)
{
    Throw(err::CannotCreateObject);
}

Value ErrFunction(Interpreter &in, Args)
{
    return in.ErrValue();
}

Value GetLocale(Interpreter &in, Args)
{
    return Value::Long(in.locale);
}
// Returns the locale that was in force before, so a script can restore it later. The range check
// comes before the assignment, so a refused number leaves the locale as it was.
Value SetLocale(Interpreter &in, Args a)
{
    std::int32_t previous = in.locale;
    Value id = Arg(a, 0);
    std::int32_t number = id.IsEmpty() || id.IsString() ? 0 : ToLong(id);
    if (number < 0 || number > 0xFFFF)
        Throw(err::InvalidCall);
    // Zero stands for the system's locale. An omitted argument arrives as Empty and takes the same
    // way.
    in.locale = number == 0 ? Interpreter::kSystemLocale : number;
    return Value::Long(previous);
}
Value ScriptEngine(Interpreter &, Args)
{
    return Value::Text(u"VBScript");
}
Value ScriptEngineMajorVersion(Interpreter &, Args)
{
    return Value::Long(5);
}
Value ScriptEngineMinorVersion(Interpreter &, Args)
{
    return Value::Long(8);
}
Value ScriptEngineBuildVersion(Interpreter &, Args)
{
    return Value::Long(1);
}

// Packs red into the lowest byte, green into the second and blue into the third: Rgb(1, 2, 3) is 1
// + 512 + 196608 = 197121.
Value Rgb(Interpreter &, Args a)
{
    // A negative part is an error, but one above 255 is cut to 255 so that it cannot spill into
    // the next colour's byte.
    auto part = [&](std::size_t i) {
        std::int32_t v = LongArg(a, i);
        if (v < 0)
            Throw(err::InvalidCall);
        return std::min(v, 255);
    };
    return Value::Long(part(0) + part(1) * 256 + part(2) * 65536);
}

// Works on single UTF-16 units. A unit below 256 becomes two hex digits, as U+00E9 gives %E9; a
// larger one becomes four, as U+20AC gives %u20AC. A character outside the basic plane is
// therefore written as two %u groups, one for each surrogate.
Value Escape(Interpreter &, Args a)
{
    std::u16string text = TextArg(a, 0), out;
    static const char16_t digits[] = u"0123456789ABCDEF";
    for (char16_t c : text)
    {
        bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                     std::u16string_view(u"@*_+-./").find(c) != std::u16string_view::npos;
        if (plain)
            out.push_back(c);
        else if (c < 256)
            out += {u'%', digits[c >> 4], digits[c & 15]};
        else
            out += {u'%', u'u', digits[c >> 12], digits[(c >> 8) & 15], digits[(c >> 4) & 15], digits[c & 15]};
    }
    return Value::Text(out);
}

// Reverses Escape and takes hex digits in either case. A percent sign that does not start a
// complete, valid group is copied as ordinary text, so malformed input raises no error: "%zz"
// stays "%zz".
Value Unescape(Interpreter &, Args a)
{
    std::u16string text = TextArg(a, 0), out;
    auto hex = [](char16_t c) -> int {
        return (c >= u'0' && c <= u'9') ? c - u'0' : (c >= u'a' && c <= u'f') ? c - u'a' + 10
               : (c >= u'A' && c <= u'F') ? c - u'A' + 10 : -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // The longer %uXXXX form is tried first. It reads up to position i + 5, so that index must
        // exist before the digits are looked at.
        if (text[i] == u'%' && i + 5 < text.size() + 0 && text[i + 1] == u'u')
        {
            int v = 0;
            bool ok = true;
            // The loop reads all four digits even after a bad one; max keeps the -1 of a bad digit
            // out of the sum, and ok decides whether the sum is used.
            for (int k = 2; k < 6; ++k)
                ok = ok && hex(text[i + k]) >= 0, v = v * 16 + std::max(0, hex(text[i + k]));
            if (ok)
            {
                out.push_back(static_cast<char16_t>(v));
                // Skips five units here and the sixth in the loop's own increment.
                i += 5;
                continue;
            }
        }
        if (text[i] == u'%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0)
        {
            out.push_back(static_cast<char16_t>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
            continue;
        }
        out.push_back(text[i]);
    }
    return Value::Text(out);
}

// Built on the first call and kept for the life of the program. An Add function must not look up a
// builtin while it runs, because that would enter this initialisation again. The order of the
// calls fixes the number BuiltinIndex gives each function.
const std::vector<Builtin> &Table()
{
    static const std::vector<Builtin> table = [] {
        std::vector<Builtin> t;
        AddTextBuiltins(t);
        AddByteBuiltins(t);
        AddNumberBuiltins(t);
        AddDateBuiltins(t);
        AddGeneralBuiltins(t);
        return t;
    }();
    return table;
}

// Maps each name to its position in Table. If two rows share a name, emplace keeps the first, so
// the order of the Add calls also decides which one wins.
const std::unordered_map<std::u16string_view, int> &Index()
{
    static const std::unordered_map<std::u16string_view, int> index = [] {
        std::unordered_map<std::u16string_view, int> map;
        const std::vector<Builtin> &t = Table();
        for (std::size_t i = 0; i < t.size(); ++i)
            map.emplace(t[i].name, static_cast<int>(i));
        return map;
    }();
    return index;
}
} // namespace

void AddGeneralBuiltins(std::vector<Builtin> &t)
{
    // A row holds the name, the function and the smallest and largest number of arguments. Names
    // are in lower case because FindBuiltin compares them exactly with a lower-case name.
    t.insert(t.end(), {
                          {u"isarray", IsArray, 1, 1},
                          {u"getlocale", GetLocale, 0, 0},
                          {u"setlocale", SetLocale, 0, 1},
                          {u"isempty", IsEmpty, 1, 1},
                          {u"isnull", IsNull, 1, 1},
                          {u"isobject", IsObject, 1, 1},
                          {u"isnumeric", IsNumeric, 1, 1},
                          {u"isdate", IsDate, 1, 1},
                          {u"typename", TypeName, 1, 1},
                          {u"vartype", VarTypeFunction, 1, 1},
                          {u"array", ArrayFunction, 0, 100000},
                          {u"ubound", UBound, 1, 2},
                          {u"lbound", LBound, 1, 2},
                          {u"getref", GetRefFunction, 1, 1},
                          {u"eval", EvalFunction, 1, 1},
                          {u"execute", ExecuteFunction, 1, 1},
                          {u"executeglobal", ExecuteGlobalFunction, 1, 1},
                          {u"createobject", CreateObjectFunction, 1, 2},
                          {u"getobject", GetObjectFunction, 0, 2},
                          {u"[err]", ErrFunction, 0, 0},
                          {u"scriptengine", ScriptEngine, 0, 0},
                          {u"scriptenginemajorversion", ScriptEngineMajorVersion, 0, 0},
                          {u"scriptengineminorversion", ScriptEngineMinorVersion, 0, 0},
                          {u"scriptenginebuildversion", ScriptEngineBuildVersion, 0, 0},
                          {u"rgb", Rgb, 3, 3},
                          {u"escape", Escape, 1, 1},
                          {u"unescape", Unescape, 1, 1},
                      });
}

// Returns null for an unknown name. The byte functions use the result without testing it, so the
// character forms they ask for, such as "len" and "mid", must stay in the table.
const Builtin *FindBuiltin(std::u16string_view lowerName)
{
    auto found = Index().find(lowerName);
    return found == Index().end() ? nullptr : &Table()[found->second];
}

// Subtracts addresses, so the pointer must come from FindBuiltin or BuiltinAt; a copy of an entry
// would give a meaningless number.
int BuiltinIndex(const Builtin *builtin)
{
    return static_cast<int>(builtin - Table().data());
}

// The index is not checked and must come from BuiltinIndex.
const Builtin &BuiltinAt(int index)
{
    return Table()[index];
}

// Copies the constant into out and returns true; for an unknown name out is left untouched. The
// name is compared exactly, with no folding of case here.
bool FindConstant(std::u16string_view name, Value &out)
{
    static const std::unordered_map<std::u16string_view, Value> constants = [] {
        std::unordered_map<std::u16string_view, Value> c;
        // Picks the smaller type that fits: 16384 becomes an Integer, while a value outside -32768
        // to 32767 becomes a Long.
        auto i = [](int v) { return v >= -32768 && v <= 32767 ? Value::Integer(static_cast<std::int16_t>(v)) : Value::Long(v); };
        c[u"vbcr"] = Value::Text(u"\r");
        c[u"vblf"] = Value::Text(u"\n");
        c[u"vbcrlf"] = Value::Text(u"\r\n");
        c[u"vbnewline"] = Value::Text(u"\r\n");
        c[u"vbtab"] = Value::Text(u"\t");
        // Built from a count and a character, because a literal would be taken to end at its first
        // null character and give an empty text.
        c[u"vbnullchar"] = Value::Text(std::u16string(1, u'\0'));
        c[u"vbnullstring"] = Value::Text(u"");
        c[u"vbformfeed"] = Value::Text(u"\f");
        c[u"vbverticaltab"] = Value::Text(u"\v");
        c[u"vbback"] = Value::Text(u"\b");
        c[u"vbbinarycompare"] = i(0);
        c[u"vbtextcompare"] = i(1);
        c[u"vbdatabasecompare"] = i(2);
        c[u"vbuseDefault"] = i(-2);
        c[u"vbusedefault"] = i(-2);
        c[u"vbtrue"] = i(-1);
        c[u"vbfalse"] = i(0);
        c[u"vbempty"] = i(0);
        c[u"vbnull"] = i(1);
        c[u"vbinteger"] = i(2);
        c[u"vblong"] = i(3);
        c[u"vbsingle"] = i(4);
        c[u"vbdouble"] = i(5);
        c[u"vbcurrency"] = i(6);
        c[u"vbdate"] = i(7);
        c[u"vbstring"] = i(8);
        c[u"vbobject"] = i(9);
        c[u"vberror"] = i(10);
        c[u"vbboolean"] = i(11);
        c[u"vbvariant"] = i(12);
        c[u"vbdataobject"] = i(13);
        c[u"vbdecimal"] = i(14);
        c[u"vbbyte"] = i(17);
        c[u"vbarray"] = i(8192);
        c[u"vbsunday"] = i(1);
        c[u"vbmonday"] = i(2);
        c[u"vbtuesday"] = i(3);
        c[u"vbwednesday"] = i(4);
        c[u"vbthursday"] = i(5);
        c[u"vbfriday"] = i(6);
        c[u"vbsaturday"] = i(7);
        c[u"vbusesystemdayofweek"] = i(0);
        c[u"vbfirstjan1"] = i(1);
        c[u"vbfirstfourdays"] = i(2);
        c[u"vbfirstfullweek"] = i(3);
        c[u"vbusesystem"] = i(0);
        c[u"vbgeneraldate"] = i(0);
        c[u"vblongdate"] = i(1);
        c[u"vbshortdate"] = i(2);
        c[u"vblongtime"] = i(3);
        c[u"vbshorttime"] = i(4);
        // The unsigned pattern does not fit a positive 32-bit integer; the cast makes it
        // -2147221504, which i then stores as a Long.
        c[u"vbobjecterror"] = i(static_cast<int>(0x80040000u));
        c[u"vbokonly"] = i(0);
        c[u"vbokcancel"] = i(1);
        c[u"vbabortretryignore"] = i(2);
        c[u"vbyesnocancel"] = i(3);
        c[u"vbyesno"] = i(4);
        c[u"vbretrycancel"] = i(5);
        c[u"vbcritical"] = i(16);
        c[u"vbquestion"] = i(32);
        c[u"vbexclamation"] = i(48);
        c[u"vbinformation"] = i(64);
        c[u"vbok"] = i(1);
        c[u"vbcancel"] = i(2);
        c[u"vbabort"] = i(3);
        c[u"vbretry"] = i(4);
        c[u"vbignore"] = i(5);
        c[u"vbyes"] = i(6);
        c[u"vbno"] = i(7);
        // Colours are Longs even where the number would fit an Integer, which matches the type Rgb
        // returns: vbRed equals Rgb(255, 0, 0) in value and type.
        c[u"vbblack"] = Value::Long(0);
        c[u"vbred"] = Value::Long(255);
        c[u"vbgreen"] = Value::Long(65280);
        c[u"vbyellow"] = Value::Long(65535);
        c[u"vbdefaultbutton1"] = i(0);
        c[u"vbdefaultbutton2"] = i(256);
        c[u"vbdefaultbutton3"] = i(512);
        c[u"vbdefaultbutton4"] = i(768);
        c[u"vbapplicationmodal"] = i(0);
        c[u"vbsystemmodal"] = i(4096);
        c[u"vbmsgboxhelpbutton"] = i(16384);
        c[u"vbmsgboxsetforeground"] = Value::Long(65536);
        c[u"vbmsgboxright"] = Value::Long(524288);
        c[u"vbmsgboxrtlreading"] = Value::Long(1048576);
        c[u"vbblue"] = Value::Long(16711680);
        c[u"vbmagenta"] = Value::Long(16711935);
        c[u"vbcyan"] = Value::Long(16776960);
        c[u"vbwhite"] = Value::Long(16777215);
        return c;
    }();
    auto found = constants.find(name);
    if (found == constants.end())
        return false;
    out = found->second;
    return true;
}

} // namespace vbs
