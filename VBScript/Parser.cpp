/*
 * Turns script text into a tree by recursive descent: ParseProgram and ParseExpression tokenize
 * the source, move the tokens into a short-lived Parser and return what it builds. A statement is
 * chosen by its first word; block statements read their header, let BodyUntil collect the nested
 * statements and then take the closing word themselves. Expressions descend through one method per
 * precedence level, loosest first. The methods share one cursor into the token list, and the first
 * error throws, so nothing is resumed after it. Tree depth, nesting and memory are counted as
 * nodes are built, so an oversized script ends in a script error.
 */
#include "VBScript/Parser.h"

#include "VBScript/CompileMeter.h"
#include "VBScript/Errors.h"
#include "VBScript/Lexer.h"

#include <algorithm>
#include <unordered_set>

namespace vbs
{

namespace
{
// Words that Identifier refuses as names. Words that matter only in certain places, such as
// "step", "property", "default" and "error", are absent, so a script can still use them as
// variable names.
const std::unordered_set<std::u16string> &Reserved()
{
    // Built on the first call and shared afterwards. Entries must be lower case, because they are
    // looked up with Token::lower.
    static const std::unordered_set<std::u16string> words = {
        u"and",   u"byref", u"byval",   u"call",     u"case",   u"class", u"const",  u"dim",    u"do",
        u"each",  u"else",  u"elseif",  u"empty",    u"end",    u"eqv",   u"erase",  u"exit",   u"false",
        u"for",   u"function", u"if",   u"imp",      u"in",     u"is",    u"loop",   u"me",     u"mod",
        u"new",   u"next",  u"not",     u"nothing",  u"null",   u"on",    u"option", u"or",     u"preserve",
        u"private", u"public", u"redim", u"select",  u"set",    u"sub",   u"then",   u"to",     u"true",
        u"until", u"wend",  u"while",   u"with",     u"xor",    u"rem"};
    return words;
}

// One parser serves one token list and one parse. Its methods expect the cursor on the first token
// of their construct and leave it on the first token they did not use.
class Parser
{
public:
    // The list must not be empty and must end in a Tok::End token: Peek clamps to the last entry,
    // and the loops rely on seeing End there.
    explicit Parser(std::vector<Token> tokens) : m_t(std::move(tokens)) {}

    Program ParseAll()
    {
        Program program;
        SkipNewlines();
        while (!AtEnd())
        {
            StmtPtr stmt = ParseStatement(Context::Global);
            if (stmt)
            {
                // Only a top-level Option Explicit sets the flag, wherever it stands among the
                // statements; the statement is kept in the list as well.
                if (stmt->kind == Stmt::OptionExplicit)
                    program.optionExplicit = true;
                program.statements.push_back(std::move(stmt));
            }
            // Two statements on one line need a colon between them: "x = 1 y = 2" fails here at y.
            EndOfStatement();
        }
        return program;
    }

    // Accepts exactly one expression with line breaks around it. Any token left over is an error,
    // so "1 + 2 3" fails at the 3 instead of yielding 3.
    ExprPtr ParseLoneExpression()
    {
        SkipNewlines();
        ExprPtr e = Expression();
        SkipNewlines();
        if (!AtEnd())
            Fail(err::ExpectedEndOfStatement);
        return e;
    }

private:
    // Tells a statement where it stands. Blocks such as If or For hand their own context down,
    // while a procedure body switches to Procedure, which is how procedures and classes inside a
    // procedure are refused.
    enum class Context
    {
        Global,
        Procedure,
        Class
    };

    // Looks ahead without moving. Past the end it keeps returning the last token, so a lookahead
    // of one needs no bounds check by the caller.
    const Token &Peek(std::size_t ahead = 0) const
    {
        std::size_t i = std::min(m_pos + ahead, m_t.size() - 1);
        return m_t[i];
    }
    // Returns the current token and steps on, but never beyond the last one. The reference stays
    // valid for the whole parse because m_t is not changed after construction.
    const Token &Take() { return m_t[m_pos < m_t.size() - 1 ? m_pos++ : m_pos]; }
    bool AtEnd() const { return Peek().kind == Tok::End; }
    bool AtStatementEnd() const { return Peek().kind == Tok::Newline || Peek().kind == Tok::End; }
    // The word must be given in lower case. The kind is checked too, so a string literal "end" is
    // not taken for the keyword.
    bool IsKeyword(std::u16string_view word, std::size_t ahead = 0) const
    {
        const Token &t = Peek(ahead);
        return t.kind == Tok::Name && t.lower == word;
    }
    bool IsOp(std::u16string_view op, std::size_t ahead = 0) const
    {
        const Token &t = Peek(ahead);
        return t.kind == Tok::Op && t.text == op;
    }
    // Moving the cursor directly is fine here: a match means a Name token, which cannot be the
    // closing End token.
    bool AcceptKeyword(std::u16string_view word)
    {
        if (!IsKeyword(word))
            return false;
        ++m_pos;
        return true;
    }
    bool AcceptOp(std::u16string_view op)
    {
        if (!IsOp(op))
            return false;
        ++m_pos;
        return true;
    }
    // On failure the cursor has not moved, so the error points at the token found in place of the
    // expected word.
    void ExpectKeyword(std::u16string_view word, int number)
    {
        if (!AcceptKeyword(word))
            Fail(number);
    }
    void ExpectOp(std::u16string_view op, int number)
    {
        if (!AcceptOp(op))
            Fail(number);
    }

    // Reports the position of the current token. A caller that wants the error elsewhere must move
    // m_pos first, as AssignOrCall does for a misplaced parenthesis.
    [[noreturn]] void Fail(int number) const
    {
        const Token &t = Peek();
        ScriptError error(number);
        error.line = t.line;
        error.column = t.column;
        error.compile = true;
        throw error;
    }

    // A colon also arrives as a Newline token, with its colon flag set, so this skips empty
    // statements such as ": :" as well as blank lines.
    void SkipNewlines()
    {
        while (Peek().kind == Tok::Newline)
            ++m_pos;
    }

