// Program flows across controls: statements of one control's flow that set, call and read another control
// of the page, the messages of statements that name nothing usable, and display texts going back through
// the show switch to the values they stand for.

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ShowSwitch.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"

#include <gtest/gtest.h>

using namespace ctrltest;

namespace
{
// Both fields start empty, which is why an untouched control reads as "" in the checks below.
const char *const kPage = R"(<html><body style="margin:20px">
<input type="text" id="qty" style="width:120px">
<input type="text" id="unit" style="width:120px">
</body></html>)";

// The item with which a target or an expression says which value of the control it means, such as
// kBindingValueKind or kDisplayValueKind.
constexpr int kControlDataID = 50202;

// qty runs the statements and unit is the control they act on. Only unit has flows, so whatever
// g_ranFlows records was caused by something reaching unit. Its show switch makes the two values
// differ: the binding value "2" is displayed as "箱".
class CtrlFlowTest : public ControlPageTest
{
protected:
    void SetUp() override
    {
        LoadPage(kPage);
        qty = CreateAs(ControlFormat("qty", 20).Get());
        RefPtr<CExtendDataSection> unitFormat = ControlFormat("unit", 20);
        AddShowSwitch(unitFormat.Get(), {{"1", "件"}, {"2", "箱"}});
        OnEvent(unitFormat.Get(), "onBindingValueChanging", 0);
        OnEvent(unitFormat.Get(), "onBindingValueChanged", 0);
        OnMessage(unitFormat.Get(), CHtmlCtrl::kButtonClickMessage, 0);
        unit = CreateAs(unitFormat.Get());
        ASSERT_TRUE(qty && unit);
        // Lets statements find the controls by name through the parser. The map holds plain
        // pointers and keeps nothing alive.
        parser->controls = {{"qty", qty.Get()}, {"unit", unit.Get()}};
        // Drops whatever creating the controls may have run, so that a test sees only its own
        // flows.
        g_ranFlows.clear();
    }
    void TearDown() override
    {
        // Emptied first, because its plain pointers must not be looked up once the controls go.
        parser->controls.clear();
        // TearDown also runs when SetUp stopped at a failed assertion, so either control may be
        // null.
        for (CHtmlCtrl *control : {qty.Get(), unit.Get()})
            if (control != nullptr)
                control->DetachAllEvents();
        // Comes last: the controls leave their elements before the view and the displayed document
        // are taken away.
        ControlPageTest::TearDown();
    }
    // A flow of one statement; the statement is answered for the test to fill.
    CExtendData *Statement()
    {
        // Replaces the flow of the call before, so a statement pointer from an earlier call must
        // not be used any more. The new statement is the first child, the one the messages call
        // number 0.
        flow = NewSection(DataItem::ProgramFlowSection);
        return flow->AddSection(25210);
    }
    // A null id or a kind of 0 leaves that item out altogether, which is how the tests build
    // incomplete targets.
    static CExtendData *Target(CExtendData *statement, const char *id, int kind)
    {
        CExtendData *target = statement->AddSection(DataItem::FieldProperty);
        if (id != nullptr)
            target->AddStringItem(DataItem::ctrlID, id);
        if (kind != 0)
            target->AddInt4Item(kControlDataID, kind);
        return target;
    }
    // Runs the statement last built by Statement() on qty. The value is handed over here and is
    // not part of the statement.
    std::int32_t Assign(const char *value)
    {
        return qty->ExecuteAssignment(qty.Get(), 'Q', value, 0, flow.Get(), nullptr, nullptr);
    }
    static std::string Binding(CHtmlCtrl *control)
    {
        std::string text;
        control->GetBindingValue(text);
        return text;
    }
    static std::string Display(CHtmlCtrl *control)
    {
        std::string text;
        control->GetDisplayValue(text);
        return text;
    }

    // Members of this class are released before those of the base fixture, so the controls go
    // before the parser and the page.
    RefPtr<CHtmlCtrl> qty;
    RefPtr<CHtmlCtrl> unit;
    RefPtr<CExtendDataSection> flow;
};
} // namespace

