// Control types and the factory, and the edit and button controls driven by real keys and clicks on an
// offscreen view of the form.

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HtmlCtrl/HtmlButtonCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlCtrl/HtmlEditCtrl.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/support/HtmlTestPage.h"

#include <QTest>
#include <QWebView>

#include <gtest/gtest.h>

#include <memory>

using namespace ctrltest;

namespace
{
// Tells which of the two makers ran last. Both return null, so their results could not tell them
// apart.
int g_made = 0;
CHtmlCtrl *MakeFirst()
{
    g_made = 1;
    return nullptr;
}
CHtmlCtrl *MakeSecond()
{
    g_made = 2;
    return nullptr;
}
} // namespace

TEST(CtrlTypeTest, KindsFollowRegisteredParentsOnly)
{
    // Three types name 50160, which is registered before them. 230 and 50 name the parents 210 and
    // 5, which this list does not register, and 63 has no parent.
    for (const auto &[type, parent] : std::vector<std::pair<int, int>>{
             {50160, -1}, {50161, 50160}, {50162, 50160}, {50163, 50160}, {230, 210}, {50, 5}, {63, -1}})
        RegisterCtrlType(type, parent, nullptr);
    // A kind check answers 0 for yes and -1 for no, and it looks upwards only: 50163 is of kind
    // 50160, but 50160 is not of kind 50163. A type is of its own kind even when this test never
    // registered it, as 777 shows. Naming an unregistered parent is not enough, so 230 is not of
    // kind 210.
    const struct
    {
        int type;
        int ancestor;
        int kind;
    } cases[] = {{50163, 50160, 0}, {50160, 50163, -1}, {230, 210, -1}, {50, 5, -1},
                 {777, 777, 0},     {50161, 50161, 0},  {50162, 63, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(IsCtrlTypeKindOf(c.type, c.ancestor), c.kind) << c.type << " of " << c.ancestor;

    // 63 already has a record from the list above, made without a maker. Registering it again must
    // update that record and not add another, so that a pointer kept from an earlier registration
    // stays good.
    const CHtmlCtrlTypeRecord *first = RegisterCtrlType(63, -1, &MakeFirst);
    const CHtmlCtrlTypeRecord *second = RegisterCtrlType(63, -1, &MakeSecond);
    EXPECT_EQ(first, second);
    EXPECT_EQ(FindCtrlTypeRecord(63), first);
    // Called only for its mark in g_made. 2 shows that the maker registered last has replaced the
    // earlier ones.
    FindCtrlTypeRecord(63)->creator();
    EXPECT_EQ(g_made, 2);
    EXPECT_EQ(first->type, 63);
}

namespace
{
// Brings nothing but its type number. RegisterCtrlClass gets the type from kCtrlType and supplies
// the maker itself, so the test passes just the parent.
class ProbeCtrl : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 50170;
};
} // namespace

TEST(CtrlTypeTest, AClassRegistersItsOwnTypeBelowTheParentWithItsOwnMaker)
{
    // A null record reads as -1, the same number that stands for "no parent" in a registration.
    EXPECT_EQ(RegisteredCtrlType(nullptr), -1);
    // The parent has to be registered for the kind check below to answer 0.
    RegisterCtrlType(50169, -1, nullptr);
    const CHtmlCtrlTypeRecord *record = RegisterCtrlClass<ProbeCtrl>(50169);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(RegisteredCtrlType(record), ProbeCtrl::kCtrlType);
    EXPECT_EQ(FindCtrlTypeRecord(ProbeCtrl::kCtrlType), record);
    EXPECT_EQ(IsCtrlTypeKindOf(ProbeCtrl::kCtrlType, 50169), 0);
    // Compares the maker's address and makes no control. A maker belonging to another class would
    // fail here even if the type number were right.
    EXPECT_EQ(record->creator, &NewCtrlOfClass<ProbeCtrl>);
}

namespace
{
// The off button is disabled by the page itself, not by its control format. The elsewhere block is
// there to be clicked, so that the input loses the focus. The fixed sizes keep the elements far
// enough apart for clicks on their centres.
const char *const kFormPage = R"(<html><body style="margin:20px">
<input type="text" id="name" value="张三" style="width:200px"><br><br>
<button id="save" style="width:120px;height:30px">保存</button>
<button id="off" disabled style="width:120px;height:30px">停用</button>
<div id="elsewhere" style="width:300px;height:40px">别处</div>
</body></html>)";

class CtrlFactoryTest : public ControlPageTest
{
protected:
    void SetUp() override
    {
        LoadPage(kFormPage);
    }
    // Folds the outcomes into one text to compare: "made", "null", or the text of the CThrow.
    // CreateAs would not do here, because it turns a throw into a test failure. The control made
    // is released again on return.
    std::string FailureOf(CExtendData *format)
    {
        try
        {
            RefPtr<CHtmlCtrl> control = AdoptRef(CreateCtrlFromFormat(format, parser.Get()));
            return control ? "made" : "null";
        }
        catch (const CThrow &failure)
        {
            return failure.GetErrorText();
        }
    }
    RefPtr<CHtmlCtrl> Create(CExtendData *format) { return CreateAs(format); }
    // Shows the page in a view, so that keys and clicks reach it as a user's would.
    void Show() { ShowPage(QRect(0, 0, 800, 400)); }
    // The box is measured from the top left of the visible page, which is where the view's mouse
    // positions start too. For example, elsewhere begins at the 20px margin and is 300 wide, so
    // its centre is at x = 20 + 150 = 170.
    QPoint CenterOf(const char *id)
    {
        const QVariantList box =
            page.Run(QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                                    "return [r.left+r.width/2, r.top+r.height/2];})()")
                         .arg(QLatin1String(id)))
                .toList();
        return QPoint(box.value(0).toInt(), box.value(1).toInt());
    }
    // Needs Show() first, since there is no view until then.
    void Click(const char *id) { QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, CenterOf(id)); }
};
} // namespace

