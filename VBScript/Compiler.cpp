/*
 * Turns a parsed program, or a single expression, into instructions for the interpreter.
 * CompileProgram first registers procedures, classes and script-level variables, then compiles the
 * bodies and last the top-level code, so that code can use names defined further down. For each
 * body a ProcedureCompiler walks the tree, resolves names to slots, fields, globals or builtins
 * and emits stack code, filling in forward jumps once their targets are known. Beside the code it
 * records where statements start and where to go on after an error under On Error Resume Next.
 */
#include "VBScript/Compiler.h"

#include "VBScript/CompileMeter.h"
#include "VBScript/Errors.h"

namespace vbs
{

namespace
{
// Throws and does not come back. Target and the assignment switches rely on that, since their
// default branches have no return after the call.
[[noreturn]] void CompileFault(int number, int line, int column)
{
    ScriptError error(number);
    error.line = line;
    error.column = column;
    error.compile = true;
    throw error;
}

// What a name stands for. The meaning of index depends on the kind: a slot for Local and
// ReturnSlot, a field number for Field, an interned name for MeMember, an entry in globals for
// Global and Procedure, and a table position for Builtin. A Constant carries its value in constant
// and leaves index at 0.
struct Resolution
{
    enum Kind
    {
        Local,
        Field,
        MeMember,
        Global,
        Procedure,
        Builtin,
        Constant,
        ReturnSlot,
    };
    Kind kind;
    int index = 0;
    Value constant;
};

// Compiles one procedure body into m_proc. Slots are handed out in the order of declaration, so
// parameters, return slot and known locals have to be declared before the body is compiled.
// m_class is null outside a class, and m_global makes undeclared names globals instead of locals.
class ProcedureCompiler
{
public:
    ProcedureCompiler(Interpreter &in, Procedure &proc, ClassInfo *klass, bool globalCode)
        : m_in(in), m_proc(proc), m_class(klass), m_global(globalCode)
    {
    }

    // A repeated name keeps its first slot, so a Dim of a parameter's name goes on using the
    // parameter. localNames grows in step with localCount, so the entry at n names slot n.
    void DeclareLocal(const std::u16string &name)
    {
        if (m_locals.count(name))
            return;
        m_locals[name] = m_proc.localCount++;
        m_proc.localNames.push_back(name);
    }

    // Reserves a slot no script name can reach. The empty entry in localNames keeps names and
    // slots lined up; a snippet compiled later against this procedure sees it and skips the same
    // slot.
    int Hidden()
    {
        m_proc.localNames.emplace_back();
        return m_proc.localCount++;
    }

    // Gives slots to declared names before any code is made, going into nested blocks because a
    // local belongs to the whole procedure: a Dim inside an If is known to the lines before it as
    // well.
    void CollectDims(const Block &block)
    {
        for (const StmtPtr &s : block)
        {
            switch (s->kind)
            {
            case Stmt::ReDim:
                // ReDim of a script-level variable or a field resizes it; other names become locals.
                for (const DimItem &item : s->items)
                    if (!IsOuterVariable(item.name))
                        DeclareLocal(item.name);
                break;
            case Stmt::Dim:
                for (const DimItem &item : s->items)
                    DeclareLocal(item.name);
                break;
            case Stmt::Const:
                for (const std::u16string &name : s->names)
                    DeclareLocal(name);
                break;
            case Stmt::If:
                for (const Block &b : s->blocks)
                    CollectDims(b);
                CollectDims(s->elseBlock);
                break;
            case Stmt::Select:
                for (const CaseClause &c : s->cases)
                    CollectDims(c.body);
                break;
            case Stmt::For:
            case Stmt::ForEach:
            case Stmt::Do:
            case Stmt::While:
            case Stmt::With:
                CollectDims(s->body);
                break;
            default:
                break;
            }
        }
    }

    // Looks in the order Resolve uses: locals, then class members, then globals. A member with the
    // name settles the matter, so a method hides a global variable here. Globals holding a
    // procedure do not count, because ReDim cannot resize them.
    bool IsOuterVariable(const std::u16string &name) const
    {
        if (m_locals.count(name))
            return false;
        if (m_class)
        {
            auto member = m_class->memberIndex.find(name);
            if (member != m_class->memberIndex.end())
                return m_class->members[member->second].kind == ClassInfo::Member::Field;
        }
        auto global = m_in.globalIndex.find(name);
        return global != m_in.globalIndex.end() && m_in.globals[global->second].declared &&
               m_in.globals[global->second].value.Type() != vtProcedure;
    }

    // The last Return ends a body that runs off its end without an Exit statement.
    void CompileBody(const Block &block)
    {
        HoistConstants(block);
        CompileBlock(block);
        Emit(Op::Return);
    }

    // Constants with a literal value hold it from the start of their procedure, wherever they stand.
    void HoistConstants(const Block &block)
    {
        for (const StmtPtr &s : block)
        {
            if (s->kind == Stmt::Const)
                for (std::size_t i = 0; i < s->names.size(); ++i)
                {
                    const Expr *value = s->values[i].get();
                    bool negative = false;
                    // Signs are peeled off around the literal: "Const N = -5" emits 5 and then
                    // Negate, and two minus signs cancel out. A minus before a literal that is not
                    // numeric, or any other expression, is left to the Const statement at its own
                    // place.
                    while (value->kind == Expr::Unary && (value->op == u"-" || value->op == u"+") && value->a)
                    {
                        negative ^= value->op == u"-";
                        value = value->a.get();
                    }
                    if (value->kind != Expr::Literal || (negative && !value->value.IsNumericType()))
                        continue;
                    // The global has to be marked as declared before the store. Resolve puts
                    // declared globals ahead of builtins and constants, so without this a Const
                    // sharing a builtin's name would end in a compile error.
                    if (m_global)
                        DeclareGlobal(s->names[i]);
                    Emit(Op::PushConst, m_in.AddConstant(value->value));
                    if (negative)
                        Emit(Op::Negate);
                    EmitStoreName(s->names[i], s->line, s->column);
                }
            for (const Block &b : s->blocks)
                HoistConstants(b);
            HoistConstants(s->elseBlock);
            HoistConstants(s->body);
            for (const CaseClause &c : s->cases)
                HoistConstants(c.body);
        }
    }

    void CompileExpressionBody(Expr &e)
    {
        CompileValue(e);
        Emit(Op::StoreLocal, m_proc.returnSlot);
        Emit(Op::Return);
    }

private:
    int Emit(Op op, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0)
    {
        // A conversion to a plain value is dropped when the last instruction already gives one;
        // the index of that instruction is returned instead. This and the merging below are held
        // back when a statement starts at the current position, so an instruction is not folded
        // into code that belongs to the statement before.
        if (op == Op::ToValue && !m_proc.code.empty() && GivesPlainValue(m_proc.code.back()) &&
            (m_proc.statementStarts.empty() || m_proc.statementStarts.back().first != Here()))
            return static_cast<int>(m_proc.code.size()) - 1;
        // A comparison followed by its conditional jump becomes one instruction.
        if ((op == Op::JumpIfFalse || op == Op::JumpIfTrue) && !m_proc.code.empty() &&
            (m_proc.statementStarts.empty() || m_proc.statementStarts.back().first != Here()))
        {
            Instr &last = m_proc.code.back();
            // Relies on the six comparisons standing next to each other in Op. The merged jump
            // keeps its target in a, so Patch works on it as on a plain jump, and holds the
            // comparison in b as its distance from Equal, which makes Equal itself 0.
            if (last.op >= Op::Equal && last.op <= Op::GreaterEqual)
            {
                last = {op == Op::JumpIfFalse ? Op::JumpIfFalseRelation : Op::JumpIfTrueRelation, a,
                        static_cast<std::int32_t>(last.op) - static_cast<std::int32_t>(Op::Equal)};
                return static_cast<int>(m_proc.code.size()) - 1;
            }
        }
        MeteredPush(m_proc.code, Instr{op, a, b, c});
        return static_cast<int>(m_proc.code.size()) - 1;
    }
    int Here() const { return static_cast<int>(m_proc.code.size()); }

