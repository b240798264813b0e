// Check box and radio group with real clicks: values "1"/"0" and positions, each change in a transaction
// of its own, the same value again changing nothing.

#include "BaseLib/FormControls/CheckBoxCtrl.h"
#include "BaseLib/FormControls/RadioGroupCtrl.h"
#include "tests/BaseLibHtml/FormControls/FormCtrlTestSupport.h"

#include <QTest>
#include <QWebView>

using namespace formctrltest;

namespace
{
// Each control under test finds its element here by id: agree is a check box itself, cell only
// contains one, and sex is the first of three radios sharing a name. The second radio starts
// checked, so the group's initial position is 1. The span that also carries the name sex, and the
// radio with an empty name, are there for the group to leave out.
const char *const kPage = R"(<html><body style="margin:20px;font-size:14px">
<div><input type="checkbox" id="agree"><label>同意</label></div>
<table><tr><td id="cell" style="padding:10px;border:1px solid #ccc"><input type="checkbox" id="inner"></td></tr></table>
<div>
<input type="radio" id="sex" name="sex" value="m"><span>男</span>
<input type="radio" name="sex" value="f" checked><span>女</span>
<input type="radio" name="sex" value="x"><span>未说明</span>
<span name="sex">不是单选</span>
</div>
<div><input type="radio" id="lonely" name=""></div>
</body></html>)";

class OptionCtrlsTest : public FormCtrlTest
{
protected:
    // The page is shown as well as loaded because the clicks are mouse events sent to positions in
    // the view, so the elements need a layout.
    void SetUp() override
    {
        LoadFormPage(kPage);
        ShowPage(QRect(100, 100, 400, 300));
    }
    // The selector is pasted between single quotes, so it must contain none. One that matches
    // nothing makes the script fail and reads as false, the same as an unchecked box.
    bool Checked(const QString &selector)
    {
        return Run(QStringLiteral("document.querySelector('%1').checked").arg(selector)).toBool();
    }
    void Click(const QString &selector)
    {
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Center(selector));
    }
};
} // namespace

TEST_F(OptionCtrlsTest, CheckBoxShowsOneAndTrueAsChecked)
{
    RefPtr<CHtmlCheckBoxCtrl> box = Make<CHtmlCheckBoxCtrl>(ctrltest::ControlFormat("agree", 80).Get());
    ASSERT_TRUE(box);
    EXPECT_EQ(Binding(*box), "0") << "the unchecked box is its own initial value";
    // The order matters: "yes" comes straight after "TRUE", so it has to clear a checked box, as
    // "0" does after "true".
    for (const auto &[value, checked] : std::vector<std::pair<std::string, bool>>{
             {"1", true}, {"TRUE", true}, {"yes", false}, {"2", false}, {"true", true}, {"0", false}})
    {
        box->SetDisplayText(value);
        EXPECT_EQ(Checked(QStringLiteral("#agree")), checked) << value;
    }
}

TEST_F(OptionCtrlsTest, CheckBoxClickChangesTheValueInATransaction)
{
    RefPtr<CHtmlCheckBoxCtrl> box = Make<CHtmlCheckBoxCtrl>(ctrltest::ControlFormat("agree", 80).Get());
    ASSERT_TRUE(box);
    Click(QStringLiteral("#agree"));
    EXPECT_EQ(Binding(*box), "1");
    Click(QStringLiteral("#agree"));
    EXPECT_EQ(Binding(*box), "0");
    EXPECT_EQ(parser->notices.size(), 2U);

    // A cell holding the box as its child: the click on the box counts as the box's own.
    RefPtr<CHtmlCheckBoxCtrl> inner = Make<CHtmlCheckBoxCtrl>(ctrltest::ControlFormat("cell", 80).Get());
    ASSERT_TRUE(inner);
    Click(QStringLiteral("#inner"));
    EXPECT_EQ(Binding(*inner), "1");
    // A click on the cell beside the box reads the unchanged box: nothing changes.
    const std::size_t before = parser->notices.size();
    // Twelve pixels below the centre is past the small box but still within the cell's 10px
    // padding, so the cell gets the click.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Center(QStringLiteral("#cell")) + QPoint(0, 12));
    EXPECT_EQ(Binding(*inner), "1");
    // Both boxes report to the same parser, so the count is compared with a snapshot taken just
    // before the click.
    EXPECT_EQ(parser->notices.size(), before);
}

TEST_F(OptionCtrlsTest, RadioGroupLoadsThePositionOfTheCheckedRadio)
{
    RefPtr<CHtmlRadioGroupCtrl> group = Make<CHtmlRadioGroupCtrl>(ctrltest::ControlFormat("sex", 75).Get());
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetRadioList().GetCount(), 3) << "the span of the same name is no radio";
    EXPECT_EQ(Binding(*group), "1");
}

TEST_F(OptionCtrlsTest, RadioClicksGivePositionsAndTheSameRadioChangesNothing)
{
    RefPtr<CHtmlRadioGroupCtrl> group = Make<CHtmlRadioGroupCtrl>(ctrltest::ControlFormat("sex", 75).Get());
    ASSERT_TRUE(group);
    Click(QStringLiteral("input[value=x]"));
    // Positions count from zero in page order, so the third radio gives "2", not its value
    // attribute x.
    EXPECT_EQ(Binding(*group), "2");
    EXPECT_EQ(parser->notices.size(), 1U);
    Click(QStringLiteral("input[value=x]"));
    EXPECT_EQ(parser->notices.size(), 1U) << "no transaction for the radio already chosen";
    Click(QStringLiteral("#sex"));
    EXPECT_EQ(Binding(*group), "0");

    // A position outside the group unchecks the checked radio and checks none.
    group->SetBindingText("1");
    EXPECT_TRUE(Checked(QStringLiteral("input[value=f]")));
    // Setting the text succeeds although the positions end at 2; the failure shows only in the
    // result of UpdateDisplay.
    EXPECT_EQ(group->SetDisplayText("5"), 0);
    EXPECT_EQ(group->UpdateDisplay(), -1);
    EXPECT_EQ(Run(QStringLiteral("document.querySelectorAll('input[name=sex]:checked').length")).toInt(), 0);
}

TEST_F(OptionCtrlsTest, ARadioWithoutANameMakesNoGroup)
{
    RefPtr<CHtmlRadioGroupCtrl> group = Make<CHtmlRadioGroupCtrl>(ctrltest::ControlFormat("lonely", 75).Get());
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetRadioList().GetCount(), 0);
    Click(QStringLiteral("#lonely"));
    // The click still lands on the radio, but with an empty list the group reports no change.
    EXPECT_EQ(parser->notices.size(), 0U);
}
