/*
 * Exercises the program flow executor by building flow records, trees of numbered sections and
 * items, and running them through an owner object. The executor walks a flow's items in order:
 * declarations, assignments, loops and method calls work on a store of local variables, while
 * other statements go to the owner's hooks, which answer by position. The tests compare results,
 * error messages, alerts and the store. The fixture installs the executor factory and puts the
 * previous one back. Asynchronous calls return early, so their tests pump the host loop before
 * looking at the outcome.
 */
#include "BaseLib/Core/ProgramFlow.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FlowRecordReader.h"
#include "BaseLib/Core/LocalVariables.h"
#include "BaseLib/Core/RefPtr.h"
#include "Platform/Prompter.h"
#include "tests/support/FakeProgramFlow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{

using testsupport::FlowHostParser;
using testsupport::FlowOwner;
using testsupport::HostLoop;

// One term of an expression: a literal, or the name of a local variable if local is set. The
// operator joins it to the term after it, so x + 41 is {"x", '+', true}, {"41"}, and the last term
// normally has none.
struct Operand
{
    std::string text;
    char op = 0;
    bool local = false;
};

// Accepts an optional minus followed by digits only. Empty text, a lone "-", "1.5" and " 3" with
// its blank are all refused.
bool IsNumber(const std::string &text)
{
    std::size_t at = text.size() > 1 && text[0] == '-' ? 1 : 0;
    if (at >= text.size())
        return false;
    for (; at < text.size(); ++at)
        if (text[at] < '0' || text[at] > '9')
            return false;
    return true;
}

// Adds the terms in list order, which is the order the expression is read in.
void AddOperands(CExtendData *expression, const std::vector<Operand> &operands)
{
    for (const Operand &operand : operands)
    {
        CExtendData *item = expression->AddSection(23009);
        item->AddStringItem(3010, operand.text.c_str());
        if (operand.local)
            item->AddCharItem(3040, 'H');
        if (operand.op != 0)
            item->AddEmptyItem(3038)->SetInt1Value(static_cast<signed char>(operand.op));
        // A local gets the same item as a number whatever it holds, since its value is not known
        // while the flow is built.
        if (operand.local || IsNumber(operand.text))
            item->AddEmptyItem(3027)->SetInt1Value(4);
    }
}

// The pointer returned is borrowed: the tree owns the node, so callers add to it without releasing
// it. Pointers from FindChild and GetChildAt are different and get adopted.
CExtendData *AddStatement(CExtendData *flow, int type)
{
    CExtendData *statement = flow->AddSection(25210);
    statement->AddInt4Item(5350, type);
    return statement;
}

CExtendData *AddStructure(CExtendData *flow, int type)
{
    CExtendData *structure = flow->AddSection(25260);
    structure->AddInt4Item(5360, type);
    return structure;
}

// The value sits one level deeper than in an assignment, inside an initialiser section. It is
// stored without the number item that AddOperands writes, even for a value like "7".
CExtendData *Declare(CExtendData *flow, const std::string &name, const std::string &value)
{
    CExtendData *statement = AddStatement(flow, 1);
    statement->AddStringItem(5071, name.c_str());
    CExtendData *expression = statement->AddSection(23012)->AddSection(23030);
    CExtendData *item = expression->AddSection(23009);
    item->AddStringItem(3010, value.c_str());
    return statement;
}

// Target and expression are separate sections of the statement; the message cases below leave out
// one or the other to provoke errors.
CExtendData *AssignLocal(CExtendData *flow, const std::string &name, const std::vector<Operand> &operands)
{
    CExtendData *statement = AddStatement(flow, 2);
    CExtendData *target = statement->AddSection(23009);
    target->AddCharItem(3011, 'H');
    target->AddStringItem(5071, name.c_str());
    AddOperands(statement->AddSection(23030), operands);
    return statement;
}

// A comparison of a local variable with a number.
void AddLocalComparison(CExtendData *condition, const std::string &name, int relation, const std::string &value)
{
    // Left side, right side and relation are siblings in one entry. As the tests below show,
    // relation 0 holds for equal, 1 for greater and 3 for less: with n = 3, relation 1 against "2"
    // holds and relation 3 does not.
    CExtendData *entry = condition->AddSection(25021);
    AddOperands(entry->AddSection(23009), {{name, 0, true}});
    AddOperands(entry->AddSection(23002), {{value}});
    entry->AddEmptyItem(3031)->SetInt1Value(static_cast<signed char>(relation));
}

// The action is itself stored as an expression. Without a text no message section is added, and
// the failure then keeps the message it came with.
void AddErrorAction(CExtendData *item, const std::string &action, const std::string &text = std::string())
{
    CExtendData *error = item->AddSection(20012);
    AddOperands(error->AddSection(85100), {{action}});
    if (!text.empty())
        error->AddSection(23030)->AddSection(23009)->AddStringItem(3010, text.c_str());
}

// Objects the flows call: "Add" answers the sum of its two inputs through its first output and as result;
// "Fail" fails with a message; "Throw" throws. Members are child objects by name.
class Calculator : public CBase
{
public:
    std::int32_t InvokeMethod(CBase *, const std::string &method, CExtendData *parameters, CExtendData *, CExtendData *,
                              std::int32_t flag, CBase *) override
    {
        // Recorded before the method is chosen, so failing and throwing calls leave their thread
        // and flag too.
        threads.push_back(std::this_thread::get_id());
        flags.push_back(flag);
        if (method == "Fail")
        {
            SetErrorMessage("计算失败");
            return Failure;
        }
        if (method == "Throw")
            throw CThrow(-1, "计算异常");
        if (method != "Add")
            return CBase::InvokeMethod(nullptr, method, parameters, nullptr, nullptr, flag, nullptr);
        // Inputs are read by index, not by name. std::stoi throws on text that does not start with
        // a number, so flows calling "Add" must pass digits.
        const int sum = std::stoi(GetCallParameter(0, parameters)->GetString(3015)) +
                        std::stoi(GetCallParameter(1, parameters)->GetString(3015));
        // The output section is optional. If it is there, it has to hold a parameter, because the
        // first one is written without a check.
        const RefPtr<CExtendData> outputs = AdoptRef(parameters->FindChild(callparam::kOutputSection));
        if (outputs)
        {
            const RefPtr<CExtendData> output = AdoptRef(outputs->FindChild(callparam::kParameterSection));
            output->SetString(3015, std::to_string(sum));
        }
        return sum;
    }
    CBase *GetObjectProperty(const std::string &name) override
    {
        if (name == "inner" && inner)
        {
            // The caller owns the object it gets, so a reference is added for it; otherwise its
            // release would use up the one inner holds.
            inner->AddRef();
            return inner.Get();
        }
        return CBase::GetObjectProperty(name);
    }

    // Null unless a test sets it; the name "inner" then goes to the base class like any unknown
    // one.
    RefPtr<Calculator> inner;
    // One entry per call, in call order, so the size also tells how often this object was called.
    std::vector<std::thread::id> threads;
    std::vector<std::int32_t> flags;
};

// Builds a call from a dotted path, two inputs and, if outputLocal is not empty, an output that
// names the local variable to receive it. The statement is returned so that a test can add a
// result variable to it.
CExtendData *CallMethod(CExtendData *flow, const std::string &path, const std::string &a, const std::string &b,
                        const std::string &outputLocal, bool asynchronous)
{
    CExtendData *statement = AddStatement(flow, 80);
    statement->AddStringItem(65001, path.c_str());
    if (asynchronous)
        statement->AddCharItem(5068, '1');
    CExtendData *definitions = statement->AddSection(85010);
    CExtendData *inputs = definitions->AddSection(85015);
    for (const std::string &value : {a, b})
    {
        CExtendData *input = inputs->AddSection(85010);
        // Both inputs share the name "v"; their order tells them apart.
        input->AddStringItem(5071, "v");
        AddOperands(input->AddSection(23030), {{value}});
    }
    if (!outputLocal.empty())
    {
        CExtendData *output = definitions->AddSection(85016)->AddSection(85010);
        output->AddStringItem(5071, "sum");
        output->AddInt4Item(5059, 'H');
        output->AddStringItem(3010, outputLocal.c_str());
    }
    return statement;
}

