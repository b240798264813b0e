// The date input driven as a user drives it: the button opens our calendar page under the control, a
// click on a day stores the date; typing changes the value on the input's change; read-only hides the button.

#include "BaseLib/FormControls/DateInputCtrl.h"
#include "BaseLib/HtmlCtrl/PopupCalendar.h"
#include "tests/BaseLibHtml/FormControls/FormCtrlTestSupport.h"

#include <QTest>
#include <QWebView>

using namespace formctrltest;

namespace
{
// The button has a table cell of its own because read-only hides the button's parent, which must
// not take the input with it.
const char *const kPage = R"(<html><body style="margin:20px;font-size:14px">
<div>出生日期：</div>
<table id="birth" cellspacing="0" cellpadding="0"><tr>
<td><input type="text" style="width:120px"></td><td><button style="width:24px">&#8230;</button></td>
</tr></table>
</body></html>)";

class DateInputTest : public FormCtrlTest
{
protected:
    void SetUp() override
    {
        // The calendar page has to be served and the system address set before a test opens the
        // calendar, which loads from there.
        pages.AddPage(kCalendarPath, kCalendarPage);
        parser->systemURL = pages.Host();
        LoadFormPage(kPage);
        // The page is really shown because the tests send mouse and key events to the view at
        // positions taken from its layout.
        ShowPage(QRect(100, 100, 400, 300));
        date = Make<CHtmlDateCtrl>(ctrltest::ControlFormat("birth", CHtmlDateCtrl::kCtrlType).Get());
        ASSERT_TRUE(date);
    }
    // Presses the control's button and waits for the calendar to show a month.
    bool OpenCalendar()
    {
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Center("#birth button"));
        // The page loads after the click, so the state is polled. There may be no calendar object
        // yet, hence the null check first. Even the shortest month has 28 days, so more than 27
        // day cells mean that a whole month is there.
        return htmlwndtest::WaitFor([&] {
            return date->GetCalendar() != nullptr && date->GetCalendar()->isVisible() &&
                   CalendarRun(QStringLiteral("document.querySelectorAll('#cal td[day]').length")).toInt() > 27;
        });
    }
    // Runs in the calendar's own page and not in the form's. It needs an existing calendar, so
    // call it only after OpenCalendar.
    QVariant CalendarRun(const QString &script)
    {
        return date->GetCalendar()->GetPage()->mainFrame()->evaluateJavaScript(script);
    }
    void ClickDay(int day)
    {
        // The cell is found by its day attribute, so the click does not depend on the weekday on
        // which the month begins.
        const QPoint point =
            CenterOf(date->GetCalendar()->GetPage()->mainFrame(), QStringLiteral("#cal td[day=\"%1\"]").arg(day));
        QTest::mouseClick(date->GetCalendar()->GetView(), Qt::LeftButton, Qt::NoModifier, point);
    }
    std::string InputText()
    {
        return ctrltest::ToSystem(Run(QStringLiteral("document.querySelector('#birth input').value")).toString());
    }

    // Declared before the control, so it is destroyed after it and the page server outlives the
    // calendar.
    htmlwndtest::LoopbackPages pages;
    RefPtr<CHtmlDateCtrl> date;
};
} // namespace

TEST_F(DateInputTest, ClickingADayOfTheCalendarStoresTheDate)
{
    ctrltest::OnEvent(date->GetCtrlFormat(), "onBindingValueChanged", 0);
    date->SetBindingText("5-3-1");
    ASSERT_TRUE(OpenCalendar());
    // The calendar gets the numbers as they were typed, with year 5 left as it is. The century is
    // added only when a day is picked: a click on 7 stores 2005-03-07.
    EXPECT_EQ(CalendarRun(QStringLiteral("lastSetDate.join(',')")).toString(), QStringLiteral("5,3,1"));
    EXPECT_EQ(date->GetCalendar()->size(), QSize(300, 300));
    QTest::qWait(50);
    ASSERT_TRUE(date->GetCalendar()->grab().save(htmlwndtest::ScreenshotPath("date-calendar.png")));
    ClickDay(7);
    EXPECT_EQ(Binding(*date), "2005-03-07");
    EXPECT_EQ(InputText(), "2005-03-07");
    EXPECT_FALSE(date->GetCalendar()->isVisible());
    EXPECT_EQ(ctrltest::Count("onBindingValueChanged"), 1);

    // Opened again, the same window shows the stored date.
    CPopupHtmlCalendar *first = date->GetCalendar();
    ASSERT_TRUE(OpenCalendar());
    EXPECT_EQ(date->GetCalendar(), first);
    EXPECT_EQ(CalendarRun(QStringLiteral("lastSetDate.join(',')")).toString(), QStringLiteral("2005,3,7"));
}

TEST_F(DateInputTest, OnlyThreeNumbersReachTheCalendar)
{
    date->SetBindingText("2020-3-7");
    ASSERT_TRUE(OpenCalendar());
    EXPECT_EQ(CalendarRun(QStringLiteral("lastSetDate.join(',')")).toString(), QStringLiteral("2020,3,7"));
    // Clearing the script's record makes a further call visible. "2020/03" holds two numbers, so
    // SetDate answers -1 and the page is not called.
    CalendarRun(QStringLiteral("lastSetDate = null"));
    EXPECT_EQ(date->GetCalendar()->SetDate("2020/03"), -1);
    EXPECT_TRUE(CalendarRun(QStringLiteral("lastSetDate === null")).toBool());
}

