/*
 * Gives scripts a regular expression object whose settings are properties and whose searches are
 * methods. A caller turns a lower-case name into an id with FindMember and passes that id to
 * Invoke. Assigning a property throws away the compiled expression, and the next search builds it
 * again from the current settings. Replace joins the text between matches with the output of
 * Expand, while Execute wraps each match in a Match, which keeps its own copies and no longer
 * needs the searched text.
 */
#include "VBScript/Convert.h"
#include "VBScript/Errors.h"
#include "VBScript/GuardedRegex.h"
#include "VBScript/StandardObjects.h"

#include <optional>

namespace vbs
{

namespace
{
// The replacement text with $n, $nn, $&, $`, $' and $$ filled in; a $n naming no group stays as written.
std::u16string Expand(std::u16string_view replacement, std::u16string_view text, const RegexMatch &m)
{
    std::u16string out;
    auto piece = [&](std::size_t position, std::size_t length) { out.append(text.substr(position, length)); };
    for (std::size_t i = 0; i < replacement.size(); ++i)
    {
        char16_t c = replacement[i];
        if (c != u'$' || i + 1 >= replacement.size())
        {
            out.push_back(c);
            continue;
        }
        char16_t next = replacement[i + 1];
        if (next == u'$')
            out.push_back(u'$'), ++i;
        else if (next == u'&')
            piece(m.position, m.length), ++i;
        else if (next == u'`')
            piece(0, m.position), ++i;
        else if (next == u'\'')
            piece(m.position + m.length, std::u16string_view::npos), ++i;
        else if (next >= u'0' && next <= u'9')
        {
            std::size_t number = next - u'0', digits = 1;
            // A second digit counts only if the two-digit number names an existing group. With one
            // group, $10 is group 1 followed by a literal 0; with ten groups it is group 10. $01
            // is read as group 1.
            if (i + 2 < replacement.size() && replacement[i + 2] >= u'0' && replacement[i + 2] <= u'9' &&
                number * 10 + (replacement[i + 2] - u'0') <= m.groups.size())
                number = number * 10 + (replacement[i + 2] - u'0'), digits = 2;
            if (number == 0 || number > m.groups.size())
            {
                // Only the dollar sign is written here; the digit is still ahead and is copied by
                // the next pass, so $0 comes out as $0.
                out.push_back(c);
                continue;
            }
            const RegexMatch::Group &g = m.groups[number - 1];
            // A group that took no part in the match expands to nothing.
            if (g.matched)
                piece(g.position, g.length);
            i += digits;
        }
        else
            out.push_back(c);
    }
    return out;
}

class Match : public Object
{
public:
    Match(std::u16string value, std::int32_t index, std::vector<Value> submatches)
        : m_value(std::move(value)), m_index(index), m_submatches(std::move(submatches))
    {
        ChargeMore(m_value.size() * 2 + m_submatches.size() * sizeof(Value));
    }
    std::u16string ClassName() const override { return u"IMatch2"; }
    int FindMember(std::u16string_view name) override
    {
        if (name == u"value")
            return 1;
        if (name == u"firstindex")
            return 2;
        if (name == u"length")
            return 3;
        if (name == u"submatches")
            return 4;
        return kNoMember;
    }
    Value Invoke(int member, int kind, std::span<Value> args) override
    {
        if (kind & (kLet | kSet))
            Throw(err::IllegalAssignment);
        switch (member)
        {
        case kDefaultMember:
        case 1:
            return Value::Text(m_value);
        case 2:
            return Value::Long(m_index);
        case 3:
            return Value::Long(static_cast<std::int32_t>(m_value.size()));
        default: {
            // Each read builds a new collection from a copy of the groups. With arguments, as in
            // SubMatches(0), the call goes straight on to that collection, which the local value
            // keeps alive until the result is made.
            Value collection = Value::AdoptObject(NewCollection(u"ISubMatches", m_submatches));
            if (args.empty())
                return collection;
            return collection.AsObject()->Invoke(2, kGet, args);
        }
        }
    }

private:
    std::u16string m_value;
    std::int32_t m_index;
    std::vector<Value> m_submatches;
};

enum Member
{
    // Ids start at 1 because 0 is kDefaultMember, which this class leaves to the default branch of
    // Invoke.
    mPattern = 1,
    mGlobal,
    mIgnoreCase,
    mMultiline,
    mTest,
    mReplace,
    mExecute,
};

class RegExp : public Object
{
public:
    std::u16string ClassName() const override { return u"IRegExp2"; }
    int FindMember(std::u16string_view name) override
    {
        if (name == u"pattern")
            return mPattern;
        if (name == u"global")
            return mGlobal;
        if (name == u"ignorecase")
            return mIgnoreCase;
        if (name == u"multiline")
            return mMultiline;
        if (name == u"test")
            return mTest;
        if (name == u"replace")
            return mReplace;
        if (name == u"execute")
            return mExecute;
        return kNoMember;
    }