    // Requires a separator unless the text is finished, then swallows the whole run of them,
    // leaving the cursor on the next statement's first token.
    void EndOfStatement()
    {
        if (AtEnd())
            return;
        if (Peek().kind != Tok::Newline)
            Fail(err::ExpectedEndOfStatement);
        SkipNewlines();
    }

    // Returns the lower-case form, which makes names compare without regard to case. Callers that
    // need the original spelling read Peek().text before calling this.
    std::u16string Identifier()
    {
        const Token &t = Peek();
        if (t.kind != Tok::Name || Reserved().count(t.lower))
            Fail(err::ExpectedIdentifier);
        ++m_pos;
        return t.lower;
    }

    // Member names after '.' may be any word, keywords included.
    std::u16string MemberName()
    {
        const Token &t = Peek();
        if (t.kind != Tok::Name)
            Fail(err::ExpectedIdentifier);
        ++m_pos;
        return t.lower;
    }

    // Trees deeper than this would nest the compiler's recursion too far.
    static constexpr int kMaxDepth = 1000;
    // Limit on recursion in the parser itself. Statements and expressions share the count: in "x =
    // ((1))" the statement takes 1, the expression 2 and each parenthesis one more, so 98
    // parentheses fit there and the 99th fails.
    static constexpr int kMaxNesting = 100;

    // Call this only once the children are attached, since it sets the node's depth to one more
    // than its deepest child. It catches what Nesting cannot: "a + b + c + ..." is read in a loop
    // without recursion, yet its tree gets one level deeper with each operator.
    ExprPtr Sized(ExprPtr e)
    {
        int depth = 0;
        if (e->a)
            depth = std::max(depth, e->a->depth);
        if (e->b)
            depth = std::max(depth, e->b->depth);
        for (const ExprPtr &arg : e->args)
            depth = std::max(depth, arg->depth);
        e->depth = depth + 1;
        if (e->depth > kMaxDepth)
            Fail(err::OutOfStack);
        return e;
    }

    // Scope guard held by Expression and ParseStatement, the two methods through which nested
    // source text recurses. The destructor lowers the count on every return path, including early
    // returns from the statement switch.
    struct Nesting
    {
        Parser &parser;
        explicit Nesting(Parser &p) : parser(p)
        {
            if (++parser.m_nesting > kMaxNesting)
                parser.Fail(err::OutOfStack);
        }
        ~Nesting() { --parser.m_nesting; }
    };

    // The tree of a large text counts against the script's memory limit while it is built.
    // A node of the tree, with what its allocation costs beside it.
    static void Grow(std::size_t bytes) { CompileMeter::Charge(bytes + 2 * sizeof(void *)); }

    // The memory is charged before the node is allocated. The token supplies the position for
    // later error messages, so pass the operator or first word of the construct.
    ExprPtr NewExpr(Expr::Kind kind, const Token &at)
    {
        Grow(sizeof(Expr));
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->line = at.line;
        e->column = at.column;
        return e;
    }

    // Statement counterpart of NewExpr, with the same order of charge and allocation.
    StmtPtr NewStmt(Stmt::Kind kind, const Token &at)
    {
        Grow(sizeof(Stmt));
        auto s = std::make_unique<Stmt>();
        s->kind = kind;
        s->line = at.line;
        s->column = at.column;
        return s;
    }

    // ---- expressions ----
    ExprPtr Expression()
    {
        Nesting nesting(*this);
        return ImpExpr();
    }

    // Reads one precedence level of left-associative operators. "next" parses the tighter level,
    // and each new node takes the tree so far as its left side: "1 - 2 - 3" becomes (1 - 2) - 3,
    // which is -4. With "keywords" set, the operators are matched as words, otherwise as symbols.
    ExprPtr BinaryChain(ExprPtr (Parser::*next)(), std::initializer_list<std::u16string_view> ops, bool keywords)
    {
        ExprPtr left = (this->*next)();
        for (;;)
        {
            const Token &t = Peek();
            std::u16string found;
            for (auto op : ops)
                if ((keywords && t.kind == Tok::Name && t.lower == op) || (!keywords && t.kind == Tok::Op && t.text == op))
                    found = op;
            // An operator of another level is left untouched for the caller, which is what lets
            // looser levels pick it up.
            if (found.empty())
                return left;
            const Token &at = Take();
            ExprPtr e = NewExpr(Expr::Binary, at);
            e->op = found;
            e->a = std::move(left);
            e->b = (this->*next)();
            left = Sized(std::move(e));
        }
    }

    // Loosest level of all. From here each method names the next tighter one, so the order of
    // these lines is the precedence table: Imp, Eqv, Xor, Or, And, Not, then comparison.
    ExprPtr ImpExpr() { return BinaryChain(&Parser::EqvExpr, {u"imp"}, true); }
    ExprPtr EqvExpr() { return BinaryChain(&Parser::XorExpr, {u"eqv"}, true); }
    ExprPtr XorExpr() { return BinaryChain(&Parser::OrExpr, {u"xor"}, true); }
    ExprPtr OrExpr() { return BinaryChain(&Parser::AndExpr, {u"or"}, true); }
    ExprPtr AndExpr() { return BinaryChain(&Parser::NotExpr, {u"and"}, true); }

    // Prefix operators are read in a loop, so that long chains of them cannot exhaust the stack.
    ExprPtr NotExpr()
    {
        // Pointers into m_t are kept only to give each node its own position.
        std::vector<const Token *> prefixes;
        while (IsKeyword(u"not"))
            prefixes.push_back(&Take());
        ExprPtr e = CompareExpr();
        // The operand is wrapped from the last prefix back to the first, so the leftmost Not ends
        // up outermost. Since the operand is a whole comparison, "Not a = b" means Not (a = b).
        for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it)
        {
            ExprPtr u = NewExpr(Expr::Unary, **it);
            u->op = u"not";
            u->a = std::move(e);
            e = Sized(std::move(u));
        }
        return e;
    }

