// The control base on a form page: values through the show switch, refusable changes, rollback, status
// letters, flows of events and messages, hot keys and the user's saved default value.

#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "BaseLib/HtmlCtrl/HtmlEditCtrl.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "Platform/StandardFolders.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/support/HtmlCallRecord.h"
#include "tests/support/HtmlTestPage.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ctrltest;

namespace
{
// The input is read back through its value and the div through its content. The div carries an
// explicit inline display so that a test can tell a restored style from an emptied one.
const char *const kFormPage = R"(<html><body>
<input type="text" id="dept">
<div id="note" style="display:inline">x</div>
</body></html>)";

class HtmlCtrlTest : public ControlPageTest
{
protected:
    void SetUp() override
    {
        // The page is loaded first, then the parser gets a page format whose ID, F100, later turns
        // up as a folder of the saved-default path and as a part of the setup key.
        LoadPage(kFormPage);
        RefPtr<CExtendDataSection> pageFormat = NewSection(DataItem::CtrlFormatSection);
        pageFormat->AddStringItem(DataItem::formatID, "F100");
        parser->SetCtrlFormat(pageFormat.Get());
    }
    // A plain control (type 20) made by the factory from the format.
    RefPtr<CHtmlCtrl> Create(CExtendData *format) { return CreateAs(format); }
    // Reads the live page, not the control, so a test notices when the two disagree. For elements
    // other than inputs it answers innerHTML, in which characters such as & come back escaped.
    std::string Shown(const char *id)
    {
        return ToSystem(page.Run(QStringLiteral("(function(){var e=document.getElementById('%1');"
                                                "return e.tagName=='INPUT'?e.value:e.innerHTML;})()")
                                     .arg(QLatin1String(id)))
                            .toString());
    }
    // The getter's status is dropped; the text starts empty, so a getter that writes nothing reads
    // as an empty value.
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
};

// The show switch of the department control: stored codes to names.
RefPtr<CExtendDataSection> DeptFormat()
{
    // Each call builds a new section, so a test can add flows or defaults to its own format
    // without touching that of another control.
    RefPtr<CExtendDataSection> format = ControlFormat("dept", 20);
    AddShowSwitch(format.Get(), {{"1", "one"}, {"2", "two"}, {"3", "three"}});
    return format;
}
} // namespace

// The separator 、 splits the stored value, and each part goes through the show switch on its own:
// 1 becomes one, 2 becomes two, and the parts are joined again with the same separator.
TEST_F(HtmlCtrlTest, AListValueIsShownEntryByEntryAndThePageIsTold)
{
    RefPtr<CHtmlCtrl> control = Create(DeptFormat().Get());
    ASSERT_TRUE(control);
    EXPECT_EQ(control->SetBindingValue("1、2", nullptr), 0);
    EXPECT_EQ(Binding(control.Get()), "1、2");
    EXPECT_EQ(Display(control.Get()), "one、two");
    EXPECT_EQ(Shown("dept"), "one、two");
    // One change gives one notice naming both properties, not one notice for each.
    ASSERT_EQ(parser->notices.size(), 1u);
    EXPECT_EQ(parser->notices[0], "dept.bindingValue,dept.displayValue");
    EXPECT_EQ(parser->lastKind, 50);
    EXPECT_EQ(parser->lastOther, control.Get());
    // The same value through the script property, under either of its names and in any letter case.
    EXPECT_EQ(control->SetProperty("绑定值", "3", 0), 0);
    // The value was set under the Chinese name and is read under the English one in capitals. The
    // display text has followed from the new code: 3 is shown as three.
    std::string read;
    EXPECT_EQ(control->GetProperty("BINDINGVALUE", read), 0);
    EXPECT_EQ(read, "3");
    EXPECT_EQ(control->GetProperty("显示值", read), 0);
    EXPECT_EQ(read, "three");
}

