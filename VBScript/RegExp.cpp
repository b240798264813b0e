#include "VBScript/Convert.h"
#include "VBScript/Errors.h"
#include "VBScript/StandardObjects.h"

#include <optional>
#include <regex>

namespace vbs
{

namespace
{
std::wstring Wide(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

std::u16string Narrow(const std::wstring &text)
{
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        out.push_back(static_cast<char16_t>(c));
    return out;
}

class Match : public Object
{
public:
    Match(std::u16string value, std::int32_t index, std::vector<Value> submatches)
        : m_value(std::move(value)), m_index(index), m_submatches(std::move(submatches))
    {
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
        case mTest: {
            if (args.size() != 1)
                Throw(err::WrongArguments);
            std::wstring text = Wide(ToText(args[0]));
            return Value::Boolean(std::regex_search(text, Compiled()));
        }
        case mReplace: {
            if (args.size() != 2)
                Throw(err::WrongArguments);
            std::wstring text = Wide(ToText(args[0]));
            std::wstring replacement = Wide(ToText(args[1]));
            // Match by match, so that an output growing past the memory limit stops early.
            std::wstring out;
            auto last = text.cbegin();
            for (auto it = std::wsregex_iterator(text.begin(), text.end(), Compiled()); it != std::wsregex_iterator();
                 ++it)
            {
                const std::wsmatch &m = *it;
                out.append(last, m[0].first);
                out += m.format(replacement);
                last = m[0].second;
                if (MemoryBudget::Current())
                    MemoryBudget::Current()->Check(out.size() * 2);
                if (!m_global)
                    break;
            }
            out.append(last, text.cend());
            return Value::Text(Narrow(out));
        }
        case mExecute: {
            if (args.size() != 1)
                Throw(err::WrongArguments);
            std::wstring text = Wide(ToText(args[0]));
            std::vector<Value> matches;
            const std::wregex &re = Compiled();
            for (auto it = std::wsregex_iterator(text.begin(), text.end(), re); it != std::wsregex_iterator(); ++it)
            {
                const std::wsmatch &m = *it;
                std::vector<Value> groups;
                for (std::size_t g = 1; g < m.size(); ++g)
                    groups.push_back(m[g].matched ? Value::Text(Narrow(m[g].str())) : Value());
                matches.push_back(Value::AdoptObject(
                    new Match(Narrow(m.str()), static_cast<std::int32_t>(m.position()), std::move(groups))));
                if (!m_global)
                    break;
            }
            return Value::AdoptObject(NewCollection(u"IMatchCollection2", std::move(matches)));
        }
        default:
            Throw(err::NoSuchMember);
        }
    }

private:
    const std::wregex &Compiled()
    {
        if (!m_compiled)
        {
            auto flags = std::regex_constants::ECMAScript;
            if (m_ignoreCase)
                flags |= std::regex_constants::icase;
            if (m_multiline)
                flags |= std::regex_constants::multiline;
            try
            {
                m_compiled.emplace(Wide(m_pattern), flags);
            }
            catch (const std::regex_error &)
            {
                Throw(5017);
            }
        }
        return *m_compiled;
    }

    std::u16string m_pattern;
    bool m_global = false;
    bool m_ignoreCase = false;
    bool m_multiline = false;
    std::optional<std::wregex> m_compiled;
};
} // namespace

Object *NewRegExp()
{
    return new RegExp();
}

} // namespace vbs
