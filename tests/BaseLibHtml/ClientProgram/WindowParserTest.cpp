// The window parser on a form page: controls made from the format in creation (and Tab) order, focus
// moved by Tab with wrapping, plain elements shown and hidden by their own status, record events passed
// down to the controls and only up when they did not come from above, and the control list's rules.

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlDOM/HotKey.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"

#include <gtest/gtest.h>

using namespace ctrltest;

namespace
{
// The tests use this id in two shapes: as an entry that holds one control's id and type, and in
// the form test as a list whose children are such entries.
constexpr int kControlSection = 70001;
// SetUp ties this type to EventCountingCtrl::Create, so a format entry that carries it yields a
// counting control.
constexpr int kEventCtrlType = 9401;

// The "note" element starts with an inline display, so hiding it shows up as a change of its
// style. No element here has the id "missing", which one test relies on.
const char *const kThreeInputs = R"(<html><body>
<input type="text" id="a"><input type="text" id="b"><input type="text" id="c">
<div id="note" style="display:inline">说明</div><span id="plain">x</span>
</body></html>)";

// A plain control that counts the record events it hears, with their kinds.
class EventCountingCtrl : public CHtmlCtrl
{
public:
    static CHtmlCtrl *Create() { return new EventCountingCtrl(); }
    std::int32_t GetCtrlType() override { return kEventCtrlType; }
    // The event is noted before the base class runs, so it counts whatever the base answers, and
    // that answer is passed on unchanged.
    std::int32_t OnRecordDeleted(std::int32_t kind, CBase *source, CBase *second, CExtendData *data) override
    {
        kinds.push_back(kind);
        lastSource = source;
        return CHtmlCtrl::OnRecordDeleted(kind, source, second, data);
    }
    // Does not call the base class: the answer comes from the test alone, which sets -1 to play a
    // control that refuses. The transaction is only compared with null and not kept.
    std::int32_t OnParentParametersChanged(CBase *, CBase *, CExtendData *, CExtendData *, CExtendData *,
                                           CTransaction *transaction) override
    {
        ++parameterNotices;
        sawTransaction = transaction != nullptr;
        return answer;
    }
    // One entry per event in order of arrival, so the size is the number of events heard and the
    // values tell their kinds.
    std::vector<int> kinds;
    // Kept only to be compared with the window's address; nothing is called through it.
    CBase *lastSource = nullptr;
    int parameterNotices = 0;
    bool sawTransaction = false;
    std::int32_t answer = 0;
};

// A parent window that counts the record events that reach it.
class CountingParent : public CWindowParser
{
public:
    std::int32_t OnRecordDeleted(std::int32_t kind, CParser *source, CBase *other, CExtendData *record) override
    {
        ++heard;
        return CWindowParser::OnRecordDeleted(kind, source, other, record);
    }
    int heard = 0;
};

// An empty id or a type of 0 leaves the item out instead of storing an empty value. That is how a
// test builds an incomplete entry, which the parser has to skip.
void AddControl(CExtendData *format, const std::string &id, int type)
{
    CExtendData *item = format->AddSection(kControlSection);
    if (!id.empty())
        item->AddStringItem(DataItem::ctrlID, id.c_str());
    if (type != 0)
        item->AddInt4Item(DataItem::ctrlType, type);
}

// A plain element of the format with a status section whose letter always holds.
void AddElement(CExtendData *format, const std::string &id, char letter)
{
    CExtendData *item = format->AddSection(DataItem::ElementSection);
    item->AddStringItem(DataItem::ctrlID, id.c_str());
    item->AddSection(DataItem::StatusSection)->AddCharItem(DataItem::statusFlag, letter);
}

// SetUp leaves the window unstarted with a new format. Each test fills the format first and then
// starts the window, because the controls are made from what the format holds at that moment.
class WindowParserTest : public ControlPageTest
{
protected:
    void SetUp() override
    {
        LoadPage(kThreeInputs);
        // The type has to be registered before the window starts, since an entry of an unknown
        // type gives an error message instead of a control.
        RegisterCtrlType(kEventCtrlType, 20, &EventCountingCtrl::Create);
        format = parsertest::NewFormat("F300", "窗口");
    }
    // The format goes in first because InitParameters makes the controls from it.
    void Start()
    {
        parser->SetCtrlFormat(format.Get());
        parser->InitParameters();
    }
    // Asks the page itself, so the result is the real focus in the DOM and not the parser's own
    // record of it. With no element focused the answer is an empty string.
    std::string ActiveID()
    {
        return ToSystem(page.Run(QStringLiteral("document.activeElement ? document.activeElement.id : ''")).toString());
    }
    // Reads the inline style and not the computed one: an element that is shown without an inline
    // display gives an empty string. The id must exist in the page, as the script reads the style
    // straight from the element it finds.
    std::string Display(const char *id)
    {
        return ToSystem(
            page.Run(QStringLiteral("document.getElementById('%1').style.display").arg(QLatin1String(id))).toString());
    }
    RefPtr<CExtendDataSection> format;
};
} // namespace

