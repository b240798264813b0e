// The text area takes the user's edits and shows values set elsewhere; the step progress control writes
// its messages and keeps its done bar hidden until something is done.

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ProgressInfo.h"
#include "BaseLib/FormControls/StepProgressCtrl.h"
#include "BaseLib/FormControls/TextAreaCtrl.h"
#include "tests/BaseLibHtml/FormControls/FormCtrlTestSupport.h"

#include <QTest>
#include <QWebView>

using namespace formctrltest;

namespace
{
// Runs text area and step progress controls on one page and compares what a control reports with
// what the page's own script sees. User edits are sent as real mouse and key events to the shown
// view. For the progress control, the sizes in its progress record decide whether the bar may
// show, while the width and the messages come in through calls on the control or on the parser.
// The last tests cover how the parser gets its progress control and what remains when that control
// goes away.
const char *const kPage = R"(<html><body style="margin:20px;font-size:14px">
<textarea id="note" rows="3" cols="30">初始内容</textarea>
<textarea id="empty" rows="3" cols="30"></textarea>
<div id="notArea">不是文本框</div>
<div id="steps">
<div id="_ctrlPart_steps_StepMessage_0"></div>
<div id="_ctrlPart_steps_DetailsMessage_0"></div>
<div style="width:200px;border:1px solid #999"><div id="_ctrlPart_steps_DoneCol_0" style="background:#3875d7;height:8px"></div></div>
</div>
<div id="bare"></div>
</body></html>)";

class TextAreaAndProgressTest : public FormCtrlTest
{
protected:
    void SetUp() override
    {
        LoadFormPage(kPage);
        // The view must be on screen with a size, or the mouse click and the keys would not reach
        // the elements.
        ShowPage(QRect(100, 100, 400, 300));
    }
    // Reads the live value of the element, which follows edits, and not the text in the markup.
    QString AreaText(const char *id)
    {
        return Run(QStringLiteral("document.getElementById('%1').value").arg(QLatin1String(id))).toString();
    }
    // Reads the inline style only. The page gives the bar no inline display, so any "none" or
    // "block" seen here was written by the control.
    QString DoneBar(const char *property)
    {
        return Run(QStringLiteral("document.getElementById('_ctrlPart_steps_DoneCol_0').style.%1")
                       .arg(QLatin1String(property)))
            .toString();
    }
};
} // namespace

TEST_F(TextAreaAndProgressTest, TextAreaTakesItsTextAndTheUsersEdits)
{
    RefPtr<CHtmlTextAreaCtrl> note = Make<CHtmlTextAreaCtrl>(ctrltest::ControlFormat("note", 55).Get());
    ASSERT_TRUE(note);
    // The control took this text from the page when it was made; nothing has set a binding yet.
    EXPECT_EQ(Binding(*note), "初始内容");
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Center(QStringLiteral("#note")));
    // The click leaves the caret somewhere in the text; Ctrl+End moves it to the end, so that "ab"
    // is appended.
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(view.get(), QStringLiteral("ab"));
    // Leaving the field makes the browser fire its change event, and the typed text counts as an
    // edit from then on.
    QTest::keyClick(view.get(), Qt::Key_Tab);
    EXPECT_EQ(Binding(*note), "初始内容ab");
    // Two typed letters make one notice, since the edit is taken as a whole.
    EXPECT_EQ(parser->notices.size(), 1U);

    // Letter case alone is not an edit.
    Run(QStringLiteral("var a=document.getElementById('note'); a.value=a.value.toUpperCase();"
                       "a.dispatchEvent(new Event('change'))"));
    // The box now ends in "AB", but the binding keeps the "ab" it had.
    EXPECT_EQ(Binding(*note), "初始内容ab");

    // A text area's value gives line ends as a single line feed, so the CR LF set here reads back
    // as LF.
    note->SetBindingText("第二行\r\n第三行");
    EXPECT_EQ(ctrltest::ToSystem(AreaText("note")), "第二行\n第三行");
}