    bool GivesPlainValue(const Instr &last) const
    {
        // Tests a range of Op, so the order of that enum matters: an opcode moved between Add and
        // Negate would lose its conversion to a plain value. A constant counts only if it is not
        // an object.
        if (last.op >= Op::Add && last.op <= Op::Negate && last.op != Op::Is)
            return true;
        return last.op == Op::PushConst && !m_in.constants[last.a].IsObject();
    }
    void Patch(int at, int target) { m_proc.code[at].a = target; }
    void PatchB(int at, int target) { m_proc.code[at].b = target; }

    // Finds what a name means, first match first: local, the function's own result, class member,
    // procedure, declared global, builtin, constant. Looking up an unknown name has an effect even
    // when it is only read: it gets a local slot or an entry in globals. Calling it twice for one
    // name is harmless, because the second call finds what the first one made.
    Resolution Resolve(const std::u16string &name, int line, int column, bool forWrite)
    {
        auto local = m_locals.find(name);
        if (local != m_locals.end())
            return {Resolution::Local, local->second, {}};
        // Inside a Function or Property Get, its own name means the result being built. Locals
        // were tried before, so a parameter or Dim of that name wins. Snippets have an empty name
        // and do not match here.
        if (!m_global && !m_proc.name.empty() && name == m_proc.name &&
            (m_proc.kind == ProcedureDecl::Function || m_proc.kind == ProcedureDecl::PropertyGet) &&
            m_proc.returnSlot >= 0)
            return {Resolution::ReturnSlot, m_proc.returnSlot, {}};
        if (forWrite && !m_global && !m_proc.name.empty() && name == m_proc.name && m_proc.returnSlot < 0)
        {
            // A Sub assigning to its own name has nothing to return: the value goes to a local.
            DeclareLocal(name);
            return {Resolution::Local, m_locals[name], {}};
        }
        if (m_class)
        {
            auto member = m_class->memberIndex.find(name);
            if (member != m_class->memberIndex.end())
            {
                const ClassInfo::Member &m = m_class->members[member->second];
                if (m.kind == ClassInfo::Member::Field)
                    return {Resolution::Field, m.field, {}};
                return {Resolution::MeMember, m_in.InternName(name), {}};
            }
        }
        auto global = m_in.globalIndex.find(name);
        // Tested before the plain global case, because a procedure's entry is marked as declared
        // too and would otherwise be taken for a variable.
        if (global != m_in.globalIndex.end() && m_in.globals[global->second].value.Type() == vtProcedure)
            return {Resolution::Procedure, global->second, {}};
        if (global != m_in.globalIndex.end() && m_in.globals[global->second].declared)
            return {Resolution::Global, global->second, {}};
        if (const Builtin *builtin = FindBuiltin(name))
            return {Resolution::Builtin, BuiltinIndex(builtin), {}};
        Value constant;
        if (FindConstant(name, constant))
            return {Resolution::Constant, 0, constant};
        if (name == u"err")
            return {Resolution::Builtin, BuiltinIndex(FindBuiltin(u"[err]")), {}};
        (void)line, (void)column, (void)forWrite;
        // Undeclared: an implicit local inside a procedure (unless a host object answers the name or
        // Option Explicit asks for declarations), a global at script level.
        if (!m_global && !m_in.optionExplicit && !GlobalMemberHas(name))
        {
            DeclareLocal(name);
            return {Resolution::Local, m_locals[name], {}};
        }
        return {Resolution::Global, m_in.InternGlobal(name), {}};
    }

    bool GlobalMemberHas(const std::u16string &name)
    {
        // If a host object answers the name, it stays a global lookup to be settled at run time; a
        // local slot would hide the object's member.
        for (const Value &item : m_in.globalMemberObjects)
            if (item.AsObject() && item.AsObject()->FindMember(name) != Object::kNoMember)
                return true;
        return false;
    }

    void EmitStatement(int line, int column)
    {
        // The resume place stays -1 until EndStatement fills it in. A stack is needed because the
        // statements of a block open and close while the statement holding the block is still
        // open.
        MeteredPush(m_proc.statements, StatementInfo{line, column, -1});
        m_statementStack.push_back(static_cast<int>(m_proc.statements.size()) - 1);
        MeteredPush(m_proc.statementStarts, std::make_pair(Here(), m_statementStack.back()));
    }
    void EndStatement()
    {
        m_proc.statements[m_statementStack.back()].resumePc = Here();
        m_statementStack.pop_back();
    }
    // The header of a block, reported at its own place, with its own place to resume at.
    int HeaderStatement(int line, int column)
    {
        // The entry is not put on m_statementStack, so EndStatement does not complete it: the
        // caller has to set resumePc itself once it knows where a failed header should go on.
        MeteredPush(m_proc.statements, StatementInfo{line, column, -1});
        int index = static_cast<int>(m_proc.statements.size()) - 1;
        MeteredPush(m_proc.statementStarts, std::make_pair(Here(), index));
        return index;
    }
    // A loop condition checked again at the loop's end reports the loop's own statement.
    void ReenterStatement(int index) { MeteredPush(m_proc.statementStarts, std::make_pair(Here(), index)); }

    void CompileBlock(const Block &block)
    {
        for (const StmtPtr &s : block)
            CompileStatement(*s);
    }

    // ---- expressions ----
    bool IsVariableReference(const Expr &e, Resolution &r)
    {
        if (e.kind != Expr::Name)
            return false;
        // Resolving may create the name, so an undeclared variable first seen as an argument gets
        // its slot or global here and can be passed by reference at once.
        r = Resolve(e.name, e.line, e.column, false);
        return r.kind == Resolution::Local || r.kind == Resolution::Global || r.kind == Resolution::Field ||
               r.kind == Resolution::ReturnSlot;
    }

    // Pushes one argument, as a reference when the callee may change it and it is a bare variable
    // or an element of one. Anything else goes as a value. That includes a variable in
    // parentheses, since its node is a Paren and not a Name.
    void CompileArgument(Expr &arg, bool byReference)
    {
        Resolution r;
        if (byReference && arg.kind == Expr::Call && IsVariableReference(*arg.a, r))
        {
            // An array element passed by reference: the callee changes the element itself.
            int count = CompileArguments(arg.args, false);
            // The index values are on the stack by now, pushed as values. A return slot is an
            // ordinary local slot, so it shares the last form.
            Op op = r.kind == Resolution::Global  ? Op::RefIndexGlobal
                    : r.kind == Resolution::Field ? Op::RefIndexField
                                                  : Op::RefIndexLocal;
            Emit(op, r.index, count);
            // Counted so that the PinScope around the call emits a matching Unpin once the call is
            // done.
            ++m_pins;
            return;
        }
        if (byReference && IsVariableReference(arg, r))
        {
            if (r.kind == Resolution::Local || r.kind == Resolution::ReturnSlot)
                Emit(Op::RefLocal, r.index);
            else if (r.kind == Resolution::Global)
                Emit(Op::RefGlobal, r.index);
            else
                Emit(Op::RefField, r.index);
            return;
        }
        CompileValue(arg);
    }

    int CompileArguments(std::vector<ExprPtr> &args, bool byReference)
    {
        for (ExprPtr &arg : args)
            CompileArgument(*arg, byReference);
        return static_cast<int>(args.size());
    }

