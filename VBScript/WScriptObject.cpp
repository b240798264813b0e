/*
 * Gives a script an object that prints a line, lists the arguments, ends the run and tells the
 * script's name. FindMember turns a name into a number, and Invoke acts on that number using the
 * path, arguments and echo callback kept since construction. Text leaves only through the
 * callback, and quitting leaves as a ScriptQuit exception instead of a returned value.
 */
#include "VBScript/WScriptObject.h"

#include "VBScript/Convert.h"
#include "VBScript/Engine.h"
#include "VBScript/Errors.h"
#include "VBScript/StandardObjects.h"

namespace vbs
{

namespace
{
enum Member
{
    mEcho = 1,
    mArguments,
    mQuit,
    mScriptName,
    mScriptFullName,
    mName,
};

class WScriptObject : public Object
{
public:
    WScriptObject(std::u16string path, std::vector<std::u16string> arguments,
                  std::function<void(std::u16string_view)> echo)
        : m_path(std::move(path)), m_arguments(std::move(arguments)), m_echo(std::move(echo))
    {
    }

    std::u16string ClassName() const override { return u"Object"; }

    // Matches exactly against lower-case spellings, so the name must arrive in lower case: "Echo"
    // would give kNoMember.
    int FindMember(std::u16string_view name) override
    {
        if (name == u"echo")
            return mEcho;
        if (name == u"arguments")
            return mArguments;
        if (name == u"quit")
            return mQuit;
        if (name == u"scriptname")
            return mScriptName;
        if (name == u"scriptfullname")
            return mScriptFullName;
        if (name == u"name")
            return mName;
        return kNoMember;
    }

    Value Invoke(int member, int kind, std::span<Value> args) override
    {
        // Refuses assignment before the member is looked at, so the cases below only deal with
        // reads and calls.
        if (kind & (kLet | kSet))
            Throw(err::IllegalAssignment);
        switch (member)
        {
        case mEcho: {
            std::u16string line;
            for (std::size_t i = 0; i < args.size(); ++i)
            {
                // The space goes before each item but the first: "a" and "b" give "a b", and no
                // arguments give an empty line.
                if (i)
                    line += u' ';
                Value v = ToPrimitive(args[i]);
                line += v.IsNull() ? u"Null" : ToText(v);
            }
            m_echo(line);
            return Value();
        }
        case mArguments: {
            std::vector<Value> items;
            for (const std::u16string &argument : m_arguments)
                items.push_back(Value::Text(argument));
            Value collection = Value::AdoptObject(NewCollection(u"Object", std::move(items)));
            if (args.empty())
                return collection;
            // This 2 is a member number of the collection, not mArguments, which merely has the
            // same value; renumbering the enum must not change it.
            return collection.AsObject()->Invoke(2, kGet, args);
        }
        case mQuit:
            throw ScriptQuit{args.empty() ? 0 : ToLong(args[0])};
        case mScriptName: {
            // Either separator counts, whichever comes last: "/srv/a.vbs" gives "a.vbs".
            std::size_t slash = m_path.find_last_of(u"/\\");
            return Value::Text(slash == std::u16string::npos ? m_path : m_path.substr(slash + 1));
        }
        case mScriptFullName:
            return Value::Text(m_path);
        case mName:
        case kDefaultMember:
            return Value::Text(u"vbscript");
        default:
            Throw(err::NoSuchMember);
        }
    }

private:
    std::u16string m_path;
    std::vector<std::u16string> m_arguments;
    std::function<void(std::u16string_view)> m_echo;
};
} // namespace

Object *NewWScriptObject(std::u16string scriptPath, std::vector<std::u16string> arguments,
                         std::function<void(std::u16string_view)> echo)
{
    return new WScriptObject(std::move(scriptPath), std::move(arguments), std::move(echo));
}

} // namespace vbs
