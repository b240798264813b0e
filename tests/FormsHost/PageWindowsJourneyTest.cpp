// What a user sees of the windows a form page opens, through the forms host on the stand-in forms
// service: a link to a new window and a script's window.open each bring up a second host window that
// knows its opener, and the record form's drop-down calendar closes when another window takes the focus.

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/FormControls/DateInputCtrl.h"
#include "BaseLib/HtmlCtrl/PopupCalendar.h"
#include "forms-host/FormsHostWindow.h"
#include "forms-host/RowEditor.h"
#include "service/forms/DemoForms.h"
#include "tests/FormsHost/FormsJourney.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace
{
// The link and the script name their targets relatively, so details.htm and help.htm have to lie
// in the same folder as this page.
const char kOpenerPage[] =
    "<html><head><meta charset='utf-8'><title>借阅记录</title></head>"
    "<body style='font-family:\"WenQuanYi Micro Hei\",sans-serif;margin:16px'>"
    "<h3>借阅记录</h3><p><a id='details' href='details.htm' target='_blank'>在新窗口查看详情</a></p>"
    "<p><button id='help' onclick=\"window.open('help.htm','help')\">帮助</button></p>"
    "</body></html>";
// The title differs from those of the opener and the help page, since the test tells the windows
// apart by document.title.
const char kDetailsPage[] = "<html><head><meta charset='utf-8'><title>详情</title></head>"
                            "<body style='font-family:\"WenQuanYi Micro Hei\",sans-serif;margin:16px'>"
                            "<h3>借阅详情</h3><p>红楼梦：2026-12-01 借出</p></body></html>";
const char kHelpPage[] = "<html><head><meta charset='utf-8'><title>帮助</title></head>"
                         "<body style='font-family:\"WenQuanYi Micro Hei\",sans-serif;margin:16px'>"
                         "<h3>帮助</h3></body></html>";
// The calendar page: the control hands it the date through setTheDate.
const char kCalendarPage[] = "<html><head><meta charset='utf-8'><script>"
                             "function setTheDate(y,m,d){document.getElementById('title').innerHTML=y+'年'+m+'月';}"
                             "</script></head><body style='margin:4px;font-family:sans-serif'>"
                             "<div id='title'></div><table id='cal'><tr><td year='1592' month='1' day='1'>1</td>"
                             "</tr></table></body></html>";

using PageWindowsJourneyTest = FormsJourneyTest;

// Opens the two windows one after the other and leaves the first open, so the second has to be
// found among both. Each is asked for window.opener.document.title, which gives the loan page's
// title only if the new window is really tied to the page that opened it.
TEST_F(PageWindowsJourneyTest, ALinkAndAScriptOpenSecondHostWindowsThatKnowTheirOpener)
{
    Write("format/release/format1/loans.htm", kOpenerPage);
    Write("format/release/format1/details.htm", kDetailsPage);
    Write("format/release/format1/help.htm", kHelpPage);
    WriteFormat(NewJourneyFormat("F_LOANS").Get());
    hostOptions.page = "format/release/format1/loans.htm";
    hostOptions.format = "F_LOANS";
    hostOptions.width = 480;
    hostOptions.height = 300;
    FormsHostWindow window(hostOptions);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.Open();
    // The clicks below are aimed at elements' positions in the page, so the page has to be there
    // before they are worked out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Js(window.HtmlWindow(), "document.title") == "借阅记录"; }, 30000));

    // The user clicks the link: the details come up in a window of their own.
    RowEditor editor(window);
    QTest::mouseClick(editor.PageView(), Qt::LeftButton, Qt::NoModifier,
                      editor.CenterOf(QStringLiteral("document.getElementById('details')")));
    CHtmlWnd *details = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto opened = Opened(window);
            // Set afresh on every poll: the pointer stays null until exactly one window is open,
            // and the title check then waits for its page to load, as the window can exist before
            // its document does.
            details = opened.size() == 1 ? opened[0] : nullptr;
            return details != nullptr && Js(details, "document.title") == "详情";
        },
        30000));
    EXPECT_EQ(Js(details, "window.opener.document.title"), QStringLiteral("借阅记录"));
    QTest::qWait(100);
    EXPECT_TRUE(details->grab().save(QCoreApplication::applicationDirPath() + "/forms-new-window.png"));

    // The page's button opens the help with window.open.
    QTest::mouseClick(editor.PageView(), Qt::LeftButton, Qt::NoModifier,
                      editor.CenterOf(QStringLiteral("document.getElementById('help')")));
    CHtmlWnd *help = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The details window is still open and is skipped by pointer; the help window is the
            // other one, once its title has arrived.
            for (CHtmlWnd *opened : Opened(window))
                if (opened != details && Js(opened, "document.title") == "帮助")
                    help = opened;
            return help != nullptr;
        },
        30000));
    EXPECT_EQ(Js(help, "window.opener.document.title"), QStringLiteral("借阅记录"));
    // Two clicks, two windows: neither click opened an extra one.
    EXPECT_EQ(Opened(window).size(), 2u);
}