    // Callers count on one result per expression: operators, calls and stores are emitted right
    // after their operands and name no operand positions.
    void CompileValue(Expr &e)
    {
        switch (e.kind)
        {
        case Expr::Literal:
            Emit(Op::PushConst, m_in.AddConstant(e.value));
            return;
        case Expr::Missing:
            // An omitted argument still takes its place, so that the arguments after it keep their
            // positions.
            Emit(Op::PushConst, m_in.AddConstant(Value::Missing()));
            return;
        case Expr::Paren:
            CompileValue(*e.a);
            return;
        case Expr::Me:
            if (!m_class)
                CompileFault(err::InvalidMe, e.line, e.column);
            Emit(Op::PushMe);
            return;
        case Expr::New:
            Emit(Op::NewObject, m_in.InternName(e.name));
            return;
        case Expr::Name:
            CompileNameCall(e, nullptr);
            return;
        case Expr::Call:
            CompileCall(e);
            return;
        case Expr::Member:
            CompileValue(*e.a);
            Emit(Op::CallMember, m_in.InternName(e.name), 0);
            return;
        case Expr::WithMember:
            LoadWith(e);
            Emit(Op::CallMember, m_in.InternName(e.name), 0);
            return;
        case Expr::Unary:
            CompileValue(*e.a);
            // Unary plus changes nothing, not even an object into its default value.
            if (e.op != u"+")
                Emit(e.op == u"not" ? Op::Not : Op::Negate);
            return;
        case Expr::Binary:
            CompileBinary(e);
            return;
        }
    }

    void LoadWith(const Expr &)
    {
        // Outside a With block, a leading dot is an error when the line runs, not when the script
        // is compiled. Inside nested blocks the innermost object is used.
        if (m_withSlots.empty())
            Emit(Op::Raise, err::InvalidReference);
        else
            Emit(Op::LoadLocal, m_withSlots.back());
    }

    void CompileBinary(Expr &e)
    {
        static const std::pair<const char16_t *, Op> table[] = {
            {u"+", Op::Add},        {u"-", Op::Subtract},  {u"*", Op::Multiply},    {u"/", Op::Divide},
            {u"\\", Op::IntDivide}, {u"mod", Op::Modulo},  {u"^", Op::Power},       {u"&", Op::Concat},
            {u"=", Op::Equal},      {u"<>", Op::NotEqual}, {u"<", Op::Less},        {u">", Op::Greater},
            {u"<=", Op::LessEqual}, {u">=", Op::GreaterEqual}, {u"is", Op::Is},    {u"and", Op::And},
            {u"or", Op::Or},        {u"xor", Op::Xor},     {u"eqv", Op::Eqv},       {u"imp", Op::Imp}};
        // Both sides are always evaluated, left before right; no operator, And and Or included,
        // skips its right side.
        CompileValue(*e.a);
        CompileValue(*e.b);
        for (const auto &[name, op] : table)
            if (e.op == name)
            {
                Emit(op);
                return;
            }
        CompileFault(err::SyntaxError, e.line, e.column);
    }

    // Unlocks, after the call, the arrays whose elements its arguments passed by reference.
    struct PinScope
    {
        ProcedureCompiler &compiler;
        // Remembers the pins of enclosing calls, so each call unlocks only its own. In f(a(1),
        // g(b(2))) the scope of g starts at 1, counts to 2 and unpins one; the scope of f then
        // unpins the other.
        int before;
        explicit PinScope(ProcedureCompiler &c) : compiler(c), before(c.m_pins) {}
        ~PinScope()
        {
            if (compiler.m_pins > before)
                compiler.Emit(Op::Unpin, compiler.m_pins - before);
            compiler.m_pins = before;
        }
    };

    // A bare name, or a name with arguments (call, index or default member).
    void CompileNameCall(Expr &nameExpr, std::vector<ExprPtr> *args)
    {
        PinScope pins(*this);
        Resolution r = Resolve(nameExpr.name, nameExpr.line, nameExpr.column, false);
        int count = 0;
        switch (r.kind)
        {
        case Resolution::ReturnSlot:
            // A null args means the name stands without parentheses and reads the result so far.
            // An empty list, as in f(), is a call.
            if (!args)
            {
                Emit(Op::LoadLocal, r.index);
                return;
            }
            // The function's own name with arguments is a recursive call.
            {
                // The entry exists because CompileProgram registers procedures before it compiles
                // their bodies. A method is not among the globals, so inside a class the call goes
                // through the object instead.
                auto global = m_in.globalIndex.find(nameExpr.name);
                count = CompileArguments(*args, true);
                if (m_class)
                    Emit(Op::CallMe, m_in.InternName(nameExpr.name), count);
                else
                    Emit(Op::CallGlobal, global->second, count);
            }
            return;
        case Resolution::Local:
            // With arguments, what the variable holds decides between indexing an array and
            // calling an object, and that is known only at run time, so one instruction covers
            // both.
            if (!args)
                Emit(Op::LoadLocal, r.index);
            else
            {
                count = CompileArguments(*args, true);
                Emit(Op::CallLocal, r.index, count);
            }
            return;
        case Resolution::Field:
            if (!args)
                Emit(Op::LoadField, r.index);
            else
            {
                count = CompileArguments(*args, true);
                Emit(Op::CallField, r.index, count);
            }
            return;
        case Resolution::MeMember:
            count = args ? CompileArguments(*args, true) : 0;
            Emit(Op::CallMe, r.index, count);
            return;
        case Resolution::Procedure: {
            count = args ? CompileArguments(*args, true) : 0;
            // The operand is the procedure's number in the interpreter's list, not its index in
            // globals, so the call needs no lookup when it runs.
            Emit(Op::CallProc, m_in.globals[r.index].value.AsProcedure()->number, count);
            return;
        }
        case Resolution::Global:
            if (!args)
                Emit(Op::LoadGlobal, r.index);
            else
            {
                count = CompileArguments(*args, true);
                Emit(Op::CallGlobal, r.index, count);
            }
            return;
        case Resolution::Builtin: {
            // Builtins get values, not references. A wrong number of arguments becomes a Raise in
            // the code, so the script still compiles and the error comes only if the line is
            // reached: Left("a") has 1 argument where 2 are needed.
            count = args ? CompileArguments(*args, false) : 0;
            const Builtin &b = BuiltinAt(r.index);
            if (count < b.minArgs || count > b.maxArgs)
                Emit(Op::Raise, err::WrongArguments);
            else if (args && OmitsRequired(*args, b.minArgs))
                Emit(Op::Raise, err::TypeMismatch); // an omitted argument is no text or number
            else
                Emit(Op::CallBuiltin, r.index, count);
            return;
        }
        case Resolution::Constant:
            Emit(Op::PushConst, m_in.AddConstant(r.constant));
            if (args && !args->empty())
            {
                count = CompileArguments(*args, false);
                // A name index of -1 asks for the default member, here and in the other member
                // instructions.
                Emit(Op::CallMember, -1, count);
            }
            return;
        }
    }

    static bool OmitsRequired(const std::vector<ExprPtr> &args, int required)
    {
        for (int i = 0; i < required && i < static_cast<int>(args.size()); ++i)
            if (args[i]->kind == Expr::Missing)
                return true;
        return false;
    }