TEST_F(WindowParserTest, ControlsComeFromTheFormatInOrderAndItemsWithoutIdOrTypeAreSkippedSilently)
{
    AddControl(format.Get(), "a", 20);
    // Of the five entries the second has no id and the third no type, so a, b and c remain. The
    // incomplete entry for b does not stand in the way of the complete one after it.
    AddControl(format.Get(), "", 20);
    AddControl(format.Get(), "b", 0);
    AddControl(format.Get(), "b", 20);
    AddControl(format.Get(), "c", 20);
    Start();
    ASSERT_EQ(parser->GetControlCount(), 3);
    EXPECT_EQ(parser->GetControlAt(0)->GetCtrlID(), "a");
    EXPECT_EQ(parser->GetControlAt(2)->GetCtrlID(), "c");
    // Index 3 is one past the last of three controls and gives null, with no error message left
    // behind.
    EXPECT_EQ(parser->GetControlAt(3), nullptr);
    EXPECT_EQ(parser->GetErrorMessage(), "");
    // A second start-up keeps the controls it has.
    parser->InitParameters();
    EXPECT_EQ(parser->GetControlCount(), 3);
    // The id is compared without regard to letter case, so "B" finds the control at index 1. An
    // empty id finds nothing.
    EXPECT_EQ(parser->FindHtmlCtrl("B", 1), parser->GetControlAt(1));
    EXPECT_EQ(parser->FindHtmlCtrl("", 1), nullptr);
}

TEST_F(WindowParserTest, AControlOfAnUnknownTypeLeavesItsMessageAndTheNextOneIsMade)
{
    AddControl(format.Get(), "a", 4711);
    AddControl(format.Get(), "b", 20);
    Start();
    // The failed entry takes up no place in the list: b comes second in the format but gets index
    // 0.
    ASSERT_EQ(parser->GetControlCount(), 1);
    EXPECT_EQ(parser->GetControlAt(0)->GetCtrlID(), "b");
    // The message names both the id and the type, and making b successfully afterwards does not
    // clear it.
    EXPECT_EQ(parser->GetErrorMessage(), "控件 a 使用了未定义的控件类型 4711");
}

TEST_F(WindowParserTest, TabMovesTheFocusToTheNextControlAndWrapsFromTheLast)
{
    for (const char *id : {"a", "b", "c"})
        AddControl(format.Get(), id, 20);
    Start();
    // The focus is set by script, so the window has to notice it through the page. This is checked
    // before the moves because the next control is counted from the active one.
    page.Run(QStringLiteral("document.getElementById('b').focus()"));
    ASSERT_EQ(ActiveID(), "b");
    ASSERT_NE(parser->GetActiveControl(), nullptr);
    EXPECT_EQ(parser->GetActiveControl()->GetCtrlID(), "b");
    const RefPtr<CExtendDataSection> call = parsertest::CallRecord({});
    // From b at index 1 the focus goes to c at 2, wraps to a at 0 and comes back to b at 1.
    for (const char *expected : {"c", "a", "b"})
    {
        // The odd spelling is deliberate input: method names are matched without regard to letter
        // case.
        EXPECT_EQ(parser->InvokeMethod(parser.Get(), "tabNEXTctrl", call.Get(), nullptr, nullptr, 0, nullptr), 0);
        EXPECT_EQ(ActiveID(), expected);
    }
}

TEST_F(WindowParserTest, WithOneControlTakingTheFocusTabStaysOnIt)
{
    AddControl(format.Get(), "a", 20);
    Start();
    page.Run(QStringLiteral("document.getElementById('a').focus()"));
    // With one control in the list the step after index 0 wraps to index 0, so the control is its
    // own successor.
    EXPECT_EQ(parser->GetNextTabCtrl(), parser->GetControlAt(0));
    // Removing an id that is not in the list changes nothing, while "A" below removes the control
    // a, as letter case does not count.
    parser->RemoveControl("nothing");
    EXPECT_EQ(parser->GetControlCount(), 1);
    parser->RemoveControl("A");
    EXPECT_EQ(parser->GetNextTabCtrl(), nullptr);
    const RefPtr<CExtendDataSection> call = parsertest::CallRecord({});
    // With an empty list there is no next control, yet the method still answers 0: Tab in a window
    // without controls is not an error.
    EXPECT_EQ(parser->InvokeMethod(parser.Get(), "TabNextCtrl", call.Get(), nullptr, nullptr, 0, nullptr), 0);
}