    // Does what BinaryChain does, but by hand, because this level mixes symbols with the word
    // "is". Comparisons chain to the left: "a = b = c" is (a = b) = c.
    ExprPtr CompareExpr()
    {
        ExprPtr left = ConcatExpr();
        for (;;)
        {
            const Token &t = Peek();
            std::u16string op;
            if (t.kind == Tok::Op && (t.text == u"=" || t.text == u"<>" || t.text == u"<" || t.text == u">" ||
                                      t.text == u"<=" || t.text == u">="))
                op = t.text;
            else if (t.kind == Tok::Name && t.lower == u"is")
                op = u"is";
            else
                return left;
            const Token &at = Take();
            ExprPtr e = NewExpr(Expr::Binary, at);
            e->op = op;
            e->a = std::move(left);
            e->b = ConcatExpr();
            left = Sized(std::move(e));
        }
    }

    // Looser than addition: "1 & 2 + 3" joins 1 with 5 and gives "15".
    ExprPtr ConcatExpr() { return BinaryChain(&Parser::AddExpr, {u"&"}, false); }
    ExprPtr AddExpr() { return BinaryChain(&Parser::ModExpr, {u"+", u"-"}, false); }
    ExprPtr ModExpr() { return BinaryChain(&Parser::IntDivExpr, {u"mod"}, true); }
    ExprPtr IntDivExpr() { return BinaryChain(&Parser::MulExpr, {u"\\"}, false); }
    ExprPtr MulExpr() { return BinaryChain(&Parser::PowerExpr, {u"*", u"/"}, false); }

    // Negation binds tighter than '^': -3 ^ 2 is 9.
    ExprPtr PowerExpr()
    {
        // Both operands are SignedExpr, so an exponent may carry a sign: 2 ^ -1 is 0.5. The loop
        // makes powers group to the left: 2 ^ 3 ^ 2 is 8 ^ 2, which is 64.
        ExprPtr left = SignedExpr();
        while (IsOp(u"^"))
        {
            const Token &at = Take();
            ExprPtr e = NewExpr(Expr::Binary, at);
            e->op = u"^";
            e->a = std::move(left);
            e->b = SignedExpr();
            left = Sized(std::move(e));
        }
        return left;
    }

    ExprPtr SignedExpr()
    {
        std::vector<const Token *> signs;
        while (IsOp(u"-") || IsOp(u"+"))
            signs.push_back(&Take());
        // Members and calls are attached before the signs, so "-a.b(1)" negates the result of the
        // call, not a. Signs are then applied from the innermost outwards, and a plus sign gets
        // its node too.
        ExprPtr e = Postfix(Primary());
        for (auto it = signs.rbegin(); it != signs.rend(); ++it)
        {
            ExprPtr u = NewExpr(Expr::Unary, **it);
            u->op = (*it)->text;
            u->a = std::move(e);
            e = Sized(std::move(u));
        }
        return e;
    }

    ExprPtr Literal(const Token &at, Value value)
    {
        ExprPtr e = NewExpr(Expr::Literal, at);
        e->value = std::move(value);
        return e;
    }

    // Reads a single operand without its trailing members or calls; those are added by Postfix. It
    // must consume at least one token or fail, or else the loops above it would not advance.
    ExprPtr Primary()
    {
        const Token &t = Peek();
        switch (t.kind)
        {
        case Tok::Integer:
            ++m_pos;
            // The '&' suffix only keeps "&hFFFF&" from reading as -1: what fits 16 bits is an Integer.
            if (t.number >= -32768 && t.number <= 32767)
                return Literal(t, Value::Integer(static_cast<std::int16_t>(t.number)));
            // 32767 stays an Integer, while 32768 becomes a Long.
            return Literal(t, Value::Long(static_cast<std::int32_t>(t.number)));
        case Tok::Real:
            ++m_pos;
            return Literal(t, Value::Double(t.number));
        case Tok::Text:
            ++m_pos;
            return Literal(t, Value::Text(t.text));
        case Tok::Date:
            ++m_pos;
            return Literal(t, Value::Date(t.number));
        case Tok::Op:
            if (t.text == u"(")
            {
                ++m_pos;
                // The parentheses stay in the tree as a node of their own. AssignOrCall builds the
                // same node to mark an argument that is passed by value.
                ExprPtr e = NewExpr(Expr::Paren, t);
                e->a = Expression();
                ExpectOp(u")", err::ExpectedRParen);
                return Sized(std::move(e));
            }
            // A leading dot refers to the object of the enclosing With block, so the node has a
            // name but no object expression. Whether a With block is open is not checked at this
            // point.
            if (t.text == u".")
            {
                ++m_pos;
                ExprPtr e = NewExpr(Expr::WithMember, t);
                e->name = MemberName();
                return e;
            }
            Fail(err::ExpectedExpression);
        case Tok::Name:
            break;
        default:
            Fail(err::ExpectedExpression);
        }
        // The words that form a value are tested before the reserved check below, because they are
        // reserved themselves and would be refused by it.
        const std::u16string &w = t.lower;
        if (w == u"true" || w == u"false")
        {
            ++m_pos;
            return Literal(t, Value::Boolean(w == u"true"));
        }
        if (w == u"empty")
        {
            ++m_pos;
            return Literal(t, Value());
        }
        if (w == u"null")
        {
            ++m_pos;
            return Literal(t, Value::Null());
        }
        if (w == u"nothing")
        {
            ++m_pos;
            return Literal(t, Value::Nothing());
        }
        if (w == u"me")
        {
            ++m_pos;
            return NewExpr(Expr::Me, t);
        }
        if (w == u"new")
        {
            ++m_pos;
            ExprPtr e = NewExpr(Expr::New, t);
            // Only a class name may follow. Postfix will not attach "(" to a New node, so "New
            // Foo(1)" is not read as a call.
            e->name = Identifier();
            return e;
        }
        // Catches keywords in operand position, such as "x = Then", before they can turn into
        // variable names.
        if (Reserved().count(w))
            Fail(err::ExpectedExpression);
        ++m_pos;
        ExprPtr e = NewExpr(Expr::Name, t);
        e->name = w;
        return e;
    }