    void CompileCall(Expr &e)
    {
        // When the call turns out to be a bare name, CompileNameCall opens a scope of its own and
        // has unlocked its pins by the time this one ends, so nothing is unlocked twice.
        PinScope pins(*this);
        // "(f)(x)" and "Call (((f))) (x)" call f with x: the parentheses name it, they do not call it.
        Expr *named = e.a.get();
        while (named->kind == Expr::Paren && named->a)
            named = named->a.get();
        // The parentheses are dropped only when a name is inside them. For "(a.b)(x)" the target
        // stays the Paren node, so a.b is evaluated first and x goes to the default member of its
        // result.
        Expr &target = named->kind == Expr::Name ? *named : *e.a;
        if (target.kind == Expr::Name)
        {
            CompileNameCall(target, &e.args);
            return;
        }
        if (target.kind == Expr::Member)
        {
            // The object is pushed before the arguments, so it is evaluated first and the
            // instruction finds it below the counted arguments.
            CompileValue(*target.a);
            int count = CompileArguments(e.args, true);
            Emit(Op::CallMember, m_in.InternName(target.name), count);
            return;
        }
        if (target.kind == Expr::WithMember)
        {
            LoadWith(target);
            int count = CompileArguments(e.args, true);
            Emit(Op::CallMember, m_in.InternName(target.name), count);
            return;
        }
        CompileValue(target);
        int count = CompileArguments(e.args, true);
        Emit(Op::CallMember, -1, count);
    }

    // An expression whose evaluation cannot run script code or touch variables behind our back.
    bool IsPure(Expr &e)
    {
        switch (e.kind)
        {
        case Expr::Literal:
            return true;
        case Expr::Paren:
        case Expr::Unary:
            return IsPure(*e.a);
        case Expr::Binary:
            // Is works on objects, so it is kept out, while other operators are pure when both
            // sides are.
            return e.op != u"is" && IsPure(*e.a) && IsPure(*e.b);
        case Expr::Name: {
            Resolution r = Resolve(e.name, e.line, e.column, false);
            // A global qualifies only while it is declared, has no accessor and holds no object at
            // compile time, since reading one with an accessor may call a procedure.
            return r.kind == Resolution::Local || r.kind == Resolution::Constant ||
                   (r.kind == Resolution::Global && m_in.globals[r.index].declared && !m_in.globals[r.index].accessor &&
                    m_in.globals[r.index].value.Type() != vtObject);
        }
        case Expr::Call: {
            if (e.a->kind != Expr::Name)
                return false;
            Resolution r = Resolve(e.a->name, e.a->line, e.a->column, false);
            if (r.kind != Resolution::Builtin)
                return false;
            std::u16string_view name = BuiltinAt(r.index).name;
            // These builtins run script code or hand out objects and procedures, so their effects
            // cannot be foreseen. The others are pure if their arguments are.
            if (name == u"eval" || name == u"execute" || name == u"executeglobal" || name == u"createobject" ||
                name == u"getref" || name == u"getobject")
                return false;
            for (ExprPtr &arg : e.args)
                if (!IsPure(*arg))
                    return false;
            return true;
        }
        default:
            return false;
        }
    }

    // "x = x & a & b": the texts after x are appended to the variable itself, so that building a text
    // piece by piece does not copy it each time.
    bool CompileAppend(Stmt &s)
    {
        Expr &target = *s.target;
        if (target.kind != Expr::Name)
            return false;
        std::vector<Expr *> tail;
        Expr *e = s.a.get();
        // "x & a & b" is the tree (x & a) & b, so going down the left side collects b, then a, and
        // stops at x. A right side grouped as "x & (a & b)" gives a single part.
        while (e->kind == Expr::Binary && e->op == u"&")
        {
            tail.push_back(e->b.get());
            e = e->a.get();
        }
        if (tail.empty() || e->kind != Expr::Name || e->name != target.name)
            return false;
        Resolution r = Resolve(target.name, target.line, target.column, true);
        bool local = r.kind == Resolution::Local;
        bool global = r.kind == Resolution::Global && m_in.globals[r.index].declared && !m_in.globals[r.index].accessor;
        if (!local && !global)
            return false;
        // No part may run script code or read the target: the parts are joined before the variable
        // is touched, and any use of x inside them must stay with the ordinary path. All tests
        // stand before the first Emit, so returning false leaves no instruction behind for that
        // path to trip over.
        for (Expr *part : tail)
            if (!IsPure(*part) || (part->kind == Expr::Name && part->name == target.name))
                return false;
        if (ReadsName(*s.a, target.name, tail))
            return false;
        // The parts are joined first, in their order, then appended.
        for (auto it = tail.rbegin(); it != tail.rend(); ++it)
        {
            // The list was collected from right to left, so it is walked backwards. For "x = x & a
            // & b" this gives a, b, Concat and then the append of the joined text to x.
            CompileValue(**it);
            if (it != tail.rbegin())
                Emit(Op::Concat);
        }
        Emit(local ? Op::AppendLocal : Op::AppendGlobal, r.index);
        return true;
    }

    // "x = x + e" and "x = x - e" with e pure and free of x: e is added to the variable in place.
    bool CompileAddInPlace(Stmt &s)
    {
        Expr &target = *s.target;
        Expr &value = *s.a;
        // Only a target on the left of the operator qualifies: "x = x - 1" does, "x = 1 + x" does
        // not and is compiled as a plain assignment.
        if (target.kind != Expr::Name || value.kind != Expr::Binary || (value.op != u"+" && value.op != u"-") ||
            value.a->kind != Expr::Name || value.a->name != target.name)
            return false;
        Resolution r = Resolve(target.name, target.line, target.column, true);
        bool local = r.kind == Resolution::Local;
        bool global = r.kind == Resolution::Global && m_in.globals[r.index].declared && !m_in.globals[r.index].accessor;
        if ((!local && !global) || !IsPure(*value.b) || Mentions(*value.b, target.name))
            return false;
        // A plain variable or a literal is read where it lives, not pushed first.
        int source = kAddFromStack, operand = 0;
        // The source starts as the stack and is changed only for a literal, a local or a global
        // without accessor. For other names, such as a constant, the operand is set but plays no
        // part, because the value is pushed below.
        if (value.b->kind == Expr::Literal)
        {
            source = kAddFromConstant;
            operand = m_in.AddConstant(value.b->value);
        }
        else if (value.b->kind == Expr::Name && value.b->args.empty())
        {
            Resolution from = Resolve(value.b->name, value.b->line, value.b->column, false);
            if (from.kind == Resolution::Local)
                source = kAddFromLocal;
            else if (from.kind == Resolution::Global && !m_in.globals[from.index].accessor)
                source = kAddFromGlobal;
            operand = from.index;
        }
        if (source == kAddFromStack)
            CompileValue(*value.b);
        // The second operand packs two things: bit 0 is set for a subtraction, and the source
        // starts at bit 1. A source numbered 2 with a minus gives 1 | 2 << 1, which is 5. The
        // third operand is the constant, slot or global index for that source.
        Emit(local ? Op::AddToLocal : Op::AddToGlobal, r.index, (value.op == u"-" ? 1 : 0) | source << 1, operand);
        return true;
    }

    // Looks through both operands and the arguments, so it finds the name at any depth, also as
    // the array or function name of a call.
    static bool Mentions(const Expr &e, const std::u16string &name)
    {
        if (e.kind == Expr::Name && e.name == name)
            return true;
        if (e.a && Mentions(*e.a, name))
            return true;
        if (e.b && Mentions(*e.b, name))
            return true;
        for (const ExprPtr &arg : e.args)
            if (Mentions(*arg, name))
                return true;
        return false;
    }

    bool ReadsName(const Expr &, const std::u16string &name, const std::vector<Expr *> &tail)
    {
        for (Expr *part : tail)
            if (Mentions(*part, name))
                return true;
        return false;
    }