// A reader over a list of texts; each record object is a Calculator-like holder of one text property.
class ListReader : public CFlowRecordReader
{
public:
    // failAt is the zero-based read that fails. The default -1 never matches, because the counter
    // starts at 0 and only grows.
    explicit ListReader(std::vector<std::string> texts, int failAt = -1) : m_texts(std::move(texts)), m_failAt(failAt)
    {
    }
    std::int32_t ReadNext() override
    {
        // Checked before the end of the list, and the counter does not move, so a repeated read
        // fails again.
        if (m_next == m_failAt)
        {
            SetErrorMessage("连接中断");
            return Failure;
        }
        // The code for "no more records", distinct from Success and Failure. A ForEach over an
        // empty reader ends with this very value.
        if (m_next >= static_cast<int>(m_texts.size()))
            return 100;
        // One record object serves all reads and has its text overwritten, so a kept pointer shows
        // the latest record.
        m_record->SetProperty("text", m_texts[m_next++], 0);
        return Success;
    }
    // Returned without an added reference, unlike GetObjectProperty in Calculator; the reader
    // stays the owner.
    CBase *GetCurrentRecordObject() override { return m_record.Get(); }

private:
    std::vector<std::string> m_texts;
    int m_failAt;
    int m_next = 0;
    RefPtr<CBase> m_record = MakeRef<CBase>();
};

// Gives each test a new dictionary, flow and variable store, plus an owner attached to a parser
// that records alerts. What a test leaves in the store stays there for its next Run.
class ProgramFlowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The dictionary is rebuilt from scratch before the statement items are registered in it,
        // and both come before the sections below are created.
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
        testsupport::RegisterStatementItems();
        // Has to be read before the next line replaces it, as TearDown restores this value.
        m_previous = GetProgramFlowExecutorFactory();
        SetProgramFlowExecutorFactory(&CProgramFlow::Create);
        // Lets a flow declare a Calculator by class name, which the MissingMember case relies on.
        RegisterBaseClass("FlowCalculator", [] { return static_cast<CBase *>(new Calculator()); });
        m_owner.SetParser(&m_parser);
        m_flow = NewExtendDataSection(25200);
        m_locals = NewExtendDataSection(85010);
    }
    void TearDown() override
    {
        // Data threads may still be using the parser and the loop, so they are joined before the
        // fixture's members are destroyed.
        m_parser.JoinThreads();
        SetProgramFlowExecutorFactory(m_previous);
    }

    // Runs the given flow, or m_flow if none is given, with the owner as caller and without call
    // parameters.
    std::int32_t Run(CExtendData *flow = nullptr)
    {
        return m_owner.RunProgramFlowWithParameters(&m_owner, flow != nullptr ? flow : m_flow.Get(), nullptr,
                                                    m_locals.Get(), nullptr);
    }
    std::string Local(const std::string &name)
    {
        CExtendData *variable = FindLocalVariable(m_locals.Get(), name);
        // The marker tells a variable that does not exist from one that holds empty text.
        return variable != nullptr ? variable->GetString(3015) : "<none>";
    }
    // Turns the owner's recorded calls into text like "statement@0", where the number is the
    // item's zero-based position in its flow.
    std::vector<std::string> Hooks()
    {
        std::vector<std::string> list;
        for (const auto &call : m_owner.calls)
            list.push_back(call.hook + "@" + std::to_string(call.position));
        return list;
    }

    ProgramFlowExecutorFactory m_previous = nullptr;
    // Declared above the parser, which takes its address; destruction runs in reverse, so the loop
    // also outlives the parser.
    HostLoop m_loop;
    FlowHostParser m_parser{&m_loop};
    FlowOwner m_owner;
    RefPtr<CExtendData> m_flow;
    RefPtr<CExtendData> m_locals;
};

TEST_F(ProgramFlowTest, RegisteredExecutorRunsFlowsOfEveryObject)
{
    // Undoes the fixture's own choice, so the run uses the factory that was in place before any
    // test code set one.
    SetProgramFlowExecutorFactory(m_previous);
    ASSERT_NE(GetProgramFlowExecutorFactory(), nullptr);
    AddCallParameterText(m_locals.Get(), "x", "1");
    // 1 + 41 gives the 42 checked below.
    AssignLocal(m_flow.Get(), "x", {{"x", '+', true}, {"41"}});
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Local("x"), "42");
}

TEST_F(ProgramFlowTest, EmptyFlowAnswersZero)
{
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_locals->GetChildCount(), 0);
}

TEST_F(ProgramFlowTest, DeclaredVariablesLiveForTheRunOnly)
{
    // Created outside the flow, so it survives the run and can carry the value of "a" out: 7 * 6 =
    // 42.
    AddCallParameterText(m_locals.Get(), "seen", "");
    Declare(m_flow.Get(), "a", "7");
    AssignLocal(m_flow.Get(), "a", {{"a", '*', true}, {"6"}});
    AssignLocal(m_flow.Get(), "seen", {{"a", 0, true}});
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Local("seen"), "42");
    // The declared variable was removed when the run ended, which leaves "seen" as the single
    // child.
    EXPECT_EQ(Local("a"), "<none>");
    EXPECT_EQ(m_locals->GetChildCount(), 1);
}

// An owner whose first general statement adds a counting assignment to the flow that runs it.
class GrowingOwner : public FlowOwner
{
public:
    std::int32_t ExecuteStatement(CBase *caller, std::int32_t position, CExtendData *flow, CExtendData *parameters,
                                  CExtendData *locals, std::int32_t flag, CBase *runningFlow) override
    {
        // The flow passed in is the record holding the statement, here the loop body. The new
        // assignment lands at its end, behind the items already there, and the flag keeps later
        // passes from adding another.
        if (!grown)
        {
            AssignLocal(flow, "n", {{"n", '+', true}, {"1"}});
            grown = true;
        }
        return FlowOwner::ExecuteStatement(caller, position, flow, parameters, locals, flag, runningFlow);
    }
    bool grown = false;
};

TEST_F(ProgramFlowTest, ARecordChangedWhileItRunsIsReadAgain)
{
    GrowingOwner owner;
    owner.SetParser(&m_parser);
    for (const char *name : {"i", "n"})
        AddCallParameterText(m_locals.Get(), name, "0");
    // The body first holds a general statement and i = i + 1. During the first pass the hook
    // appends n = n + 1, so three passes take both variables from 0 to 3.
    CExtendData *loop = AddStructure(m_flow.Get(), 11);
    AddLocalComparison(loop->AddSection(25020), "i", 3, "3");
    CExtendData *body = loop->AddSection(25200);
    AddStatement(body, 40);
    AssignLocal(body, "i", {{"i", '+', true}, {"1"}});
    EXPECT_EQ(owner.RunProgramFlowWithParameters(&owner, m_flow.Get(), nullptr, m_locals.Get(), nullptr), 0);
    EXPECT_EQ(Local("i"), "3");
    // Added in the first pass, so it runs in all three.
    EXPECT_EQ(Local("n"), "3");
    // A second run of the changed record reads it afresh.
    AssignLocal(m_flow.Get(), "n", {{"n", '*', true}, {"10"}});
    // Without the reset the loop condition i < 3 would fail at once. Three more passes take n from
    // 3 to 6, and the assignment added after the loop makes it 60.
    SetLocalVariableText(m_locals.Get(), "i", "0");
    EXPECT_EQ(owner.RunProgramFlowWithParameters(&owner, m_flow.Get(), nullptr, m_locals.Get(), nullptr), 0);
    EXPECT_EQ(Local("n"), "60");
}