TEST_F(WindowParserTest, PlainElementsFollowTheirOwnStatusNotTheLetterTheWindowIsGiven)
{
    AddElement(format.Get(), "note", 'H');
    AddElement(format.Get(), "plain", 'V');
    // No element of the page has this id, and the status call below still answers 0.
    AddElement(format.Get(), "missing", 'H');
    Start();
    // This element has no inline display at first. Hiding it by hand makes the effect of 'V'
    // visible, as "none" has to turn into "inline".
    page.Run(QStringLiteral("document.getElementById('plain').style.display='none'"));
    EXPECT_EQ(parser->SetStatusFlag('W'), 0);
    // The window keeps the 'W' it was given, while the two elements follow the 'H' and 'V' of
    // their own status sections.
    EXPECT_EQ(parser->GetStatusFlag(), 'W');
    EXPECT_EQ(Display("note"), "none");
    EXPECT_EQ(Display("plain"), "inline");
}

TEST_F(WindowParserTest, StatusSectionsHoldFromTheStartAndAfterOutputsGoToTheParent)
{
    AddElement(format.Get(), "note", 'H');
    parser->SetCtrlFormat(format.Get());
    // No status letter is set in this test, so the hiding checked next comes from starting the
    // window alone.
    parser->Initialize();
    EXPECT_EQ(Display("note"), "none");
    // Shown again by hand, so the last check can pass only if the notification evaluates the
    // status sections once more.
    page.Run(QStringLiteral("document.getElementById('note').style.display='inline'"));
    const RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
    EXPECT_EQ(
        parser->NotifyParentOfOutputs(parser.Get(), parser.Get(), nullptr, nullptr, nullptr, transaction.Get(), 1), 0);
    EXPECT_EQ(Display("note"), "none");
}