    // ---- assignment ----
    void CompileAssignment(Stmt &s, bool set)
    {
        Expr &target = *s.target;
        if (!set && (CompileAppend(s) || CompileAddInPlace(s)))
            return;
        auto emitValue = [&] {
            CompileValue(*s.a);
            // Set demands an object, while a plain assignment reduces the value to a plain one
            // first, which for an object means its default value.
            Emit(set ? Op::CheckObject : Op::ToValue);
        };
        if (target.kind == Expr::Name)
        {
            Resolution r = Resolve(target.name, target.line, target.column, true);
            // The target is resolved before the value is compiled, so in "x = y" with both
            // undeclared, x gets its slot first.
            emitValue();
            switch (r.kind)
            {
            case Resolution::Local:
            case Resolution::ReturnSlot:
                Emit(set ? Op::SetLocal : Op::StoreLocal, r.index);
                return;
            case Resolution::Field:
                Emit(set ? Op::SetField : Op::StoreField, r.index);
                return;
            case Resolution::MeMember:
                Emit(set ? Op::SetMe : Op::PutMe, r.index, 0);
                return;
            case Resolution::Global:
                Emit(set ? Op::SetGlobal : Op::StoreGlobal, r.index);
                return;
            default:
                CompileFault(err::IllegalAssignment, target.line, target.column);
            }
        }
        if (target.kind == Expr::Call && target.a->kind == Expr::Name)
        {
            Expr &name = *target.a;
            Resolution r = Resolve(name.name, name.line, name.column, true);
            // Indexes are pushed before the value, as values and not references. One LetIndex
            // instruction serves both forms of assignment, because emitValue has already checked
            // or converted what is stored.
            int count = CompileArguments(target.args, false);
            emitValue();
            switch (r.kind)
            {
            case Resolution::Local:
            case Resolution::ReturnSlot:
                Emit(Op::LetIndexLocal, r.index, count);
                return;
            case Resolution::Field:
                Emit(Op::LetIndexField, r.index, count);
                return;
            case Resolution::Global:
                Emit(Op::LetIndexGlobal, r.index, count);
                return;
            case Resolution::MeMember:
                Emit(set ? Op::SetMe : Op::PutMe, r.index, count);
                return;
            default:
                CompileFault(err::IllegalAssignment, name.line, name.column);
            }
        }
        // What is left are targets reached through an object. "a.b(1) = 5" pushes a, 1 and 5 and
        // then puts to member b with one argument. For "f(1)(2) = 3" the object is the result of
        // f(1), and the name index stays -1 for its default member.
        int nameIndex = -1;
        std::vector<ExprPtr> *args = nullptr;
        Expr *object = &target;
        if (target.kind == Expr::Call)
        {
            args = &target.args;
            object = target.a.get();
        }
        if (object->kind == Expr::Member)
        {
            nameIndex = m_in.InternName(object->name);
            CompileValue(*object->a);
        }
        else if (object->kind == Expr::WithMember)
        {
            nameIndex = m_in.InternName(object->name);
            LoadWith(*object);
        }
        else
            CompileValue(*object);
        int count = args ? CompileArguments(*args, false) : 0;
        emitValue();
        Emit(set ? Op::SetMember : Op::PutMember, nameIndex, count);
    }

    // Packs the kind and index of a variable into one operand, for instructions that change the
    // variable directly: DimArray, ReDim, Erase and ForNext. Methods, properties, builtins and
    // constants have no storage of their own to point at and are compile errors.
    std::int32_t Target(const std::u16string &name, int line, int column)
    {
        Resolution r = Resolve(name, line, column, true);
        switch (r.kind)
        {
        case Resolution::Local:
        case Resolution::ReturnSlot:
            return PackTarget(kTargetLocal, r.index);
        case Resolution::Global:
            return PackTarget(kTargetGlobal, r.index);
        case Resolution::Field:
            return PackTarget(kTargetField, r.index);
        default:
            CompileFault(err::IllegalAssignment, line, column);
        }
    }

    // Stores the value on the stack into a name for loops and constants. Variables use the Set
    // instructions without a conversion before them, so a For Each element that is an object stays
    // one. A property is assigned through the object with no arguments.
    void EmitStoreName(const std::u16string &name, int line, int column)
    {
        Resolution r = Resolve(name, line, column, true);
        switch (r.kind)
        {
        case Resolution::Local:
        case Resolution::ReturnSlot:
            Emit(Op::SetLocal, r.index);
            return;
        case Resolution::Field:
            Emit(Op::SetField, r.index);
            return;
        case Resolution::Global:
            Emit(Op::SetGlobal, r.index);
            return;
        case Resolution::MeMember:
            Emit(Op::PutMe, r.index, 0);
            return;
        default:
            CompileFault(err::InvalidForVariable, line, column);
        }
    }

    // Goes through a temporary Name node, so that a loop counter is read by the same rules as a
    // name written in the script.
    void EmitLoadName(const std::u16string &name, int line, int column)
    {
        Expr e;
        e.kind = Expr::Name;
        e.name = name;
        e.line = line;
        e.column = column;
        CompileNameCall(e, nullptr);
    }

    // ---- statements ----
    struct Loop
    {
        // True for For and For Each, false for Do and While. An Exit statement looks for the
        // innermost loop with the right flag and leaves its jump in exits, to be filled in when
        // the loop's end is known.
        bool isFor;
        std::vector<int> exits;
    };