// The three cases refuse by different routes: an event flow, a message flow and a C++ handler.
// Both setters are then tried on the same control, and neither may leave a trace in the texts, the
// page, the notices or the changed flow.
TEST_F(HtmlCtrlTest, RefusedChangesKeepBothTextsAndSayWhoRefused)
{
    struct Case
    {
        const char *name;
        int message;       // message number refusing, 0 for none
        const char *event; // event refusing, empty for none
        bool handler;      // a message handler refuses
        int bindingResult; // SetBindingValue answers
        int displayResult; // SetDisplayValue answers
    } cases[] = {
        // A flow's refusal is told to the binding setter's caller as 0.
        {"changing event", 0, "onBindingValueChanging", false, 0, -1},
        {"changing message", 50051, "", false, 0, -1},
        {"message handler", 0, "", true, -1, -1},
    };
    // The handler is a member function, so the object that refuses has to be a CBase whose member
    // pointer can be cast to the control's handler type.
    struct Refuser : CBase
    {
        std::int32_t Refuse(CBase *, CExtendData *) { return Failure; }
    };
    RefPtr<Refuser> refuser = MakeRef<Refuser>();
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new format and control for each case keep the flows of one case from refusing in the
        // next.
        RefPtr<CExtendDataSection> format = DeptFormat();
        if (c.message != 0)
            OnMessage(format.Get(), c.message, -1);
        if (*c.event != '\0')
            OnEvent(format.Get(), c.event, -1);
        // This flow answers 0 and refuses nothing. It is there to be counted: it may not run once
        // a change has been refused.
        OnEvent(format.Get(), "onBindingValueChanged", 0);
        RefPtr<CHtmlCtrl> control = Create(format.Get());
        ASSERT_TRUE(control);
        // The refusing flow is already attached here, yet the value must be 1 afterwards:
        // SetBindingText gets the starting text in without asking the flows, which SetBindingValue
        // does ask.
        control->SetBindingText("1");
        // The cast drops the Refuser type from the member pointer, so the object passed beside it
        // must really be a Refuser for the call to be valid.
        if (c.handler)
            control->AddMessageHandler(refuser.Get(), CHtmlCtrl::kValueChangingMessage,
                                       static_cast<CHtmlCtrl::MessageHandler>(&Refuser::Refuse));
        // Whatever creation and the starting value caused is forgotten, so the checks below count
        // the two setters alone.
        parser->notices.clear();
        g_ranFlows.clear();
        EXPECT_EQ(control->SetBindingValue("2", nullptr), c.bindingResult);
        EXPECT_EQ(control->SetDisplayValue("three", nullptr), c.displayResult);
        EXPECT_EQ(Binding(control.Get()), "1");
        EXPECT_EQ(Display(control.Get()), "one");
        EXPECT_EQ(Shown("dept"), "one");
        EXPECT_TRUE(parser->notices.empty());
        EXPECT_EQ(Count("onBindingValueChanged"), 0);
    }
}

TEST_F(HtmlCtrlTest, ARollbackRestoresBothTextsAndTheElement)
{
    RefPtr<CHtmlCtrl> control = Create(DeptFormat().Get());
    ASSERT_TRUE(control);
    control->SetBindingText("1");
    // The page refuses the change, so the caller's transaction is not committed and is rolled back.
    parser->answer = -1;
    RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
    // The new texts are in place as soon as the setter returns, before the transaction is settled.
    // That is why the display reads two、three here and only the rollback brings back one, in the
    // control and in the element.
    control->SetBindingValue("2、3", transaction.Get());
    EXPECT_EQ(Display(control.Get()), "two、three");
    transaction->Rollback();
    EXPECT_EQ(Binding(control.Get()), "1");
    EXPECT_EQ(Display(control.Get()), "one");
    EXPECT_EQ(Shown("dept"), "one");
}

// The format has no show switch, so a stored text serves as binding and display value alike.
// Passing no transaction leaves it to the setter to keep or undo its own change.
TEST_F(HtmlCtrlTest, ADisplayChangeWhoseChangingFlowAnswersOtherThanZeroOrOneStoresOnlyTheBindingValue)
{
    struct Case
    {
        int changing;
        int changed;
        const char *binding; // an uncommitted change goes with its transaction
        const char *display;
        // In the first row the changing flow answers 5: the binding value becomes abc, the display
        // stays old and one notice goes out. Answers of 0 or 1 store both texts. In the last two
        // rows the changed flow answers 3 or 7, so both texts return to old and no notice is sent.
        std::size_t notices;
    } cases[] = {{5, 0, "abc", "old", 1}, {1, 0, "abc", "abc", 1}, {0, 1, "abc", "abc", 1},
                 {2, 3, "old", "old", 0}, {0, 7, "old", "old", 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.changing);
        RefPtr<CExtendDataSection> format = ControlFormat("dept", 20);
        OnEvent(format.Get(), "onBindingValueChanging", c.changing);
        OnEvent(format.Get(), "onBindingValueChanged", c.changed);
        RefPtr<CHtmlCtrl> control = Create(format.Get());
        ASSERT_TRUE(control);
        // Without a switch this fills the binding text too, which is why the undone rows expect
        // old in both.
        control->SetDisplayText("old");
        parser->notices.clear();
        // The setter hands the changed flow's answer to its caller, even when that answer has
        // undone the change.
        EXPECT_EQ(control->SetDisplayValue("abc", nullptr), c.changed);
        EXPECT_EQ(Binding(control.Get()), c.binding);
        EXPECT_EQ(Display(control.Get()), c.display);
        EXPECT_EQ(parser->notices.size(), c.notices);
    }
}

