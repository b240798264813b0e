/*
 * Builds program flow statements as item trees and runs them on a CBase whose pages are fakes that
 * record the calls they get. The helpers write a statement the way the executor reads it: a call
 * or an assignment, with input and output definitions below it. The fixture joins three pages
 * through two sub windows and provides parameters and local variables, so a test can see which
 * page was reached and where a value ended up. Single statements are run directly, whole flows
 * through an executor made by a global factory that the fixture replaces and puts back.
 */
#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/LocalVariables.h"
#include "BaseLib/Core/ProgramFlowExecutor.h"
#include "BaseLib/Core/RefPtr.h"
#include "tests/BaseLib/Core/ExpressionTestTrees.h"
#include "tests/support/FakeFormObjects.h"
#include "tests/support/FakeProgramFlow.h"

#include <gtest/gtest.h>

// Statements are written with designated initializers that name only the items they carry.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace
{

using testsupport::FakeSubWindow;
using testsupport::FlowParser;
using testsupport::MethodCall;

// AdoptRef takes over the reference the new object starts with, so the returned pointer is its
// only owner.
RefPtr<CExtendData> NewSection(int id)
{
    RefPtr<CExtendData> section = AdoptRef<CExtendData>(new CExtendDataSection());
    section->SetID(id);
    return section;
}

// A field left at its default means that the statement does not carry the item at all, which
// differs from carrying an empty one. The failure tests depend on this.
struct Call
{
    std::string method;
    int methodID = -1;
    char position = 0;
    char kind = 0;
    std::string ruid;
    std::string path;
    std::string comment;
};

CExtendData *AddCall(CExtendData *flow, const Call &call)
{
    CExtendData *statement = flow->AddSection(25210);
    // Item 5350 tells the statements apart: 40 here for a call, 2 in AddAssignment.
    statement->AddInt4Item(5350, 40);
    if (!call.method.empty())
        statement->AddStringItem(65001, call.method.c_str());
    if (call.methodID != -1)
        statement->AddInt4Item(65002, call.methodID);
    if (call.position != 0)
        statement->AddCharItem(65003, call.position);
    if (call.kind != 0)
        statement->AddCharItem(100, call.kind);
    if (!call.ruid.empty())
        statement->AddStringItem(65004, call.ruid.c_str());
    if (!call.path.empty())
        statement->AddStringItem(2001, call.path.c_str());
    if (!call.comment.empty())
        statement->AddStringItem(993, call.comment.c_str());
    return statement;
}

// Finds the definitions section of a statement or adds it, so inputs and outputs of one call share
// a single section. The plain pointer stays valid after the local reference is released, because
// the statement still holds its child.
CExtendData *Definitions(CExtendData *statement)
{
    RefPtr<CExtendData> existing = AdoptRef(statement->FindChild(85010));
    return existing ? existing.Get() : statement->AddSection(85010);
}

// A second input for the same statement joins the existing list. The value is not stored as plain
// text but as an expression of one literal, which has to be calculated when the statement runs.
void AddInput(CExtendData *statement, const std::string &name, const std::string &literal)
{
    RefPtr<CExtendData> inputs = AdoptRef(Definitions(statement)->FindChild(85015));
    CExtendData *list = inputs ? inputs.Get() : Definitions(statement)->AddSection(85015);
    CExtendData *definition = list->AddSection(85010);
    definition->AddStringItem(5071, name.c_str());
    exprtest::AddLiterals(definition->AddSection(23030), {{literal}});
}

// An output definition: the value named `name` goes to target `kind` under `targetName`.
CExtendData *AddOutput(CExtendData *section, const std::string &name, char kind, const std::string &targetName)
{
    CExtendData *output = section->AddSection(85010);
    output->AddStringItem(5071, name.c_str());
    output->AddInt4Item(5059, kind);
    // The name of the target sits under item 105 for kind 'a' and under 3010 for the other kinds.
    // The returned definition has no value yet: the caller adds an expression (23030) or a ready
    // value (3015).
    output->AddStringItem(kind == 'a' ? 105 : 3010, targetName.c_str());
    return output;
}

// Kind 'H' names a local variable under 5071; the other kinds, such as the path of 'M', use 105.
CExtendData *AddAssignment(CExtendData *flow, char kind, const std::string &target, const std::string &literal)
{
    CExtendData *statement = flow->AddSection(25210);
    statement->AddInt4Item(5350, 2);
    CExtendData *property = statement->AddSection(23009);
    property->AddCharItem(3011, kind);
    property->AddStringItem(kind == 'H' ? 5071 : 105, target.c_str());
    exprtest::AddLiterals(statement->AddSection(23030), {{literal}});
    return statement;
}

// The marker keeps a variable that does not exist apart from one whose text is empty.
std::string LocalText(CExtendData *locals, const std::string &name)
{
    CExtendData *variable = FindLocalVariable(locals, name);
    return variable != nullptr ? variable->GetString(3015) : std::string("<missing>");
}

// Common ground of all the tests here. The owner's parser is page, page holds sub1 showing pageA,
// and pageA holds SUB2 showing pageB, which gives paths two levels to walk.
class FlowStatements : public testing::Test
{
protected:
    void SetUp() override
    {
        // The dictionary is built anew before the statement items are registered, and both come
        // before the first section is made, so no test sees what an earlier one registered.
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
        testsupport::RegisterStatementItems();
        // The factory is global. The previous one is kept for TearDown, which also covers the test
        // that sets it to null.
        m_registeredFactory = GetProgramFlowExecutorFactory();
        SetProgramFlowExecutorFactory(&testsupport::SmallProgramFlow::Create);
        m_page.AddControl("sub1", &m_sub1);
        m_page.AddControl("button", &m_button);
        // Registered in capitals while the paths say "sub2", so the tests pass only if control
        // names are compared without regard to case.
        m_pageA.AddControl("SUB2", &m_sub2);
        m_owner.SetParser(&m_page);
        m_flow = NewSection(25200);
        m_parameters = NewSection(85010);
        m_parameters->AddSection(85015);
        m_locals = NewSection(85010);
        // A known starting value lets a test tell an untouched x from an assigned one.
        AddCallParameterText(m_locals.Get(), "x", "initial");
    }
    void TearDown() override { SetProgramFlowExecutorFactory(m_registeredFactory); }

    // Runs one statement by its zero-based position in the flow, without going through the
    // executor.
    std::int32_t RunStatement(int number = 0)
    {
        return m_owner.ExecuteStatement(&m_owner, number, m_flow.Get(), m_parameters.Get(), m_locals.Get(), 0, nullptr);
    }
    // Runs the whole flow, which needs an executor from the registered factory.
    std::int32_t RunFlow()
    {
        return m_owner.RunProgramFlowWithParameters(&m_owner, m_flow.Get(), m_parameters.Get(), m_locals.Get(),
                                                    nullptr);
    }

    ProgramFlowExecutorFactory m_registeredFactory = nullptr;
    // One list for all three parsers, so the calls appear in the order they were made. It is
    // declared before the parsers, which are given its address, and therefore outlives them.
    std::vector<MethodCall> m_calls;
    FlowParser m_page{"page", &m_calls};
    FlowParser m_pageA{"pageA", &m_calls};
    FlowParser m_pageB{"pageB", &m_calls};
    FakeSubWindow m_sub1{&m_pageA};
    FakeSubWindow m_sub2{&m_pageB};
    CBase m_button;
    testsupport::LiteralCalculator m_owner;
    RefPtr<CExtendData> m_flow;
    RefPtr<CExtendData> m_parameters;
    RefPtr<CExtendData> m_locals;
};

struct PathCase
{
    const char *name;
    const char *path;
    const char *calledParser; // empty: nothing is called
};

class MethodPaths : public FlowStatements, public testing::WithParamInterface<PathCase>
{
};

// A path that leads to no page is not an error: the statement answers 0 and simply calls nothing.
// Otherwise exactly one call arrives, with the input already calculated to its text "7".
TEST_P(MethodPaths, ReachTheParserOfTheNamedPage)
{
    AddInput(AddCall(m_flow.Get(), {.method = "Refresh", .path = GetParam().path}), "id", "7");
    EXPECT_EQ(RunStatement(), 0);
    if (*GetParam().calledParser == '\0')
    {
        EXPECT_TRUE(m_calls.empty());
        return;
    }
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].parser, GetParam().calledParser);
    EXPECT_EQ(m_calls[0].method, "Refresh");
    EXPECT_EQ(m_calls[0].parameterTexts, std::vector<std::string>{"7"});
}

