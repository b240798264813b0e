#pragma once

// The parsed form of a script: expressions and statements as trees, before compilation.

#include "VBScript/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace vbs
{

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr
{
    enum Kind : std::uint8_t
    {
        Literal,     // value
        Name,        // name
        Member,      // object.name; args when called
        WithMember,  // .name inside With
        Call,        // target(args): a call, an index or a default member
        Unary,       // op, a
        Binary,      // op, a, b
        New,         // New name
        Me,
        Paren,       // (a): passed by value
        Missing,     // an omitted argument
    };
    Kind kind;
    int line = 0;
    int column = 0;
    std::u16string name; // lower case
    std::u16string op;   // lower case operator or keyword
    Value value;
    ExprPtr a, b;
    std::vector<ExprPtr> args;
    bool hasArgs = false; // Member/WithMember/Name followed by (...)
    int depth = 1;        // levels of the tree below and including this node
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

struct DimItem
{
    std::u16string name;
    std::vector<ExprPtr> bounds; // ReDim: expressions; Dim: literal upper bounds
    bool isArray = false;
    int line = 0, column = 0;
};

struct CaseClause
{
    struct Item
    {
        ExprPtr value, upper; // upper set: value To upper
        std::u16string isOp;  // set: Is <op> value
    };
    std::vector<Item> items; // empty: Case Else
    Block body;
};

struct Parameter
{
    std::u16string name;
    bool byVal = false;
    bool isArray = false;
};

struct ProcedureDecl
{
    enum Kind : std::uint8_t
    {
        Sub,
        Function,
        PropertyGet,
        PropertyLet,
        PropertySet
    };
    Kind kind = Sub;
    std::u16string name; // lower case
    std::u16string displayName;
    std::vector<Parameter> params;
    Block body;
    bool isPublic = true;
    bool isDefault = false;
    int line = 0;
};

struct ClassDecl
{
    std::u16string name;
    std::u16string displayName;
    struct Field
    {
        std::u16string name;
        bool isPublic;
        bool isArray;
        std::vector<std::int32_t> bounds;
    };
    std::vector<Field> fields;
    std::vector<std::unique_ptr<ProcedureDecl>> procedures;
    int line = 0;
};

struct Stmt
{
    enum Kind : std::uint8_t
    {
        Assign,     // target = value
        SetAssign,  // Set target = value
        CallStmt,   // target(args) as a statement
        Dim,        // items (isPublic/isPrivate at script level)
        ReDim,      // items, preserve
        Const,      // names, values
        Erase,      // target
        If,         // conds, blocks, elseBlock
        Select,     // a, cases
        For,        // name, a (from), b (to), c (step), body
        ForEach,    // name, a (collection), body
        Do,         // a (condition), preTest/until flags, body
        While,      // a, body
        Exit,       // op: do, for, sub, function, property
        With,       // a, body
        OnErrorResume,
        OnErrorGoto0,
        OptionExplicit,
        ProcedureDef, // procedure
        ClassDef,     // klass
        Nop,
    };
    Kind kind;
    int line = 0;
    int column = 0;
    ExprPtr target, a, b, c;
    std::u16string name; // lower case
    std::u16string op;
    std::vector<DimItem> items;
    std::vector<std::u16string> names;
    std::vector<ExprPtr> values;
    std::vector<ExprPtr> conds;
    std::vector<Block> blocks;
    Block body;
    Block elseBlock;
    bool hasElse = false;
    std::vector<CaseClause> cases;
    bool preserve = false;
    bool preTest = false; // Do While/Until at the top
    bool until = false;
    bool explicitCall = false;
    bool isPrivate = false;
    std::unique_ptr<ProcedureDecl> procedure;
    std::unique_ptr<ClassDecl> klass;
};

struct Program
{
    Block statements;
    bool optionExplicit = false;
};

} // namespace vbs