    void CompileStatement(Stmt &s)
    {
        // Procedures and classes were registered by CompileProgram, so at their place in the text
        // there is nothing to run and no statement is recorded.
        if (s.kind == Stmt::ProcedureDef || s.kind == Stmt::ClassDef || s.kind == Stmt::OptionExplicit ||
            s.kind == Stmt::Nop)
            return;
        EmitStatement(s.line, s.column);
        int statementIndex = m_statementStack.back();
        switch (s.kind)
        {
        case Stmt::Assign:
            CompileAssignment(s, false);
            break;
        case Stmt::SetAssign:
            CompileAssignment(s, true);
            break;
        case Stmt::CallStmt:
            if (s.target->kind == Expr::Name)
                CompileNameCall(*s.target, nullptr);
            else
                CompileValue(*s.target);
            // The result of a call used as a statement is thrown away; left on the stack, it would
            // pile up with each pass through a loop.
            Emit(Op::Pop);
            break;
        case Stmt::Dim:
            for (DimItem &item : s.items)
            {
                if (m_global)
                    DeclareGlobal(item.name);
                // A plain variable needs no instruction, since its slot or global exists already.
                // An array is made when the Dim is reached, and with empty parentheses it gets a
                // bound count of 0.
                if (!item.isArray)
                    continue;
                for (ExprPtr &bound : item.bounds)
                    CompileValue(*bound);
                Emit(Op::DimArray, Target(item.name, item.line, item.column), static_cast<int>(item.bounds.size()));
            }
            break;
        case Stmt::ReDim:
            for (DimItem &item : s.items)
            {
                if (m_global)
                    DeclareGlobal(item.name);
                for (ExprPtr &bound : item.bounds)
                    CompileValue(*bound);
                // The second operand is twice the number of bounds plus 1 for Preserve: "ReDim
                // Preserve a(3, 4)" gives 2 * 2 + 1 = 5.
                Emit(Op::ReDim, Target(item.name, item.line, item.column),
                     static_cast<int>(item.bounds.size()) * 2 + (s.preserve ? 1 : 0));
            }
            break;
        case Stmt::Const:
            for (std::size_t i = 0; i < s.names.size(); ++i)
            {
                if (m_global)
                    DeclareGlobal(s.names[i]);
                // A constant with a literal value was already stored at the start of the body and
                // gets the same value again here. One computed from an expression has its value
                // only from this point on.
                CompileValue(*s.values[i]);
                EmitStoreName(s.names[i], s.line, s.column);
            }
            break;
        case Stmt::Erase:
            if (s.target->kind != Expr::Name)
                CompileFault(err::ExpectedIdentifier, s.line, s.column);
            Emit(Op::Erase, Target(s.target->name, s.target->line, s.target->column));
            break;
        case Stmt::If: {
            std::vector<int> ends;
            for (std::size_t i = 0; i < s.conds.size(); ++i)
            {
                // Under On Error Resume Next a failing condition goes on into its block.
                int header = HeaderStatement(i ? s.conds[i]->line : s.line, i ? s.conds[i]->column : s.column);
                CompileValue(*s.conds[i]);
                // The jump goes out with target 0 and is patched behind the block, where the next
                // condition or the Else part begins.
                int skip = Emit(Op::JumpIfFalse);
                m_proc.statements[header].resumePc = Here();
                CompileBlock(s.blocks[i]);
                // Each taken block jumps over the remaining conditions and the Else part; these
                // jumps meet at the end of the statement.
                ends.push_back(Emit(Op::Jump));
                Patch(skip, Here());
            }
            CompileBlock(s.elseBlock);
            for (int at : ends)
                Patch(at, Here());
            break;
        }
        case Stmt::Select: {
            // The subject is evaluated once and kept in a hidden local for the comparisons. Nested
            // Selects take slots of their own and do not disturb it.
            int subject = Hidden();
            // Under On Error Resume Next a failing subject skips every clause; a failing Case expression
            // goes on into that clause's statements.
            int header = HeaderStatement(s.line, s.column);
            CompileValue(*s.a);
            Emit(Op::ToValue);
            Emit(Op::StoreLocal, subject);
            std::vector<int> ends;
            for (CaseClause &clause : s.cases)
            {
                std::vector<int> matches;
                int next = -1;
                int clauseHeader = -1;
                // Case Else has no items, so it emits no test and its body simply follows; next
                // stays -1 and nothing is patched for it.
                if (!clause.items.empty())
                {
                    clauseHeader = HeaderStatement(clause.items.front().value->line, clause.items.front().value->column);
                    for (CaseClause::Item &item : clause.items)
                    {
                        // The subject is loaded again for each item because the comparison uses it
                        // up. A range leaves subject, lower and upper bound on the stack for
                        // CaseRange.
                        Emit(Op::LoadLocal, subject);
                        CompileValue(*item.value);
                        if (item.upper)
                        {
                            CompileValue(*item.upper);
                            Emit(Op::CaseRange);
                        }
                        else if (!item.isOp.empty())
                        {
                            const std::u16string &op = item.isOp;
                            Emit(op == u"=" ? Op::Equal : op == u"<>" ? Op::NotEqual : op == u"<" ? Op::Less
                                 : op == u">" ? Op::Greater : op == u"<=" ? Op::LessEqual : Op::GreaterEqual);
                        }
                        else
                            Emit(Op::Equal);
                        // The first matching item jumps straight to the body. If none matches, the
                        // code falls into the jump after the loop, which leads to the next clause.
                        matches.push_back(Emit(Op::JumpIfTrue));
                    }
                    next = Emit(Op::Jump);
                }
                for (int at : matches)
                    Patch(at, Here());
                if (clauseHeader >= 0)
                    m_proc.statements[clauseHeader].resumePc = Here();
                CompileBlock(clause.body);
                ends.push_back(Emit(Op::Jump));
                if (next >= 0)
                    Patch(next, Here());
            }
            for (int at : ends)
                Patch(at, Here());
            m_proc.statements[header].resumePc = Here();
            break;
        }
        case Stmt::For: {
            // Takes two neighbouring slots, the limit in hidden and the step in hidden + 1. The
            // instructions carry only the first index, so nothing may reserve a slot between the
            // two calls.
            int hidden = Hidden();
            Hidden();
            // An Empty limit marks a loop whose header failed: its Next stops with error 92.
            Emit(Op::PushConst, m_in.AddConstant(Value()));
            Emit(Op::StoreLocal, hidden);
            // The counter is assigned once start, limit and step are all known: a failing limit or step
            // leaves it as it was.
            int header = HeaderStatement(s.line, s.column);
            CompileValue(*s.a);
            Emit(Op::ToValue);
            CompileValue(*s.b);
            if (s.c)
                CompileValue(*s.c);
            else
                Emit(Op::PushConst, m_in.AddConstant(Value::Integer(1)));
            // Takes start, limit and step from the stack, keeps the last two in the hidden slots
            // and leaves the start value for the store into the counter.
            Emit(Op::ForInit, hidden);
            EmitStoreName(s.name, s.line, s.column);
            int check = Here();
            ReenterStatement(statementIndex);
            EmitLoadName(s.name, s.line, s.column);
            // The first check comes before the body, so a loop whose start is already past its
            // limit does not run. The exit goes into the second operand, hence PatchB below; the
            // first names the slots.
            int exit = Emit(Op::ForCheck, hidden, 0);
            m_proc.statements[header].resumePc = Here();
            int body = Here();
            m_loops.push_back({true, {}});
            CompileBlock(s.body);
            ReenterStatement(statementIndex);
            Resolution counter = Resolve(s.name, s.line, s.column, true);
            if (counter.kind == Resolution::Local || counter.kind == Resolution::Global ||
                counter.kind == Resolution::Field)
            {
                // The counter is a variable: one instruction steps it, checks it and loops.
                int at = Emit(Op::ForNext, hidden, body);
                m_proc.code[at].c = Target(s.name, s.line, s.column);
            }
            else
            {
                // A counter that is a property or the function's own result cannot be handed to
                // ForNext. It is read, raised by the step and stored by separate instructions,
                // then the loop goes back to the check at its top.
                EmitLoadName(s.name, s.line, s.column);
                Emit(Op::LoadLocal, hidden + 1);
                Emit(Op::Add);
                EmitStoreName(s.name, s.line, s.column);
                Emit(Op::Jump, check);
            }
            PatchB(exit, Here());
            for (int at : m_loops.back().exits)
                Patch(at, Here());
            m_loops.pop_back();
            break;
        }
        case Stmt::ForEach: {
            // Two neighbouring slots again: hidden holds the collection and hidden + 1 the place
            // reached in it.
            int hidden = Hidden();
            Hidden();
            // A failing collection under On Error Resume Next runs the body once with nothing to enumerate.
            int header = HeaderStatement(s.line, s.column);
            CompileValue(*s.a);
            Emit(Op::EnumInit, hidden);
            int next = Here();
            ReenterStatement(statementIndex);
            int exit = Emit(Op::EnumNext, hidden, 0);
            EmitStoreName(s.name, s.line, s.column);
            // The body label stands after the store into the loop variable, so the path for a
            // failed collection enters the body with the variable as it was.
            int body = Here();
            m_loops.push_back({true, {}});
            CompileBlock(s.body);
            Emit(Op::Jump, next);
            PatchB(exit, Here());
            for (int at : m_loops.back().exits)
                Patch(at, Here());
            m_loops.pop_back();
            // Emptying the slot lets go of the collection when the loop ends; otherwise the hidden
            // local would hold it until the procedure returns.
            Emit(Op::PushConst, m_in.AddConstant(Value()));
            Emit(Op::StoreLocal, hidden);
            int after = Emit(Op::Jump);
            // Where a failed collection resumes: nothing to enumerate, then the body.
            m_proc.statements[header].resumePc = Here();
            // The empty array and the place 0 make the next EnumNext find nothing, so after one
            // pass the loop leaves by its ordinary exit.
            Emit(Op::PushConst, m_in.AddConstant(ArrayOf({})));
            Emit(Op::StoreLocal, hidden);
            Emit(Op::PushConst, m_in.AddConstant(Value::Long(0)));
            Emit(Op::StoreLocal, hidden + 1);
            Emit(Op::Jump, body);
            Patch(after, Here());
            break;
        }
        case Stmt::Do:
        case Stmt::While: {
            // Until leaves the loop on a true condition and While on a false one, so the two
            // differ only in which conditional jump is emitted.
            bool until = s.kind == Stmt::Do && s.until;
            bool preTest = s.kind == Stmt::While || s.preTest;
            int top = Here();
            int exitJump = -1;
            if (preTest && s.a)
            {
                // A failing condition under On Error Resume Next goes on into the body.
                int header = HeaderStatement(s.line, s.column);
                CompileValue(*s.a);
                exitJump = Emit(until ? Op::JumpIfTrue : Op::JumpIfFalse);
                m_proc.statements[header].resumePc = Here();
            }
            m_loops.push_back({false, {}});
            CompileBlock(s.body);
            if (!preTest && s.a)
            {
                ReenterStatement(statementIndex);
                CompileValue(*s.a);
                // The target is already known, so the jump back needs no patch. "Loop While" goes
                // back on true and "Loop Until" on false; without a condition the plain jump below
                // loops until something leaves it.
                Emit(until ? Op::JumpIfFalse : Op::JumpIfTrue, top);
            }
            else
                Emit(Op::Jump, top);
            if (exitJump >= 0)
                Patch(exitJump, Here());
            if (s.kind == Stmt::Do)
                for (int at : m_loops.back().exits)
                    Patch(at, Here());
            std::vector<int> pending = s.kind == Stmt::While ? m_loops.back().exits : std::vector<int>();
            m_loops.pop_back();
            if (!pending.empty())
                CompileFault(err::InvalidExit, s.line, s.column);
            break;
        }
        case Stmt::Exit:
            if (s.op == u"do" || s.op == u"for")
            {
                bool isFor = s.op == u"for";
                Loop *loop = nullptr;
                // Searches from the innermost loop outwards and passes over loops of the other
                // kind, so Exit For inside a Do leaves the For around it.
                for (auto it = m_loops.rbegin(); it != m_loops.rend(); ++it)
                    if (it->isFor == isFor)
                    {
                        loop = &*it;
                        break;
                    }
                if (!loop)
                    CompileFault(err::InvalidExit, s.line, s.column);
                loop->exits.push_back(Emit(Op::Jump));
            }
            else
            {
                // The last test relies on the property kinds standing after Sub and Function in
                // the enum. At script level none of the three is allowed, since there is no
                // procedure to leave.
                bool matches = (s.op == u"sub" && m_proc.kind == ProcedureDecl::Sub) ||
                               (s.op == u"function" && m_proc.kind == ProcedureDecl::Function) ||
                               (s.op == u"property" && m_proc.kind >= ProcedureDecl::PropertyGet);
                if (m_global || !matches)
                    CompileFault(err::InvalidExit, s.line, s.column);
                Emit(Op::Return);
            }
            break;
        case Stmt::With: {
            int slot = Hidden();
            // A failing object under On Error Resume Next goes on into the body, where members fail.
            int header = HeaderStatement(s.line, s.column);
            CompileValue(*s.a);
            Emit(Op::CheckObject);
            Emit(Op::SetLocal, slot);
            m_proc.statements[header].resumePc = Here();
            // Pushed only after the object has been compiled, so a leading dot in the With line
            // itself, as in "With .Child", still means the object of the enclosing block.
            m_withSlots.push_back(slot);
            CompileBlock(s.body);
            m_withSlots.pop_back();
            // Empties the slot at the end of the block, so the object is not kept alive until the
            // procedure returns.
            Emit(Op::PushConst, m_in.AddConstant(Value()));
            Emit(Op::SetLocal, slot);
            break;
        }
        case Stmt::OnErrorResume:
            Emit(Op::ResumeNext);
            break;
        case Stmt::OnErrorGoto0:
            Emit(Op::ErrorGoto0);
            break;
        default:
            break;
        }
        // Inner statements have closed their entries by now, so the top of the stack is this
        // statement, and it resumes behind all the code it produced, nested blocks included.
        EndStatement();
    }