// "_self.sub1.sub2" stays on page, goes through sub1 to pageA and through sub2 to pageB. Nothing
// is called for _parent and _top, for a control that is no sub window, or when a later part of the
// path is missing.
INSTANTIATE_TEST_SUITE_P(Statements, MethodPaths,
                         testing::Values(PathCase{"Empty", "", "page"}, PathCase{"Self", "_self", "page"},
                                         PathCase{"SelfUpper", "_SELF", "page"}, PathCase{"SubWindow", "sub1", "pageA"},
                                         PathCase{"NestedSubWindow", "Sub1.sub2", "pageB"},
                                         PathCase{"SelfThenNested", "_self.sub1.sub2", "pageB"},
                                         PathCase{"ParentFirst", "_parent.sub1", ""}, PathCase{"Top", "_top", ""},
                                         PathCase{"OtherControlType", "button", ""},
                                         PathCase{"MissingControl", "sub1.missing", ""}),
                         [](const testing::TestParamInfo<PathCase> &info) { return std::string(info.param.name); });

// Both statements carry a name and a number. Without a position the call arrives as number 7 with
// an empty name; with position 'X' it arrives by name and the number is -1.
TEST_F(FlowStatements, MethodNumberWinsOverTheNameOnlyThroughThePage)
{
    AddCall(m_flow.Get(), {.method = "Save", .methodID = 7});
    AddCall(m_flow.Get(), {.method = "Save", .methodID = 7, .position = 'X'});
    EXPECT_EQ(RunStatement(0), 0);
    EXPECT_EQ(RunStatement(1), 0);
    ASSERT_EQ(m_calls.size(), 2u);
    EXPECT_EQ(m_calls[0].operation, 7);
    EXPECT_EQ(m_calls[0].method, "");
    EXPECT_EQ(m_calls[1].operation, -1);
    EXPECT_EQ(m_calls[1].method, "Save");
}

