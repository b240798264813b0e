#pragma once

// The engine's inside: compiled procedures, classes, globals, and the loop that runs instructions.

#include "VBScript/Ast.h"
#include "VBScript/Engine.h"
#include "VBScript/Errors.h"

#include <chrono>
#include <deque>
#include <map>
#include <tuple>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vbs
{

enum class Op : std::uint8_t
{
    PushConst,  // a: constant index
    Pop,
    Dup,
    LoadLocal,  // a: slot
    StoreLocal, // a: slot (Let)
    SetLocal,   // a: slot (Set)
    RefLocal,   // a: slot
    LoadGlobal, // a: global
    StoreGlobal,
    SetGlobal,
    RefGlobal,
    LoadField, // a: field of Me
    StoreField,
    SetField,
    RefField,
    CallGlobal,  // a: global, b: argument count
    CallLocal,   // a: slot, b: count
    CallField,   // a: field, b: count
    CallBuiltin, // a: builtin, b: count
    CallProc,    // a: procedure number, b: count (a global Sub or Function known at compile time)
    CallMember,  // a: name (-1 default), b: count; object below the arguments
    PutMember,   // a: name (-1 default), b: count; object, arguments, value
    SetMember,
    LetIndexLocal, // a: slot, b: count; arguments, value
    LetIndexGlobal,
    LetIndexField,
    CallMe,        // a: name, b: count
    PutMe,         // a: name, b: count
    SetMe,
    PushMe,
    NewObject, // a: name
    Add, Subtract, Multiply, Divide, IntDivide, Modulo, Power, Concat,
    Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Is,
    And, Or, Xor, Eqv, Imp, Not, Negate,
    Jump,        // a: target
    JumpIfFalse, // a: target
    JumpIfTrue,
    CaseRange, // pops upper, lower and subject; pushes Boolean
    ForCheck,  // a: first hidden slot (limit, step), b: exit; pops counter
    ForInit,   // a: first hidden slot; pops step, limit; checks they are numbers
    EnumInit,  // a: hidden slot (items, index); pops collection
    EnumNext,  // a: hidden slot, b: exit; pushes next item
    JumpIfFalseRelation, // a: target, b: relation (Equal .. GreaterEqual); pops both operands
    JumpIfTrueRelation,
    ResumeNext,
    ErrorGoto0,
    Return,
    DimArray,  // a: variable kind/slot (see Compiler), b: count; pops bounds
    ReDim,     // a: packed target, b: count*2 + preserve
    Erase,     // a: packed target
    AppendLocal,  // a: slot; pops a text and appends it to the variable (x = x & ...)
    AppendGlobal, // a: global
    CheckObject, // throws 424 unless the top is an object or Nothing
    ToValue,     // an object on the top becomes its default value
    Raise,       // a: error number; a fault the compiler found, reported when the statement runs
    RefIndexLocal,  // a: slot, b: count; pops indexes, pushes a reference to the array element
    RefIndexGlobal,
    RefIndexField,
    Unpin,       // a: count; the arrays the last RefIndex instructions locked are unlocked
    ForNext,     // a: first hidden slot (limit, step), b: loop body, c: packed counter; steps and checks
    AddToLocal,  // a: slot, b: 1 to subtract | source << 1, c: operand's slot, global or constant
    AddToGlobal, // a: global; adds the operand to the variable (x = x + ...)
};

// Where the operand of AddToLocal/AddToGlobal comes from.
enum : std::int32_t
{
    kAddFromStack,
    kAddFromLocal,
    kAddFromGlobal,
    kAddFromConstant,
};

struct Instr
{
    Op op;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
};

struct StatementInfo
{
    int line;
    int column;
    int resumePc; // where On Error Resume Next continues
};

struct ClassInfo;

struct Procedure
{
    int number = 0; // its place in the interpreter's list
    std::u16string name;
    std::u16string displayName;
    ProcedureDecl::Kind kind = ProcedureDecl::Sub;
    int paramCount = 0;
    std::vector<bool> byVal;
    int localCount = 0;
    int returnSlot = -1;
    std::vector<Instr> code;
    std::vector<StatementInfo> statements;
    // Where each statement's code starts (and where loops check again): pc and statement index, by pc.
    std::vector<std::pair<int, int>> statementStarts;
    int StatementAt(int pc) const;
    std::vector<std::u16string> localNames; // slot names for Execute and Eval (hidden slots empty)
    ClassInfo *owner = nullptr;
    bool isPublic = true;
    bool isGlobalCode = false;
    std::shared_ptr<std::u16string> source; // the text it was compiled from, for error lines
};

struct ClassInfo
{
    std::u16string name;
    std::u16string displayName;
    struct Member
    {
        enum Kind : std::uint8_t
        {
            Field,
            Method,
            Property
        };
        Kind kind;
        bool isPublic = true;
        int field = -1;
        Procedure *method = nullptr;
        Procedure *get = nullptr, *let = nullptr, *set = nullptr;
    };
    std::vector<ClassDecl::Field> fields;
    std::vector<Member> members;
    std::unordered_map<std::u16string, int> memberIndex;
    int defaultMember = -1;
    Procedure *initialize = nullptr;
    Procedure *terminate = nullptr;
};

struct Global
{
    std::u16string name;
    Value value;
    bool declared = false;
    bool constant = false;
    // Reads and writes take the slow way: through the object's default property, or as a call of the
    // procedure that Execute defined after code reading the name as a variable was compiled.
    bool accessor = false;
};

// The globals, by number. Each keeps its address while more are added: references to them are handed
// out to running code.
class GlobalTable
{
public:
    Global &operator[](std::size_t i) { return *m_items[i]; }
    const Global &operator[](std::size_t i) const { return *m_items[i]; }
    std::size_t size() const { return m_items.size(); }
    std::size_t capacity() const { return m_items.capacity(); }
    void push_back(Global global);

private:
    std::vector<std::unique_ptr<Global>> m_items;
};

using BuiltinFunction = Value (*)(Interpreter &, std::span<Value>);
struct Builtin
{
    const char16_t *name;
    BuiltinFunction function;
    int minArgs;
    int maxArgs;
};
// The built-in functions and constants, looked up by lower-case name.
const Builtin *FindBuiltin(std::u16string_view lowerName);
int BuiltinIndex(const Builtin *builtin);
const Builtin &BuiltinAt(int index);
bool FindConstant(std::u16string_view lowerName, Value &out);

class ErrObject;
class ScriptInstance;

class Interpreter
{
public:
    Interpreter();
    ~Interpreter();

    Limits limits;
    MemoryBudget budget{256u << 20};
    std::function<Object *(std::u16string_view)> objectFactory;

    // Program storage, shared by everything compiled in this engine.
    std::vector<std::unique_ptr<Procedure>> procedures;
    std::vector<std::unique_ptr<ClassInfo>> classes;
    std::unordered_map<std::u16string, ClassInfo *> classIndex;
    GlobalTable globals;
    std::unordered_map<std::u16string, int> globalIndex;
    std::vector<Value> constants;
    std::vector<std::u16string> names;
    std::unordered_map<std::u16string, int> nameIndex;
    std::vector<Value> globalMemberObjects;
    bool optionExplicit = false;

    int InternGlobal(const std::u16string &lowerName);
    int InternName(const std::u16string &lowerName);
    int AddConstant(Value value);

    RunResult RunScript(std::u16string_view source, ErrorInfo *error, int *exitCode);
    Procedure *Compile(std::u16string_view source, ErrorInfo *error);
    Value Call(Procedure *procedure, ScriptInstance *me, std::span<Value> arguments);
    Value Evaluate(std::u16string_view expression);
    void ExecuteText(std::u16string_view code, bool global);

    // Objects the built-in functions reach.
    ErrObject &Err() { return *m_err; }
    Value ErrValue();
    Object *CreateObject(std::u16string_view id);
    Value NewInstance(const std::u16string &className);
    void RunTerminate(ScriptInstance *instance);
    ScriptInstance *CurrentMe() const;
    Value GetRef(std::u16string_view name);
    // The generator starts where the language's does: the first Rnd is 0.7055475.
    double randomSeed = 327680 / 16777216.0;
    double lastRandom = 327680 / 16777216.0;
    // What GetLocale answers: the system's Chinese (PRC) formats, which SetLocale records but does not change.
    static constexpr std::int32_t kSystemLocale = 2052;
    std::int32_t locale = kSystemLocale;

    void CheckTime();
    void StartClock();
    void FillError(const ScriptError &error, ErrorInfo *info);

    // explicitCall: written with parentheses, "o()", which calls an object's default member.
    Value CallValue(const Value &target, std::span<Value> arguments, bool explicitCall = false);
    Value InvokeMember(const Value &object, int nameIndex, int kind, std::span<Value> arguments);
    void LetIndexed(Value &variable, std::span<Value> arguments, Value value);
    Value &ArrayElement(Array &array, std::span<Value> indexes);

private:
    struct Frame;
    struct SnippetKey
    {
        Procedure *caller;
        bool expression;
        std::u16string_view text; // in the snippet's own copy of the text
        bool operator<(const SnippetKey &other) const
        {
            return std::tie(caller, expression, text) < std::tie(other.caller, other.expression, other.text);
        }
    };
    struct Snippet
    {
        std::shared_ptr<const std::u16string> text;
        Procedure *procedure;
    };
    // How much the program held before a compilation.
    struct ProgramSize
    {
        std::size_t procedures, globals, names;
        std::size_t tableBytes; // the buffers of the tables themselves
    };
    ProgramSize Size() const;
    // Parses and compiles under the script's limits: its time, and the memory the work takes. What the
    // new code keeps (and the text, when compiling succeeded) stays counted.
    Procedure *CompileUnderLimits(std::size_t textBytes, const std::function<Procedure *()> &work);
    void ChargeCompiled(const ProgramSize &before, std::size_t textBytes);
    Value RunSnippet(Procedure *snippet, Frame *caller);
    Value InvokeProcedure(Procedure *procedure, ScriptInstance *me, int argumentCount);
    void Execute(Frame &frame);
    void Run(Frame &frame);
    Value LoadGlobalValue(int index);
    // What "name(arguments)" calls: the procedure itself, not the result of calling it without them.
    [[gnu::noinline]] Value GlobalToCall(int index);
    void StoreGlobalValue(int index, Value value);
    Value *PackedTarget(Frame &frame, std::int32_t packed);
    bool StepCounter(Frame &frame, const Instr &in);
    [[gnu::always_inline]] void Push(Value &&value)
    {
        if (m_top >= m_stack.size()) [[unlikely]]
            GrowStack(m_top + 1);
        m_stack[m_top++].FillFree(std::move(value));
    }
    [[gnu::always_inline]] void Push(const Value &value)
    {
        if (m_top >= m_stack.size()) [[unlikely]]
            GrowStack(m_top + 1);
        m_stack[m_top++].FillFree(value);
    }
    Value PopValue() { return std::move(m_stack[--m_top]); }
    [[gnu::always_inline]] void Drop(std::size_t count)
    {
        while (count--)
            m_stack[--m_top].Clear();
    }
    [[noreturn]] static void StackOverflow();
    // Makes room for that many values, up to the stack's fixed capacity.
    void GrowStack(std::size_t needed);

    std::vector<Value> m_stack; // above m_top it holds nothing counted
    std::size_t m_top = 0;
    std::vector<Frame *> m_frames;
    std::vector<Array *> m_pins; // arrays locked while a reference into them is passed
    void UnpinTo(std::size_t count);
    int m_depth = 0;
    std::chrono::steady_clock::time_point m_deadline;
    std::uint32_t m_ticks = 0;
    ErrObject *m_err;
    Value m_errValue;
    std::map<SnippetKey, Snippet> m_snippets; // Eval and Execute texts compiled once per caller
};

// Instances of script classes.
class ScriptInstance : public Object
{
public:
    ScriptInstance(Interpreter &interpreter, ClassInfo &info);
    std::u16string ClassName() const override { return m_info.displayName; }
    int FindMember(std::u16string_view lowerName) override;
    Value Invoke(int member, int kind, std::span<Value> arguments) override;
    ClassInfo &Info() { return m_info; }
    std::vector<Value> fields;
    bool terminated = false;

protected:
    void LastReleased() override;
    void DropReferences() override;

private:
    Interpreter &m_interpreter;
    ClassInfo &m_info;
};

} // namespace vbs