TEST(PickedDateText, YearsBelowAHundredAreOfThisCentury)
{
    struct Case
    {
        int year, month, day;
        const char *text;
    };
    // Years 5 and 19 become 2005 and 2019, and months and days are filled to two digits. A month
    // of 0 or a day of -1 gives an empty text instead of a date.
    for (const Case &c : {Case{2020, 3, 7, "2020-03-07"}, Case{5, 3, 7, "2005-03-07"}, Case{19, 3, 7, "2019-03-07"},
                          Case{2020, 12, 31, "2020-12-31"}, Case{2020, 0, 7, ""}, Case{2020, 3, -1, ""}})
        EXPECT_EQ(CPopupHtmlCalendar::FormatPickedDate(c.year, c.month, c.day), c.text) << c.year << "-" << c.month;
}

TEST_F(DateInputTest, ACellWithoutAMonthIsIgnored)
{
    date->SetBindingText("2020-3-7");
    ASSERT_TRUE(OpenCalendar());
    // With its month no longer a number, the cell gives no date: the click leaves the value alone
    // and the calendar stays open.
    CalendarRun(QStringLiteral("document.querySelector('#cal td[day=\"9\"]').setAttribute('month','x')"));
    ClickDay(9);
    EXPECT_EQ(Binding(*date), "2020-3-7");
    EXPECT_TRUE(date->GetCalendar()->isVisible());
}

TEST_F(DateInputTest, TypingChangesTheValueOnceOnChange)
{
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Center("#birth input"));
    QTest::keyClicks(view.get(), QStringLiteral("2021-06-01"));
    EXPECT_EQ(Binding(*date), "") << "no change before the input is left";
    // Tab leaves the input, and only then does the browser raise the change event. The ten typed
    // characters therefore give one notice and not ten.
    QTest::keyClick(view.get(), Qt::Key_Tab);
    EXPECT_EQ(Binding(*date), "2021-06-01");
    EXPECT_EQ(parser->notices.size(), 1U);

    date->SetBindingText("abc");
    // Assigning a value by script raises no change event, so the script sends one itself.
    Run(QStringLiteral("var i=document.querySelector('#birth input'); i.value='ABC';"
                       "i.dispatchEvent(new Event('change'))"));
    EXPECT_EQ(Binding(*date), "abc") << "a change of letter case only is not taken";
}

TEST_F(DateInputTest, ReadOnlyHidesTheButtonCellAndLocksTheInput)
{
    ASSERT_EQ(date->SetStatusFlag('R'), 0);
    EXPECT_EQ(Run(QStringLiteral("document.querySelector('#birth button').parentNode.style.display")).toString(),
              QStringLiteral("none"));
    EXPECT_TRUE(Run(QStringLiteral("document.querySelector('#birth input').readOnly")).toBool());
    ASSERT_EQ(date->SetStatusFlag('W'), 0);
    // The inline display is cleared and not set to a fixed value, so the cell falls back to its
    // normal table layout.
    EXPECT_EQ(Run(QStringLiteral("document.querySelector('#birth button').parentNode.style.display")).toString(),
              QString());
    EXPECT_FALSE(Run(QStringLiteral("document.querySelector('#birth input').readOnly")).toBool());
}

namespace
{
TEST_F(DateInputTest, TheCalendarClosesWhenAnotherWindowTakesTheFocus)
{
    view->activateWindow();
    // The page's window must really be active first, otherwise there would be no focus for the
    // other window to take.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    date->SetBindingText("2020-03-07");
    ASSERT_TRUE(OpenCalendar());
    // Focus back on the page keeps it open.
    view->activateWindow();
    // Lets the activation arrive before the check, which would otherwise look at the calendar too
    // early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(date->GetCalendar()->isVisible());
    QWidget other;
    other.setGeometry(600, 100, 200, 100);
    other.show();
    other.activateWindow();
    // The change of focus arrives through the event loop, so the closing is waited for.
    EXPECT_TRUE(htmlwndtest::WaitFor([&] { return !date->GetCalendar()->isVisible(); }));
}
} // namespace

// While the calendar shows, the input's arrows move the marked day (across months), Enter picks it and
// Escape closes the calendar with the value as it was.
TEST_F(DateInputTest, TheKeysWorkTheCalendarWhileItShows)
{
    date->SetBindingText("2020-02-28");
    ASSERT_TRUE(OpenCalendar());
    // The keys go to the form's view and not to the calendar window, so the view needs the focus.
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Right);
    // 2020 is a leap year, so the day after 28 February is the 29th.
    EXPECT_EQ(CalendarRun(QStringLiteral("lastSetDate.join(',')")).toString(), QStringLiteral("2020,2,29"));
    // Down adds a week, from 29 February to 7 March, and Left takes one day off, which gives 6
    // March.
    QTest::keyClick(view.get(), Qt::Key_Down);
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_EQ(CalendarRun(QStringLiteral("lastSetDate.join(',')")).toString(), QStringLiteral("2020,3,6"));
    // Up goes back seven days, from 6 March to 28 February, as February has 29 days here.
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(CalendarRun(QStringLiteral("lastSetDate.join(',')")).toString(), QStringLiteral("2020,2,28"));
    // Moving the mark changes only the calendar; the input keeps its text until a day is picked.
    EXPECT_EQ(InputText(), "2020-02-28");
    QTest::keyClick(view.get(), Qt::Key_Right);
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(Binding(*date), "2020-02-29");
    EXPECT_EQ(InputText(), "2020-02-29");
    EXPECT_FALSE(date->GetCalendar()->isVisible());

    ASSERT_TRUE(OpenCalendar());
    view->setFocus();
    // Moves the mark away from the stored day, so the last check shows that Escape drops the move.
    QTest::keyClick(view.get(), Qt::Key_Down);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(date->GetCalendar()->isVisible());
    EXPECT_EQ(Binding(*date), "2020-02-29");
}