struct FailureCase
{
    const char *name;
    Call call;
    bool withParser;
    std::int32_t answer;
    const char *message;
};

class StatementFailures : public FlowStatements, public testing::WithParamInterface<FailureCase>
{
};

TEST_P(StatementFailures, AnswerWithTheReason)
{
    // SetUp has already attached a parser, so the case without one has to take it away before the
    // statement runs.
    if (!GetParam().withParser)
        m_owner.SetParser(nullptr);
    AddCall(m_flow.Get(), GetParam().call);
    EXPECT_EQ(RunStatement(), GetParam().answer);
    EXPECT_EQ(m_owner.GetErrorMessage(), GetParam().message);
}

// A message from the called method moves up unchanged, and a comment on the statement is put in
// front of it. An exception is turned into an ordinary failure. For kind 'U' a RUID alone is
// looked up directly, while a RUID together with a method name searches the model, which fails
// here because the page has no format.
INSTANTIATE_TEST_SUITE_P(
    Statements, StatementFailures,
    testing::Values(
        FailureCase{"NoMethodName", {}, true, -1, "程序流程的第 0 个语句没有定义要调用的方法名称"},
        FailureCase{"NoParser", {.method = "Refresh"}, false, -1, "对象没有表单解析器，不能执行程序流程的第 0 个语句"},
        FailureCase{"FailureMovesUp", {.method = "Fail"}, true, -1, "数据库连接断开"},
        FailureCase{
            "CommentNamesTheStep", {.method = "Fail", .comment = "保存数据"}, true, -1, "保存数据时，数据库连接断开"},
        FailureCase{"ExceptionIsAFailure", {.method = "Throw"}, true, -1, "程序流程的第 0 个语句调用的方法出现异常"},
        FailureCase{"UserFunctionWithoutRUID",
                    {.position = 'P', .kind = 'U'},
                    true,
                    -1,
                    "程序流程的第 0 个语句没有定义要调用的用户定义函数"},
        FailureCase{"UnknownUserFunction", {.kind = 'U', .ruid = "nothing"}, true, -1, "不存在表单格式-nothing"},
        FailureCase{
            "ModelWithoutFormat", {.method = "Calc", .kind = 'U', .ruid = "R"}, true, -1, "不存在要执行的自定义函数"}),
    [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

// The user function "F1" sets its output "result" to "done".
RefPtr<CExtendData> UserFunction()
{
    RefPtr<CExtendData> function = NewSection(25200);
    CExtendData *first = function->AddSection(25210);
    first->AddInt4Item(5350, 2);
    // The output definition sits directly in the assignment statement. Kind 'C' sends the literal
    // to the function's call parameter "result", where the caller's output list can pick it up.
    exprtest::AddLiterals(AddOutput(first, "r", 'C', "result")->AddSection(23030), {{"done"}});
    return function;
}

// Three statements share one set of locals. F1 yields "done", which the output definition puts
// into x; the assignment then walks from obj through its property sub1 and sets title on the inner
// object; the last call goes through two sub windows.
TEST_F(FlowStatements, FlowCallsAUserFunctionSetsOutputsAndAssignsAlongAPath)
{
    const RefPtr<CExtendData> function = UserFunction();
    m_page.AddFunction("F1", function.Get());
    CExtendData *call = AddCall(m_flow.Get(), {.kind = 'U', .ruid = "F1"});
    AddInput(call, "a", "input");
    CExtendData *outputs = Definitions(call)->AddSection(85016);
    AddOutput(outputs, "result", 'H', "x");
    const RefPtr<CBase> holder = MakeRef<CBase>();
    const RefPtr<CBase> inner = MakeRef<CBase>();
    holder->SetObjectProperty("sub1", inner.Get(), 0);
    AddCallParameterObject(m_locals.Get(), "obj", 'C', holder.Get());
    AddAssignment(m_flow.Get(), 'M', "obj.sub1.title", "标题");
    AddCall(m_flow.Get(), {.method = "Refresh", .path = "sub1.sub2"});

    EXPECT_EQ(RunFlow(), 0) << m_owner.GetErrorMessage();
    EXPECT_EQ(LocalText(m_locals.Get(), "x"), "done");
    std::string title;
    EXPECT_EQ(inner->GetProperty("title", title), 0);
    EXPECT_EQ(title, "标题");
    // Only Refresh is recorded; running F1 adds no entry to the list.
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].parser, "pageB");
}