// Opens the calendar from the record form's button, waits until it shows the record's month, and
// then gives the focus to an unrelated window.
TEST_F(PageWindowsJourneyTest, TheRecordFormsCalendarClosesWhenAnotherWindowTakesTheFocus)
{
    // A small page stands in for the calendar, so the test depends only on the title that
    // setTheDate writes.
    Write("format/system/public/Calendar.htm", kCalendarPage);
    hostOptions.page = formsservice::kRecordPage;
    hostOptions.format = formsservice::kRecordFormatID;
    hostOptions.record = "B02";
    FormsHostWindow window(hostOptions);
    // The spy is connected before Open, so a signal sent early is still counted.
    QSignalSpy shown(&window, &FormsHostWindow::signal_recordShown);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // The window must really be active first; otherwise the later change of focus would take
    // nothing away from it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.Open();
    // wait() only notices a signal that arrives after it is called, so the count is checked first
    // for one already received.
    ASSERT_TRUE(shown.count() > 0 || shown.wait(30000));
    // The signal's first argument tells whether the record was shown, and the second is the text
    // printed when it was not.
    ASSERT_TRUE(shown.at(0).at(0).toBool()) << shown.at(0).at(1).toString().toStdString();

    auto *date = dynamic_cast<CHtmlDateCtrl *>(window.Parser()->FindHtmlCtrl("dtPublished", 1));
    ASSERT_NE(date, nullptr);
    RowEditor editor(window);
    QTest::mouseClick(editor.PageView(), Qt::LeftButton, Qt::NoModifier,
                      editor.CenterOf(QStringLiteral("document.getElementById('dtPublishedButton')")));
    // Being visible is not enough, as the page loads on its own time. The && in the script yields
    // null instead of an error while the title element is missing. Year 1592 and month 1 passed to
    // setTheDate give "1592年1月", which shows that the date reached the page.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            CPopupHtmlCalendar *calendar = date->GetCalendar();
            return calendar != nullptr && calendar->isVisible() &&
                   Js(calendar, "document.getElementById('title') "
                                "&& document.getElementById('title')"
                                ".innerHTML") == "1592年1月";
        },
        30000));
    QTest::qWait(100);
    EXPECT_TRUE(date->GetCalendar()->grab().save(QCoreApplication::applicationDirPath() + "/forms-calendar-open.png"));

    // Another window takes the focus: the calendar goes.
    QWidget other;
    other.setWindowTitle(QStringLiteral("另一个程序"));
    other.setGeometry(900, 100, 200, 100);
    other.show();
    other.activateWindow();
    // The calendar is asked for again on each poll and is expected to be hidden, not destroyed:
    // the control must still return it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !date->GetCalendar()->isVisible(); }, 10000));
}
} // namespace
