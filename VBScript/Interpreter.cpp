/*
 * Compiles script text into Procedure objects and runs them on a stack machine. RunScript starts
 * the clock and compiles; Call pushes arguments, InvokeProcedure turns them into the first locals
 * of a new Frame, and Execute drives Run, re-entering it after an error when the frame resumes.
 * Instructions address interpreter-wide tables of globals, names, constants and procedures by
 * index. References point straight into the value stack, so it must not move once calls have
 * begun. ExecuteText and Evaluate compile text at run time, cache it, and can bind it to the
 * caller's locals; ScriptInstance sends member calls back through Call.
 */
#include "VBScript/Interpreter.h"

#include "VBScript/CompileMeter.h"
#include "VBScript/Compiler.h"
#include "VBScript/Convert.h"
#include "VBScript/ErrObject.h"
#include "VBScript/Operators.h"
#include "VBScript/Parser.h"
#include "VBScript/StandardObjects.h"

#include <algorithm>
#include <cmath>

namespace vbs
{

namespace
{
// The most values the stack may hold, 131072 for all nested calls together.
constexpr std::size_t kStackSize = 1u << 17;

// Makes a budget current for one scope and puts the previous one back on leaving, also by an
// exception. Scopes nest: RunScript opens one and Compile, called from it, opens another.
class BudgetScope
{
public:
    explicit BudgetScope(MemoryBudget *budget) : m_previous(MemoryBudget::Current())
    {
        MemoryBudget::SetCurrent(budget);
    }
    ~BudgetScope() { MemoryBudget::SetCurrent(m_previous); }

private:
    MemoryBudget *m_previous;
};

// A procedure handed out by GetRef: calling the object calls the procedure.
class ProcedureReference : public Object
{
public:
    // Holds the interpreter and the procedure without owning either, so the object must not be
    // called after the interpreter is gone.
    ProcedureReference(Interpreter &interpreter, Procedure *procedure)
        : m_interpreter(interpreter), m_procedure(procedure)
    {
    }
    std::u16string ClassName() const override { return u"Object"; }
    int FindMember(std::u16string_view) override { return kNoMember; }
    Value Invoke(int member, int kind, std::span<Value> arguments) override
    {
        // Only a plain call of the object itself is accepted; a named member or an assignment is
        // refused.
        if (member != kDefaultMember || (kind & (kLet | kSet)))
            Throw(err::NoSuchMember);
        return m_interpreter.Call(m_procedure, nullptr, arguments);
    }

private:
    Interpreter &m_interpreter;
    Procedure *m_procedure;
};
} // namespace

// One active call. It lives on the C++ stack of InvokeProcedure, and m_frames holds only a pointer
// to it. The locals start at base in the value stack, me is null outside class code, and pinBase
// is the number of pins at entry, to which errors and returns go back. While Run is executing, pc
// here is out of date.
struct Interpreter::Frame
{
    Procedure *proc;
    std::size_t base;
    ScriptInstance *me;
    int pc = 0;
    int statement = -1;
    bool resumeNext = false;
    std::size_t pinBase = 0;
};

// The argument is the number of pins to keep, not the number to remove. Locks go in the reverse
// order of their taking, and a pin leaves the list before its array is unlocked.
void Interpreter::UnpinTo(std::size_t count)
{
    while (m_pins.size() > count)
    {
        Array *array = m_pins.back();
        m_pins.pop_back();
        UnlockArray(array);
    }
}

Interpreter::Interpreter() : m_err(new ErrObject(*this))
{
    // m_errValue holds the object for scripts; m_err is the direct pointer to the same object and
    // is used by Execute and by the On Error instructions.
    m_errValue = Value::AdoptObject(m_err);
}

Interpreter::~Interpreter()
{
    BudgetScope scope(&budget);
    // Objects released here may run Class_Terminate, which needs the procedures still in place and
    // may store new values in globals: those go in the next pass.
    try
    {
        // A pass that finds no value left ends the loop. The limit of 16 is for a Class_Terminate
        // that stores a new object in a global each time, which would otherwise go on without end.
        for (int pass = 0; pass < 16; ++pass)
        {
            bool held = false;
            // Globals that hold procedures are left alone, as terminating objects may still call
            // them. The size is read again on each round because such code can also add globals.
            for (std::size_t i = 0; i < globals.size(); ++i)
                if (globals[i].value.Type() != vtProcedure && !globals[i].value.IsEmpty())
                {
                    held = true;
                    globals[i].value = Value();
                }
            for (Value &v : m_stack)
                v = Value();
            if (!held)
                break;
        }
    }
    catch (...)
    {
    }
    // What is left is held in cycles (or by Class_Terminate past the passes): it goes without
    // running more script code.
    for (auto &info : classes)
        info->terminate = nullptr;
    // With terminate set to null, RunTerminate deletes an instance at once, so the releases from
    // here on start no Class_Terminate.
    globalMemberObjects.clear();
    constants.clear();
    m_errValue = Value();
    budget.BreakCycles();
}

// Each Global gets its own allocation. The table can therefore grow while a script runs, when
// Execute brings in new names, without moving a Global that an instruction or a by-reference
// argument points to.
void GlobalTable::push_back(Global global)
{
    MeteredPush(m_items, std::make_unique<Global>(std::move(global)));
}

// Gives the index of a global, adding an undeclared, empty one on first sight. The name must
// already be in lower case, since the lookup compares it as it stands. Indexes are written into
// compiled code, so entries must keep their places.
int Interpreter::InternGlobal(const std::u16string &lowerName)
{
    auto found = globalIndex.find(lowerName);
    if (found != globalIndex.end())
        return found->second;
    int index = static_cast<int>(globals.size());
    globals.push_back({lowerName, Value(), false, false, false});
    globalIndex.emplace(lowerName, index);
    return index;
}

// Works like InternGlobal for member and class names: instructions carry the index, and
// InvokeMember and NewObject turn it back into the text.
int Interpreter::InternName(const std::u16string &lowerName)
{
    auto found = nameIndex.find(lowerName);
    if (found != nameIndex.end())
        return found->second;
    int index = static_cast<int>(names.size());
    MeteredPush(names, lowerName);
    nameIndex.emplace(lowerName, index);
    return index;
}

// Does not look for an equal constant: adding the same value twice gives two indexes.
int Interpreter::AddConstant(Value value)
{
    MeteredPush(constants, std::move(value));
    return static_cast<int>(constants.size()) - 1;
}

Value Interpreter::ErrValue()
{
    return m_errValue;
}

// The deadline is also published through SetDeadline, for work outside the instruction loop. The
// tick counter starts again from zero, so the first clock reading comes after a full interval.
void Interpreter::StartClock()
{
    m_deadline = std::chrono::steady_clock::now() + limits.time;
    SetDeadline(m_deadline);
    m_ticks = 0;
}

void Interpreter::CheckTime()
{
    if (std::chrono::steady_clock::now() > m_deadline)
        throw ScriptError(err::TimeLimit);
}

// Copies an error into the caller's report and does nothing when info is null. Unknown places,
// held as negative numbers, become 0, and the line text stays empty unless both the source and a
// line are known.
void Interpreter::FillError(const ScriptError &error, ErrorInfo *info)
{
    if (!info)
        return;
    info->number = error.number;
    info->description = error.description;
    info->compile = error.compile;
    info->source = !error.source.empty() ? error.source
                   : error.compile      ? u"VBScript compilation error"
                                        : u"VBScript runtime error";
    info->line = error.line > 0 ? error.line : 0;
    info->column = error.column > 0 ? error.column : 0;
    info->lineText.clear();
    if (error.sourceText && info->line > 0)
    {
        const std::u16string &text = *error.sourceText;
        std::size_t start = 0;
        for (int line = 1; line < info->line && start != std::u16string::npos; ++line)
        {
            start = text.find(u'\n', start);
            if (start != std::u16string::npos)
                ++start;
        }
        if (start != std::u16string::npos)
        {
            std::size_t end = text.find(u'\n', start);
            info->lineText = text.substr(start, end == std::u16string::npos ? end : end - start);
            if (!info->lineText.empty() && info->lineText.back() == u'\r')
                info->lineText.pop_back();
        }
    }
}

// Returns null on failure, with the report filled in. The text is copied into a shared string
// handed to CompileProgram, because a runtime error may have to quote a line long after the
// caller's source has gone.
Procedure *Interpreter::Compile(std::u16string_view source, ErrorInfo *error)
{
    BudgetScope scope(&budget);
    budget.SetLimit(limits.memoryBytes);
    std::shared_ptr<std::u16string> text;
    try
    {
        // Asked before the copy is made, so a text too large for the budget is not duplicated
        // first.
        budget.Check(source.size() * sizeof(char16_t));
        text = std::make_shared<std::u16string>(source);
        return CompileUnderLimits(text->size() * sizeof(char16_t), [&] {
            Program program = ParseProgram(*text);
            return CompileProgram(*this, program, {}, text);
        });
    }
    catch (ScriptError &e)
    {
        // Running out of time or memory is no fault of the text.
        e.compile = e.number != err::TimeLimit && e.number != err::OutOfMemory;
        // Attached here so that FillError can quote the faulty line.
        e.sourceText = text;
        FillError(e, error);
        return nullptr;
    }
}

// Runs one compilation and charges what stays afterwards. The table sizes are noted before the
// work; the meter covers the work itself and ends with the try block; ChargeCompiled then counts
// the growth.
Procedure *Interpreter::CompileUnderLimits(std::size_t textBytes, const std::function<Procedure *()> &work)
{
    ProgramSize before = Size();
    Procedure *result = nullptr;
    try
    {
        CompileMeter meter(&budget, m_deadline);
        result = work();
    }
    catch (ScriptError &)
    {
        // Names, globals and procedures added before the error remain in the tables, so they are
        // charged even though no procedure results; the text itself is not, hence the 0.
        ChargeCompiled(before, 0);
        throw;
    }
    ChargeCompiled(before, textBytes);
    return result;
}

// Reports failure both for text that does not compile and for an error that reaches the top. The
// exit code is written only when the script quits. ScriptQuit passes through Execute, which
// catches only ScriptError, so On Error Resume Next cannot hold it back.
RunResult Interpreter::RunScript(std::u16string_view source, ErrorInfo *error, int *exitCode)
{
    BudgetScope scope(&budget);
    // The clock runs from the start: compiling a large script takes its time too.
    StartClock();
    Procedure *main = Compile(source, error);
    if (!main)
        return RunResult::Failed;
    try
    {
        Call(main, nullptr, {});
        return RunResult::Completed;
    }
    catch (ScriptError &e)
    {
        FillError(e, error);
        return RunResult::Failed;
    }
    catch (ScriptQuit &quit)
    {
        if (exitCode)
            *exitCode = quit.exitCode;
        return RunResult::Quit;
    }
}

// The way in for callers whose arguments are not yet on the value stack: it pushes copies of them
// and hands over to InvokeProcedure. Instructions that already have their arguments there call
// InvokeProcedure directly.
Value Interpreter::Call(Procedure *procedure, ScriptInstance *me, std::span<Value> arguments)
{
    // Sized once, before the first call: references into it must stay valid.
    // Reserved once, before the first call, and never moved: references into it must stay valid. Only
    // the part in use is touched, so a short script does not pay for the whole of it.
    if (m_stack.capacity() == 0)
    {
        m_stack.reserve(kStackSize);
        m_stack.resize(1024);
    }
    // Tested before the first push, so a refused call leaves the stack as it was.
    if (m_top + arguments.size() + 16 >= kStackSize)
        Throw(err::OutOfStack);
    for (Value &argument : arguments)
        Push(argument);
    return InvokeProcedure(procedure, me, static_cast<int>(arguments.size()));
}

// Expects argc arguments on top of the stack and takes them off itself, so instructions do not
// drop them again. With m_top at 12 and two arguments, base is 10; five locals put m_top at 15,
// and after the return it is 10 again.
Value Interpreter::InvokeProcedure(Procedure *p, ScriptInstance *me, int argc)
{
    std::size_t base = m_top - argc;
    if (argc != p->paramCount)
    {
        Drop(argc);
        Throw(err::WrongArguments);
    }
    // Besides the depth limit, 4096 slots above the locals must remain below the stack's full
    // size, as room for the values the body pushes. Both refusals drop the arguments before
    // throwing.
    if (m_depth >= limits.recursionDepth || base + p->localCount + 4096 >= kStackSize)
    {
        Drop(argc);
        Throw(err::OutOfStack);
    }
    if (base + p->localCount + 64 > m_stack.size())
        GrowStack(base + p->localCount + 64);
    // A call counts on the same ticks that loops raise, and the clock is read when the count
    // reaches a multiple of 1024. Deep or repeated calls without a loop thus meet the deadline
    // too.
    if ((++m_ticks & 0x3FF) == 0)
        CheckTime();
    for (int i = 0; i < argc; ++i)
    {
        // A ByVal parameter gets a copy of what the reference points to, and a missing argument
        // becomes Empty. An array is cloned when it is ByVal or came as a plain value, so the
        // procedure cannot change someone else's array; one passed by reference stays a reference
        // and is changed in place.
        Value &arg = m_stack[base + i];
        bool byVal = i < static_cast<int>(p->byVal.size()) && p->byVal[i];
        if (arg.IsReference() && byVal)
            arg = Value(arg.Deref());
        if (arg.Type() == vtMissing)
            arg = Value();
        if (arg.IsArray() && (byVal || !arg.IsReference()))
            arg = Value::AdoptArray(CloneArray(*arg.AsArray()));
    }
    m_top = base + p->localCount;
    Frame frame{p, base, me};
    frame.pinBase = m_pins.size();
    m_frames.push_back(&frame);
    ++m_depth;
    // Runs on return and on an exception alike. The frame is popped before the locals are cleared:
    // clearing may release the last reference to an object, and its Class_Terminate must then run
    // as a call from the caller.
    struct Cleanup
    {
        Interpreter &in;
        std::size_t base;
        ~Cleanup()
        {
            in.UnpinTo(in.m_frames.back()->pinBase);
            in.m_frames.pop_back();
            --in.m_depth;
            while (in.m_top > base)
                in.m_stack[--in.m_top].Clear();
        }
    } cleanup{*this, base};
    Execute(frame);
    // Moved out before Cleanup clears the slot, since the return value is built before local
    // objects are destroyed. A procedure without a return slot gives Empty.
    if (p->returnSlot >= 0)
        return std::move(m_stack[base + p->returnSlot]);
    return Value();
}

// Run leaves on the first error; under On Error Resume Next this loop records the error in Err,
// tidies the stack and enters Run again at the failing statement's resume position. Without it the
// error goes on to the caller's Execute, which decides by its own frame's flag.
void Interpreter::Execute(Frame &f)
{
    for (;;)
    {
        try
        {
            Run(f);
            return;
        }
        catch (ScriptError &e)
        {
            // The position already points past the failing instruction, so one is taken off;
            // otherwise an error in a statement's last instruction would count for the next
            // statement.
            f.statement = f.proc->StatementAt(f.pc - 1);
            // Only the first frame that knows the place fills it in. Outer frames see a line
            // already set and leave it, so the report names the statement that failed and not the
            // call that led to it.
            if (e.line < 0 && f.statement >= 0)
            {
                const StatementInfo &info = f.proc->statements[f.statement];
                e.line = info.line;
                e.column = info.column;
                e.sourceText = f.proc->source;
            }
            // The time and stack limits cannot be resumed from, or a script could ignore them in a
            // loop. An error outside any statement has no place to resume at.
            if (!f.resumeNext || e.number == err::TimeLimit || e.number == err::OutOfStack || f.statement < 0)
                throw;
            // Err.Description is the language's text; the name a message adds is for the report only.
            std::u16string description = e.description, plain = ErrorText(e.number);
            if (!plain.empty() && description.starts_with(plain + u": '"))
                description = plain;
            m_err->Set(e.number, description,
                       e.source.empty() && !e.sourceGiven ? u"VBScript runtime error" : e.source);
            // Values of the half-evaluated statement still lie above the locals; left there, they
            // would shift the operands of the statements that follow.
            while (m_top > f.base + f.proc->localCount)
                m_stack[--m_top].Clear();
            // The failing statement may have locked arrays and then missed its Unpin instruction;
            // without this, those arrays would refuse ReDim and Erase until the procedure ends.
            UnpinTo(f.pinBase);
            f.pc = f.proc->statements[f.statement].resumePc;
        }
    }
}

// statementStarts must be sorted by its first number, the position where a statement begins. The
// search finds the first start after pc, and the entry before it is the answer. With (0,0), (5,1),
// (9,2), position 7 gives statement 1, and so does 5, because INT32_MAX sorts after any index. A
// pc before the first start gives -1.
int Procedure::StatementAt(int pc) const
{
    auto after = std::upper_bound(statementStarts.begin(), statementStarts.end(), std::make_pair(pc, INT32_MAX));
    return after == statementStarts.begin() ? -1 : std::prev(after)->second;
}

void Interpreter::StackOverflow()
{
    Throw(err::OutOfStack);
}

// Doubles the size or takes what is needed, whichever is more, up to the full size: from 1024, a
// need of 1100 gives 2048 and a need of 3000 gives 3000. It stays within the capacity reserved by
// Call, so no value moves.
void Interpreter::GrowStack(std::size_t needed)
{
    if (needed > kStackSize)
        StackOverflow();
    m_stack.resize(std::min(std::max(needed, m_stack.size() * 2), kStackSize));
}

// The object whose code is running now, or null outside class code. ScriptInstance::Invoke uses it
// to decide who may reach private members.
ScriptInstance *Interpreter::CurrentMe() const
{
    return m_frames.empty() ? nullptr : m_frames.back()->me;
}

// The slower way to read a global, for cases LoadGlobal does not handle itself. An undeclared name
// is first sought among the members of the global objects, in their order; if none has it, Option
// Explicit makes it an error, and otherwise it reads as Empty without becoming declared.
Value Interpreter::LoadGlobalValue(int index)
{
    Global &g = globals[index];
    // A procedure that Execute defined after this code was compiled: its name alone calls it.
    if (g.value.Type() == vtProcedure) [[unlikely]]
        return Call(g.value.AsProcedure(), nullptr, {});
    // Here the global holds an object that stands for the variable: reading asks its default
    // member, and StoreGlobalValue assigns through the same member.
    if (g.accessor)
    {
        Object *o = g.value.AsObject();
        return o->Invoke(Object::kDefaultMember, Object::kGet, {});
    }
    if (!g.declared)
    {
        for (const Value &item : globalMemberObjects)
        {
            int id = item.AsObject()->FindMember(g.name);
            if (id != Object::kNoMember)
                return item.AsObject()->Invoke(id, Object::kGet | Object::kMethod, {});
        }
        if (optionExplicit)
            ThrowText(err::VariableUndefined, ErrorText(err::VariableUndefined) + u": '" + g.name + u"'");
    }
    return g.value;
}

// Hands back a procedure itself, where LoadGlobalValue would call it with no arguments, so that
// the caller can apply its own arguments.
Value Interpreter::GlobalToCall(int index)
{
    const Global &g = globals[index];
    return g.value.Type() == vtProcedure ? g.value : LoadGlobalValue(index);
}

// Mirrors LoadGlobalValue for assignments: accessors and members of global objects receive the
// value through Invoke, and only a name none of them claims is stored in the table. A name that
// holds a procedure cannot be assigned.
void Interpreter::StoreGlobalValue(int index, Value value)
{
    Global &g = globals[index];
    if (g.value.Type() == vtProcedure) [[unlikely]]
        Throw(err::IllegalAssignment);
    if (g.accessor)
    {
        g.value.AsObject()->Invoke(Object::kDefaultMember, Object::kLet, std::span<Value>(&value, 1));
        return;
    }
    if (!g.declared)
    {
        for (const Value &item : globalMemberObjects)
        {
            int id = item.AsObject()->FindMember(g.name);
            if (id != Object::kNoMember)
            {
                item.AsObject()->Invoke(id, Object::kLet, std::span<Value>(&value, 1));
                return;
            }
        }
        if (optionExplicit)
            ThrowText(err::VariableUndefined, ErrorText(err::VariableUndefined) + u": '" + g.name + u"'");
        // Without Option Explicit the first assignment declares the variable, and later reads no
        // longer search the global objects.
        g.declared = true;
    }
    if (g.value.Type() == vtProcedure)
        Throw(err::IllegalAssignment);
    // Arrays behave as values: one that is also held elsewhere is copied, while one with a single
    // reference, such as a function's fresh result, is taken over without a copy.
    if (value.IsArray() && value.AsArray()->refs > 1)
        value = Value::AdoptArray(CloneArray(*value.AsArray()));
    g.value = std::move(value);
}

// Returns a reference into the array's items, which is good only while the array is neither
// replaced nor resized.
Value &Interpreter::ArrayElement(Array &array, std::span<Value> indexes)
{
    // A dynamic array never sized has no dimensions and no items: "e()" names no element of it.
    if (indexes.size() != array.bounds.size() || indexes.empty())
        Throw(err::SubscriptOutOfRange);
    // The first index varies fastest. With counts 3 and 4 and lower bounds 0, the indexes (2, 1)
    // give 2 * 1 + 1 * 3 = 5. ReDim Preserve depends on this order.
    std::size_t offset = 0, stride = 1;
    for (std::size_t d = 0; d < indexes.size(); ++d)
    {
        std::int32_t i = ToLong(indexes[d]) - array.bounds[d].lower;
        if (i < 0 || i >= array.bounds[d].count)
            Throw(err::SubscriptOutOfRange);
        offset += static_cast<std::size_t>(i) * stride;
        stride *= static_cast<std::size_t>(array.bounds[d].count);
    }
    return array.items[offset];
}

// Decides what a value followed by arguments means: an element of an array, an object's default
// member, or a call of a procedure. Any other value is returned as it is without arguments and is
// a type mismatch with them. explicitCall marks a call written as one, which matters for objects
// alone.
Value Interpreter::CallValue(const Value &input, std::span<Value> arguments, bool explicitCall)
{
    const Value &target = input.Deref();
    if (target.IsArray())
    {
        if (arguments.empty())
            return target;
        return ArrayElement(*target.AsArray(), arguments);
    }
    if (target.IsObject())
    {
        if (!target.AsObject())
        {
            if (arguments.empty())
                return target;
            Throw(err::ObjectNotSet);
        }
        // An object merely mentioned stays an object; only arguments or an explicit call run its
        // default member.
        if (arguments.empty() && !explicitCall)
            return target;
        return target.AsObject()->Invoke(Object::kDefaultMember, Object::kGet | Object::kMethod, arguments);
    }
    if (target.Type() == vtProcedure)
        return Call(target.AsProcedure(), nullptr, arguments);
    if (arguments.empty())
        return target;
    Throw(err::TypeMismatch);
}

// Gets or assigns a member of an object by name; a negative nameIndex means the default member. In
// that case a target that is not an object may still be indexed or called through CallValue,
// whereas a name needs an object. The name is looked up at each call, since the object's type is
// known only then.
Value Interpreter::InvokeMember(const Value &input, int nameIndex, int kind, std::span<Value> arguments)
{
    const Value &target = input.Deref();
    if (!target.IsObject())
    {
        if (nameIndex < 0 && (kind & (Object::kGet | Object::kMethod)))
            return CallValue(target, arguments);
        if (nameIndex < 0 && target.IsArray() && (kind & Object::kLet) && !arguments.empty())
        {
            // Reached only through temporaries, so the assignment has no lasting effect.
            return Value();
        }
        ThrowText(err::ObjectRequired, nameIndex >= 0 ? ErrorText(err::ObjectRequired) + u": '" +
                                                            names[nameIndex] + u"'"
                                                      : ErrorText(err::ObjectRequired));
    }
    Object *object = target.AsObject();
    if (!object)
        Throw(err::ObjectRequired);
    Value keep = target; // the call may drop the last other reference
    int id = Object::kDefaultMember;
    if (nameIndex >= 0)
    {
        id = object->FindMember(names[nameIndex]);
        if (id == Object::kNoMember)
            ThrowText(err::NoSuchMember, ErrorText(err::NoSuchMember) + u": '" + names[nameIndex] + u"'");
    }
    return object->Invoke(id, kind, arguments);
}

// Carries out v(i) = x. An array is changed in place after OwnArray has given the one this
// variable may write to; an object gets the assignment through its default member. An array stored
// as an element is copied first, so the element does not share it with its source.
void Interpreter::LetIndexed(Value &input, std::span<Value> arguments, Value value)
{
    Value &variable = input.Deref();
    // Set up before the element is replaced: dropping its old value may release an object and run
    // its Class_Terminate, which could reach this same array.
    DeferReleases defer;
    if (variable.IsArray())
    {
        Array &array = OwnArray(variable);
        if (value.IsArray() && value.AsArray() != &array)
            value = Value::AdoptArray(CloneArray(*value.AsArray()));
        ArrayElement(array, arguments) = std::move(value);
        return;
    }
    if (variable.IsObject() && variable.AsObject())
    {
        // Invoke takes one span with the value last, after the indexes, so they are gathered into
        // a vector.
        std::vector<Value> all(arguments.begin(), arguments.end());
        all.push_back(std::move(value));
        // Holds the object while the call runs, in case the called code assigns something else to
        // the variable.
        Value keep = variable;
        variable.AsObject()->Invoke(Object::kDefaultMember, Object::kLet, all);
        return;
    }
    if (variable.IsObject())
        Throw(err::ObjectNotSet);
    Throw(err::TypeMismatch);
}

// The top four bits say where the variable lives and the other 28 are its index: 0x10000005 splits
// into kind 1 and index 5. A local is followed through its reference, so a ByRef parameter reaches
// the caller's variable. A global becomes declared by being a target.
[[gnu::always_inline]] inline Value *Interpreter::PackedTarget(Frame &f, std::int32_t packed)
{
    int kind = packed >> 28;
    int index = packed & 0x0FFFFFFF;
    if (kind == kTargetLocal)
        return &m_stack[f.base + index].Deref();
    if (kind == kTargetGlobal)
    {
        globals[index].declared = true;
        return &globals[index].value;
    }
    return &f.me->fields[index];
}

// The host's factory is asked first and can replace the built-in objects. It gets the name as
// written; the built-in names are compared in lower case. An unknown name gives null, which the
// caller has to handle.
Object *Interpreter::CreateObject(std::u16string_view id)
{
    if (objectFactory)
        if (Object *object = objectFactory(id))
            return object;
    std::u16string lower = Lower(id);
    if (lower == u"scripting.dictionary")
        return NewDictionary();
    if (lower == u"vbscript.regexp")
        return NewRegExp();
    return nullptr;
}

// Builds the object in a fixed order: fields first, then Class_Initialize, so that the script code
// finds its declared arrays ready. The class name must be in lower case.
Value Interpreter::NewInstance(const std::u16string &className)
{
    // New RegExp is the built-in one even when the script has a class of that name.
    if (className == u"regexp")
        return Value::AdoptObject(NewRegExp());
    auto found = classIndex.find(className);
    if (found == classIndex.end())
    {
        ThrowText(err::ClassNotDefined, ErrorText(err::ClassNotDefined) + u": '" + className + u"'");
    }
    ClassInfo &info = *found->second;
    // Held by a Value from the start, so the object is released if an array below cannot be made
    // or Class_Initialize fails.
    Value instance = Value::AdoptObject(new ScriptInstance(*this, info));
    ScriptInstance *object = static_cast<ScriptInstance *>(instance.AsObject());
    for (std::size_t i = 0; i < info.fields.size(); ++i)
    {
        const ClassDecl::Field &field = info.fields[i];
        if (field.isArray)
        {
            // A field declared without bounds starts as an array with no dimensions, which ReDim
            // can size later; one with bounds is fixed, and ReDim refuses it.
            if (field.bounds.empty())
                object->fields[i] = Value::AdoptArray(new Array({}));
            else
            {
                Array *array = NewArray(field.bounds);
                array->fixed = true;
                object->fields[i] = Value::AdoptArray(array);
            }
        }
    }
    if (info.initialize)
        Call(info.initialize, object, {});
    return instance;
}

// Called when the last reference has gone. An object with a terminator not yet run is marked, kept
// alive by one reference and passed to the script code; releasing that reference leads back here,
// where the mark causes the deletion. If Class_Terminate stored the object somewhere, it lives
// until that reference goes too, and the terminator does not run a second time.
void Interpreter::RunTerminate(ScriptInstance *instance)
{
    Procedure *terminate = instance->Info().terminate;
    if (!terminate || instance->terminated)
    {
        delete instance;
        return;
    }
    instance->terminated = true;
    // The count is at zero here. Without this reference, the temporary ones taken during the call
    // would bring it back to zero and delete the object while its own code runs.
    instance->AddRef();
    try
    {
        Call(terminate, instance, {});
    }
    catch (...)
    {
        // Errors in Class_Terminate are not reported: the object is going away.
    }
    instance->Release();
}

// Finds only names that hold a procedure at this moment, in any letter case; a variable or an
// unknown name is an invalid call.
Value Interpreter::GetRef(std::u16string_view name)
{
    auto found = globalIndex.find(Lower(name));
    if (found == globalIndex.end() || globals[found->second].value.Type() != vtProcedure)
        Throw(err::InvalidCall);
    return Value::AdoptObject(new ProcedureReference(*this, globals[found->second].value.AsProcedure()));
}

// A snapshot taken before and after a compilation. The counts tell ChargeCompiled which entries
// are new. The bytes use capacity and not size, since that is the memory the tables occupy.
Interpreter::ProgramSize Interpreter::Size() const
{
    std::size_t tables = constants.capacity() * sizeof(Value) + procedures.capacity() * sizeof(void *) +
                         globals.capacity() * sizeof(void *) + names.capacity() * sizeof(std::u16string);
    return {procedures.size(), globals.size(), names.size(), tables};
}

void Interpreter::ChargeCompiled(const ProgramSize &before, std::size_t textBytes)
{
    // Code made at run time stays until the engine goes: it counts against the script's memory.
    constexpr std::size_t kProcedureBytes = sizeof(Procedure) + 256;
    // A name's entry in an index, besides its text.
    constexpr std::size_t kIndexEntryBytes = sizeof(std::u16string) + 64;
    ProgramSize now = Size();
    // The subtraction is unsigned, so it is done only when the tables have grown.
    std::size_t bytes = textBytes + (now.tableBytes > before.tableBytes ? now.tableBytes - before.tableBytes : 0);
    // Entries are added at the end of the tables, so those from the old count on are the new ones:
    // with 3 procedures before and 5 now, numbers 3 and 4 are charged.
    for (std::size_t i = before.procedures; i < procedures.size(); ++i)
    {
        const Procedure &p = *procedures[i];
        bytes += kProcedureBytes + p.code.capacity() * sizeof(Instr) +
                 p.statements.capacity() * sizeof(StatementInfo) +
                 p.statementStarts.capacity() * sizeof(std::pair<int, int>) +
                 p.localNames.capacity() * sizeof(std::u16string);
    }
    // The name's text is counted twice because it is stored twice, in the table's entry and as the
    // key of its index; the names below are the same.
    for (std::size_t i = before.globals; i < globals.size(); ++i)
        bytes += sizeof(Global) + kIndexEntryBytes + 2 * HeapBytes(globals[i].name);
    for (std::size_t i = before.names; i < names.size(); ++i)
        bytes += kIndexEntryBytes + 2 * HeapBytes(names[i]);
    budget.Charge(bytes);
}

// Runs statements given as text, in the scope of the running procedure or, when global is set, in
// the global scope. Compiled snippets are kept, so a text executed in a loop is compiled once per
// scope.
void Interpreter::ExecuteText(std::u16string_view code, bool global)
{
    // A cached text runs without being compiled: the clock is watched here, not only at the next loop.
    CheckTime();
    Frame *caller = m_frames.empty() ? nullptr : m_frames.back();
    // Code at the top level has no scope of its own to offer, so from there a plain Execute is the
    // same as a global one.
    bool local = !global && caller && !caller->proc->isGlobalCode;
    // The calling procedure is part of the key because the compiled code depends on that
    // procedure's locals; the same text run from another one is compiled separately. The flag
    // keeps statements apart from the expressions of Evaluate.
    SnippetKey key{local ? caller->proc : nullptr, false, code};
    auto cached = m_snippets.find(key);
    if (cached != m_snippets.end())
    {
        if (local)
            RunSnippet(cached->second.procedure, caller);
        else
            Call(cached->second.procedure, nullptr, {});
        return;
    }
    budget.Check(code.size() * sizeof(char16_t));
    auto text = std::make_shared<std::u16string>(code);
    Procedure *compiled = CompileUnderLimits(text->size() * sizeof(char16_t), [&] {
        Program program;
        try
        {
            program = ParseProgram(*text);
        }
        catch (ScriptError &e)
        {
            // Only the number is passed on. The parser's position counts lines of the snippet, not
            // of the script that called it.
            throw ScriptError(e.number);
        }
        return CompileProgram(*this, program, {key.caller}, text);
    });
    // The key is built on the copy that the entry itself holds, as the text passed in need not
    // outlive this call.
    m_snippets.emplace(SnippetKey{key.caller, false, *text}, Snippet{text, compiled});
    if (local)
        RunSnippet(compiled, caller);
    else
        Call(compiled, nullptr, {});
}

// Gives a snippet the caller's locals by passing references to all of them as its parameters, in
// slot order. A caller with 3 locals pushes 3 references, and the snippet must have been compiled
// with 3 parameters, or InvokeProcedure refuses the call. A snippet without parameters runs
// without locals and without Me.
Value Interpreter::RunSnippet(Procedure *snippet, Frame *caller)
{
    bool local = caller && !caller->proc->isGlobalCode && snippet->paramCount > 0;
    int count = 0;
    if (local)
    {
        count = caller->proc->localCount;
        // Following the reference first means that a ByRef parameter of the caller is passed as
        // its original variable, not as a reference to a reference.
        for (int i = 0; i < count; ++i)
            Push(Value::Reference(&m_stack[caller->base + i].Deref()));
    }
    return InvokeProcedure(snippet, local ? caller->me : nullptr, count);
}

// The counterpart of ExecuteText for one expression. It shares the cache under keys with the flag
// set, and it goes through RunSnippet in each case because the value of the expression is wanted.
Value Interpreter::Evaluate(std::u16string_view expression)
{
    CheckTime();
    Frame *caller = m_frames.empty() ? nullptr : m_frames.back();
    bool local = caller && !caller->proc->isGlobalCode;
    SnippetKey key{local ? caller->proc : nullptr, true, expression};
    auto cached = m_snippets.find(key);
    if (cached != m_snippets.end())
        return RunSnippet(cached->second.procedure, caller);
    budget.Check(expression.size() * sizeof(char16_t));
    auto text = std::make_shared<std::u16string>(expression);
    Procedure *snippet = CompileUnderLimits(text->size() * sizeof(char16_t), [&] {
        ExprPtr parsed;
        try
        {
            parsed = ParseExpression(*text);
        }
        catch (ScriptError &e)
        {
            throw ScriptError(e.number);
        }
        return CompileEval(*this, *parsed, {key.caller});
    });
    m_snippets.emplace(SnippetKey{key.caller, true, *text}, Snippet{text, snippet});
    return RunSnippet(snippet, caller);
}

namespace
{
// Null counts as false, so an If or a loop whose comparison gave Null takes the false branch and
// raises no error.
bool Condition(const Value &value)
{
    const Value &v = value.Deref();
    if (v.Type() == vtBoolean)
        return v.AsBool();
    if (v.IsNull())
        return false;
    return ToBool(v);
}

// Turns what For Each was given into an array to walk. An object lists its items once, before the
// loop starts, so items added to or removed from the collection later do not change the round.
// Nothing and values that cannot be listed are separate errors.
Value ToPrimitiveForEach(Value collection)
{
    Value plain = collection.Deref();
    if (plain.IsArray())
        return plain;
    if (plain.IsObject() && plain.AsObject())
    {
        std::vector<Value> items;
        if (plain.AsObject()->Enumerate(items))
            return ArrayOf(std::move(items));
    }
    if (plain.IsObject() && !plain.AsObject())
        Throw(err::ObjectNotSet);
    Throw(err::NotACollection);
}

bool IsSmallInt(const Value &v)
{
    return v.Type() == vtInteger || v.Type() == vtLong;
}

// The sum of two Integer or Long values: Integer while it fits and neither was Long, then Long, then
// Double, as the language widens.
Value IntegerResult(std::int64_t sum, bool eitherLong)
{
    // Two Integers 32767 + 1 give 32768, which no longer fits and becomes a Long; 2147483647 + 1
    // becomes a Double. If either operand was Long, even a small sum stays Long.
    if (!eitherLong && sum >= -32768 && sum <= 32767)
        return Value::Integer(static_cast<std::int16_t>(sum));
    if (sum >= INT32_MIN && sum <= INT32_MAX)
        return Value::Long(static_cast<std::int32_t>(sum));
    return Value::Double(static_cast<double>(sum));
}

bool IsReal(const Value &v)
{
    return v.Type() == vtDouble;
}
} // namespace

// The end of a For loop's body: the counter goes up by the step; true while it is within the limit.
[[gnu::always_inline]] inline bool Interpreter::StepCounter(Frame &f, const Instr &in)
{
    // The shortcut uses in.c as an index without masking off the kind, which is right only as long
    // as kTargetLocal is 0.
    Value &counter = in.c >> 28 == kTargetLocal ? m_stack[f.base + in.c].Deref() : *PackedTarget(f, in.c);
    const Value &limit = m_stack[f.base + in.a];
    const Value &step = m_stack[f.base + in.a + 1];
    // ForInit turns an Empty limit into a number, so Empty here means that ForInit did not finish,
    // for example because it failed under On Error Resume Next.
    if (limit.IsEmpty())
        Throw(err::ForNotInitialized);
    if (counter.Type() == vtInteger || counter.Type() == vtLong)
    {
        if (IsSmallInt(step))
        {
            // The counter holds a plain number: nothing to release.
            counter.FillFree(IntegerResult(static_cast<std::int64_t>(counter.AsInt()) + step.AsInt(),
                                           counter.Type() == vtLong || step.Type() == vtLong));
        }
        else
            counter = vbs::Add(counter, step);
    }
    else
        counter = vbs::Add(counter, step);
    // The types are tested again because the addition may have widened the counter. The sign of
    // the step picks the direction, and a step of 0 counts as upward. From 1 to 10 by 3 the body
    // sees 1, 4, 7 and 10; then 13 is past the limit and stays in the counter.
    bool done;
    if (IsSmallInt(counter) && IsSmallInt(limit) && IsSmallInt(step))
        done = step.AsInt() >= 0 ? counter.AsInt() > limit.AsInt() : counter.AsInt() < limit.AsInt();
    else
    {
        double c = ToDouble(counter), l = ToDouble(limit), s = ToDouble(step);
        done = s >= 0 ? c > l : c < l;
    }
    return !done;
}

// Executes instructions until Return or an error. Operands are taken from the top of the value
// stack and results pushed there; what a, b and c of an instruction mean depends on its opcode.
// Script calls nest through InvokeProcedure and come back into a new Run, so the C++ stack grows
// with the script's call depth.
void Interpreter::Run(Frame &f)
{
    Procedure &proc = *f.proc;
    const Instr *code = proc.code.data();
    // Stays valid while nested calls enlarge the stack, because m_stack was reserved at its full
    // size.
    Value *locals = &m_stack[f.base];
    // The position lives in a register; the frame's copy, which error handling reads, is written when
    // Run is left, by a return or by an error on its way out.
    int pc = f.pc;
    struct PositionWriteBack
    {
        Frame &frame;
        const int &pc;
        ~PositionWriteBack() { frame.pc = pc; }
    } writeBack{f, pc};
    for (;;)
    {
        // pc names the next instruction while this one runs: a jump simply overwrites it, and
        // Execute looks one back to find the failing one.
        const Instr &in = code[pc++];
        switch (in.op)
        {
        case Op::PushConst:
            Push(constants[in.a]);
            break;
        case Op::Pop:
            Drop(1);
            break;
        case Op::Dup:
            Push(m_stack[m_top - 1]);
            break;
        case Op::LoadLocal:
            Push(locals[in.a].Deref());
            break;
        case Op::StoreLocal:
        case Op::SetLocal: {
            Value v = PopValue();
            if (v.IsArray() && v.AsArray()->refs > 1)
                v = Value::AdoptArray(CloneArray(*v.AsArray()));
            // Writes through the reference of a ByRef parameter, so the assignment reaches the
            // caller's variable.
            locals[in.a].Deref() = std::move(v);
            break;
        }
        case Op::RefLocal:
            Push(Value::Reference(&locals[in.a].Deref()));
            break;
        case Op::LoadGlobal: {
            const Global &g = globals[in.a];
            if (g.declared && !g.accessor) [[likely]]
                Push(g.value);
            else
                Push(LoadGlobalValue(in.a));
            break;
        }
        case Op::StoreGlobal:
        case Op::SetGlobal: {
            Global &g = globals[in.a];
            Value &top = m_stack[m_top - 1];
            // The short way moves the value and lowers the top. Arrays go the long way for the
            // copying rule, and procedures, accessors and undeclared names for their checks.
            if (g.declared && !g.accessor && !top.IsArray() && g.value.Type() != vtProcedure) [[likely]]
            {
                g.value = std::move(top);
                --m_top;
            }
            else
                StoreGlobalValue(in.a, PopValue());
            break;
        }
        case Op::AddToLocal:
        case Op::AddToGlobal: {
            Value &target = in.op == Op::AddToLocal ? locals[in.a].Deref() : globals[in.a].value;
            // b packs two things: the lowest bit chooses subtraction and the rest says where the
            // operand comes from. A b of 5 is source 2 with subtraction.
            int source = in.b >> 1;
            // Such a global has to be fetched by a call. Its value is pushed and treated from then
            // on as an operand from the stack, which the last step of this case drops.
            if (source == kAddFromGlobal && (!globals[in.c].declared || globals[in.c].accessor)) [[unlikely]]
            {
                Push(LoadGlobalValue(in.c));
                source = kAddFromStack;
            }
            const Value &b = source == kAddFromStack    ? m_stack[m_top - 1]
                             : source == kAddFromLocal  ? locals[in.c].Deref()
                             : source == kAddFromGlobal ? globals[in.c].value
                                                        : constants[in.c];
            bool subtract = in.b & 1;
            if (IsReal(target) && (IsReal(b) || IsSmallInt(b)))
            {
                double y = IsReal(b) ? b.AsReal() : b.AsInt();
                target.FillFree(Value::Double(subtract ? target.AsReal() - y : target.AsReal() + y));
            }
            else if (IsSmallInt(target) && IsSmallInt(b))
            {
                std::int64_t r = subtract ? static_cast<std::int64_t>(target.AsInt()) - b.AsInt()
                                          : static_cast<std::int64_t>(target.AsInt()) + b.AsInt();
                target.FillFree(IntegerResult(r, target.Type() == vtLong || b.Type() == vtLong));
            }
            else
            {
                // Either side may run script code (a default property) that changes the variables.
                Value left = target, right = b;
                Value r = subtract ? vbs::Subtract(left, right) : vbs::Add(left, right);
                if (r.IsArray())
                    Throw(err::TypeMismatch);
                (in.op == Op::AddToLocal ? locals[in.a].Deref() : globals[in.a].value) = std::move(r);
            }
            if (source == kAddFromStack)
                Drop(1);
            break;
        }
        case Op::ForNext:
            // When the loop is over, execution falls through to the next instruction; otherwise it
            // goes back to the body at b. The clock is read when the shared tick count reaches a
            // multiple of 4096.
            if (!StepCounter(f, in))
                break;
            pc = in.b;
            if ((++m_ticks & 0xFFF) == 0)
                CheckTime();
            break;
        case Op::RefGlobal: {
            Global &g = globals[in.a];
            // A reference can be handed out only for a plain variable. An accessor, or an
            // undeclared name that may belong to a global object or be an error, is passed by
            // value; any other name becomes declared by being passed.
            if (g.accessor || (!g.declared && (optionExplicit || !globalMemberObjects.empty())))
                Push(LoadGlobalValue(in.a));
            else
            {
                g.declared = true;
                Push(Value::Reference(&g.value));
            }
            break;
        }
        case Op::LoadField:
            Push(f.me->fields[in.a]);
            break;
        case Op::StoreField:
        case Op::SetField: {
            Value v = PopValue();
            if (v.IsArray() && v.AsArray()->refs > 1)
                v = Value::AdoptArray(CloneArray(*v.AsArray()));
            f.me->fields[in.a] = std::move(v);
            break;
        }
        case Op::RefField:
            Push(Value::Reference(&f.me->fields[in.a]));
            break;
        case Op::CallGlobal: {
            Global &g = globals[in.a];
            std::span<Value> args(&m_stack[m_top - in.b], in.b);
            Value result;
            if (g.value.Type() == vtProcedure)
            {
                // No Drop follows, since InvokeProcedure takes the arguments off the stack;
                // CallProc relies on the same.
                Push(InvokeProcedure(g.value.AsProcedure(), nullptr, in.b));
                break;
            }
            // An undeclared name can still be a method of one of the global objects, and the first
            // object that knows it is used. If none does, there is nothing to call.
            if (!g.declared && !g.accessor)
            {
                bool found = false;
                for (const Value &item : globalMemberObjects)
                {
                    int id = item.AsObject()->FindMember(g.name);
                    if (id != Object::kNoMember)
                    {
                        result = item.AsObject()->Invoke(id, Object::kMethod | Object::kGet, args);
                        found = true;
                        break;
                    }
                }
                if (!found)
                    ThrowText(err::TypeMismatch, ErrorText(err::TypeMismatch) + u": '" + g.name + u"'");
            }
            else if (g.accessor)
                result = CallValue(LoadGlobalValue(in.a), args, true);
            else
                result = CallValue(g.value, args, true);
            Drop(in.b);
            Push(std::move(result));
            break;
        }
        case Op::CallLocal:
        case Op::CallField: {
            // A copy of the variable, so the object or array being called stays alive if the
            // called code assigns to that variable.
            Value target = in.op == Op::CallLocal ? locals[in.a].Deref() : f.me->fields[in.a];
            Value result = CallValue(target, std::span<Value>(&m_stack[m_top - in.b], in.b), true);
            Drop(in.b);
            Push(std::move(result));
            break;
        }
        case Op::CallBuiltin: {
            Value result = BuiltinAt(in.a).function(*this, std::span<Value>(&m_stack[m_top - in.b], in.b));
            Drop(in.b);
            Push(std::move(result));
            break;
        }
        case Op::CallProc:
            Push(InvokeProcedure(procedures[in.a].get(), nullptr, in.b));
            break;
        case Op::CallMember: {
            // The target lies below its b arguments, and both are dropped only after the call
            // because the span points at them in place.
            Value result = InvokeMember(m_stack[m_top - in.b - 1], in.a, Object::kMethod | Object::kGet,
                                        std::span<Value>(&m_stack[m_top - in.b], in.b));
            Drop(in.b + 1);
            Push(std::move(result));
            break;
        }
        case Op::PutMember:
        case Op::SetMember: {
            // On the stack are the target, b indexes and then the new value, which b does not
            // count. For o.Item(3) = 5, b is 1: the call gets (3, 5) and three values are dropped.
            InvokeMember(m_stack[m_top - in.b - 2], in.a, in.op == Op::PutMember ? Object::kLet : Object::kSet,
                         std::span<Value>(&m_stack[m_top - in.b - 1], in.b + 1));
            Drop(in.b + 2);
            break;
        }
        case Op::LetIndexLocal:
        case Op::LetIndexGlobal:
        case Op::LetIndexField: {
            // The value lies above the indexes, so it is popped before the span over them is
            // taken.
            Value value = PopValue();
            Value *variable = in.op == Op::LetIndexLocal    ? &locals[in.a].Deref()
                              : in.op == Op::LetIndexGlobal ? &globals[in.a].value
                                                            : &f.me->fields[in.a];
            LetIndexed(*variable, std::span<Value>(&m_stack[m_top - in.b], in.b), std::move(value));
            Drop(in.b);
            break;
        }
        case Op::CallMe: {
            // Me comes from the frame and not from the stack, so only the arguments are dropped.
            // Private members are reachable here because the frame's object is the one being
            // called.
            Value me = Value::FromObject(f.me);
            Value result =
                InvokeMember(me, in.a, Object::kMethod | Object::kGet, std::span<Value>(&m_stack[m_top - in.b], in.b));
            Drop(in.b);
            Push(std::move(result));
            break;
        }
        case Op::PutMe:
        case Op::SetMe: {
            Value me = Value::FromObject(f.me);
            InvokeMember(me, in.a, in.op == Op::PutMe ? Object::kLet : Object::kSet,
                         std::span<Value>(&m_stack[m_top - in.b - 1], in.b + 1));
            Drop(in.b + 1);
            break;
        }
        case Op::PushMe:
            Push(Value::FromObject(f.me));
            break;
        case Op::NewObject:
            Push(NewInstance(names[in.a]));
            break;
        case Op::Add:
        case Op::Subtract: {
            Value &a = m_stack[m_top - 2];
            const Value &b = m_stack[m_top - 1];
            if (IsReal(a) && (IsReal(b) || IsSmallInt(b)))
            {
                double y = b.Type() == vtDouble ? b.AsReal() : b.AsInt();
                a = Value::Double(in.op == Op::Add ? a.AsReal() + y : a.AsReal() - y);
                --m_top;
                break;
            }
            if (IsSmallInt(a) && IsSmallInt(b))
            {
                // Integer and Long work stays in integers; Integer grows to Long, Long to Double.
                std::int64_t r = in.op == Op::Add ? static_cast<std::int64_t>(a.AsInt()) + b.AsInt()
                                                  : static_cast<std::int64_t>(a.AsInt()) - b.AsInt();
                bool isLong = a.Type() == vtLong || b.Type() == vtLong;
                if (!isLong && r >= -32768 && r <= 32767)
                    a = Value::Integer(static_cast<std::int16_t>(r));
                else if (r >= INT32_MIN && r <= INT32_MAX)
                    a = Value::Long(static_cast<std::int32_t>(r));
                else
                    a = Value::Double(static_cast<double>(r));
                m_stack[--m_top].Clear();
                break;
            }
            Value r = in.op == Op::Add ? vbs::Add(a, b) : vbs::Subtract(a, b);
            Drop(2);
            Push(std::move(r));
            break;
        }
// Operators without a short way in this loop. The result is computed before the operands are
// dropped, because the function reads them in place on the stack.
#define VBS_BINARY(opcode, function)                                                                                   \
    case Op::opcode: {                                                                                                 \
        Value r = function(m_stack[m_top - 2], m_stack[m_top - 1]);                                                    \
        Drop(2);                                                                                                       \
        Push(std::move(r));                                                                                            \
        break;                                                                                                         \
    }
            VBS_BINARY(Multiply, vbs::Multiply)
            VBS_BINARY(Divide, vbs::Divide)
            VBS_BINARY(IntDivide, vbs::IntegerDivide)
            VBS_BINARY(Modulo, vbs::Modulo)
            VBS_BINARY(Power, vbs::Power)
            VBS_BINARY(And, vbs::And)
            VBS_BINARY(Or, vbs::Or)
            VBS_BINARY(Xor, vbs::Xor)
            VBS_BINARY(Eqv, vbs::Eqv)
            VBS_BINARY(Imp, vbs::Imp)
#undef VBS_BINARY
        case Op::Concat: {
            Value &a = m_stack[m_top - 2];
            Value &b = m_stack[m_top - 1];
            // One reference means nobody else can see the left text. In a chain such as a & b & c
            // & d the intermediate text then grows in one buffer and is not copied again for each
            // part.
            if (a.IsString() && b.IsString() && a.SharedString() && a.SharedString()->refs == 1 && b.SharedString())
            {
                // The left text is only on the stack: append in place.
                String *s = a.SharedString();
                if (MemoryBudget::Current())
                    MemoryBudget::Current()->Charge(b.Text().size() * 2);
                s->text.append(b.Text());
                Drop(1);
                break;
            }
            Value r = vbs::Concatenate(a, b);
            Drop(2);
            Push(std::move(r));
            break;
        }
        case Op::Equal:
        case Op::NotEqual:
        case Op::Less:
        case Op::Greater:
        case Op::LessEqual:
        case Op::GreaterEqual: {
            const Value &a = m_stack[m_top - 2];
            const Value &b = m_stack[m_top - 1];
            Value r;
            if (IsSmallInt(a) && IsSmallInt(b))
            {
                std::int32_t x = a.AsInt(), y = b.AsInt();
                bool t = in.op == Op::Equal ? x == y : in.op == Op::NotEqual ? x != y : in.op == Op::Less ? x < y
                         : in.op == Op::Greater ? x > y : in.op == Op::LessEqual ? x <= y : x >= y;
                r = Value::Boolean(t);
            }
            else
            {
                // Indexed by the opcode's distance from Op::Equal, so the table and the six
                // opcodes must keep the same order: Op::Less is two after Equal and finds
                // Relation::Less.
                static const Relation relations[] = {Relation::Equal,   Relation::NotEqual,  Relation::Less,
                                                     Relation::Greater, Relation::LessEqual, Relation::GreaterEqual};
                r = Relate(relations[static_cast<int>(in.op) - static_cast<int>(Op::Equal)], a, b);
            }
            Drop(2);
            Push(std::move(r));
            break;
        }
        case Op::Is: {
            bool same = vbs::Is(m_stack[m_top - 2], m_stack[m_top - 1]);
            Drop(2);
            Push(Value::Boolean(same));
            break;
        }
        case Op::Not: {
            Value r = vbs::Not(m_stack[m_top - 1]);
            m_stack[m_top - 1] = std::move(r);
            break;
        }
        case Op::Negate: {
            Value r = vbs::Negate(m_stack[m_top - 1]);
            m_stack[m_top - 1] = std::move(r);
            break;
        }
        case Op::Jump:
            // Only backward jumps are counted, because an endless loop has to jump back at some
            // point. pc is already one further, so a jump to itself counts as well.
            if (in.a < pc && (++m_ticks & 0xFFF) == 0)
                CheckTime();
            pc = in.a;
            break;
        case Op::JumpIfFalse:
        case Op::JumpIfTrue: {
            bool c = Condition(m_stack[m_top - 1]);
            Drop(1);
            // Serves both opcodes: the jump is taken when the condition equals the value the
            // opcode waits for.
            if (c == (in.op == Op::JumpIfTrue))
            {
                if (in.a < pc && (++m_ticks & 0xFFF) == 0)
                    CheckTime();
                pc = in.a;
            }
            break;
        }
        case Op::CaseRange: {
            const Value &subject = m_stack[m_top - 3];
            Value low = Relate(Relation::GreaterEqual, subject, m_stack[m_top - 2]);
            Value high = Relate(Relation::LessEqual, subject, m_stack[m_top - 1]);
            // A comparison with Null need not give a Boolean, and then the range does not match.
            // The stack holds subject, low and high: 5 in 1 To 10 passes both tests, and the three
            // values are replaced by True.
            bool inside = low.Type() == vtBoolean && high.Type() == vtBoolean && low.AsBool() && high.AsBool();
            Drop(3);
            Push(Value::Boolean(inside));
            break;
        }
        case Op::ForInit: {
            // Limit and step are evaluated once and kept in two neighbouring locals, so changing
            // the variables they came from inside the loop has no effect on it.
            Value step = ToPrimitive(m_stack[m_top - 1]);
            Value limit = ToPrimitive(m_stack[m_top - 2]);
            if (!IsNumericValue(step) || !IsNumericValue(limit))
                Throw(err::TypeMismatch);
            if (step.IsString() || step.IsEmpty())
                step = Value::Double(ToDouble(step));
            // Besides saving a conversion on each round, this makes sure that a stored limit is
            // not Empty, which ForCheck and StepCounter take as a loop that was not set up.
            if (limit.IsString() || limit.IsEmpty())
                limit = Value::Double(ToDouble(limit));
            locals[in.a] = std::move(limit);
            locals[in.a + 1] = std::move(step);
            Drop(2);
            break;
        }
        case Op::ForCheck: {
            // The test before the first round; later rounds are decided by StepCounter with the
            // same rule. For i = 5 To 1 with step 1 is done at once and jumps past the body.
            Value counter = PopValue();
            const Value &limit = locals[in.a];
            const Value &step = locals[in.a + 1];
            if (limit.IsEmpty())
                Throw(err::ForNotInitialized);
            bool done;
            if (IsSmallInt(counter) && IsSmallInt(limit) && IsSmallInt(step))
                done = step.AsInt() >= 0 ? counter.AsInt() > limit.AsInt() : counter.AsInt() < limit.AsInt();
            else
            {
                double c = ToDouble(counter), l = ToDouble(limit), s = ToDouble(step);
                done = s >= 0 ? c > l : c < l;
            }
            if (done)
                pc = in.b;
            break;
        }
        case Op::EnumInit: {
            Value collection = ToPrimitiveForEach(PopValue());
            // Two neighbouring locals hold the state of the loop: the array to walk and the index
            // of the next item.
            locals[in.a] = std::move(collection);
            locals[in.a + 1] = Value::Long(0);
            break;
        }
        case Op::EnumNext: {
            Array *items = locals[in.a].AsArray();
            std::int32_t i = locals[in.a + 1].AsInt();
            if (i >= static_cast<std::int32_t>(items->items.size()))
            {
                pc = in.b;
                break;
            }
            // Moved on before the item is pushed, so an error in the body that is resumed does not
            // bring the same item again.
            locals[in.a + 1] = Value::Long(i + 1);
            Push(items->items[i]);
            break;
        }
        case Op::JumpIfFalseRelation:
        case Op::JumpIfTrueRelation: {
            const Value &a = m_stack[m_top - 2];
            const Value &b = m_stack[m_top - 1];
            bool c;
            if (IsSmallInt(a) && IsSmallInt(b))
            {
                std::int32_t x = a.AsInt(), y = b.AsInt();
                // b numbers the relations from 0 to 5 in the order of the table below, so the two
                // must be changed together.
                switch (in.b)
                {
                case 0: c = x == y; break;
                case 1: c = x != y; break;
                case 2: c = x < y; break;
                case 3: c = x > y; break;
                case 4: c = x <= y; break;
                default: c = x >= y; break;
                }
            }
            else
            {
                static const Relation relations[] = {Relation::Equal,   Relation::NotEqual,  Relation::Less,
                                                     Relation::Greater, Relation::LessEqual, Relation::GreaterEqual};
                // A Null result counts as false, so JumpIfFalseRelation jumps on it and
                // JumpIfTrueRelation does not.
                c = Condition(Relate(relations[in.b], a, b));
            }
            Drop(2);
            if (c == (in.op == Op::JumpIfTrueRelation))
            {
                if (in.a < pc && (++m_ticks & 0xFFF) == 0)
                    CheckTime();
                pc = in.a;
            }
            break;
        }
        case Op::ResumeNext:
            // The flag belongs to this frame alone. A called procedure starts without it, and an
            // error there ends that procedure and is resumed here, after the calling statement.
            f.resumeNext = true;
            m_err->Clear();
            break;
        case Op::ErrorGoto0:
            f.resumeNext = false;
            m_err->Clear();
            break;
        case Op::Return:
            return;
        case Op::DimArray: {
            std::vector<std::int32_t> bounds;
            // Counts down from the deepest value so that the bounds come out in the order they
            // were pushed. With b at 0 the array is dynamic and has no dimensions yet.
            for (int i = in.b; i > 0; --i)
                bounds.push_back(ToLong(m_stack[m_top - i]));
            Drop(in.b);
            Array *array = in.b ? NewArray(bounds) : new Array({});
            array->fixed = in.b > 0;
            *PackedTarget(f, in.a) = Value::AdoptArray(array);
            break;
        }
        case Op::ReDim: {
            // The lowest bit of b is Preserve and the rest is the number of dimensions: 5 means
            // two dimensions with Preserve.
            int count = in.b >> 1;
            bool preserve = in.b & 1;
            std::vector<std::int32_t> bounds;
            for (int i = count; i > 0; --i)
                bounds.push_back(ToLong(m_stack[m_top - i]));
            Drop(count);
            Value *target = PackedTarget(f, in.a);
            // A locked array has an element handed out by reference; replacing it would leave that
            // reference pointing at freed items.
            if (target->IsArray() && (target->AsArray()->fixed || target->AsArray()->locks))
                Throw(err::ArrayLocked);
            Array *fresh = NewArray(bounds);
            // Owns the new array from here on, so the errors thrown below do not leak it.
            Value result = Value::AdoptArray(fresh);
            if (preserve && target->IsArray() && !target->AsArray()->bounds.empty())
            {
                Array &old = *target->AsArray();
                if (old.bounds.size() != bounds.size())
                    Throw(err::SubscriptOutOfRange);
                // Only the last dimension may change its size. As the first index varies fastest,
                // the kept items then stay at the same offsets: going from counts (3, 4) to (3,
                // 6), items 0 to 11 are carried over as they lie.
                for (std::size_t d = 0; d + 1 < bounds.size(); ++d)
                    if (old.bounds[d].count != fresh->bounds[d].count)
                        Throw(err::SubscriptOutOfRange);
                std::size_t keep = std::min(old.items.size(), fresh->items.size());
                // If another holder shares the old array, its items must be copied; moving them
                // would empty that holder's array.
                bool shared = old.refs > 1;
                for (std::size_t i = 0; i < keep; ++i)
                    fresh->items[i] = shared ? old.items[i] : std::move(old.items[i]);
            }
            *target = std::move(result);
            break;
        }
        case Op::Erase: {
            Value *target = PackedTarget(f, in.a);
            if (!target->IsArray())
                Throw(err::TypeMismatch);
            if (target->AsArray()->locks)
                Throw(err::ArrayLocked);
            DeferReleases defer;
            // A fixed array keeps its size and has its items emptied; a dynamic one is replaced by
            // an array without dimensions, which needs a new ReDim before use.
            if (target->AsArray()->fixed)
            {
                Array &array = OwnArray(*target);
                for (Value &item : array.items)
                    item = Value();
            }
            else
                *target = Value::AdoptArray(new Array({}));
            break;
        }
        case Op::AppendLocal:
        case Op::AppendGlobal: {
            Value tail = PopValue();
            Value &target = in.op == Op::AppendLocal ? locals[in.a].Deref() : globals[in.a].value;
            String *s = target.IsString() ? target.SharedString() : nullptr;
            // Building a text piece by piece in a loop then costs the length of each piece, not of
            // the whole text each time. A Null tail is left to Concatenate, which decides what it
            // gives.
            if (s && s->refs == 1 && !tail.IsNull())
            {
                // The variable is the text's only holder: grow it in place.
                std::u16string piece = tail.IsString() ? std::u16string(tail.Text()) : ToText(tail);
                if (MemoryBudget::Current())
                    MemoryBudget::Current()->Charge(piece.size() * 2);
                s->text.append(piece);
            }
            else
                target = vbs::Concatenate(target, tail);
            break;
        }
        case Op::Raise:
            Throw(in.a);
        case Op::RefIndexLocal:
        case Op::RefIndexGlobal:
        case Op::RefIndexField: {
            std::span<Value> indexes(&m_stack[m_top - in.b], in.b);
            Value *variable = nullptr;
            // For a global that is undeclared or an accessor, variable stays null and GlobalToCall
            // fetches what is to be indexed.
            if (in.op == Op::RefIndexLocal)
                variable = &locals[in.a].Deref();
            else if (in.op == Op::RefIndexField)
                variable = &f.me->fields[in.a];
            else if (globals[in.a].declared && !globals[in.a].accessor)
                variable = &globals[in.a].value;
            Value result;
            if (variable && variable->IsArray())
            {
                // An element of an array is passed as a reference, so the called procedure can
                // assign to it. Anything else is called or indexed now, and its result passed by
                // value.
                Array &array = OwnArray(*variable);
                result = Value::Reference(&ArrayElement(array, indexes));
                // The lock keeps ReDim and Erase away from the array while the reference is in
                // use; the pin remembers which array to unlock.
                ++array.locks;
                m_pins.push_back(&array);
            }
            else
                result = CallValue(variable ? *variable : GlobalToCall(in.a), indexes, true);
            Drop(in.b);
            Push(std::move(result));
            break;
        }
        case Op::Unpin:
            // a is the number of pins to release, after the call they were taken for. When an
            // error skips this instruction, Execute or the Cleanup in InvokeProcedure does it.
            UnpinTo(m_pins.size() - in.a);
            break;
        case Op::CheckObject: {
            const Value &top = m_stack[m_top - 1].Deref();
            // Only tests and leaves the value in place. Nothing passes, as it is an object value
            // without an object.
            if (!top.IsObject())
                Throw(err::ObjectRequired);
            break;
        }
        case Op::ToValue: {
            Value &top = m_stack[m_top - 1];
            if (top.IsReference())
                top = Value(top.Deref());
            if (top.IsObject())
            {
                if (!top.AsObject())
                    Throw(err::ObjectNotSet);
                // Kept apart from top until it is complete, because getting the default value may
                // run script code that uses the stack above it.
                Value plain = ToPrimitive(top);
                top = std::move(plain);
            }
            break;
        }
        }
    }
}

ScriptInstance::ScriptInstance(Interpreter &interpreter, ClassInfo &info)
    : fields(info.fields.size()), m_interpreter(interpreter), m_info(info)
{
    // Charged by the number of fields, so a script that makes many objects uses up its memory
    // budget even while their fields are empty.
    ChargeMore(sizeof(ScriptInstance) + fields.size() * sizeof(Value));
}

// The fields are replaced by empty ones before the old values go at the end of the function, so
// code that runs while they are released still finds a field at each index.
void ScriptInstance::DropReferences()
{
    std::vector<Value> held = std::move(fields);
    fields.assign(held.size(), Value());
}

// Ids are the member's index plus one, and Invoke takes the one off again: the first member has id
// 1. The name must be in lower case.
int ScriptInstance::FindMember(std::u16string_view lowerName)
{
    auto found = m_info.memberIndex.find(std::u16string(lowerName));
    return found == m_info.memberIndex.end() ? kNoMember : found->second + 1;
}

Value ScriptInstance::Invoke(int member, int kind, std::span<Value> arguments)
{
    // A class without a default member has a negative index here and ends in the error below.
    int index = member == kDefaultMember ? m_info.defaultMember : member - 1;
    if (index < 0)
        Throw(err::NoSuchMember);
    const ClassInfo::Member &m = m_info.members[index];
    // Private members are open only to code running on this very object; another instance of the
    // same class is refused as if the member did not exist.
    if (!m.isPublic && m_interpreter.CurrentMe() != this)
        Throw(err::NoSuchMember);
    // The called method may drop the last outside reference to this object; this one keeps it
    // alive until the call is over.
    Value keep = Value::FromObject(this);
    bool assign = kind & (kLet | kSet);
    switch (m.kind)
    {
    case ClassInfo::Member::Field:
        if (assign)
        {
            // The value is the last argument and any before it are indexes. o.f = 7 passes (7) and
            // replaces the field; o.f(2) = 7 passes (2, 7) and changes an element of what the
            // field holds.
            if (arguments.size() == 1)
            {
                Value v = arguments[0].Deref();
                if (v.IsArray())
                    v = Value::AdoptArray(CloneArray(*v.AsArray()));
                fields[m.field] = std::move(v);
            }
            else
                m_interpreter.LetIndexed(fields[m.field], arguments.first(arguments.size() - 1),
                                         arguments.back().Deref());
            return Value();
        }
        return m_interpreter.CallValue(fields[m.field], arguments);
    case ClassInfo::Member::Method:
        if (assign)
            Throw(err::WrongArguments);
        return m_interpreter.Call(m.method, this, arguments);
    case ClassInfo::Member::Property: {
        // Set and Let stand in for each other when the class defines only one of them. With
        // neither, an assignment is an error of arguments, while a missing Get is reported as no
        // such member.
        Procedure *p = (kind & kSet) ? (m.set ? m.set : m.let) : (kind & kLet) ? (m.let ? m.let : m.set) : m.get;
        if (!p)
            Throw(assign ? err::WrongArguments : err::NoSuchMember);
        // Only a property that takes no parameters is treated this way: for o.List(2) it is called
        // without arguments, and the 2 is applied to its result.
        if (!assign && arguments.size() != static_cast<std::size_t>(p->paramCount) && p->paramCount == 0)
        {
            // A property that gives an array or object, indexed at once.
            Value value = m_interpreter.Call(p, this, {});
            return m_interpreter.CallValue(value, arguments);
        }
        return m_interpreter.Call(p, this, arguments);
    }
    }
    return Value();
}

// RunTerminate decides what happens to the object and may delete it, so nothing may touch this
// after the call.
void ScriptInstance::LastReleased()
{
    m_interpreter.RunTerminate(this);
}

} // namespace vbs