TEST_F(TextAreaAndProgressTest, AnEmptyTextAreaKeepsTheInitialValue)
{
    // The area on the page has no text, so the default value from the format becomes the binding
    // and is also written to the page.
    RefPtr<CExtendDataSection> format = ctrltest::ControlFormat("empty", 55);
    format->AddSection(DataItem::ClientSection)->AddStringItem(DataItem::defaultValue, "默认");
    RefPtr<CHtmlTextAreaCtrl> area = Make<CHtmlTextAreaCtrl>(format.Get());
    ASSERT_TRUE(area);
    EXPECT_EQ(Binding(*area), "默认");
    EXPECT_EQ(ctrltest::ToSystem(AreaText("empty")), "默认");
}

TEST_F(TextAreaAndProgressTest, ATextAreaControlOnAnotherElementLeavesItsTextAlone)
{
    RefPtr<CHtmlTextAreaCtrl> other = Make<CHtmlTextAreaCtrl>(ctrltest::ControlFormat("notArea", 55).Get());
    ASSERT_TRUE(other);
    // The value is accepted although the element is a div; only the update of the display reports
    // failure, and the div keeps its content.
    EXPECT_EQ(other->SetBindingText("新值"), 0);
    EXPECT_EQ(other->UpdateDisplay(), -1);
    EXPECT_EQ(ctrltest::ToSystem(Run(QStringLiteral("document.getElementById('notArea').innerHTML")).toString()),
              "不是文本框");
}

TEST_F(TextAreaAndProgressTest, StepProgressShowsTheDoneBarOnlyOnceSomethingIsDone)
{
    RefPtr<CHtmlStepProgressCtrl> steps = Make<CHtmlStepProgressCtrl>(ctrltest::ControlFormat("steps", 1000).Get());
    ASSERT_TRUE(steps);
    ASSERT_NE(steps->GetProgressInfo(), nullptr);
    EXPECT_EQ(DoneBar("display"), QStringLiteral("none"));
    EXPECT_EQ(steps->SetStepMessage("第一步：<b>读取书目</b>"), 0);
    EXPECT_EQ(steps->SetDetailsMessage("已读 0 条"), 0);
    // The call succeeds but the bar stays hidden, because the done size in the record is still
    // zero.
    EXPECT_EQ(steps->SetDoneWidth("30%"), 0);
    EXPECT_EQ(DoneBar("display"), QStringLiteral("none")) << "nothing done yet";

    steps->GetProgressInfo()->SetTotalSize(10);
    steps->GetProgressInfo()->SetDoneSize(3);
    // Changing the record does not by itself redraw the bar in this test; the width is set again
    // after the sizes, and now 3 of 10 are done, so the bar shows.
    EXPECT_EQ(steps->SetDoneWidth("30%"), 0);
    EXPECT_EQ(DoneBar("display"), QStringLiteral("block"));
    EXPECT_EQ(DoneBar("width"), QStringLiteral("30%"));
    EXPECT_EQ(steps->ResetDoneBar(), 0);
    EXPECT_EQ(DoneBar("display"), QStringLiteral("block")) << "a reset keeps a bar that shows work done";
    // The same reset as before, but with nothing done in the record it now hides the bar.
    steps->GetProgressInfo()->SetDoneSize(0);
    steps->ResetDoneBar();
    EXPECT_EQ(DoneBar("display"), QStringLiteral("none"));
    // The message is written as markup: the b tags take effect and are not part of the visible
    // text.
    EXPECT_EQ(ctrltest::ToSystem(
                  Run(QStringLiteral("document.getElementById('_ctrlPart_steps_StepMessage_0').innerText")).toString()),
              "第一步：读取书目");
    EXPECT_EQ(steps->InvokeMethod(nullptr, "", nullptr, nullptr, nullptr, 0, nullptr), -1);
}