TEST_F(HtmlCtrlTest, SetFocusFirstTakesWhatWasTypedIntoTheActiveControl)
{
    ShowPage(QRect(0, 0, 300, 200));
    RefPtr<CHtmlCtrl> dept = Create(ControlFormat("dept", CHtmlEditCtrl::kCtrlType).Get());
    RefPtr<CHtmlCtrl> note = Create(ControlFormat("note", 20).Get());
    ASSERT_TRUE(dept && note);
    // Both controls are registered with the parser, which is asked below to name the control that
    // has the focus.
    parser->AddControl(dept.Get());
    parser->AddControl(note.Get());
    // Typed by script, so no browser event tells the edit control.
    page.Run(QStringLiteral("var d = document.getElementById('dept'); d.focus(); d.value = 'typed';"));
    // A precondition: unless dept is the active control, the last check would say nothing about
    // the typed text being taken over.
    ASSERT_EQ(parser->GetActiveControl(), dept.Get());
    testsupport::CallRecord call;
    // The call goes to note, but its effect is checked on dept: the control losing the focus must
    // take in its element's text first.
    EXPECT_EQ(note->InvokeMethod(nullptr, "SetFocus", call.Get(), nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(Display(dept.Get()), "typed");
}

TEST_F(HtmlCtrlTest, MoveCursorToEndPutsTheCaretAfterTheTextOfTheInputInsideTheElement)
{
    ShowPage(QRect(0, 0, 300, 200));
    // The checkbox comes first in the element and has no text to put a caret in, so the method
    // must pass over it to reach the text input.
    page.Run(QStringLiteral("document.getElementById('note').innerHTML = "
                            "'<input type=\"checkbox\" id=\"c\"><input type=\"text\" id=\"t\" value=\"hello\">';"));
    RefPtr<CHtmlCtrl> note = Create(ControlFormat("note", 20).Get());
    ASSERT_TRUE(note);
    testsupport::CallRecord call;
    EXPECT_EQ(note->InvokeMethod(nullptr, "MoveCursorToEnd", call.Get(), nullptr, nullptr, 0, nullptr), 0);
    // The text hello has five characters, so a caret after it, with nothing selected, has both
    // selection ends at 5.
    EXPECT_EQ(page.Run(QStringLiteral("var t = document.getElementById('t');"
                                      "[document.activeElement.id, t.selectionStart, t.selectionEnd].join(',')"))
                  .toString(),
              QStringLiteral("t,5,5"));
}

TEST_F(HtmlCtrlTest, AFlowThatThrowsIsAFailureNotASuccess)
{
    RefPtr<CExtendDataSection> format = ControlFormat("dept", 20);
    // The flow is set up to answer 0 but throws, so the -1 below can come only from the exception.
    // Its text becomes the control's error message.
    OnEvent(format.Get(), "onBindingValueChanging", 0, "throw");
    RefPtr<CHtmlCtrl> control = Create(format.Get());
    ASSERT_TRUE(control);
    EXPECT_EQ(control->FireEvent("ONBINDINGVALUECHANGING"), -1);
    EXPECT_EQ(control->GetErrorMessage(), "流程中断");
    // A refusal: the value stays, and the flow's refusal is no failure of the setter's caller.
    EXPECT_EQ(control->SetBindingValue("x", nullptr), 0);
    EXPECT_EQ(Binding(control.Get()), "");
}

TEST_F(HtmlCtrlTest, CreationRunsTheCreateFlowsAndTakesTheDefaultValue)
{
    RefPtr<CExtendDataSection> format = DeptFormat();
    // The default is a stored code, not a name: 2 goes through the show switch and the page shows
    // two.
    format->AddSection(DataItem::ClientSection)->AddStringItem(DataItem::defaultValue, "2");
    format->AddStringItem(DataItem::externalName, "部门");
    OnMessage(format.Get(), 50050, 0);
    OnEvent(format.Get(), "OnCreate", 0);
    OnEvent(format.Get(), "onBindingValueChanged", 0);
    RefPtr<CHtmlCtrl> control = Create(format.Get());
    ASSERT_TRUE(control);
    // The message flow runs before the event flow. The changed flow is attached but absent from
    // the list, because the default value is taken without running it and without a notice to the
    // page.
    EXPECT_EQ(g_ranFlows, (std::vector<std::string>{"50050", "OnCreate"}));
    EXPECT_EQ(Binding(control.Get()), "2");
    EXPECT_EQ(Shown("dept"), "two");
    EXPECT_EQ(control->GetObjectName(), "控件（dept-部门）");
    EXPECT_TRUE(parser->notices.empty());
}

TEST_F(HtmlCtrlTest, HiddenThenVisibleRestoresTheElementsOwnDisplay)
{
    RefPtr<CHtmlCtrl> control = Create(ControlFormat("note", 20).Get());
    ASSERT_TRUE(control);
    const auto display = [&] {
        return page.Run(QStringLiteral("document.getElementById('note').style.display")).toString();
    };
    // A div has no disabled property of its own, so it reads as undefined until the control sets
    // it. Comparing with true turns that into false.
    const auto disabled = [&] {
        return page.Run(QStringLiteral("document.getElementById('note').disabled===true")).toBool();
    };
    EXPECT_EQ(control->SetStatusFlag('H'), 0);
    EXPECT_EQ(display(), QStringLiteral("none"));
    // Showing again must give back the inline written in the page, not merely clear the none.
    EXPECT_EQ(control->SetStatusFlag('V'), 0);
    EXPECT_EQ(display(), QStringLiteral("inline"));
    // R disables the element and leaves its display style empty; W undoes both and the inline
    // returns.
    EXPECT_EQ(control->SetStatusFlag('R'), 0);
    EXPECT_EQ(display(), QString());
    EXPECT_TRUE(disabled());
    EXPECT_EQ(control->SetStatusFlag('W'), 0);
    EXPECT_EQ(display(), QStringLiteral("inline"));
    EXPECT_FALSE(disabled());
}

// Definitions are tried in the order they stand in the format. With only 65 down the first fails
// for want of 17 and the second runs; with both down both would match, and the first one wins.
TEST_F(HtmlCtrlTest, OnlyTheFirstHotKeyWhoseKeysAreDownRuns)
{
    RefPtr<CExtendDataSection> format = ControlFormat("dept", 20);
    // The key text also names the flow, so the list of flows that ran shows which definition was
    // chosen.
    for (const char *keys : {"17+65", "65"})
    {
        CExtendData *definition = format->AddSection(23003);
        definition->AddStringItem(DataItem::stringData, keys);
        AddFlow(definition, keys, 0);
    }
    RefPtr<CHtmlCtrl> control = Create(format.Get());
    ASSERT_TRUE(control);
    unsigned char state[256] = {};
    // A key counts as down when the high bit of its byte is set, as in a Windows keyboard state
    // array.
    state[65] = 0x80;
    EXPECT_EQ(control->ProcessHotKeys(state), 1);
    state[17] = 0x80;
    EXPECT_EQ(control->ProcessHotKeys(state), 1);
    EXPECT_EQ(g_ranFlows, (std::vector<std::string>{"65", "17+65"}));
    // With 17 alone down neither definition is complete, and the answer 0 says that nothing ran.
    state[65] = 0;
    EXPECT_EQ(control->ProcessHotKeys(state), 0);
}

TEST_F(HtmlCtrlTest, ASavedDefaultIsWhereANewControlStarts)
{
    RefPtr<CHtmlCtrl> control = Create(DeptFormat().Get());
    ASSERT_TRUE(control);
    control->SetBindingValue("3", nullptr);
    EXPECT_EQ(control->InvokeMethod(nullptr, "SaveAsDefault", nullptr, nullptr, nullptr, 0, nullptr), 0);
    // Kept apart for each server the form came from.
    const std::filesystem::path file =
        std::filesystem::path(platform::DataHome()) / "CustomForm" / "sys.test" / "F100" / "dept.xml";
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(control->GetFormSetupKey(), "SOFTWARE\\TivraSoft\\FormSetup\\sys.test\\F100\\dept");
    // The first control lets go of the element before it is released, so the second one has the
    // element to itself.
    control->DetachAllEvents();
    control.Reset();

    // Empties what the first control left in the input; the text three can then come only from the
    // saved default.
    page.Run(QStringLiteral("document.getElementById('dept').value=''"));
    RefPtr<CHtmlCtrl> again = Create(DeptFormat().Get());
    ASSERT_TRUE(again);
    EXPECT_EQ(Binding(again.Get()), "3");
    EXPECT_EQ(Shown("dept"), "three");
    // The file outlives the test, and other tests create the same control on the same page ID:
    // left behind, it would change their starting value.
    std::filesystem::remove(file);
}

TEST_F(HtmlCtrlTest, IdsThatWouldLeaveTheSettingsFolderNameNoFile)
{
    // The IDs hold a path separator of either kind, a parent step, or nothing. For each, both
    // locations answer empty and saving fails instead of writing elsewhere.
    for (const char *pageID : {"../up", "a/b", "a\\b", "", "..", "x\\..\\y"})
    {
        SCOPED_TRACE(pageID);
        RefPtr<CExtendDataSection> pageFormat = NewSection(DataItem::CtrlFormatSection);
        pageFormat->AddStringItem(DataItem::formatID, pageID);
        parser->SetCtrlFormat(pageFormat.Get());
        RefPtr<CHtmlCtrl> control = Create(DeptFormat().Get());
        ASSERT_TRUE(control);
        EXPECT_EQ(control->GetCustomSettingsPath(), "");
        EXPECT_EQ(control->GetFormSetupKey(), "");
        EXPECT_EQ(control->InvokeMethod(nullptr, "SaveAsDefault", nullptr, nullptr, nullptr, 0, nullptr), -1);
        // The next round makes another control on the same element, so this one is detached first.
        control->DetachAllEvents();
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(platform::DataHome()) / "up"));
}

TEST_F(HtmlCtrlTest, ControlDataKindsAndTypes)
{
    RefPtr<CHtmlCtrl> control = Create(DeptFormat().Get());
    ASSERT_TRUE(control);
    EXPECT_EQ(control->SetControlData(CHtmlCtrl::kBindingValueKind, "2"), 0);
    EXPECT_EQ(Display(control.Get()), "two");
    // An unknown kind is refused, and the message quotes the number, so a caller can see which
    // kind was passed.
    EXPECT_EQ(control->SetControlData(7, "2"), -1);
    EXPECT_EQ(control->GetErrorMessage(), "不认识的控件数据类型 7 ");
    RefPtr<CExtendData> item;
    EXPECT_EQ(control->GetItemData(CHtmlCtrl::kDisplayValueKind, item, nullptr), 0);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->AsText(), "two");
    EXPECT_EQ(control->CheckCtrlType(20), 0);
    EXPECT_EQ(control->CheckCtrlType(45), -1);
    // AdoptRef takes over the reference that comes with the answer, so it is released with the
    // local variable.
    RefPtr<CBase> owner = AdoptRef(control->GetObjectProperty("_parentWnd_"));
    EXPECT_EQ(owner.Get(), static_cast<CBase *>(parser.Get()));
}

TEST_F(HtmlCtrlTest, AValueShownInAnElementIsTextNotMarkup)
{
    RefPtr<CHtmlCtrl> control = Create(ControlFormat("note", 20).Get());
    ASSERT_TRUE(control);
    page.Run(QStringLiteral("window.ran=0;"));
    // Parsed as markup, this would create an image whose failed load sets window.ran to 1. Kept as
    // text, it must read back character for character.
    const std::string value = "<img src=x onerror=\"window.ran=1\">a&b";
    EXPECT_EQ(control->SetBindingValue(value, nullptr), 0);
    // Writes the display a second time, so the refresh is held to the same rule as the setter.
    EXPECT_EQ(control->UpdateDisplay(), 0);
    EXPECT_EQ(page.Run(QStringLiteral("document.getElementById('note').textContent")).toString().toStdString(), value);
    EXPECT_EQ(page.Run(QStringLiteral("document.querySelectorAll('#note img').length")).toInt(), 0);
    // An image's error event arrives later, not during the assignment, so pending events are
    // handled before the flag is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(page.Run(QStringLiteral("window.ran")).toInt(), 0);
}