TEST_F(CtrlFlowTest, AnAssignmentSetsAnotherControlWithItsEvents)
{
    // Written in capitals on purpose: the parser's lookup ignores case and still finds unit.
    Target(Statement(), "UNIT", CHtmlCtrl::kBindingValueKind);
    EXPECT_EQ(Assign("2"), 0) << qty->GetErrorMessage();
    EXPECT_EQ(Binding(unit.Get()), "2");
    EXPECT_EQ(Display(unit.Get()), "箱");
    // The flow that may refuse runs before the value changes, the other one after it.
    EXPECT_EQ(g_ranFlows, (std::vector<std::string>{"onBindingValueChanging", "onBindingValueChanged"}));
    // The control that runs the statement keeps its own value.
    EXPECT_EQ(Binding(qty.Get()), "");
    // The page element shows the new text.
    EXPECT_EQ(ToSystem(page.Run(QStringLiteral("document.getElementById('unit').value")).toString()), "箱");
}

TEST_F(CtrlFlowTest, ARefusalOfTheOtherControlKeepsItsValue)
{
    // The value that has to survive both refusals, shown as "件".
    unit->SetBindingText("1");
    // Goes into the format of a control already made and lands at the end of its message map,
    // behind the accepting flow from SetUp.
    OnEvent(unit->GetCtrlFormat(), "onBindingValueChanging", -1, "refuse");
    // The first changing flow of the format answers; put the refusing one first.
    CExtendData *map = MessageMap(unit->GetCtrlFormat());
    // The reference held here keeps the entry alive while it is out of the map, so it can be added
    // again below.
    const RefPtr<CExtendData> refusing = AdoptRef(map->GetChildAt(map->GetChildCount() - 1));
    map->RemoveChild(refusing.Get());
    // The accepting flow is taken out and not put back. The map goes from accepting, changed,
    // click, refusing to changed, click, refusing, which leaves the refusing flow as the only one
    // for the changing event.
    const RefPtr<CExtendData> first = AdoptRef(map->GetChildAt(0));
    map->RemoveChild(first.Get());
    map->AddChild(refusing.Get());
    // The binding value's setter tells a flow's refusal as 0, the display value's as -1.
    for (auto [kind, result] : {std::pair{CHtmlCtrl::kBindingValueKind, 0}, std::pair{CHtmlCtrl::kDisplayValueKind, -1}})
    {
        SCOPED_TRACE(kind);
        // Each pass builds a new statement. The value is still "1" when the second pass starts,
        // because the first was refused.
        Target(Statement(), "unit", kind);
        EXPECT_EQ(Assign("2"), result);
        EXPECT_EQ(Binding(unit.Get()), "1");
        EXPECT_EQ(Display(unit.Get()), "件");
    }
}

TEST_F(CtrlFlowTest, StatementsThatNameNothingUsableSayWhy)
{
    // Without a target the statement has no FieldProperty section at all. Otherwise id and kind go
    // to Target(), which leaves out a null id and a kind of 0.
    struct Case
    {
        const char *id;
        int kind;
        bool target;
        const char *message;
    };
    // After the case without a target, each one has a single thing wrong: no id, an id no control
    // has, or no kind. The 0 in the messages is the position of the statement in its flow.
    const Case cases[] = {
        {nullptr, 0, false, "程序流程的第 0 个语句赋值操作没有要设置的控件数据"},
        {nullptr, 50001, true, "程序流程的第 0 个语句赋值操作没有要设置的控件ID"},
        {"price", 50001, true, "程序流程的第 0 个语句赋值操作设置了的控件ID：price"},
        {"unit", 0, true, "程序流程的第 0 个语句赋值操作没有要设置的控件数据ID"},
    };
    for (const Case &test : cases)
    {
        SCOPED_TRACE(test.message);
        CExtendData *statement = Statement();
        if (test.target)
            Target(statement, test.id, test.kind);
        EXPECT_EQ(Assign("2"), -1);
        EXPECT_EQ(qty->GetErrorMessage(), test.message);
    }
    // The statements fail before they touch anything: no flow of unit ran and its value is still
    // empty.
    EXPECT_TRUE(g_ranFlows.empty());
    EXPECT_EQ(Binding(unit.Get()), "");
}