// The name "Calc" leads to F1 through the page's model functions. The RUID "unused" matches no
// function, so success proves that the name was used. "Other" is not registered and fails.
TEST_F(FlowStatements, ModelFunctionIsFoundByName)
{
    const RefPtr<CExtendData> function = UserFunction();
    m_page.AddFunction("F1", function.Get());
    m_page.AddModelFunction("Calc", "F1");
    // The page needs a format for this lookup: the case ModelWithoutFormat makes the same kind of
    // call without one and fails.
    const RefPtr<CExtendData> format = NewSection(25024);
    format->AddStringItem(5053, "FMT");
    format->AddSection(85300)->AddStringItem(5053, "TPL");
    m_page.SetFormat(format.Get());
    CExtendData *call = AddCall(m_flow.Get(), {.method = "Calc", .kind = 'U', .ruid = "unused"});
    AddOutput(Definitions(call)->AddSection(85016), "result", 'H', "x");
    AddCall(m_flow.Get(), {.method = "Other", .kind = 'U', .ruid = "unused"});
    EXPECT_EQ(RunStatement(0), 0) << m_owner.GetErrorMessage();
    EXPECT_EQ(LocalText(m_locals.Get(), "x"), "done");
    EXPECT_EQ(RunStatement(1), -1);
    EXPECT_EQ(m_owner.GetErrorMessage(), "不存在要执行的自定义函数");
}