    // Parses arguments up to "close", or up to the end of the statement when "close" is empty, as
    // in "Foo 1, 2". An omitted argument gets a Missing node so that positions hold: "Foo(1,,3)"
    // gives 1, Missing, 3, and "Foo(1,)" gives 1, Missing.
    void ArgumentList(std::vector<ExprPtr> &args, std::u16string_view close)
    {
        // The opening parenthesis is taken; an empty list or omitted arguments are allowed.
        if (!close.empty() && AcceptOp(close))
            return;
        for (;;)
        {
            if (IsOp(u",") || (!close.empty() && IsOp(close)) || (close.empty() && AtStatementEnd()))
                args.push_back(NewExpr(Expr::Missing, Peek()));
            else
                args.push_back(Expression());
            if (!AcceptOp(u","))
                break;
        }
        if (!close.empty())
            ExpectOp(close, err::ExpectedRParen);
    }

    ExprPtr Postfix(ExprPtr e)
    {
        for (;;)
        {
            // The space decides what a dot means. "a.b" is a member of a, while in "Foo .Bar" the
            // dot starts a new operand, a With member passed to Foo. A space before "(" makes no
            // difference here.
            if (IsOp(u".") && !Peek().spaceBefore)
            {
                const Token &at = Take();
                ExprPtr m = NewExpr(Expr::Member, at);
                m->name = MemberName();
                m->a = std::move(e);
                e = Sized(std::move(m));
            }
            else if (IsOp(u"(") && e->kind != Expr::Literal && e->kind != Expr::New)
            {
                const Token &at = Take();
                ExprPtr call = NewExpr(Expr::Call, at);
                call->a = std::move(e);
                call->hasArgs = true;
                ArgumentList(call->args, u")");
                e = Sized(std::move(call));
            }
            else
                return e;
        }
    }

    // ---- statements ----
    StmtPtr ParseStatement(Context context)
    {
        Nesting nesting(*this);
        const Token &t = Peek();
        if (t.kind == Tok::Newline)
            return nullptr;
        if (t.kind != Tok::Name && !(t.kind == Tok::Op && t.text == u"."))
            Fail(err::ExpectedStatement);
        // A reference to the first token's word, which stays the same while the branches below
        // move the cursor.
        const std::u16string &w = t.lower;
        if (t.kind == Tok::Name)
        {
            // Dim and Const take their leading token as a parameter because VisibilityStatement
            // shares both methods and passes the Public or Private token instead.
            if (w == u"dim")
                return DimStatement(Take(), false);
            if (w == u"redim")
                return ReDimStatement();
            if (w == u"const")
                return ConstStatement(Take(), false);
            if (w == u"public" || w == u"private")
                return VisibilityStatement(context);
            if (w == u"sub" || w == u"function")
                return ProcedureStatement(context, true, false);
            if (w == u"class")
                return ClassStatement(context);
            if (w == u"if")
                return IfStatement(context);
            if (w == u"for")
                return ForStatement(context);
            if (w == u"do")
                return DoStatement(context);
            if (w == u"while")
                return WhileStatement(context);
            if (w == u"select")
                return SelectStatement(context);
            if (w == u"with")
                return WithStatement(context);
            if (w == u"exit")
                return ExitStatement();
            if (w == u"on")
                return OnErrorStatement();
            if (w == u"option")
            {
                const Token &at = Take();
                ExpectKeyword(u"explicit", err::ExpectedIdentifier);
                return NewStmt(Stmt::OptionExplicit, at);
            }
            if (w == u"erase")
            {
                const Token &at = Take();
                StmtPtr s = NewStmt(Stmt::Erase, at);
                // NameExpr limits the target to something with a name, while Postfix allows
                // members and indexes after it.
                s->target = Postfix(NameExpr());
                return s;
            }
            if (w == u"set")
            {
                const Token &at = Take();
                StmtPtr s = NewStmt(Stmt::SetAssign, at);
                s->target = Postfix(Primary());
                // The target is read without Expression, which would have taken the "=" as a
                // comparison.
                ExpectOp(u"=", err::ExpectedEquals);
                s->a = Expression();
                return s;
            }
            // Let is simply dropped. The tests below still look at the word "let", match nothing,
            // and AssignOrCall continues with the token after it.
            if (w == u"let")
                Take();
            if (w == u"call")
            {
                const Token &at = Take();
                StmtPtr s = NewStmt(Stmt::CallStmt, at);
                s->explicitCall = true;
                // Call also accepts a target in parentheses, which NameExpr would refuse.
                s->target = IsOp(u"(") ? Postfix(Primary()) : Postfix(NameExpr());
                return s;
            }
            if (w == u"stop")
            {
                return NewStmt(Stmt::Nop, Take());
            }
            // Me is reserved but may begin a statement, as in "Me.x = 1". Stray closing words such
            // as Next or Loop end up here and fail.
            if (Reserved().count(w) && w != u"me")
                Fail(err::ExpectedStatement);
        }
        return AssignOrCall();
    }

    // Reads the head of something that can be assigned or called: a With member, Me or a plain
    // name. Unlike Primary it refuses literals, so "True = 1" fails with an expected identifier.
    ExprPtr NameExpr()
    {
        const Token &t = Peek();
        if (t.kind == Tok::Op && t.text == u".")
            return Primary();
        if (IsKeyword(u"me"))
            return Primary();
        ExprPtr e = NewExpr(Expr::Name, t);
        e->name = Identifier();
        return e;
    }