TEST_F(ProgramFlowTest, OwnerStatementsGoToTheHooksWithTheirPositions)
{
    AddStatement(m_flow.Get(), 40);
    AddStatement(m_flow.Get(), 60);
    AddStatement(m_flow.Get(), 100);
    AddStatement(m_flow.Get(), 110);
    // Answers are keyed by position. The last item's 33 becomes the result of the run, and being
    // no failure it triggers no error action.
    m_owner.answers[3] = 33;
    EXPECT_EQ(Run(), 33);
    EXPECT_EQ(Hooks(), (std::vector<std::string>{"statement@0", "method@1", "operation@2", "control@3"}));
}

TEST_F(ProgramFlowTest, GeneralStatementResultGoesToItsVariable)
{
    AddCallParameterText(m_locals.Get(), "r", "");
    // The item names a variable that receives the statement's result as text; the run still
    // returns the same number.
    AddStatement(m_flow.Get(), 40)->AddStringItem(5071, "r");
    m_owner.answers[0] = 5;
    EXPECT_EQ(Run(), 5);
    EXPECT_EQ(Local("r"), "5");
}

// One failing flow. The result is 11 where the default error action showed the message, and -1
// where the run failed without showing anything.
struct MessageCase
{
    const char *name;
    // Adds the item under test to a flow that already has one item; the variable store is there
    // for cases that need existing variables.
    std::function<void(CExtendData *flow, CExtendData *locals)> build;
    std::int32_t result;
    std::string message;
};

class ProgramFlowMessages : public ProgramFlowTest, public testing::WithParamInterface<MessageCase>
{
};

// Every message with the position of its item; item 0 is a declaration that succeeds.
TEST_P(ProgramFlowMessages, ReportsWithPosition)
{
    // The flow ends up as a declaration at position 0, the failing item from build, and a general
    // statement. That last one reaches a hook if the run wrongly goes on, so an empty call list
    // proves that it stopped.
    const MessageCase &test = GetParam();
    Declare(m_flow.Get(), "first", "1");
    test.build(m_flow.Get(), m_locals.Get());
    AddStatement(m_flow.Get(), 40);
    // Counted after build, which may add variables of its own. The equal count at the end shows
    // that "first" is removed after a failed run too.
    const int variablesBefore = m_locals->GetChildCount();
    EXPECT_EQ(Run(), test.result);
    EXPECT_EQ(m_owner.GetErrorMessage(), test.message);
    // The run ended at the failing item.
    EXPECT_TRUE(m_owner.calls.empty());
    // A result of 11 means exactly one alert with the message; any other result means none.
    const std::vector<std::string> shown =
        test.result == 11 ? std::vector<std::string>{test.message} : std::vector<std::string>{};
    EXPECT_EQ(m_parser.alerts, shown);
    EXPECT_EQ(m_locals->GetChildCount(), variablesBefore);
}

// An object that is no record reader, for the ForEachNotAReader case. It is reached when that
// case's lambda runs, long after this initialiser.
RefPtr<CBase> g_calculator = MakeRef<Calculator>();