TEST_F(CtrlFlowTest, MethodCallsReachTheNamedControlOrThePage)
{
    // The method goes to the control named in the statement, not to the one running it. OnClick on
    // unit runs the flow of its click message, labelled with the number 51501.
    CExtendData *statement = Statement();
    statement->AddStringItem(DataItem::ctrlID, "unit");
    statement->AddStringItem(htmlitem::kMethodName, "OnClick");
    EXPECT_EQ(qty->ExecuteControlMethodStatement(qty.Get(), 0, flow.Get(), nullptr, nullptr, 0, nullptr), 0)
        << qty->GetErrorMessage();
    EXPECT_EQ(g_ranFlows, (std::vector<std::string>{"51501"}));

    // A valid method does not help when the control is unknown. The message repeats the id that
    // was looked for.
    statement = Statement();
    statement->AddStringItem(DataItem::ctrlID, "nowhere");
    statement->AddStringItem(htmlitem::kMethodName, "OnClick");
    EXPECT_EQ(qty->ExecuteControlMethodStatement(qty.Get(), 0, flow.Get(), nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(qty->GetErrorMessage(), "程序流程的第 0 个语句设置了不存在的控件ID：nowhere");

    statement = Statement();
    // This mark makes the statement a call of a user-defined function, so the complaint is about
    // the missing function and not about a missing method.
    statement->AddCharItem(htmlitem::kCharData, 'U');
    EXPECT_EQ(qty->ExecuteControlMethodStatement(qty.Get(), 0, flow.Get(), nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(qty->GetErrorMessage(), "程序流程的第 0 个语句没有定义要调用的用户定义函数");

    // The control is there, but the statement gives neither a method type nor a method name.
    statement = Statement();
    statement->AddStringItem(DataItem::ctrlID, "unit");
    EXPECT_EQ(qty->ExecuteControlMethodStatement(qty.Get(), 0, flow.Get(), nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(qty->GetErrorMessage(), "程序流程的第 0 个语句没有定义方法类型ID或者方法名称");

    // A call of a function of the form is the page's; this page has no model to run it.
    statement = Statement();
    statement->AddStringItem(htmlitem::kMethodName, "Recalc");
    EXPECT_EQ(qty->ExecutePageMethodStatement(qty.Get(), 0, flow.Get(), nullptr, nullptr), -1);
    // Checked first, because two empty messages would also be equal. The control that ran the
    // statement must carry the page's own message.
    EXPECT_FALSE(qty->GetErrorMessage().empty());
    EXPECT_EQ(qty->GetErrorMessage(), parser->GetErrorMessage());

    statement = Statement();
    statement->AddStringItem(DataItem::ctrlID, "unit");
    EXPECT_EQ(qty->ExecuteControlOperationStatement(qty.Get(), 0, flow.Get(), nullptr, nullptr), -1);
    EXPECT_EQ(qty->GetErrorMessage(), "程序流程的第 0 个语句没有操作的RUID");
    // Added to the same statement, which now gets past the check for a RUID and fails at the next
    // step: unit's format defines no operation OP1.
    statement->AddStringItem(htmlitem::kMethodRUID, "OP1");
    EXPECT_EQ(qty->ExecuteControlOperationStatement(qty.Get(), 0, flow.Get(), nullptr, nullptr), -1);
    EXPECT_EQ(qty->GetErrorMessage(), "没找到控件操作：OP1 的定义");
}

TEST_F(CtrlFlowTest, ExpressionItemsReadAnotherControl)
{
    unit->SetBindingText("2");
    std::string text;
    std::int32_t type = 0;
    // An item with the control's id and a kind reads that value: "2" is stored, and the display
    // kind gives "箱".
    RefPtr<CExtendDataSection> item = NewSection(DataItem::FieldProperty);
    item->AddStringItem(DataItem::ctrlID, "unit");
    item->AddInt4Item(kControlDataID, CHtmlCtrl::kDisplayValueKind);
    EXPECT_EQ(qty->CalcExpressionItem('Q', nullptr, item.Get(), text, type, nullptr, nullptr), 0);
    EXPECT_EQ(text, "箱");

    // Here the value is named by a property text and not by a kind. The binding value comes back
    // as stored, without the show switch.
    RefPtr<CExtendDataSection> property = NewSection(DataItem::FieldProperty);
    property->AddStringItem(DataItem::ctrlID, "unit");
    property->AddStringItem(DataItem::stringData, "bindingValue");
    EXPECT_EQ(qty->CalcExpressionItem('T', nullptr, property.Get(), text, type, nullptr, nullptr), 0);
    EXPECT_EQ(text, "2");

    // text still holds "2" from the call before, so the empty text shows that a failed item clears
    // the result.
    EXPECT_EQ(qty->CalcExpressionItem('S', nullptr, property.Get(), text, type, nullptr, nullptr), -1);
    EXPECT_EQ(text, "");

    RefPtr<CExtendDataSection> missing = NewSection(DataItem::FieldProperty);
    missing->AddStringItem(DataItem::ctrlID, "price");
    EXPECT_EQ(qty->CalcExpressionItem('Q', nullptr, missing.Get(), text, type, nullptr, nullptr), -1);
    EXPECT_EQ(qty->GetErrorMessage(), "表单中没有定义控件：price");
    // The same item now names a control that exists, so the lookup succeeds and the missing kind
    // is what fails.
    missing->SetString(DataItem::ctrlID, "unit");
    EXPECT_EQ(qty->CalcExpressionItem('Q', nullptr, missing.Get(), text, type, nullptr, nullptr), -1);
    EXPECT_EQ(qty->GetErrorMessage(), "表达式中必须定义控件数据的类型");
}

TEST_F(CtrlFlowTest, AnOutputParameterSetsTheNamedControl)
{
    // The parameter is completed one item at a time, and each call reports what is still missing:
    // first the kind of value to set, then the returned value. Only the complete one sets the
    // control.
    RefPtr<CExtendDataSection> output = NewSection(callparam::kParameterSection);
    output->AddStringItem(callparam::kParamName, "unitOut");
    output->AddStringItem(DataItem::ctrlID, "unit");
    EXPECT_EQ(qty->SetOutputParameter('Q', output.Get(), nullptr, nullptr), -1);
    EXPECT_EQ(qty->GetErrorMessage(), "输出参数 unitOut 对应的控件数据必须设置控件数据的ID号");
    output->AddInt4Item(kControlDataID, CHtmlCtrl::kBindingValueKind);
    EXPECT_EQ(qty->SetOutputParameter('Q', output.Get(), nullptr, nullptr), -1);
    EXPECT_EQ(qty->GetErrorMessage(), "输出参数 unitOut 没有返回值");
    output->AddStringItem(callparam::kFieldValue, "1");
    EXPECT_EQ(qty->SetOutputParameter('Q', output.Get(), nullptr, nullptr), 0);
    // The returned "1" went in as the binding value and is displayed through unit's show switch.
    EXPECT_EQ(Display(unit.Get()), "件");
}

TEST_F(CtrlFlowTest, ADisplayTextGoesBackToItsValuesThroughTheShowSwitch)
{
    // The form's own show switch, not the test's stand-in.
    SetShowSwitchFactory(nullptr);
    RefPtr<CExtendDataSection> format = ControlFormat("qty", 20);
    AddShowSwitch(format.Get(), {{"1", "one"}, {"2", "two"}});
    RefPtr<CHtmlCtrl> control = CreateAs(format.Get());
    ASSERT_TRUE(control);
    // The text is a list, and each part goes back through the pairs by itself: "one" gives "1" and
    // "two" gives "2", joined by the same mark.
    EXPECT_EQ(control->SetDisplayValue("one、two", nullptr), 0);
    EXPECT_EQ(Binding(control.Get()), "1、2");
    EXPECT_EQ(Display(control.Get()), "one、two");
    // The order of the list is kept and not sorted by the pairs, so "2、1" is displayed as
    // "two、one".
    EXPECT_EQ(control->SetBindingValue("2、1", nullptr), 0);
    EXPECT_EQ(Display(control.Get()), "two、one");
    EXPECT_EQ(control->SetDisplayText("two"), 0);
    EXPECT_EQ(Binding(control.Get()), "2");
    // TearDown knows only the fixture's controls, so this one is detached here.
    control->DetachAllEvents();
}
