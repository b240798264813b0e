/*
 * Gives a host its entry points to the script engine and passes the work on to one Interpreter,
 * which holds the globals, the limits and the object factory. Names are lower-cased before they
 * reach the table of globals, so lookups ignore case. Objects and names have to be added before
 * the script that uses them runs.
 */
#include "VBScript/Engine.h"

#include "VBScript/Convert.h"
#include "VBScript/Interpreter.h"

namespace vbs
{

Engine::Engine() : m_interpreter(std::make_unique<Interpreter>())
{
}

// Defined here because the header only declares Interpreter, and unique_ptr needs the complete
// type to delete it.
Engine::~Engine() = default;

void Engine::SetLimits(const Limits &limits)
{
    m_interpreter->limits = limits;
}

const Limits &Engine::GetLimits() const
{
    return m_interpreter->limits;
}

void Engine::AddNamedItem(std::u16string_view name, Object *object, bool globalMembers)
{
    Interpreter &in = *m_interpreter;
    int index = in.InternGlobal(Lower(name));
    in.globals[index].declared = true;
    in.globals[index].value = Value::FromObject(object);
    if (globalMembers && object)
        in.globalMemberObjects.push_back(Value::FromObject(object));
}

void Engine::AddGlobalMembers(Object *object)
{
    if (object)
        m_interpreter->globalMemberObjects.push_back(Value::FromObject(object));
}

void Engine::AddNamedVariable(std::u16string_view name, Object *accessor)
{
    Interpreter &in = *m_interpreter;
    int index = in.InternGlobal(Lower(name));
    in.globals[index].declared = true;
    // A null accessor leaves the flag off, so the name is then an ordinary global.
    in.globals[index].accessor = accessor != nullptr;
    in.globals[index].value = Value::FromObject(accessor);
}

void Engine::SetObjectFactory(std::function<Object *(std::u16string_view id)> factory)
{
    m_interpreter->objectFactory = std::move(factory);
}

RunResult Engine::Run(std::u16string_view source, ErrorInfo *error, int *exitCode)
{
    return m_interpreter->RunScript(source, error, exitCode);
}

bool Engine::Check(std::u16string_view source, ErrorInfo *error)
{
    // A separate interpreter, so that checking declares nothing in this one; the limits still hold.
    Interpreter scratch;
    scratch.limits = m_interpreter->limits;
    // The deadline belongs to the thread, not to an interpreter. Saving and restoring it lets a
    // run already under way keep its own end time.
    auto outerDeadline = Deadline();
    scratch.StartClock();
    bool compiled = scratch.Compile(source, error) != nullptr;
    SetDeadline(outerDeadline);
    return compiled;
}

RunResult Engine::CallProcedure(std::u16string_view name, std::span<Value> arguments, Value *result,
                                ErrorInfo *error)
{
    Interpreter &in = *m_interpreter;
    auto found = in.globalIndex.find(Lower(name));
    // A global that exists but holds something other than a procedure is reported like an unknown
    // name.
    if (found == in.globalIndex.end() || in.globals[found->second].value.Type() != vtProcedure)
    {
        if (error)
        {
            *error = ErrorInfo();
            error->number = err::SubNotDefined;
            error->description = ErrorText(err::SubNotDefined);
            error->source = u"VBScript runtime error";
        }
        return RunResult::Failed;
    }
    in.StartClock();
    try
    {
        Value value = in.Call(in.globals[found->second].value.AsProcedure(), nullptr, arguments);
        // Written only on completion; after an error or a quit the caller's result is untouched.
        if (result)
            *result = std::move(value);
        return RunResult::Completed;
    }
    catch (ScriptError &e)
    {
        in.FillError(e, error);
        return RunResult::Failed;
    }
    catch (ScriptQuit &)
    {
        return RunResult::Quit;
    }
}

} // namespace vbs