TEST_F(FlowStatements, FailingStepStopsTheFlowWithItsReason)
{
    AddCall(m_flow.Get(), {.method = "Fail", .comment = "保存数据"});
    AddAssignment(m_flow.Get(), 'H', "x", "late");
    EXPECT_EQ(RunFlow(), -1);
    EXPECT_EQ(m_owner.GetErrorMessage(), "保存数据时，数据库连接断开");
    // The second statement would have set x to "late", so the old value shows that it did not run.
    EXPECT_EQ(LocalText(m_locals.Get(), "x"), "initial");
}

TEST_F(FlowStatements, FlowsNeedAnExecutor)
{
    AddAssignment(m_flow.Get(), 'H', "x", "v");
    // A flow without statements succeeds, even with null for the local variables.
    EXPECT_EQ(m_owner.RunProgramFlow(&m_owner, NewSection(25200).Get(), m_parameters.Get(), nullptr), 0);
    SetProgramFlowExecutorFactory(nullptr);
    EXPECT_EQ(RunFlow(), -1);
    EXPECT_EQ(m_owner.GetErrorMessage(), "没有可以执行程序流程的执行器");
}

struct AssignmentCase
{
    const char *name;
    char kind;
    const char *target;
    std::int32_t answer;
    const char *message;
};

class Assignments : public FlowStatements, public testing::WithParamInterface<AssignmentCase>
{
};

// Prepares one local variable for each situation: an object, a text, a name without a value and a
// null object. The assignment is then called directly with the value "v", so no expression is
// calculated.
TEST_P(Assignments, SetTheTargetOrSayWhyNot)
{
    const RefPtr<CBase> holder = MakeRef<CBase>();
    AddCallParameterObject(m_locals.Get(), "obj", 'C', holder.Get());
    AddCallParameterText(m_locals.Get(), "plain", "text");
    // Only the name is stored. The item 3015 that would hold the value is absent, which is what
    // makes the variable unset.
    m_locals->AddSection(85010)->AddStringItem(5071, "unset");
    AddCallParameterObject(m_locals.Get(), "nothing", 'C', nullptr);
    CExtendData *statement = AddAssignment(m_flow.Get(), GetParam().kind, GetParam().target, "v");
    // Cleared so that the successful cases can expect an empty message.
    m_owner.SetErrorMessage("");
    EXPECT_EQ(
        m_owner.ExecuteAssignment(&m_owner, GetParam().kind, "v", 0, m_flow.Get(), m_parameters.Get(), m_locals.Get()),
        GetParam().answer);
    EXPECT_EQ(m_owner.GetErrorMessage(), GetParam().message);
    (void)statement;
}

// "X" finds the variable x, so case does not matter. A path needs at least a variable and a
// property. In "obj.a.b" obj is found but has no object under a, and the message names the path up
// to there. Unset and null variables give the same message. An unknown kind is reported by its
// character code, 81 for 'Q'.
INSTANTIATE_TEST_SUITE_P(
    Statements, Assignments,
    testing::Values(
        AssignmentCase{"LocalVariable", 'H', "X", 0, ""},
        AssignmentCase{"LocalWithoutName", 'H', "", -1, "为局部变量赋值时没有提供局部变量名称"},
        AssignmentCase{"UndeclaredLocal", 'H', "y", -1, "不存在局部变量（y）"},
        AssignmentCase{"Member", 'M', "obj.name", 0, ""},
        AssignmentCase{"MemberWithoutPath", 'M', "", -1, "为局部变量的属性赋值时没有提供局部变量和属性名称"},
        AssignmentCase{"MemberOfOnePart", 'M', "obj", -1, "调用局部变量方法（obj）的格式错误"},
        AssignmentCase{"MemberOfMissing", 'M', "who.a", -1, "不存在局部变量（who）"},
        AssignmentCase{"MemberOfUnset", 'M', "unset.a", -1, "没有给局部变量（unset）赋值"},
        AssignmentCase{"MemberOfText", 'M', "plain.a", -1, "局部变量（plain）的数值不是对象数据，不能设置属性值"},
        AssignmentCase{"MemberOfNull", 'M', "nothing.a", -1, "没有给局部变量（nothing）赋值"},
        AssignmentCase{"MissingMiddle", 'M', "obj.a.b", -1,
                       "没有给局部变量（obj.a）赋值或者不是对象型数据不存在属性和方法"},
        AssignmentCase{"UnknownKind", 'Q', "x", -1, "未定义的赋值对象类型：81"}),
    [](const testing::TestParamInfo<AssignmentCase> &info) { return std::string(info.param.name); });