    // Decides between "a.b(1) = x", "Foo", "Foo(x)" and "Foo x, y", which all begin alike. It
    // reads the chain first and lets the following token settle the matter; if a parenthesis was
    // misread as a call, it goes back and parses it again as an argument.
    StmtPtr AssignOrCall()
    {
        const Token &at = Peek();
        ExprPtr head = NameExpr();
        // The chain of members and calls; remember where the last '(' started.
        std::size_t lastParen = 0;
        for (;;)
        {
            if (IsOp(u".") && !Peek().spaceBefore)
            {
                const Token &dot = Take();
                ExprPtr m = NewExpr(Expr::Member, dot);
                m->name = MemberName();
                m->a = std::move(head);
                head = Sized(std::move(m));
                // Zero means that the chain does not end in a call. It cannot be a real position,
                // since NameExpr has already used at least one token. In "Foo(a).Bar x" the
                // earlier parenthesis must not be reopened, hence the reset.
                lastParen = 0;
            }
            else if (IsOp(u"("))
            {
                lastParen = m_pos;
                const Token &paren = Take();
                ExprPtr call = NewExpr(Expr::Call, paren);
                call->a = std::move(head);
                call->hasArgs = true;
                ArgumentList(call->args, u")");
                head = Sized(std::move(call));
            }
            else
                break;
        }
        // The first "=" after the chain is the assignment; later ones are comparisons. "a = b = c"
        // stores the result of b = c in a.
        if (IsOp(u"="))
        {
            Take();
            StmtPtr s = NewStmt(Stmt::Assign, at);
            s->target = std::move(head);
            s->a = Expression();
            return s;
        }
        StmtPtr s = NewStmt(Stmt::CallStmt, at);
        if (AtStatementEnd())
        {
            // "Foo(a, b)" without Call is an error. The cursor goes back so that the message
            // points at the parenthesis and not at the end of the line.
            if (head->kind == Expr::Call && head->args.size() > 1)
            {
                m_pos = lastParen;
                Fail(err::NoParenthesesForSub);
            }
            if (head->kind == Expr::Call && head->args.size() == 1 && head->args[0]->kind != Expr::Missing)
            {
                // "Foo(x)" as a statement passes x by value.
                ExprPtr paren = NewExpr(Expr::Paren, at);
                paren->a = std::move(head->args[0]);
                head->args[0] = std::move(paren);
            }
            s->target = std::move(head);
            return s;
        }
        if (lastParen)
        {
            // "Foo (a) + 1, b": the parenthesis belongs to the first argument.
            m_pos = lastParen;
            // Drops the call node built from "(a)" and keeps only what was being called. The move
            // releases the inner pointer before the old node is destroyed, so the callee survives.
            // The arguments are then read afresh from the parenthesis.
            head = std::move(head->a);
        }
        ExprPtr call = NewExpr(Expr::Call, at);
        call->a = std::move(head);
        call->hasArgs = true;
        // An empty closer makes the list run to the end of the statement.
        ArgumentList(call->args, u"");
        s->target = std::move(call);
        return s;
    }

    // A fixed bound must be a single integer token; a name or a sum such as "n + 1" fails.
    std::int32_t ConstantBound()
    {
        const Token &t = Peek();
        if (t.kind != Tok::Integer)
            Fail(err::ExpectedInteger);
        ++m_pos;
        return static_cast<std::int32_t>(t.number);
    }

    // Reads a name with optional bounds. "a" is a plain variable, "a()" an array with an empty
    // bound list, and "a(2, 3)" an array with two bounds. Only ReDim passes false, which lets
    // bounds be full expressions.
    DimItem DimEntry(bool constantBounds)
    {
        DimItem item;
        item.line = Peek().line;
        item.column = Peek().column;
        item.name = Identifier();
        if (AcceptOp(u"("))
        {
            item.isArray = true;
            if (!AcceptOp(u")"))
            {
                for (;;)
                {
                    if (constantBounds)
                    {
                        const Token &at = Peek();
                        ExprPtr e = NewExpr(Expr::Literal, at);
                        // Wrapped as a Long literal so that fixed and computed bounds share one
                        // list. ClassStatement relies on this when it reads the number straight
                        // out of the node.
                        e->value = Value::Long(ConstantBound());
                        item.bounds.push_back(std::move(e));
                    }
                    else
                        item.bounds.push_back(Expression());
                    if (!AcceptOp(u","))
                        break;
                }
                ExpectOp(u")", err::ExpectedRParen);
            }
        }
        return item;
    }

    StmtPtr DimStatement(const Token &at, bool isPrivate)
    {
        StmtPtr s = NewStmt(Stmt::Dim, at);
        s->isPrivate = isPrivate;
        do
            s->items.push_back(DimEntry(true));
        while (AcceptOp(u","));
        return s;
    }

    StmtPtr ReDimStatement()
    {
        StmtPtr s = NewStmt(Stmt::ReDim, Take());
        // "preserve" is reserved, so it cannot be confused with an array of that name.
        s->preserve = AcceptKeyword(u"preserve");
        do
        {
            DimItem item = DimEntry(false);
            // ReDim without parentheses makes no sense, so a bare name is refused even though
            // DimEntry accepts it.
            if (!item.isArray)
                Fail(err::ExpectedLParen);
            s->items.push_back(std::move(item));
        } while (AcceptOp(u","));
        return s;
    }

    StmtPtr ConstStatement(const Token &at, bool isPrivate)
    {
        StmtPtr s = NewStmt(Stmt::Const, at);
        s->isPrivate = isPrivate;
        do
        {
            // Names and values grow together: values[i] belongs to names[i]. The parser takes any
            // expression as the value and does not check that it is constant.
            s->names.push_back(Identifier());
            ExpectOp(u"=", err::ExpectedEquals);
            s->values.push_back(Expression());
        } while (AcceptOp(u","));
        return s;
    }

    // Handles what may follow Public or Private: constants, procedures or variables. The
    // visibility word itself marks the position of a constant or variable declaration.
    StmtPtr VisibilityStatement(Context context)
    {
        const Token &at = Take();
        bool isPrivate = at.lower == u"private";
        if (IsKeyword(u"const"))
        {
            Take();
            return ConstStatement(at, isPrivate);
        }
        bool isDefault = false;
        if (IsKeyword(u"default"))
        {
            // Default goes with Public only.
            if (isPrivate)
                Fail(err::DefaultPlacement);
            Take();
            isDefault = true;
        }
        // "property" counts as a keyword only inside a class. Elsewhere "Public property" declares
        // a variable of that name.
        if (IsKeyword(u"sub") || IsKeyword(u"function") || (context == Context::Class && IsKeyword(u"property")))
        {
            StmtPtr s = ProcedureStatement(context, !isPrivate, isDefault);
            return s;
        }
        if (isDefault)
            Fail(err::ExpectedStatement);
        // An extra Dim, as in "Public Dim x", is accepted and ignored.
        if (IsKeyword(u"dim"))
            Take();
        return DimStatement(at, isPrivate);
    }