    Value Invoke(int member, int kind, std::span<Value> args) override
    {
        bool assign = kind & (kLet | kSet);
        // Serves reads and assignments alike: an assigned value is the last argument, and the
        // answer is the field as it then stands.
        auto flag = [&](bool &field) {
            if (assign)
            {
                field = ToBool(args.back());
                m_compiled.reset();
            }
            return Value::Boolean(field);
        };
        switch (member)
        {
        case mPattern:
            if (assign)
            {
                m_pattern = ToText(args.back());
                m_compiled.reset();
            }
            return Value::Text(m_pattern);
        case mGlobal:
            return flag(m_global);
        case mIgnoreCase:
            return flag(m_ignoreCase);
        case mMultiline:
            return flag(m_multiline);
        case mTest:
            if (args.size() != 1)
                Throw(err::WrongArguments);
            return Value::Boolean(Compiled().Test(ToText(args[0])));
        case mReplace: {
            if (args.size() != 2)
                Throw(err::WrongArguments);
            std::u16string text = ToText(args[0]);
            std::u16string replacement = ToText(args[1]);
            std::u16string out;
            // The end of the previous match. For a first match at 2 of length 3, the two units
            // before it are copied, then the replacement, and last becomes 5.
            std::size_t last = 0;
            for (const RegexMatch &m : Compiled().Find(text, m_global))
            {
                out.append(text, last, m.position - last);
                out += Expand(replacement, text, m);
                last = m.position + m.length;
                // The growing result is not charged yet, so its size is tested after each match to
                // stop a runaway replacement before Value::Text charges the finished string.
                if (MemoryBudget::Current())
                    MemoryBudget::Current()->Check(out.size() * 2);
            }
            out.append(text, last);
            return Value::Text(std::move(out));
        }
        case mExecute: {
            if (args.size() != 1)
                Throw(err::WrongArguments);
            std::u16string text = ToText(args[0]);
            std::vector<Value> matches;
            for (const RegexMatch &m : Compiled().Find(text, m_global))
            {
                std::vector<Value> groups;
                // A group that took no part becomes Empty, which differs from a group that matched
                // an empty text. It still fills its place, so later groups keep their numbers.
                for (const RegexMatch::Group &g : m.groups)
                    groups.push_back(g.matched ? Value::Text(text.substr(g.position, g.length)) : Value());
                matches.push_back(Value::AdoptObject(new Match(text.substr(m.position, m.length),
                                                               static_cast<std::int32_t>(m.position),
                                                               std::move(groups))));
            }
            return Value::AdoptObject(NewCollection(u"IMatchCollection2", std::move(matches)));
        }
        default:
            Throw(err::NoSuchMember);
        }
    }

private:
    // Builds the expression on first use and reuses it until a property is assigned. If the
    // constructor throws, m_compiled stays empty and the next call tries again. The reference is
    // good only until the next reset.
    const GuardedRegex &Compiled()
    {
        if (!m_compiled)
            m_compiled.emplace(m_pattern, m_ignoreCase, m_multiline);
        return *m_compiled;
    }

    std::u16string m_pattern;
    bool m_global = false;
    bool m_ignoreCase = false;
    bool m_multiline = false;
    std::optional<GuardedRegex> m_compiled;
};
} // namespace

Object *NewRegExp()
{
    return new RegExp();
}

} // namespace vbs