TEST_F(CtrlFactoryTest, FormatsThatCannotMakeAControlSayWhy)
{
    RefPtr<CExtendDataSection> noID = NewSection(25015);
    noID->AddInt4Item(DataItem::ctrlType, 40);
    RefPtr<CExtendDataSection> noType = NewSection(25015);
    noType->AddStringItem(DataItem::ctrlID, "name");
    // Apart from the last, each format has one thing wrong. The type 210 is put on an element that
    // exists, and the id ghost is given the type 40, which the last case shows to be usable, so
    // each message can only come from its own check.
    const struct
    {
        const char *name;
        RefPtr<CExtendDataSection> format;
        const char *failure;
    } cases[] = {
        {"no id", noID, "控件格式中没有提供控件ID"},
        {"no type", noType, "控件格式中没有提供控件类型"},
        {"unregistered type", ControlFormat("name", 210), "控件 name 使用了未定义的控件类型 210"},
        {"no element", ControlFormat("ghost", 40), "显示格式中未定义控件 ghost 或者使用的元素不正确"},
        {"made", ControlFormat("name", 40), "made"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FailureOf(c.format.Get()), c.failure) << c.name;
    // A null format is answered like one without an id, with a message the caller can show.
    EXPECT_EQ(FailureOf(nullptr), "控件格式中没有提供控件ID");
}

TEST_F(CtrlFactoryTest, AControlOnAnElementItCannotTakeIsStillMadeAndCreated)
{
    // Never bound to an element of the page. A format naming a missing element throws, but this
    // way of creating still gives a control, with an empty id and a format of its own that holds
    // the type.
    CHtmlElement unbound;
    RefPtr<CHtmlCtrl> loose = AdoptRef(CreateCtrlOnElement(unbound, 45, parser.Get()));
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->GetCtrlID(), "");
    EXPECT_EQ(loose->GetCtrlFormat()->GetString(DataItem::ctrlID), "");
    // Starts at 0, so that 45 can only have come from the format.
    int type = 0;
    EXPECT_EQ(loose->GetCtrlFormat()->GetInt(DataItem::ctrlType, type, 0), 0);
    EXPECT_EQ(type, 45);
    EXPECT_EQ(loose->GetParser(), parser.Get());
    EXPECT_EQ(loose->CheckCtrlType(45), 0);
    loose->DetachAllEvents();
    // With an element of the page, the id is taken from the element, and the control and its new
    // format both carry it.
    CHtmlElement save;
    ASSERT_EQ(document->GetElementByID("save", save), 0);
    RefPtr<CHtmlCtrl> button = AdoptRef(CreateCtrlOnElement(save, 45, parser.Get()));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->GetCtrlID(), "save");
    EXPECT_EQ(button->GetCtrlFormat()->GetString(DataItem::ctrlID), "save");
    EXPECT_EQ(button->CheckCtrlType(45), 0);
    button->DetachAllEvents();
}