// Sends ready values to each kind of target: 'C' to a call parameter, 'H' to a local variable, 'a'
// to a property of the owner itself, as text or as an object.
TEST_F(FlowStatements, OutputParametersReachTheirTargets)
{
    const RefPtr<CExtendData> inputs = AdoptRef(m_parameters->FindChild(85015));
    // The parameter exists beforehand, so the check for "new" shows that its old value was
    // replaced.
    AddCallParameterText(inputs.Get(), "shared", "old");
    const RefPtr<CExtendData> outputs = NewSection(85016);
    AddOutput(outputs.Get(), "o1", 'C', "shared")->AddStringItem(3015, "new");
    AddOutput(outputs.Get(), "o2", 'H', "x")->AddStringItem(3015, "local");
    AddOutput(outputs.Get(), "o3", 'a', "Caption")->AddStringItem(3015, "own");
    const RefPtr<CBase> object = MakeRef<CBase>();
    AddOutput(outputs.Get(), "o4", 'a', "Thing")->AddObjectItem(3015, object.Get());
    // A definition without a kind does not make the whole call fail; the answer is still 0.
    outputs->AddSection(85010)->AddStringItem(5071, "noKind");
    EXPECT_EQ(m_owner.SetOutputParameters(outputs.Get(), m_parameters.Get(), m_locals.Get()), 0);
    EXPECT_EQ(FindCallParameter("shared", m_parameters.Get())->GetString(3015), "new");
    EXPECT_EQ(LocalText(m_locals.Get(), "x"), "local");
    std::string caption;
    // Set as "Caption" and read as "caption": property names ignore case too.
    EXPECT_EQ(m_owner.GetProperty("caption", caption), 0);
    EXPECT_EQ(caption, "own");
    const RefPtr<CBase> stored = AdoptRef(m_owner.GetObjectProperty("thing"));
    // Compares addresses, so the very same object must come back and not a copy.
    EXPECT_EQ(stored.Get(), object.Get());

    struct Case
    {
        char kind;
        const char *targetName;
        const char *message;
    };
    // The first three kinds fail for lack of a name, each with its own message. 'z' has a name but
    // is no known kind and is reported by its code, 122.
    const Case failures[] = {
        {'C', "", "为调用参数赋值时没有提供调用参数名称"},
        {'H', "", "为局部变量赋值时没有提供局部变量名称"},
        {'a', "", "为当前对象赋值时没有提供当前对象名称"},
        {'z', "x", "不认识的数据来源类型122"},
    };
    for (const Case &failure : failures)
    {
        // A new section for each case keeps the definitions of the earlier ones out of it.
        const RefPtr<CExtendData> holder = NewSection(85016);
        CExtendData *output = AddOutput(holder.Get(), "p", failure.kind, failure.targetName);
        EXPECT_EQ(m_owner.SetOutputParameter(failure.kind, output, m_parameters.Get(), m_locals.Get()), -1);
        EXPECT_EQ(m_owner.GetErrorMessage(), failure.message);
    }
}

} // namespace