// The last argument turns the case name into part of the test name, so names must be unique and
// made of plain letters and digits.
INSTANTIATE_TEST_SUITE_P(
    All, ProgramFlowMessages,
    testing::Values(
        MessageCase{"NoStatementType", [](CExtendData *flow, CExtendData *) { flow->AddSection(25210); }, -1,
                    "程序流程的第 1 个语句没有定义语句类型"},
        MessageCase{"UnknownStatementType", [](CExtendData *flow, CExtendData *) { AddStatement(flow, 77); }, 11,
                    "程序流程的第 1 个语句使用了不认识的语句类型：77"},
        MessageCase{"DeclarationWithoutName", [](CExtendData *flow, CExtendData *) { AddStatement(flow, 1); }, 11,
                    "程序流程的第 1 个语句没有定义要声明局部变量的名称"},
        MessageCase{"ObjectWithoutClass",
                    [](CExtendData *flow, CExtendData *) {
                        CExtendData *statement = AddStatement(flow, 1);
                        statement->AddStringItem(5071, "v");
                        // This character makes the declaration one of an object, and the empty
                        // initialiser below then lacks a class name.
                        statement->AddCharItem(3027, '0');
                        statement->AddSection(23012);
                    },
                    11, "声明对象型变量（v）时必须提供类型名"},
        MessageCase{"UnregisteredClass",
                    [](CExtendData *flow, CExtendData *) {
                        CExtendData *statement = AddStatement(flow, 1);
                        statement->AddStringItem(5071, "v");
                        statement->AddCharItem(3027, '0');
                        // The declaration is well formed this time, but nobody registered the
                        // class.
                        statement->AddSection(23012)->AddSection(20100)->AddStringItem(10, "NoSuchClass");
                    },
                    11, "声明对象型变量（v）时错误：没有注册变量类型（NoSuchClass）"},
        MessageCase{"AssignmentWithoutKind",
                    [](CExtendData *flow, CExtendData *) { AddStatement(flow, 2)->AddSection(23030); }, 11,
                    "程序流程的第 1 个语句没有定义赋值操作的类型"},
        MessageCase{
            "AssignmentWithoutExpression",
            [](CExtendData *flow, CExtendData *) { AddStatement(flow, 2)->AddSection(23009)->AddCharItem(3011, 'H'); },
            11, "程序流程的第 1 个语句没有定义赋值操作的数值表达式"},
        MessageCase{"AssignmentExpressionFails",
                    [](CExtendData *flow, CExtendData *) { AssignLocal(flow, "x", {{"!fail"}}); }, 11,
                    "计算程序流程的第 1 个语句赋值操作的数值表达式错误"},
        MessageCase{"OutputAssignmentFails",
                    [](CExtendData *flow, CExtendData *) {
                        // The target is an output parameter section instead of a local variable. A
                        // failing expression gives the same message either way.
                        CExtendData *statement = AddStatement(flow, 2);
                        statement->AddSection(85010)->AddInt4Item(5059, 'H');
                        AddOperands(statement->AddSection(23030), {{"!fail"}});
                    },
                    11, "计算程序流程的第 1 个语句赋值操作的数值表达式错误"},
        MessageCase{"MethodWithoutDot",
                    [](CExtendData *flow, CExtendData *) { CallMethod(flow, "calc", "1", "2", "", false); }, 11,
                    "调用局部变量方法（calc）的格式错误"},
        MessageCase{"MethodOnUndeclared",
                    [](CExtendData *flow, CExtendData *) { CallMethod(flow, "calc.Add", "1", "2", "", false); }, 11,
                    "不存在局部变量（calc）"},
        MessageCase{"NotAnObject",
                    [](CExtendData *flow, CExtendData *locals) {
                        // The variable exists but holds text, so the path is found and the call is
                        // refused for the kind of its value.
                        AddCallParameterText(locals, "calc", "text");
                        CallMethod(flow, "calc.Add", "1", "2", "", false);
                    },
                    11, "局部变量（calc）的数值不是对象数据，不能调用方法"},
        MessageCase{"NullObject",
                    [](CExtendData *flow, CExtendData *) {
                        // This declaration succeeds although it creates no object. The error comes
                        // from the call after it, which finds the variable without a value.
                        CExtendData *statement = AddStatement(flow, 1);
                        statement->AddStringItem(5071, "calc");
                        statement->AddCharItem(101, 70);
                        statement->AddSection(23012);
                        CallMethod(flow, "calc.Add", "1", "2", "", false);
                    },
                    11, "没有给局部变量（calc）赋值"},
        MessageCase{"MissingMember",
                    [](CExtendData *flow, CExtendData *) {
                        // Here "calc" is a real object. Its member "nothing" is unknown to
                        // Calculator and left to the base class; the message names the path up to
                        // that member.
                        CExtendData *statement = AddStatement(flow, 1);
                        statement->AddStringItem(5071, "calc");
                        statement->AddCharItem(3027, '0');
                        statement->AddSection(23012)->AddSection(20100)->AddStringItem(10, "FlowCalculator");
                        CallMethod(flow, "calc.nothing.Add", "1", "2", "", false);
                    },
                    11, "没有给局部变量（calc.nothing）赋值或者不是对象型数据不存在属性和方法"},
        MessageCase{"StructureWithoutType", [](CExtendData *flow, CExtendData *) { flow->AddSection(25260); }, -1,
                    "程序流程的第 1 个语句没有设置控制结构类型"},
        MessageCase{"UnknownStructure", [](CExtendData *flow, CExtendData *) { AddStructure(flow, 99); }, -1,
                    "程序流程的第 1 个语句设置了错误的控制结构类型：99"},
        MessageCase{"ForWithoutCount", [](CExtendData *flow, CExtendData *) { AddStructure(flow, 12); }, -1,
                    "For循环必须设置循环次数的表达式"},
        MessageCase{"ForCountNotNumber",
                    [](CExtendData *flow, CExtendData *) {
                        // The count expression itself evaluates, to "many"; turning it into a
                        // count is what fails.
                        AddOperands(AddStructure(flow, 12)->AddSection(23030), {{"many"}});
                    },
                    -1, "循环次数不是数值"},
        MessageCase{"ForEachWithoutSource", [](CExtendData *flow, CExtendData *) { AddStructure(flow, 13); }, -1,
                    "ForEach循环必须提供数组或对象集合的信息"},
        MessageCase{
            "ForEachSourceKind",
            [](CExtendData *flow, CExtendData *) { AddStructure(flow, 13)->AddSection(23004)->AddCharItem(3040, 'C'); },
            -1, "ForEach循环中数组或对象集合的来源使用了不认识的类型67"},
        MessageCase{"ForEachWithoutName",
                    [](CExtendData *flow, CExtendData *) { AddStructure(flow, 13)->AddSection(23004); }, -1,
                    "ForEach循环中没有提供数组或对象集合的局部变量名称"},
        MessageCase{"ForEachUndeclared",
                    [](CExtendData *flow, CExtendData *) {
                        AddStructure(flow, 13)->AddSection(23004)->AddStringItem(5071, "rows");
                    },
                    -1, "ForEach循环中的数组或对象集合使用了没有定义的局部变量：rows"},
        MessageCase{"ForEachNotAReader",
                    [](CExtendData *flow, CExtendData *locals) {
                        // The right kind of variable with the wrong object in it: a Calculator
                        // cannot be read from.
                        AddCallParameterObject(locals, "rows", 'S', g_calculator.Get());
                        AddStructure(flow, 13)->AddSection(23004)->AddStringItem(5071, "rows");
                    },
                    -1, "ForEach循环中的记录阅读器（rows）不正确"},
        MessageCase{"ForEachReadFails",
                    [](CExtendData *flow, CExtendData *locals) {
                        // Fails on the very first read. The local reference ends with this lambda,
                        // so the store's own keeps the reader alive for the run. The reader's
                        // message is appended to the flow's.
                        const RefPtr<CBase> reader = MakeRef<ListReader>(std::vector<std::string>{"a"}, 0);
                        AddCallParameterObject(locals, "rows", 'S', reader.Get());
                        AddStructure(flow, 13)->AddSection(23004)->AddStringItem(5071, "rows");
                    },
                    -1, "ForEach循环中的从记录阅读器（rows）中读取记录错误：连接中断"}),
    [](const testing::TestParamInfo<MessageCase> &info) { return std::string(info.param.name); });

TEST_F(ProgramFlowTest, ErrorActionsEndShowOrGoOn)
{
    // Action 5 goes on with -1; the following declaration sets no result, so its own default action (10)
    // shows the replaced message.
    m_owner.answers[0] = -1;
    AddErrorAction(AddStatement(m_flow.Get(), 40), "5", "第一步失败");
    Declare(m_flow.Get(), "v", "1");
    AddStatement(m_flow.Get(), 40);
    EXPECT_EQ(Run(), 11);
    // One hook call: the run ended at the declaration, before the second general statement.
    EXPECT_EQ(Hooks(), (std::vector<std::string>{"statement@0"}));
    EXPECT_EQ(m_parser.alerts, (std::vector<std::string>{"第一步失败"}));

    // Action 1 ends the run with -1 and shows nothing.
    m_owner.calls.clear();
    m_parser.alerts.clear();
    const RefPtr<CExtendData> quiet = NewExtendDataSection(25200);
    AddErrorAction(AddStatement(quiet.Get(), 40), "1");
    AddStatement(quiet.Get(), 40);
    EXPECT_EQ(Run(quiet.Get()), -1);
    // With no replacement text the owner's own message stays, naming the position that failed.
    EXPECT_EQ(m_owner.GetErrorMessage(), "失败@0");
    EXPECT_TRUE(m_parser.alerts.empty());
}

TEST_F(ProgramFlowTest, ShownErrorFallsBackToTheMessageBoxWithoutPageWindow)
{
    platform::RecordingPrompter prompter;
    platform::Prompter::Install(&prompter);
    // Without a page window the alert cannot go to the parser, so the message box has to show it.
    m_parser.hasWindow = false;
    m_owner.answers[0] = -1;
    AddStatement(m_flow.Get(), 40);
    EXPECT_EQ(Run(), 11);
    // The prompter is a local object and must be uninstalled before it goes away. This comes ahead
    // of the checks because a failing ASSERT leaves the function at once.
    platform::Prompter::Install(nullptr);
    ASSERT_EQ(prompter.Messages().size(), 1u);
    EXPECT_EQ(prompter.Messages()[0].text, "失败@0");
}

TEST_F(ProgramFlowTest, ErrorActionTenWithoutParserShowsNothing)
{
    // An owner that never got a parser. The result is still 11, although there is nobody to show
    // the message; the run also has no variable store.
    FlowOwner alone;
    AddStatement(m_flow.Get(), 77);
    EXPECT_EQ(alone.RunProgramFlowWithParameters(&alone, m_flow.Get(), nullptr, nullptr, nullptr), 11);
    EXPECT_TRUE(m_parser.alerts.empty());
}

// A ResultSection entry under a statement: by result code, or without code for any result.
CExtendData *AddResultEntry(CExtendData *results, int code, const std::string &variable, const std::string &value)
{
    // The value -999 means "write no code", as -1 is a result an entry may want to match. An empty
    // variable name leaves the entry without a flow.
    CExtendData *entry = results->AddSection(20017);
    if (code != -999)
        entry->AddInt4Item(249, code);
    if (!variable.empty())
        AssignLocal(entry->AddSection(25200), variable, {{value}});
    return entry;
}