    // Parses a Sub, Function or Property from its keyword to its End line. Any visibility words
    // must already be taken, and their meaning comes in through the two flags.
    StmtPtr ProcedureStatement(Context context, bool isPublic, bool isDefault)
    {
        if (context == Context::Procedure)
            Fail(err::ExpectedStatement);
        const Token &at = Take();
        auto decl = std::make_unique<ProcedureDecl>();
        decl->line = at.line;
        decl->isPublic = isPublic;
        decl->isDefault = isDefault;
        // Remembered so that the closing word must match: a Sub closed by "End Function" fails
        // with the error for an expected Sub.
        std::u16string endWord = at.lower;
        if (at.lower == u"sub")
            decl->kind = ProcedureDecl::Sub;
        else if (at.lower == u"function")
            decl->kind = ProcedureDecl::Function;
        else
        {
            if (AcceptKeyword(u"get"))
                decl->kind = ProcedureDecl::PropertyGet;
            else if (AcceptKeyword(u"let"))
                decl->kind = ProcedureDecl::PropertyLet;
            else if (AcceptKeyword(u"set"))
                decl->kind = ProcedureDecl::PropertySet;
            else
                Fail(err::SyntaxError);
        }
        // The spelling in the source is saved before Identifier returns the lower-case name used
        // for lookup.
        decl->displayName = Peek().text;
        decl->name = Identifier();
        if (AcceptOp(u"("))
        {
            if (!AcceptOp(u")"))
            {
                for (;;)
                {
                    Parameter p;
                    // By reference is the default, so ByRef is read and leaves no trace in the
                    // parameter.
                    if (AcceptKeyword(u"byval"))
                        p.byVal = true;
                    else
                        AcceptKeyword(u"byref");
                    p.name = Identifier();
                    if (AcceptOp(u"("))
                    {
                        ExpectOp(u")", err::ExpectedRParen);
                        p.isArray = true;
                    }
                    decl->params.push_back(std::move(p));
                    if (!AcceptOp(u","))
                        break;
                }
                ExpectOp(u")", err::ExpectedRParen);
            }
        }
        // Let and Set receive the assigned value as a parameter, so they need at least one.
        if ((decl->kind == ProcedureDecl::PropertyLet || decl->kind == ProcedureDecl::PropertySet) &&
            decl->params.empty())
            Fail(err::PropertyNeedsArgument);
        // Among properties only Get can be the default member.
        if (isDefault && (decl->kind == ProcedureDecl::PropertyLet || decl->kind == ProcedureDecl::PropertySet))
            Fail(err::SyntaxError);
        decl->body = BodyUntil(Context::Procedure, [&] { return IsKeyword(u"end"); }, true);
        // BodyUntil returns only with the cursor on "end", so this takes that word without another
        // check.
        Take();
        int expected = endWord == u"sub" ? err::ExpectedSub : endWord == u"function" ? err::ExpectedFunction
                                                                                      : err::ExpectedProperty;
        ExpectKeyword(endWord, expected);
        StmtPtr s = NewStmt(Stmt::ProcedureDef, at);
        s->procedure = std::move(decl);
        return s;
    }

    // Collects fields and procedures into a ClassDecl. The body holds declarations only: any other
    // statement, such as an assignment, fails.
    StmtPtr ClassStatement(Context context)
    {
        if (context != Context::Global)
            Fail(err::ExpectedStatement);
        const Token &at = Take();
        auto klass = std::make_unique<ClassDecl>();
        klass->line = at.line;
        klass->displayName = Peek().text;
        klass->name = Identifier();
        EndOfStatement();
        for (;;)
        {
            SkipNewlines();
            if (AtEnd())
                Fail(err::ExpectedEnd);
            if (AcceptKeyword(u"end"))
            {
                ExpectKeyword(u"class", err::ExpectedClass);
                break;
            }
            const Token &t = Peek();
            if (t.kind != Tok::Name)
                Fail(err::ExpectedStatement);
            if (t.lower == u"dim" || t.lower == u"public" || t.lower == u"private")
            {
                bool isPublic = t.lower != u"private";
                bool isVisibility = t.lower != u"dim";
                // Looks one token ahead because VisibilityStatement must take the visibility word
                // itself. "default" is included here since it can only lead to a procedure.
                if (isVisibility && (IsKeyword(u"sub", 1) || IsKeyword(u"function", 1) || IsKeyword(u"property", 1) ||
                                     IsKeyword(u"default", 1)))
                {
                    StmtPtr p = VisibilityStatement(Context::Class);
                    // Only the declaration is kept and the statement around it is discarded. The
                    // lookahead above ensures that a procedure was parsed, so the pointer is set.
                    klass->procedures.push_back(std::move(p->procedure));
                }
                else
                {
                    Take();
                    // Constants are not allowed as class members.
                    if (isVisibility && IsKeyword(u"const"))
                        Fail(err::ExpectedIdentifier);
                    do
                    {
                        DimItem item = DimEntry(true);
                        ClassDecl::Field field{item.name, isPublic, item.isArray, {}};
                        // Reading the value directly works because DimEntry(true) yields nothing
                        // but Long literals as bounds.
                        for (auto &bound : item.bounds)
                            field.bounds.push_back(bound->value.AsInt());
                        klass->fields.push_back(std::move(field));
                    } while (AcceptOp(u","));
                }
            }
            else if (t.lower == u"sub" || t.lower == u"function" || t.lower == u"property")
            {
                // A member without a visibility word is public.
                StmtPtr p = ProcedureStatement(Context::Class, true, false);
                klass->procedures.push_back(std::move(p->procedure));
            }
            else
                Fail(err::ExpectedStatement);
            // "Public x End Class" and "... End Function End Class" close the class on the same line.
            if (!IsKeyword(u"end"))
                EndOfStatement();
        }
        StmtPtr s = NewStmt(Stmt::ClassDef, at);
        s->klass = std::move(klass);
        return s;
    }