TEST_F(WindowParserTest, AnEventFromTheParentReachesTheControlsButIsNotSentBackUp)
{
    AddControl(format.Get(), "a", kEventCtrlType);
    AddControl(format.Get(), "b", kEventCtrlType);
    Start();
    const RefPtr<CountingParent> parent = MakeRef<CountingParent>();
    // The parent is a local of this test while the parser belongs to the fixture and lives longer,
    // so the link is taken away again at the end.
    parser->SetParentParser(parent.Get());
    auto *first = dynamic_cast<EventCountingCtrl *>(parser->GetControlAt(0));
    auto *second = dynamic_cast<EventCountingCtrl *>(parser->GetControlAt(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const RefPtr<CExtendDataSection> record = NewSection(DataItem::RootSection);

    // The event is handed down but not back to the parent, which keeps it from circling between
    // the two windows.
    EXPECT_EQ(parser->OnRecordDeleted(CPageParser::kChangeFromParent, parent.Get(), parent.Get(), record.Get()), 0);
    EXPECT_EQ(parent->heard, 0);
    EXPECT_EQ(first->kinds, std::vector<int>{3});
    EXPECT_EQ(second->kinds, std::vector<int>{3});
    // The controls see their own window as the source, not the parent that the event came from.
    EXPECT_EQ(first->lastSource, parser.Get());

    // Raised here: up to the parent and down to the controls.
    EXPECT_EQ(parser->OnRecordDeleted(CPageParser::kChangeHere, parser.Get(), parser.Get(), record.Get()), 0);
    EXPECT_EQ(parent->heard, 1);
    // Two events so far: one from above and one raised here.
    EXPECT_EQ(first->kinds.size(), 2u);
    // Sent by the window itself with another kind: nobody hears it.
    EXPECT_EQ(parser->OnRecordDeleted(2, parser.Get(), nullptr, record.Get()), 0);
    EXPECT_EQ(parent->heard, 1);
    EXPECT_EQ(first->kinds.size(), 2u);
    parser->SetParentParser(nullptr);
}

TEST_F(WindowParserTest, AddingAControlWithAnExistingIdReplacesItInPlace)
{
    for (const char *id : {"a", "b", "c"})
        AddControl(format.Get(), id, 20);
    Start();
    // Made outside the window's list, so two controls with the id "b" exist until the new one is
    // added.
    RefPtr<CHtmlCtrl> replacement = CreateAs(ControlFormat("b", 20).Get());
    ASSERT_TRUE(replacement);
    parser->AddControl(replacement.Get());
    // Adding the same object again must neither double it nor lose it, and a null control is
    // ignored. The count stays 3, and the new control keeps index 1 between a and c.
    parser->AddControl(replacement.Get());
    parser->AddControl(nullptr);
    ASSERT_EQ(parser->GetControlCount(), 3);
    EXPECT_EQ(parser->GetControlAt(1), replacement.Get());
    EXPECT_EQ(parser->FindControl("b", 1), replacement.Get());
}

TEST_F(WindowParserTest, ControlsAreFoundByIdOrByExternalNameAsTheFlagSays)
{
    AddControl(format.Get(), "a", 20);
    AddControl(format.Get(), "b", 20);
    CExtendData *named = format->AddSection(kControlSection);
    named->AddStringItem(DataItem::ctrlID, "c");
    named->AddInt4Item(DataItem::ctrlType, 20);
    named->AddStringItem(DataItem::externalName, "书名");
    Start();
    CHtmlCtrl *third = parser->GetControlAt(2);
    ASSERT_NE(third, nullptr);
    // With flag 1 the name is a control id, matched without regard to letter case; with flag 0 it
    // is an external name. The third control has both, so each of its names is found under one
    // flag only.
    EXPECT_EQ(parser->FindControl("C", 1), third);
    EXPECT_EQ(parser->FindControl("c", 0), nullptr);
    EXPECT_EQ(parser->FindControl("书名", 0), third);
    EXPECT_EQ(parser->FindControl("书名", 1), nullptr);
    // Controls a and b have no external name, and an empty search must not take that for a match.
    EXPECT_EQ(parser->FindControl("", 0), nullptr);
}

TEST_F(WindowParserTest, RefreshKeepsTheControlsAndTheParameters)
{
    AddControl(format.Get(), "a", 20);
    parsertest::DeclareInput(format.Get(), "reader");
    Start();
    CHtmlCtrl *first = parser->GetControlAt(0);
    ASSERT_EQ(parser->SetParameterValue("reader", "张三"), 0);
    EXPECT_EQ(parser->Refresh(nullptr), 0);
    // The pointers are compared, so a new control with the same id would not pass.
    EXPECT_EQ(parser->GetControlAt(0), first);
    std::string value;
    EXPECT_EQ(parser->GetParameterValue("reader", value), 0);
    EXPECT_EQ(value, "张三");
    // The parameters were not set up a second time from their definitions.
    CExtendDataArray definitions;
    // Setting up the parameter again would add a further input section, so a single one shows that
    // Refresh left it alone.
    parser->FindParameter("reader")->CollectChildren(parseritem::InputSection, definitions);
    EXPECT_EQ(definitions.size(), 1u);
}

TEST_F(WindowParserTest, AFormMakesTheControlsListedUnderItsControlSectionAndThoseStraightInTheFormat)
{
    const RefPtr<CFormParser> form = MakeRef<CFormParser>();
    // This form is not the fixture's parser, so the test gives it the page's document and takes it
    // back at the end.
    form->SetDisplayDocument(document.Get());
    format->AddSection(DataItem::DataDictionarySection)->AddCharItem(50005, 'C');
    // This section has neither an id nor a type of its own, so it is no control itself. The form
    // makes its children a and b first and then c, which stands straight in the format.
    CExtendData *list = format->AddSection(kControlSection);
    AddControl(list, "a", 20);
    AddControl(list, "b", 20);
    AddControl(format.Get(), "c", 20);
    form->SetCtrlFormat(format.Get());
    form->InitParameters();
    ASSERT_EQ(form->GetControlCount(), 3) << form->GetErrorMessage();
    EXPECT_EQ(form->GetControlAt(0)->GetCtrlID(), "a");
    EXPECT_EQ(form->GetControlAt(1)->GetCtrlID(), "b");
    EXPECT_EQ(form->GetControlAt(2)->GetCtrlID(), "c");
    form->SetDisplayDocument(nullptr);
}

TEST_F(WindowParserTest, APopUpMenuWithoutMenuItemsIsRefused)
{
    Start();
    // The record holds one argument and no menu items, so the operation answers -1 and leaves its
    // message.
    RefPtr<CExtendDataSection> call = parsertest::CallRecord({"x"});
    EXPECT_EQ(parser->ExecSystemOperation(parser.Get(), 66001, call.Get(), nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(parser->GetErrorMessage(), "弹出菜单必须提供菜单项参数");
}

TEST_F(WindowParserTest, ParameterChangesReachEveryControlUntilOneRefuses)
{
    AddControl(format.Get(), "a", kEventCtrlType);
    AddControl(format.Get(), "b", kEventCtrlType);
    Start();
    auto *first = dynamic_cast<EventCountingCtrl *>(parser->GetControlAt(0));
    auto *second = dynamic_cast<EventCountingCtrl *>(parser->GetControlAt(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
    EXPECT_EQ(
        parser->NotifyParentOfOutputs(parser.Get(), parser.Get(), nullptr, nullptr, nullptr, transaction.Get(), 1), 0);
    EXPECT_EQ(first->parameterNotices, 1);
    EXPECT_EQ(second->parameterNotices, 1);
    EXPECT_TRUE(first->sawTransaction);
    // The controls are told in list order and the first refusal ends the round: a answers -1, b is
    // not asked and stays at one notice, and the caller gets the -1.
    first->answer = -1;
    EXPECT_EQ(
        parser->NotifyParentOfOutputs(parser.Get(), parser.Get(), nullptr, nullptr, nullptr, transaction.Get(), 1), -1);
    EXPECT_EQ(second->parameterNotices, 1);
    transaction->Commit();
}

TEST_F(WindowParserTest, UpdatingWithAFlagEvaluatesTheParameterExpressionsAgain)
{
    parsertest::DeclareInput(format.Get(), "source");
    parsertest::DeclareInput(format.Get(), "copy", 'D', "source");
    Start();
    // Setting "source" does not by itself recompute "copy", whose expression refers to it. The
    // value stays empty until UpdateControls is called with the flag.
    ASSERT_EQ(parser->SetParameterValue("source", "新值"), 0);
    std::string value;
    parser->GetParameterValue("copy", value);
    EXPECT_EQ(value, "");
    parser->UpdateControls(1);
    parser->GetParameterValue("copy", value);
    EXPECT_EQ(value, "新值");
}

namespace
{
// A hot key whose flow is labelled.
RefPtr<CExtendDataSection> HotKeyDefinition(const char *keys, const char *label)
{
    // The numbers in keys are positions in the key state table given to ProcessHotKeys: "17+65"
    // matches when entries 17 and 65 are marked as pressed. The label lets a test count how often
    // the flow ran.
    RefPtr<CExtendDataSection> definition = NewSection(23003);
    definition->AddStringItem(DataItem::stringData, keys);
    AddFlow(definition.Get(), label, 0);
    return definition;
}
} // namespace

TEST_F(WindowParserTest, HotKeysGoToTheActiveControlFirstThenToTheWindow)
{
    CExtendData *first = format->AddSection(kControlSection);
    first->AddStringItem(DataItem::ctrlID, "a");
    first->AddInt4Item(DataItem::ctrlType, 20);
    // This key is part of the control's own format, while the window's key is added by hand after
    // the start.
    first->AddChild(HotKeyDefinition("17+65", "controlKey").Get());
    AddControl(format.Get(), "b", 20);
    Start();
    const RefPtr<CHotKey> windowKey = AdoptRef(new CHotKey(parser.Get(), HotKeyDefinition("17+66", "windowKey").Get()));
    parser->AddHotKey(windowKey.Get());
    unsigned char controlKeys[256] = {};
    controlKeys[17] = controlKeys[65] = 0x80;
    unsigned char windowKeys[256] = {};
    windowKeys[17] = windowKeys[66] = 0x80;

    page.Run(QStringLiteral("document.getElementById('a').focus()"));
    EXPECT_EQ(parser->ProcessHotKeys(controlKeys), 1);
    EXPECT_EQ(Count("controlKey"), 1);
    page.Run(QStringLiteral("document.getElementById('b').focus()"));
    // With b active, neither b nor the window knows this combination, so the answer is 0. The key
    // of a is not tried while a is inactive, and its count stays 1.
    EXPECT_EQ(parser->ProcessHotKeys(controlKeys), 0);
    EXPECT_EQ(Count("controlKey"), 1);
    // The active control b has no hot key, so the combination goes on to the window, and 1 says
    // that it was handled.
    EXPECT_EQ(parser->ProcessHotKeys(windowKeys), 1);
    EXPECT_EQ(Count("windowKey"), 1);
}