TEST_F(CtrlFactoryTest, TheEditTakesThePagesValueAndCommitsTypedTextOnBlur)
{
    RefPtr<CExtendDataSection> format = ControlFormat("name", CHtmlEditCtrl::kCtrlType);
    OnEvent(format.Get(), "onBindingValueChanged", 0);
    RefPtr<CHtmlCtrl> edit = Create(format.Get());
    ASSERT_TRUE(edit);
    // The control starts with the text already in the page, and taking it over is not a change: no
    // flow runs.
    std::string display;
    edit->GetDisplayValue(display);
    EXPECT_EQ(display, "张三");
    EXPECT_TRUE(g_ranFlows.empty());

    Show();
    Click("name");
    // The click may leave the caret anywhere in the text. Moving it to the end makes the typed
    // letters land after the old value.
    page.Run(
        QStringLiteral("var e=document.getElementById('name'); e.setSelectionRange(e.value.length, e.value.length)"));
    QTest::keyClicks(view.get(), QStringLiteral("ab"));
    // Nothing is committed while typing.
    EXPECT_TRUE(g_ranFlows.empty());
    // Takes the focus from the input, and this is what commits the typed text: one flow run and
    // one notice to the parser.
    Click("elsewhere");
    EXPECT_EQ(Count("onBindingValueChanged"), 1);
    edit->GetDisplayValue(display);
    EXPECT_EQ(display, "张三ab");
    std::string binding;
    edit->GetBindingValue(binding);
    EXPECT_EQ(binding, "张三ab");
    EXPECT_EQ(parser->notices.size(), 1u);

    // Leaving the field again without a change runs nothing.
    Click("name");
    Click("elsewhere");
    EXPECT_EQ(Count("onBindingValueChanged"), 1);
    edit->DetachAllEvents();
}

TEST_F(CtrlFactoryTest, ReadOnlyEditIsDisabledAndReadOnlyUntilWritable)
{
    RefPtr<CHtmlCtrl> edit = Create(ControlFormat("name", CHtmlEditCtrl::kCtrlType).Get());
    ASSERT_TRUE(edit);
    // Reads both properties in one text, so a status that set only one of them would show.
    const auto state = [&] {
        return page.Run(QStringLiteral("var e=document.getElementById('name'); e.disabled+','+e.readOnly")).toString();
    };
    EXPECT_EQ(edit->SetStatusFlag('R'), 0);
    EXPECT_EQ(state(), QStringLiteral("true,true"));
    EXPECT_EQ(edit->SetStatusFlag('W'), 0);
    EXPECT_EQ(state(), QStringLiteral("false,false"));
    edit->DetachAllEvents();
}

TEST_F(CtrlFactoryTest, AClickedButtonRunsItsFlowsAndADisabledOneNothing)
{
    RefPtr<CExtendDataSection> enabled = ControlFormat("save", CHtmlButtonCtrl::kCtrlType);
    OnMessage(enabled.Get(), 51501, 0);
    OnEvent(enabled.Get(), "onclick", 0);
    RefPtr<CExtendDataSection> disabled = ControlFormat("off", CHtmlButtonCtrl::kCtrlType);
    // Labels of its own, so that a run of the disabled button's flows could not pass for one of
    // the other button's.
    OnMessage(disabled.Get(), 51501, 0, "off-51501");
    OnEvent(disabled.Get(), "onclick", 0, "off-onclick");
    RefPtr<CHtmlCtrl> save = Create(enabled.Get());
    RefPtr<CHtmlCtrl> off = Create(disabled.Get());
    ASSERT_TRUE(save);
    ASSERT_TRUE(off);
    Show();
    Click("save");
    // One click runs both flows, the numbered message before the named event.
    EXPECT_EQ(g_ranFlows, (std::vector<std::string>{"51501", "onclick"}));
    g_ranFlows.clear();
    // Tries both ways in, a mouse click in the view and a click made by script.
    Click("off");
    page.Run(QStringLiteral("document.getElementById('off').click()"));
    EXPECT_TRUE(g_ranFlows.empty());
    // The controls are local to the test while the page lives until the fixture ends, so they let
    // go of their elements here.
    save->DetachAllEvents();
    off->DetachAllEvents();
    // Detached: a click reaches no flow.
    Click("save");
    EXPECT_TRUE(g_ranFlows.empty());
}