    // sameLine: the first statement may follow the header on its line ("Case 1 x = 2", "Else x = 2").
    // The closing word may follow the last statement on its line ("Sub S() x = 1 End Sub").
    template <typename Stop> Block BodyUntil(Context context, Stop stop, bool sameLine = false)
    {
        Block block;
        // Without sameLine, a line break or colon must follow the header, so "While x y = 1" fails
        // here.
        if (!sameLine || AtStatementEnd())
            EndOfStatement();
        for (;;)
        {
            SkipNewlines();
            // The closing word is left in place for the caller, which knows what it should be. A
            // nested block has already used up its own, so the one seen here belongs to this
            // block. Testing before the first statement allows an empty body.
            if (AtEnd() || stop())
                break;
            StmtPtr s = ParseStatement(context);
            if (s)
                block.push_back(std::move(s));
            // Tested again before a separator is demanded, since the closing word may follow on
            // the same line.
            if (stop())
                break;
            EndOfStatement();
        }
        // Running out of text before the closing word is an error, so callers can count on finding
        // it.
        if (AtEnd() && !stop())
            Fail(err::ExpectedEnd);
        return block;
    }

    // Statements after Then or Else on the same line.
    Block InlineStatements(Context context, bool stopAtElse)
    {
        Block block;
        for (;;)
        {
            // The Else part is read with stopAtElse false, as its If already has its Else. In
            // nested one-line Ifs the innermost open If therefore gets the Else.
            if ((IsKeyword(u"else") && stopAtElse) || IsKeyword(u"end"))
                break;
            // Only a real line break ends the list; a colon merely separates statements.
            if (Peek().kind == Tok::Newline && !Peek().colon)
                break;
            if (AtEnd())
                break;
            if (Peek().kind == Tok::Newline)
            {
                // "... : End Function" closes what holds the If; "... : Else" belongs to the If.
                if (IsKeyword(u"end", 1) || (stopAtElse && IsKeyword(u"else", 1)))
                    break;
                // A colon followed by an ordinary statement is stepped over, and the loop goes on.
                ++m_pos;
                continue;
            }
            StmtPtr s = ParseStatement(context);
            if (s)
                block.push_back(std::move(s));
        }
        return block;
    }

    // Parses both forms of If. conds[i] guards blocks[i], so the two lists must grow together; the
    // Else part is stored apart from them.
    StmtPtr IfStatement(Context context)
    {
        const Token &at = Take();
        StmtPtr s = NewStmt(Stmt::If, at);
        s->conds.push_back(Expression());
        ExpectKeyword(u"then", err::ExpectedThen);
        // What follows Then picks the form: a line break starts a block, while a statement or a
        // colon means the single-line form.
        if (!AtStatementEnd() || (Peek().kind == Tok::Newline && Peek().colon))
        {
            // The single-line form.
            s->blocks.push_back(InlineStatements(context, true));
            // InlineStatements stops in front of the colon in "x = 1 : Else", so it has to be
            // skipped before Else can be accepted.
            if (Peek().kind == Tok::Newline && Peek().colon && IsKeyword(u"else", 1))
                ++m_pos;
            if (AcceptKeyword(u"else"))
            {
                s->hasElse = true;
                s->elseBlock = InlineStatements(context, false);
            }
            // Both words must be there: in "Sub S() If a Then x = 1 End Sub" the End belongs to
            // the Sub and is left for it.
            if (IsKeyword(u"end") && IsKeyword(u"if", 1))
                m_pos += 2;
            return s;
        }
        auto stop = [&] { return IsKeyword(u"elseif") || IsKeyword(u"else") || IsKeyword(u"end"); };
        s->blocks.push_back(BodyUntil(context, stop));
        for (;;)
        {
            if (AcceptKeyword(u"elseif"))
            {
                s->conds.push_back(Expression());
                ExpectKeyword(u"then", err::ExpectedThen);
                s->blocks.push_back(BodyUntil(context, stop, true));
                continue;
            }
            if (AcceptKeyword(u"else"))
            {
                s->hasElse = true;
                // Only End stops this part, so a second Else or an ElseIf after it is refused as a
                // statement. "Else If" in two words starts a nested If, which needs its own End
                // If.
                s->elseBlock = BodyUntil(context, [&] { return IsKeyword(u"end"); }, true);
            }
            ExpectKeyword(u"end", err::ExpectedEnd);
            ExpectKeyword(u"if", err::ExpectedIf);
            return s;
        }
    }

    // Parses For Each and the counting For. The step expression stays null when no Step is given.
    StmtPtr ForStatement(Context context)
    {
        const Token &at = Take();
        if (AcceptKeyword(u"each"))
        {
            StmtPtr s = NewStmt(Stmt::ForEach, at);
            s->name = Identifier();
            ExpectKeyword(u"in", err::ExpectedIn);
            s->a = Expression();
            s->body = BodyUntil(context, [&] { return IsKeyword(u"next"); });
            Take();
            return s;
        }
        StmtPtr s = NewStmt(Stmt::For, at);
        if (Peek().kind != Tok::Name)
            Fail(err::InvalidForVariable);
        s->name = Identifier();
        ExpectOp(u"=", err::ExpectedEquals);
        s->a = Expression();
        ExpectKeyword(u"to", err::ExpectedTo);
        s->b = Expression();
        if (AcceptKeyword(u"step"))
            s->c = Expression();
        s->body = BodyUntil(context, [&] { return IsKeyword(u"next"); });
        Take();
        if (Peek().kind == Tok::Name && !AtStatementEnd())
        {
            // A name after Next is optional but must be that of the loop: "For i" closed by "Next
            // j" fails. Both sides are lower case, so "Next I" matches.
            if (Identifier() != s->name)
                Fail(err::InvalidForVariable);
        }
        return s;
    }