TEST_F(TextAreaAndProgressTest, TheParserShowsItsProgressInItsStepProgressControl)
{
    EXPECT_EQ(parser->SetStepMessage("x"), -1) << "no control yet";
    RefPtr<CHtmlStepProgressCtrl> steps = Make<CHtmlStepProgressCtrl>(ctrltest::ControlFormat("steps", 1000).Get());
    ASSERT_TRUE(steps);
    parser->SetProgressCtrl(steps.Get());
    EXPECT_EQ(parser->GetProgressCtrl(), steps.Get());
    // Both hand out the same record, so sizes set through the parser are the ones the control
    // looks at.
    ASSERT_EQ(parser->GetProgressInfo(), steps->GetProgressInfo());

    EXPECT_EQ(parser->SetStepMessage("第二步：<b>写入借阅记录</b>"), 0);
    EXPECT_EQ(parser->SetDetailsMessage("已写 4 条"), 0);
    parser->GetProgressInfo()->SetTotalSize(8);
    parser->GetProgressInfo()->SetDoneSize(4);
    // Has the same effect as setting the width on the control: 4 of 8 are done, so the bar appears
    // with the given width.
    EXPECT_EQ(parser->SetProgressBarWidth("50%"), 0);
    EXPECT_EQ(DoneBar("display"), QStringLiteral("block"));
    EXPECT_EQ(DoneBar("width"), QStringLiteral("50%"));
    parser->GetProgressInfo()->SetDoneSize(0);
    // With the done size back at zero the update hides the bar.
    EXPECT_EQ(parser->UpdateProgressBar(0), 0);
    EXPECT_EQ(DoneBar("display"), QStringLiteral("none"));
    EXPECT_EQ(ctrltest::ToSystem(
                  Run(QStringLiteral("document.getElementById('_ctrlPart_steps_StepMessage_0').innerText")).toString()),
              "第二步：写入借阅记录");
    EXPECT_EQ(
        ctrltest::ToSystem(
            Run(QStringLiteral("document.getElementById('_ctrlPart_steps_DetailsMessage_0').innerText")).toString()),
        "已写 4 条");

    // A control that is gone is not reached.
    CProgressInfo *record = steps->GetProgressInfo();
    // The list made and the local steps both hold the control, so both have to let go before it is
    // destroyed. The record's address was taken earlier, while the control could still be asked.
    made.clear();
    steps.Reset();
    EXPECT_EQ(parser->GetProgressCtrl(), nullptr);
    EXPECT_EQ(parser->SetStepMessage("x"), -1);
    EXPECT_EQ(parser->GetProgressInfo(), record) << "the parser keeps the record it took";
}

TEST_F(TextAreaAndProgressTest, StepProgressWithoutItsPartsStillHasItsRecord)
{
    // This div has no parts for the messages or the bar, so the three calls that write to them
    // return -1, while the record does not depend on them.
    RefPtr<CHtmlStepProgressCtrl> bare = Make<CHtmlStepProgressCtrl>(ctrltest::ControlFormat("bare", 1000).Get());
    ASSERT_TRUE(bare);
    EXPECT_NE(bare->GetProgressInfo(), nullptr);
    EXPECT_EQ(bare->SetStepMessage("x"), -1);
    EXPECT_EQ(bare->SetDetailsMessage("x"), -1);
    EXPECT_EQ(bare->SetDoneWidth("10px"), -1);
}

TEST_F(TextAreaAndProgressTest, AStepProgressControlTheWindowMakesBecomesItsProgressDisplay)
{
    // Here the parser creates the control from its format, and SetProgressCtrl is not called; the
    // control is registered as the progress display on the way.
    CHtmlCtrl *made = parser->CreateControl(ctrltest::ControlFormat("steps", 1000).Get());
    ASSERT_NE(made, nullptr) << parser->GetErrorMessage();
    EXPECT_EQ(parser->GetProgressCtrl(), made);
    EXPECT_EQ(parser->SetStepMessage("第一步：读取书目"), 0);
    EXPECT_EQ(ctrltest::ToSystem(Run(QStringLiteral("document.getElementById('_ctrlPart_steps_StepMessage_0').innerHTML"))
                           .toString()),
              "第一步：读取书目");
}