TEST_F(ProgramFlowTest, ResultFlowsChosenByCode)
{
    AddCallParameterText(m_locals.Get(), "path", "");
    CExtendData *statement = AddStatement(m_flow.Get(), 40);
    // The outer section is the list and the entries inside it use the same number, so the nesting
    // tells them apart.
    CExtendData *results = statement->AddSection(20017);
    AddResultEntry(results, 1, "path", "one");
    AddResultEntry(results, 7, "path", "seven");
    m_owner.answers[0] = 7;
    // The result 7 picks the second entry. That flow's own result, 0, replaces the 7.
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Local("path"), "seven");

    // A matching entry without a flow turns the result into 0; no match keeps it.
    AddResultEntry(results, 9, "", "");
    m_owner.answers[0] = 9;
    EXPECT_EQ(Run(), 0);
    m_owner.answers[0] = 5;
    // No entry has the code 5, so the statement's result comes back as it was.
    EXPECT_EQ(Run(), 5);
}

TEST_F(ProgramFlowTest, FlowLevelResultFlowRunsAfterItemsWithoutTheirOwn)
{
    AddCallParameterText(m_locals.Get(), "log", "");
    AddStatement(m_flow.Get(), 40);
    CExtendData *resultFlow = m_flow->AddSection(20017)->AddSection(20017)->AddSection(25200);
    AssignLocal(resultFlow, "log", {{"log", '+', true}, {"1"}});
    AddStatement(m_flow.Get(), 40);
    // The result section takes up position 1 in the flow, which puts the second statement at
    // position 2.
    m_owner.answers[2] = -1;
    // After the statement, after the ResultSection item itself, and after the failing statement; the result
    // and message come back unchanged, so the failure is shown.
    EXPECT_EQ(Run(), 11);
    // The log starts empty and gains 1 each time the result flow runs, so it counts the three
    // runs.
    EXPECT_EQ(Local("log"), "3");
    EXPECT_EQ(m_parser.alerts, (std::vector<std::string>{"失败@2"}));
}

TEST_F(ProgramFlowTest, IfRunsItsBodyWhenTheConditionHolds)
{
    AddCallParameterText(m_locals.Get(), "n", "3");
    AddCallParameterText(m_locals.Get(), "out", "");
    CExtendData *taken = AddStructure(m_flow.Get(), 1);
    AddLocalComparison(taken->AddSection(25020), "n", 1, "2");
    AssignLocal(taken->AddSection(25200), "out", {{"yes"}});
    // Comes after the If that is taken, so running its body by mistake would overwrite "yes" with
    // "no".
    CExtendData *skipped = AddStructure(m_flow.Get(), 1);
    AddLocalComparison(skipped->AddSection(25020), "n", 3, "2");
    AssignLocal(skipped->AddSection(25200), "out", {{"no"}});
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Local("out"), "yes");
}

TEST_F(ProgramFlowTest, BranchRunsTheFirstHoldingEntryOnly)
{
    AddCallParameterText(m_locals.Get(), "n", "5");
    AddCallParameterText(m_locals.Get(), "out", "");
    CExtendData *branch = AddStructure(m_flow.Get(), 2);
    // With n = 5 the test n < 4 fails and n > 4 holds. The last entry gets no condition and would
    // hold as well, but the first match ends the search.
    const std::vector<std::pair<int, std::string>> entries{{3, "small"}, {1, "big"}, {0, "any"}};
    for (const auto &[relation, text] : entries)
    {
        CExtendData *entry = branch->AddSection(25260);
        if (relation != 0)
            AddLocalComparison(entry->AddSection(25020), "n", relation, "4");
        AssignLocal(entry->AddSection(25200), "out", {{text}});
    }
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Local("out"), "big");

    // With 5 < 0 as the sole entry nothing runs; that is a success with result 0, and "big" from
    // the earlier run stays.
    const RefPtr<CExtendData> none = NewExtendDataSection(25200);
    CExtendData *entry = AddStructure(none.Get(), 2)->AddSection(25260);
    AddLocalComparison(entry->AddSection(25020), "n", 3, "0");
    AssignLocal(entry->AddSection(25200), "out", {{"never"}});
    EXPECT_EQ(Run(none.Get()), 0);
    EXPECT_EQ(Local("out"), "big");
}

TEST_F(ProgramFlowTest, WhileAndForLoops)
{
    AddCallParameterText(m_locals.Get(), "i", "0");
    AddCallParameterText(m_locals.Get(), "n", "0");
    CExtendData *loop = AddStructure(m_flow.Get(), 11);
    AddLocalComparison(loop->AddSection(25020), "i", 3, "5");
    CExtendData *body = loop->AddSection(25200);
    // Declared anew in each pass and removed after it, so five passes do not pile up variables.
    Declare(body, "step", "1");
    AssignLocal(body, "i", {{"i", '+', true}, {"step", 0, true}});
    CExtendData *counted = AddStructure(m_flow.Get(), 12);
    // The leading blank is accepted in a count: " 3" runs the body three times, taking n from 0 to
    // 6.
    AddOperands(counted->AddSection(23030), {{" 3"}});
    AssignLocal(counted->AddSection(25200), "n", {{"n", '+', true}, {"2"}});
    CExtendData *never = AddStructure(m_flow.Get(), 12);
    // A negative count means no pass at all; a single one would set n to 100.
    AddOperands(never->AddSection(23030), {{"-2"}});
    AssignLocal(never->AddSection(25200), "n", {{"100"}});
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Local("i"), "5");
    EXPECT_EQ(Local("n"), "6");
    // Just i and n remain, none of the five declarations of "step".
    EXPECT_EQ(m_locals->GetChildCount(), 2);
}

TEST_F(ProgramFlowTest, WhileEndsOnAFailingPass)
{
    AddCallParameterText(m_locals.Get(), "i", "0");
    // A While without a condition keeps going until a pass fails, so the unknown statement inside
    // the If is what ends this loop.
    CExtendData *loop = AddStructure(m_flow.Get(), 11);
    CExtendData *body = loop->AddSection(25200);
    AssignLocal(body, "i", {{"i", '+', true}, {"1"}});
    CExtendData *check = AddStructure(body, 1);
    AddLocalComparison(check->AddSection(25020), "i", 0, "4");
    AddStatement(check->AddSection(25200), 77);
    EXPECT_EQ(Run(), 11);
    EXPECT_EQ(Local("i"), "4");
    // Position 0 counts within the If's body, the flow in which the bad statement stands, not
    // within the outer flows.
    EXPECT_EQ(m_owner.GetErrorMessage(), "程序流程的第 0 个语句使用了不认识的语句类型：77");
    // Shown once, by the body that failed.
    EXPECT_EQ(m_parser.alerts.size(), 1u);
}

TEST_F(ProgramFlowTest, ForEachWalksTheRecordsAndStopsOnAFailingBody)
{
    AddCallParameterText(m_locals.Get(), "all", "");
    const RefPtr<CBase> reader = MakeRef<ListReader>(std::vector<std::string>{"a", "b", "c"});
    AddCallParameterObject(m_locals.Get(), "rows", 'S', reader.Get());
    CExtendData *loop = AddStructure(m_flow.Get(), 13);
    loop->AddSection(23004)->AddStringItem(5071, "rows");
    // Names the local variable meant for the current record; "rows" above names the reader.
    loop->AddSection(20101)->AddStringItem(5071, "row");
    CExtendData *body = loop->AddSection(25200);
    // Counting passes through a general statement.
    AddStatement(body, 40);
    // Reaching the end after at least one record gives 0.
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_owner.calls.size(), 3u);

    const RefPtr<CBase> empty = MakeRef<ListReader>(std::vector<std::string>{});
    // The first reader is used up, so each run gets a new one under the same name.
    SetLocalVariableObject(m_locals.Get(), "rows", 'S', empty.Get());
    m_owner.calls.clear();
    // With no record at all the reader's end code comes back as the result, and the body never
    // runs.
    EXPECT_EQ(Run(), 100);
    EXPECT_TRUE(m_owner.calls.empty());

    const RefPtr<CBase> again = MakeRef<ListReader>(std::vector<std::string>{"a", "b", "c"});
    SetLocalVariableObject(m_locals.Get(), "rows", 'S', again.Get());
    // The hook now fails at position 0 of the body, so the loop stops after the first of three
    // records and the failure is shown.
    m_owner.answers[0] = -1;
    EXPECT_EQ(Run(), 11);
    EXPECT_EQ(m_owner.calls.size(), 1u);
    EXPECT_EQ(m_owner.GetErrorMessage(), "失败@0");
}