    // The test may stand at the top, at the bottom or be absent; preTest tells the first two
    // apart, and without a test the condition stays null. "until" says that the loop ends when the
    // condition becomes true.
    StmtPtr DoStatement(Context context)
    {
        const Token &at = Take();
        StmtPtr s = NewStmt(Stmt::Do, at);
        if (IsKeyword(u"while") || IsKeyword(u"until"))
        {
            s->preTest = true;
            s->until = Take().lower == u"until";
            s->a = Expression();
        }
        else if (!AtStatementEnd())
            Fail(err::ExpectedWhileUntil);
        s->body = BodyUntil(context, [&] { return IsKeyword(u"loop"); });
        Take();
        if (IsKeyword(u"while") || IsKeyword(u"until"))
        {
            // A loop tested at the top cannot be tested again at the bottom, which would overwrite
            // the first condition.
            if (s->preTest)
                Fail(err::ExpectedEndOfStatement);
            s->until = Take().lower == u"until";
            s->a = Expression();
        }
        return s;
    }

    StmtPtr WhileStatement(Context context)
    {
        const Token &at = Take();
        StmtPtr s = NewStmt(Stmt::While, at);
        s->a = Expression();
        s->body = BodyUntil(context, [&] { return IsKeyword(u"wend"); });
        Take();
        return s;
    }

    // Builds the list of clauses in source order. An entry in a clause is a plain value, a range
    // such as "1 To 5" with its end in "upper", or a comparison such as "Is > 9" with its operator
    // in "isOp".
    StmtPtr SelectStatement(Context context)
    {
        const Token &at = Take();
        ExpectKeyword(u"case", err::ExpectedCase);
        StmtPtr s = NewStmt(Stmt::Select, at);
        s->a = Expression();
        EndOfStatement();
        SkipNewlines();
        while (AcceptKeyword(u"case"))
        {
            CaseClause clause;
            if (AcceptKeyword(u"else"))
                s->hasElse = true;
            else
            {
                do
                {
                    CaseClause::Item item;
                    if (AcceptKeyword(u"is"))
                    {
                        const Token &op = Peek();
                        if (op.kind != Tok::Op || op.text == u"(" || op.text == u")" || op.text == u",")
                            Fail(err::ExpectedExpression);
                        item.isOp = Take().text;
                        // Reads at the level below comparison, so a further comparison or logical
                        // operator is not absorbed into the operand.
                        item.value = ConcatExpr();
                    }
                    else
                    {
                        item.value = Expression();
                        if (AcceptKeyword(u"to"))
                            item.upper = Expression();
                    }
                    clause.items.push_back(std::move(item));
                } while (AcceptOp(u","));
            }
            clause.body = BodyUntil(context, [&] { return IsKeyword(u"case") || IsKeyword(u"end"); }, true);
            // A clause without items can only come from Case Else. This is read before the move,
            // which would leave the list in an unspecified state.
            bool isElse = clause.items.empty();
            s->cases.push_back(std::move(clause));
            // Case Else has to be the last clause, so another Case after it is an error.
            if (isElse && !IsKeyword(u"end"))
                Fail(err::ExpectedEnd);
        }
        ExpectKeyword(u"end", err::ExpectedEnd);
        ExpectKeyword(u"select", err::ExpectedSelect);
        return s;
    }

    // The object is parsed once here; the body refers to it through WithMember nodes, which
    // Primary makes from a leading dot.
    StmtPtr WithStatement(Context context)
    {
        const Token &at = Take();
        StmtPtr s = NewStmt(Stmt::With, at);
        s->a = Expression();
        s->body = BodyUntil(context, [&] { return IsKeyword(u"end"); });
        Take();
        ExpectKeyword(u"with", err::ExpectedWith);
        return s;
    }

    // Records which construct to leave as a lower-case word. Whether the statement really stands
    // inside such a construct is not checked here.
    StmtPtr ExitStatement()
    {
        const Token &at = Take();
        StmtPtr s = NewStmt(Stmt::Exit, at);
        const Token &what = Peek();
        if (what.kind != Tok::Name ||
            (what.lower != u"do" && what.lower != u"for" && what.lower != u"sub" && what.lower != u"function" &&
             what.lower != u"property"))
            Fail(err::InvalidExit);
        s->op = Take().lower;
        return s;
    }

    // Knows two forms, "On Error Resume Next" and "On Error GoTo 0". Any other number or a label
    // after GoTo is a syntax error.
    StmtPtr OnErrorStatement()
    {
        const Token &at = Take();
        ExpectKeyword(u"error", err::SyntaxError);
        if (AcceptKeyword(u"resume"))
        {
            ExpectKeyword(u"next", err::SyntaxError);
            return NewStmt(Stmt::OnErrorResume, at);
        }
        ExpectKeyword(u"goto", err::SyntaxError);
        const Token &zero = Peek();
        if (zero.kind != Tok::Integer || zero.number != 0)
            Fail(err::SyntaxError);
        Take();
        return NewStmt(Stmt::OnErrorGoto0, at);
    }

    // Not changed after construction, because token references and pointers are held across calls.
    std::vector<Token> m_t;
    // Index of the next unread token. It moves forward except in AssignOrCall, which goes back to
    // reread a parenthesis or to place an error.
    std::size_t m_pos = 0;
    // Current recursion depth, changed only by Nesting.
    int m_nesting = 0;
};
} // namespace

Program ParseProgram(std::u16string_view source, int firstLine)
{
    std::vector<Token> tokens = Tokenize(source, firstLine);
    // Must be measured before the move below, which takes the tokens out of this vector.
    std::size_t tokenBytes = TokenBytes(tokens);
    Program program = Parser(std::move(tokens)).ParseAll();
    // The temporary parser and its tokens are gone by now, so their bytes are given back. What
    // Grow charged for the tree is not released here, as the tree lives on in the result.
    CompileMeter::Release(tokenBytes);
    return program;
}

// Same sequence for a single expression, with the same need to measure the tokens before they are
// moved.
ExprPtr ParseExpression(std::u16string_view source)
{
    std::vector<Token> tokens = Tokenize(source);
    std::size_t tokenBytes = TokenBytes(tokens);
    ExprPtr expression = Parser(std::move(tokens)).ParseLoneExpression();
    CompileMeter::Release(tokenBytes);
    return expression;
}

} // namespace vbs