    void DeclareGlobal(const std::u16string &name)
    {
        int index = m_in.InternGlobal(name);
        m_in.globals[index].declared = true;
    }

    Interpreter &m_in;
    Procedure &m_proc;
    ClassInfo *m_class;
    bool m_global;
    std::unordered_map<std::u16string, int> m_locals;
    std::vector<int> m_statementStack;
    std::vector<int> m_withSlots;
    int m_pins = 0; // RefIndex instructions whose arrays are not unlocked yet
    std::vector<Loop> m_loops;
};

// Gathers procedure and class definitions at any block depth, in source order. The pointers lead
// into the tree, which has to stay unchanged while the list is in use.
void CollectDefinitions(Block &block, std::vector<Stmt *> &out)
{
    for (StmtPtr &s : block)
    {
        if (s->kind == Stmt::ProcedureDef || s->kind == Stmt::ClassDef)
            out.push_back(s.get());
        for (Block &b : s->blocks)
            CollectDefinitions(b, out);
        CollectDefinitions(s->elseBlock, out);
        CollectDefinitions(s->body, out);
        for (CaseClause &c : s->cases)
            CollectDefinitions(c.body, out);
    }
}

// The interpreter owns the procedure. It is held by unique_ptr, so the returned pointer stays
// valid while the list grows, and its number is its index there, which CallProc uses.
Procedure *NewProcedure(Interpreter &in, std::shared_ptr<std::u16string> source)
{
    MeteredPush(in.procedures, std::make_unique<Procedure>());
    Procedure *p = in.procedures.back().get();
    p->number = static_cast<int>(in.procedures.size()) - 1;
    p->source = std::move(source);
    return p;
}

// Fixes the slot layout: parameters first, then the return slot, then declared locals. For a
// function with parameters a and b and one Dim, these are slots 0 and 1, slot 2, and slot 3. The
// empty entry in localNames stands for the return slot and keeps the later names in place.
void SetUpParameters(Procedure &p, ProcedureDecl &decl, ProcedureCompiler &compiler)
{
    p.name = decl.name;
    p.displayName = decl.displayName;
    p.kind = decl.kind;
    p.isPublic = decl.isPublic;
    p.paramCount = static_cast<int>(decl.params.size());
    for (const Parameter &param : decl.params)
    {
        compiler.DeclareLocal(param.name);
        p.byVal.push_back(param.byVal);
    }
    if (decl.kind == ProcedureDecl::Function || decl.kind == ProcedureDecl::PropertyGet)
    {
        p.returnSlot = p.localCount++;
        p.localNames.emplace_back();
    }
    compiler.CollectDims(decl.body);
}

// Names that global code declares or assigns become globals before anything is compiled, so that
// procedures see them.
void CollectGlobals(Interpreter &in, const Block &block)
{
    for (const StmtPtr &s : block)
    {
        switch (s->kind)
        {
        case Stmt::Dim:
        case Stmt::ReDim:
            for (const DimItem &item : s->items)
                in.globals[in.InternGlobal(item.name)].declared = true;
            break;
        case Stmt::Const:
            for (const std::u16string &name : s->names)
                in.globals[in.InternGlobal(name)].declared = true;
            break;
        case Stmt::Assign:
        case Stmt::SetAssign:
            // Assigning a name declares it only without Option Explicit; with it, Dim, ReDim and
            // Const alone do. Names of builtins are left out, so that assigning to one does not
            // hide the function from the procedures.
            if (s->target->kind == Expr::Name && !FindBuiltin(s->target->name) && !in.optionExplicit)
                in.globals[in.InternGlobal(s->target->name)].declared = true;
            break;
        case Stmt::For:
        case Stmt::ForEach:
            if (!FindBuiltin(s->name) && !in.optionExplicit)
                in.globals[in.InternGlobal(s->name)].declared = true;
            CollectGlobals(in, s->body);
            break;
        case Stmt::If:
            for (const Block &b : s->blocks)
                CollectGlobals(in, b);
            CollectGlobals(in, s->elseBlock);
            break;
        case Stmt::Select:
            for (const CaseClause &c : s->cases)
                CollectGlobals(in, c.body);
            break;
        case Stmt::Do:
        case Stmt::While:
        case Stmt::With:
            CollectGlobals(in, s->body);
            break;
        default:
            break;
        }
    }
}

// Registers a class and its members but compiles no code: the procedures are added to bodies and
// compiled by the caller once all names are known. Fields come first, so a field's member index
// equals its field index.
ClassInfo *DeclareClass(Interpreter &in, ClassDecl &decl, std::shared_ptr<std::u16string> source,
                        std::vector<std::pair<Procedure *, ProcedureDecl *>> &bodies)
{
    auto info = std::make_unique<ClassInfo>();
    info->name = decl.name;
    info->displayName = decl.displayName;
    info->fields = decl.fields;
    for (std::size_t i = 0; i < decl.fields.size(); ++i)
    {
        if (info->memberIndex.count(decl.fields[i].name))
            CompileFault(err::NameRedefined, decl.line, 1);
        ClassInfo::Member member{ClassInfo::Member::Field, decl.fields[i].isPublic, static_cast<int>(i)};
        info->memberIndex[decl.fields[i].name] = static_cast<int>(info->members.size());
        info->members.push_back(member);
    }
    for (auto &procDecl : decl.procedures)
    {
        Procedure *p = NewProcedure(in, source);
        bodies.emplace_back(p, procDecl.get());
        p->owner = info.get();
        bool isProperty = procDecl->kind >= ProcedureDecl::PropertyGet;
        auto found = info->memberIndex.find(procDecl->name);
        int index;
        if (found == info->memberIndex.end())
        {
            index = static_cast<int>(info->members.size());
            info->memberIndex[procDecl->name] = index;
            ClassInfo::Member member{isProperty ? ClassInfo::Member::Property : ClassInfo::Member::Method,
                                     procDecl->isPublic};
            info->members.push_back(member);
        }
        else
        {
            index = found->second;
            ClassInfo::Member &existing = info->members[index];
            // Only property accessors may share a name. Property Get Size and Property Let Size
            // fill two places of one member, while a Sub called Size next to them, or next to a
            // field of that name, is a compile error.
            if (!isProperty || existing.kind != ClassInfo::Member::Property)
                CompileFault(err::NameRedefined, procDecl->line, 1);
        }
        ClassInfo::Member &member = info->members[index];
        switch (procDecl->kind)
        {
        case ProcedureDecl::PropertyGet:
            member.get = p;
            break;
        case ProcedureDecl::PropertyLet:
            member.let = p;
            break;
        case ProcedureDecl::PropertySet:
            member.set = p;
            break;
        default:
            member.method = p;
            break;
        }
        if (procDecl->isDefault)
        {
            // Compares member indexes and not procedures, so marking both the Get and the Let of
            // one property as default is accepted.
            if (info->defaultMember >= 0 && info->defaultMember != index)
                CompileFault(err::MultipleDefault, procDecl->line, 1);
            info->defaultMember = index;
        }
        if (procDecl->name == u"class_initialize" || procDecl->name == u"class_terminate")
        {
            if (!procDecl->params.empty())
                CompileFault(err::InitTerminateArguments, procDecl->line, 1);
            (procDecl->name == u"class_initialize" ? info->initialize : info->terminate) = p;
        }
    }
    // The raw pointer is taken before the move. Moving the unique_ptr does not move the object, so
    // the owner pointers set above stay valid.
    ClassInfo *raw = info.get();
    in.classIndex[decl.name] = raw;
    in.classes.push_back(std::move(info));
    return raw;
}
} // namespace

// Without a caller in scope this compiles script-level code; with one, a snippet that shares the
// caller's locals and class. The returned procedure holds the top-level code and belongs to the
// interpreter. Nothing is run here.
Procedure *CompileProgram(Interpreter &in, Program &program, const SnippetScope &scope,
                          std::shared_ptr<std::u16string> source)
{
    if (program.optionExplicit)
        in.optionExplicit = true;
    std::vector<std::pair<Procedure *, ProcedureDecl *>> bodies;
    // Procedures and classes exist from the start, also those written inside blocks.
    std::vector<Stmt *> definitions;
    CollectDefinitions(program.statements, definitions);
    for (Stmt *s : definitions)
    {
        if (s->kind == Stmt::ProcedureDef)
        {
            Procedure *p = NewProcedure(in, source);
            bodies.emplace_back(p, s->procedure.get());
            // Code compiled earlier may read the name as a variable: its reads take the slow way, which
            // calls the procedure.
            bool referencedBefore = in.globalIndex.count(s->procedure->name) != 0;
            // InternGlobal creates the entry when it is not there, so the question whether the
            // name was used earlier had to be asked before this line.
            int index = in.InternGlobal(s->procedure->name);
            in.globals[index].declared = true;
            in.globals[index].accessor = referencedBefore;
            in.globals[index].value = Value::FromProcedure(p);
        }
        else if (s->kind == Stmt::ClassDef)
            DeclareClass(in, *s->klass, source, bodies);
    }
    // A snippet run inside a procedure declares no globals this way; the names it assigns are
    // resolved against the caller's scope.
    if (!scope.caller)
        CollectGlobals(in, program.statements);
    // Starts only after all definitions are registered and the globals collected, so procedures
    // can call each other in any order.
    for (auto &[p, decl] : bodies)
    {
        ProcedureCompiler compiler(in, *p, p->owner, false);
        SetUpParameters(*p, *decl, compiler);
        compiler.CompileBody(decl->body);
    }
    Procedure *main = NewProcedure(in, source);
    main->isGlobalCode = !scope.caller;
    ClassInfo *klass = scope.caller ? scope.caller->owner : nullptr;
    ProcedureCompiler compiler(in, *main, klass, !scope.caller || scope.caller->isGlobalCode);
    if (scope.caller)
    {
        main->owner = klass;
        main->kind = ProcedureDecl::Sub;
        // Repeats the caller's slots in their order, the unnamed ones included, so that a slot
        // number means the same in both. A caller with the names a, empty, b gives a slot 0, a
        // hidden slot 1 and b slot 2; new names of the snippet come after them.
        for (const std::u16string &name : scope.caller->localNames)
        {
            if (name.empty())
                compiler.Hidden();
            else
                compiler.DeclareLocal(name);
        }
        // All of the caller's slots count as parameters here, not only those it was called with,
        // so its locals and hidden slots are covered too.
        main->paramCount = scope.caller->localCount;
    }
    compiler.CompileBody(program.statements);
    return main;
}

// Compiles one expression as a small function that returns its value. The procedure has no name,
// so Resolve does not take any name in the expression for its return slot.
Procedure *CompileEval(Interpreter &in, Expr &expression, const SnippetScope &scope)
{
    Procedure *p = NewProcedure(in, nullptr);
    ClassInfo *klass = scope.caller ? scope.caller->owner : nullptr;
    p->owner = klass;
    p->kind = ProcedureDecl::Function;
    ProcedureCompiler compiler(in, *p, klass, !scope.caller || scope.caller->isGlobalCode);
    if (scope.caller)
    {
        for (const std::u16string &name : scope.caller->localNames)
        {
            if (name.empty())
                compiler.Hidden();
            else
                compiler.DeclareLocal(name);
        }
        p->paramCount = scope.caller->localCount;
    }
    // Reserved after the caller's slots have been repeated; taken earlier, it would shift them and
    // the names would read the wrong locals.
    p->returnSlot = compiler.Hidden();
    compiler.CompileExpressionBody(expression);
    return p;
}

} // namespace vbs