TEST_F(ProgramFlowTest, MethodCallsAlongAPathOfMembers)
{
    const RefPtr<Calculator> calc = MakeRef<Calculator>();
    calc->inner = MakeRef<Calculator>();
    AddCallParameterObject(m_locals.Get(), "calc", '0', calc.Get());
    AddCallParameterText(m_locals.Get(), "sum", "");
    AddCallParameterText(m_locals.Get(), "r", "");
    // The path goes through a member object: "inner" is fetched from calc, and Add runs on it. The
    // sum 5 is both the output and the result, and the added item sends the result to "r".
    CallMethod(m_flow.Get(), "calc.inner.Add", "2", "3", "sum", false)->AddStringItem(5071, "r");
    CallMethod(m_flow.Get(), "calc.Fail", "0", "0", "", false);
    EXPECT_EQ(Run(), 11);
    EXPECT_EQ(Local("r"), "5");
    // The call was recorded by the inner object, not by calc.
    EXPECT_EQ(calc->inner->threads.size(), 1u);
    EXPECT_EQ(m_parser.alerts, (std::vector<std::string>{"计算失败"}));
}

TEST_F(ProgramFlowTest, AsynchronousCallDeliversOutputsBeforeTheNextStatement)
{
    const RefPtr<Calculator> calc = MakeRef<Calculator>();
    AddCallParameterObject(m_locals.Get(), "calc", '0', calc.Get());
    AddCallParameterText(m_locals.Get(), "sum", "");
    AddCallParameterText(m_locals.Get(), "after", "");
    AddCallParameterText(m_locals.Get(), "i", "0");
    // The call sits in a While body, so the suspended pass and the loop go on after it.
    CExtendData *loop = AddStructure(m_flow.Get(), 11);
    AddLocalComparison(loop->AddSection(25020), "i", 3, "2");
    CExtendData *body = loop->AddSection(25200);
    CallMethod(body, "calc.Add", "20", "22", "sum", true);
    // Needs the output of the call: 42 + 0 gives 42 if "sum" arrived in time, while an empty "sum"
    // could not give it.
    AssignLocal(body, "after", {{"sum", '+', true}, {"0"}});
    AssignLocal(body, "i", {{"i", '+', true}, {"1"}});
    // Stands behind the loop in the outer flow and would set i to 100 if that flow were resumed.
    AssignLocal(m_flow.Get(), "i", {{"100"}});

    // The run returns 20 as soon as the first call is under way, with the rest of the body still
    // to come.
    EXPECT_EQ(Run(), 20);
    EXPECT_EQ(Local("after"), "");
    // The remaining passes run from the host loop on this thread, so nothing moves on until it is
    // pumped.
    m_loop.RunUntil([&] { return Local("i") == "2"; });
    m_parser.JoinThreads();
    EXPECT_EQ(Local("after"), "42");
    // The enclosing flow does not go on after the loop: it was left suspended.
    EXPECT_EQ(Local("i"), "2");
    // The flow waited for a data thread's hand-back, but the call itself ran on the page's thread, where
    // its target lives.
    ASSERT_EQ(calc->threads.size(), 2u);
    EXPECT_EQ(calc->threads[0], std::this_thread::get_id());
    EXPECT_EQ(calc->threads[1], std::this_thread::get_id());
    // One call for each of the two passes, both marked as asynchronous by the flag 1.
    EXPECT_EQ(calc->flags, (std::vector<std::int32_t>{1, 1}));
    EXPECT_NE(m_parser.onDataThread[0], std::this_thread::get_id());
}

TEST_F(ProgramFlowTest, FailingOrThrowingAsynchronousCallEndsTheFlowWithItsError)
{
    const RefPtr<Calculator> calc = MakeRef<Calculator>();
    AddCallParameterObject(m_locals.Get(), "calc", '0', calc.Get());
    AddCallParameterText(m_locals.Get(), "after", "");
    for (const char *method : {"calc.Fail", "calc.Throw"})
    {
        SetLocalVariableText(m_locals.Get(), "after", "");
        m_parser.alerts.clear();
        // A separate flow for each method, because m_flow would still hold the first call in the
        // second round.
        const RefPtr<CExtendData> flow = NewExtendDataSection(25200);
        CallMethod(flow.Get(), method, "1", "1", "", true);
        AssignLocal(flow.Get(), "after", {{"ran"}});
        // The failure is not known yet: the run answers 20 for a suspended flow, as it does for a
        // call that will succeed.
        EXPECT_EQ(Run(flow.Get()), 20);
        // The alert is the sign that the call has ended. The assignment behind it must not have
        // run by then.
        m_loop.RunUntil([&] { return !m_parser.alerts.empty(); });
        m_parser.JoinThreads();
        EXPECT_EQ(Local("after"), "");
        EXPECT_EQ(m_parser.alerts.size(), 1u);
    }
    // Alerts are cleared at the start of each round, so just the message of the thrown error is
    // left.
    EXPECT_EQ(m_parser.alerts, (std::vector<std::string>{"计算异常"}));
}

TEST_F(ProgramFlowTest, AsynchronousCallWithoutDataThreadFails)
{
    // Made without a host loop, this parser cannot start a data thread. The call then fails inside
    // Run like any other statement, instead of suspending.
    FlowHostParser noThreads;
    m_owner.SetParser(&noThreads);
    const RefPtr<Calculator> calc = MakeRef<Calculator>();
    AddCallParameterObject(m_locals.Get(), "calc", '0', calc.Get());
    CallMethod(m_flow.Get(), "calc.Add", "1", "1", "", true);
    EXPECT_EQ(Run(), 11);
    EXPECT_EQ(noThreads.alerts, (std::vector<std::string>{"创建异步数据线程错误"}));
}

} // namespace

namespace
{

// The tree below a section as "id:type:text" lines, sections indented, for comparing whole stores.
std::string Tree(CExtendData *section, const std::string &indent = std::string())
{
    std::string tree;
    for (int index = 0; index < section->GetChildCount(); ++index)
    {
        // GetChildAt hands over a reference, which is adopted here so that it is released after
        // each child.
        const RefPtr<CExtendData> child = AdoptRef(section->GetChildAt(index));
        std::string text;
        if (!child->IsSection())
            child->GetText(text);
        tree +=
            indent + std::to_string(child->GetID()) + ":" + std::to_string(child->GetBaseType()) + ":" + text + "\n";
        if (child->IsSection())
            tree += Tree(child.Get(), indent + "  ");
    }
    return tree;
}

// What one way of running leaves behind: the result of the last run, the messages of both runs
// joined, and the final store as text.
struct RunOutcome
{
    std::int32_t result = 0;
    std::string message;
    std::string locals;
};

// Flows whose data items the owner describes as constants and local variables, and whose assignments it
// leaves to the executor, end exactly as when every item and assignment goes through the owner's hooks.
TEST_F(ProgramFlowTest, PlainReadingsAndAssignmentsEndAsTheHooksDo)
{
    // The build function is called once per way of running, on new sections, so neither run can
    // affect the other's data.
    struct Case
    {
        const char *what;
        std::function<void(CExtendData *flow, CExtendData *locals)> build;
    };
    const std::vector<Case> cases = {
        {"a loop with an If",
         [](CExtendData *flow, CExtendData *locals) {
             for (const char *name : {"i", "s", "t"})
                 AddCallParameterText(locals, name, "0");
             CExtendData *loop = AddStructure(flow, 11);
             // Twenty passes with i from 0 to 19 add up to s = 190; the If is taken from 11 on, so
             // t ends as 19 * 2 = 38.
             AddLocalComparison(loop->AddSection(25020), "i", 3, "20");
             CExtendData *body = loop->AddSection(25200);
             AssignLocal(body, "s", {{"s", '+', true}, {"i", 0, true}});
             CExtendData *branch = AddStructure(body, 1);
             AddLocalComparison(branch->AddSection(25020), "i", 1, "10");
             Declare(branch->AddSection(25200), "d", "2");
             // Declare did not return the body, so it is looked up again. The adopted reference
             // lasts until the end of this statement; the tree keeps the node.
             AssignLocal(AdoptRef(branch->FindChild(25200)).Get(), "t", {{"i", '*', true}, {"d", 0, true}});
             AssignLocal(body, "i", {{"i", '+', true}, {"1"}});
         }},
        {"a missing variable read and written",
         [](CExtendData *flow, CExtendData *locals) {
             AddCallParameterText(locals, "x", "5");
             // Reads a variable that was never declared, then writes to it. Both ways of running
             // must treat this alike, whatever the outcome.
             AssignLocal(flow, "x", {{"nothing", 0, true}});
             AssignLocal(flow, "nothing", {{"1"}});
         }},
        {"values that are no plain text",
         [](CExtendData *flow, CExtendData *locals) {
             AddCallParameterText(locals, "out", "");
             // Three values that are not ordinary text: a stored integer, an object variable
             // holding null, and below a variable whose value item is removed altogether.
             AddCallParameterText(locals, "number", "")->SetInt(3015, 12);
             AddCallParameterObject(locals, "record", 'R', nullptr);
             CExtendData *bare = AddCallParameterText(locals, "bare", "x");
             bare->RemoveChild(AdoptRef(bare->FindChild(3015)).Get());
             AssignLocal(flow, "out", {{"number", '+', true}, {"record", '+', true}, {"bare", '+', true}, {"1"}});
         }},
        {"numbers at the edges and texts that only look like numbers",
         [](CExtendData *flow, CExtendData *locals) {
             // Leading zeros, a negative zero, a letter, and a number one below the largest signed
             // 64-bit value.
             for (const auto &[name, value] : {std::pair{"a", "007"},
                                               {"b", "-0"},
                                               {"t", "x"},
                                               {"q", "12"},
                                               {"big", "9223372036854775806"},
                                               {"out", ""}})
                 AddCallParameterText(locals, name, value);
             AssignLocal(flow, "out", {{"a", '+', true}, {"1"}});
             AssignLocal(flow, "t", {{"t", '+', true}, {"b", '-', true}, {"3"}});
             AssignLocal(flow, "q", {{"q", '/', true}, {"5", '*'}, {"0", '-'}, {"q", 0, true}});
             AssignLocal(flow, "a", {{"out", '+', true}, {"t", '+', true}, {"q", 0, true}});
             // The first addition reaches 9223372036854775807, the signed 64-bit limit; the second
             // one steps past it.
             AssignLocal(flow, "big", {{"big", '+', true}, {"1"}});
             AssignLocal(flow, "big", {{"big", '+', true}, {"1"}});
         }},
        {"a division by zero inside a loop",
         [](CExtendData *flow, CExtendData *locals) {
             AddCallParameterText(locals, "i", "3");
             AddCallParameterText(locals, "r", "0");
             CExtendData *loop = AddStructure(flow, 11);
             AddLocalComparison(loop->AddSection(25020), "i", 1, "-5");
             CExtendData *body = loop->AddSection(25200);
             // Lowered before it is used, so the passes compute 12 / 2, then 12 / 1, then divide
             // by zero in the third, although the condition would allow more.
             AssignLocal(body, "i", {{"i", '-', true}, {"1"}});
             AssignLocal(body, "r", {{"12", '/'}, {"i", 0, true}});
         }},
        {"If bodies of plain assignments, one failing part way",
         [](CExtendData *flow, CExtendData *locals) {
             for (const char *name : {"i", "s", "d"})
                 AddCallParameterText(locals, name, "0");
             CExtendData *loop = AddStructure(flow, 11);
             AddLocalComparison(loop->AddSection(25020), "i", 3, "5");
             CExtendData *body = loop->AddSection(25200);
             AssignLocal(body, "i", {{"i", '+', true}, {"1"}});
             CExtendData *first = AddStructure(body, 1);
             AddLocalComparison(first->AddSection(25020), "i", 1, "0");
             CExtendData *firstBody = first->AddSection(25200);
             // First pass: i = 1, s = 1, d = 1, and the second If is skipped. Second pass: i = 2,
             // s = 3, d = 0, and the second If is taken.
             AssignLocal(firstBody, "s", {{"s", '+', true}, {"i", 0, true}});
             AssignLocal(firstBody, "d", {{"2", '-'}, {"i", 0, true}});
             CExtendData *second = AddStructure(body, 1);
             AddLocalComparison(second->AddSection(25020), "i", 1, "1");
             CExtendData *secondBody = second->AddSection(25200);
             // In the second pass this makes s = 6 before the next line divides 10 by 0. The
             // failure therefore comes with one assignment of the body already done.
             AssignLocal(secondBody, "s", {{"s", '*', true}, {"2"}});
             AssignLocal(secondBody, "s", {{"10", '/'}, {"d", 0, true}});
         }},
        {"conditions of every relation, joined by And and by Or, on numbers and on texts",
         [](CExtendData *flow, CExtendData *locals) {
             AddCallParameterText(locals, "i", "0");
             CExtendData *loop = AddStructure(flow, 11);
             AddLocalComparison(loop->AddSection(25020), "i", 3, "12");
             CExtendData *body = loop->AddSection(25200);
             AssignLocal(body, "i", {{"i", '+', true}, {"1"}});
             // Eight relations, two connectors and three bounds make 48 branches per pass. The
             // bounds are a plain number, one with a leading zero and a text.
             for (const int relation : {0, 1, 2, 3, 4, 5, 6, 61})
                 for (const int connector : {10, 11})
                     for (const char *bound : {"6", "07", "x"})
                     {
                         // A counter per combination, such as "c3_10_07", so a difference in the
                         // final stores points to the condition that caused it.
                         const std::string counter =
                             "c" + std::to_string(relation) + "_" + std::to_string(connector) + "_" + bound;
                         AddCallParameterText(locals, counter, "0");
                         CExtendData *branch = AddStructure(body, 1);
                         CExtendData *condition = branch->AddSection(25020);
                         AddLocalComparison(condition, "i", relation, bound);
                         // The connector belongs to the first comparison and joins it to the
                         // second one, added right after.
                         AdoptRef(condition->GetChildAt(0))
                             ->AddEmptyItem(3032)
                             ->SetInt1Value(static_cast<signed char>(connector));
                         AddLocalComparison(condition, "i", 2, "9");
                         AssignLocal(branch->AddSection(25200), counter, {{counter, '+', true}, {"1"}});
                     }
         }},
        {"a dotted name and a failing item",
         [](CExtendData *flow, CExtendData *locals) {
             // The dot is part of this variable's name, whereas in the path of a method call it
             // separates members.
             AddCallParameterText(locals, "a.b", "7");
             AddCallParameterText(locals, "out", "");
             AssignLocal(flow, "out", {{"a.b", '+', true}, {"1"}});
             AssignLocal(flow, "out", {{"!fail"}});
         }},
    };
    for (const Case &test : cases)
    {
        std::vector<RunOutcome> outcomes;
        // The run through the hooks comes first, so outcomes[0] is the reference that the plain
        // run in outcomes[1] must match.
        for (const bool plain : {false, true})
        {
            FlowOwner owner;
            owner.SetParser(&m_parser);
            owner.plainItems = plain;
            owner.record = !plain;
            const RefPtr<CExtendData> flow = NewExtendDataSection(25200);
            const RefPtr<CExtendData> locals = NewExtendDataSection(85010);
            test.build(flow.Get(), locals.Get());
            RunOutcome outcome;
            // Twice, so the second run meets what the first remembered.
            for (int run = 0; run < 2; ++run)
            {
                outcome.result = owner.RunProgramFlowWithParameters(&owner, flow.Get(), nullptr, locals.Get(), nullptr);
                // The separator keeps the two runs apart: a message from the first run cannot pass
                // for one from the second.
                outcome.message += owner.GetErrorMessage() + "|";
            }
            // Taken after the second run, so it covers what both runs did to the variables.
            outcome.locals = Tree(locals.Get());
            outcomes.push_back(outcome);
        }
        EXPECT_EQ(outcomes[1].result, outcomes[0].result) << test.what;
        EXPECT_EQ(outcomes[1].message, outcomes[0].message) << test.what;
        EXPECT_EQ(outcomes[1].locals, outcomes[0].locals) << test.what;
    }
}

// An owner whose general statements read one local variable and set another.
class PeekingOwner : public FlowOwner
{
public:
    std::int32_t ExecuteStatement(CBase *caller, std::int32_t position, CExtendData *flow, CExtendData *parameters,
                                  CExtendData *locals, std::int32_t flag, CBase *runningFlow) override
    {
        CExtendData *variable = FindLocalVariable(locals, "s");
        // Reads the store directly, as a handler would, so it sees a value the flow has computed
        // only if that was written back before the call.
        seen.push_back(variable != nullptr ? variable->GetString(3015) : "<none>");
        // Changes the loop's own counter from outside the flow, which must not go on with an older
        // copy.
        SetLocalVariableText(locals, "i", "10");
        return FlowOwner::ExecuteStatement(caller, position, flow, parameters, locals, flag, runningFlow);
    }
    std::vector<std::string> seen;
};

// Values a flow keeps to itself while it runs reach the owner's handlers before they run, and what a handler
// assigns is what the flow reads next.
TEST_F(ProgramFlowTest, HandlersAndTheFlowSeeEachOthersAssignments)
{
    PeekingOwner owner;
    owner.record = false;
    owner.SetParser(&m_parser);
    AddCallParameterText(m_locals.Get(), "i", "0");
    AddCallParameterText(m_locals.Get(), "s", "0");
    CExtendData *loop = AddStructure(m_flow.Get(), 11);
    // Three passes bring s and i to 3, and the If calls the handler, which sets i to 10. Passes to
    // 11, 12 and 13 follow, so s ends at 6; with the handler's value ignored it would end at 13.
    AddLocalComparison(loop->AddSection(25020), "i", 3, "13");
    CExtendData *body = loop->AddSection(25200);
    AssignLocal(body, "s", {{"s", '+', true}, {"1"}});
    AssignLocal(body, "i", {{"i", '+', true}, {"1"}});
    CExtendData *branch = AddStructure(body, 1);
    AddLocalComparison(branch->AddSection(25020), "i", 0, "3");
    AddStatement(branch->AddSection(25200), 40);
    EXPECT_EQ(owner.RunProgramFlowWithParameters(&owner, m_flow.Get(), nullptr, m_locals.Get(), nullptr), 0);
    // One entry, since i equals 3 just once. A "0" here would mean the flow had kept s to itself.
    EXPECT_EQ(owner.seen, std::vector<std::string>{"3"});
    EXPECT_EQ(Local("i"), "13");
    EXPECT_EQ(Local("s"), "6");
}

// An owner that keeps every executor its general statements run under.
class KeepingOwner : public FlowOwner
{
public:
    std::int32_t ExecuteStatement(CBase *caller, std::int32_t position, CExtendData *flow, CExtendData *parameters,
                                  CExtendData *locals, std::int32_t flag, CBase *runningFlow) override
    {
        // The reference keeps the executor alive past its own run, which rules out both its reuse
        // and a new one at the same address.
        if (keep)
            kept.push_back(KeepRef(runningFlow));
        seen.push_back(runningFlow);
        return FlowOwner::ExecuteStatement(caller, position, flow, parameters, locals, flag, runningFlow);
    }
    bool keep = true;
    std::vector<RefPtr<CBase>> kept;
    // Plain pointers for comparing addresses; without a kept reference the executor may already be
    // gone, so they must not be followed.
    std::vector<CBase *> seen;
};

// The bodies of an If in a loop each run as a new executor would: declarations live for one pass, failures
// carry their position in the body, and an executor someone still holds is never run again.
TEST_F(ProgramFlowTest, IfBodiesRunAsNewExecutorsEachPass)
{
    // With references kept, each pass must get a different executor. Without them an address may
    // come back, so there the results alone are checked.
    for (const bool keep : {true, false})
    {
        KeepingOwner owner;
        owner.keep = keep;
        owner.SetParser(&m_parser);
        const RefPtr<CExtendData> flow = NewExtendDataSection(25200);
        const RefPtr<CExtendData> locals = NewExtendDataSection(85010);
        AddCallParameterText(locals.Get(), "i", "0");
        AddCallParameterText(locals.Get(), "sum", "0");
        CExtendData *loop = AddStructure(flow.Get(), 11);
        AddLocalComparison(loop->AddSection(25020), "i", 3, "3");
        CExtendData *body = loop->AddSection(25200);
        AssignLocal(body, "i", {{"i", '+', true}, {"1"}});
        CExtendData *branch = AddStructure(body, 1);
        AddLocalComparison(branch->AddSection(25020), "i", 1, "0");
        CExtendData *inner = branch->AddSection(25200);
        // Each of the three passes declares its own step of 10, giving a sum of 30; the count of 2
        // further down shows that no step was left over.
        Declare(inner, "step", "10");
        AssignLocal(inner, "sum", {{"sum", '+', true}, {"step", 0, true}});
        AddStatement(inner, 40);
        EXPECT_EQ(owner.RunProgramFlowWithParameters(&owner, flow.Get(), nullptr, locals.Get(), nullptr), 0);
        EXPECT_EQ(FindLocalVariable(locals.Get(), "sum")->GetString(3015), "30");
        EXPECT_EQ(locals->GetChildCount(), 2);
        ASSERT_EQ(owner.seen.size(), 3u);
        if (keep)
        {
            EXPECT_NE(owner.seen[0], owner.seen[1]);
            EXPECT_NE(owner.seen[1], owner.seen[2]);
        }

        // A failing statement of the body on a later pass reports its own position there.
        owner.answers[2] = -1;
        // The first run left i at 3, which would end the loop before its first pass.
        FindLocalVariable(locals.Get(), "i")->SetString(3015, "0");
        EXPECT_EQ(owner.RunProgramFlowWithParameters(&owner, flow.Get(), nullptr, locals.Get(), nullptr), 11);
        // Position 2 is the general statement's place in the inner body, after the declaration and
        // the assignment.
        EXPECT_EQ(owner.GetErrorMessage(), "失败@2");
    }
}

} // namespace
