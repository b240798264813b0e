// The record form's pop-ups on a real X server under a window manager, driven by the mouse through
// xdotool: the category list and the calendar open right under their boxes (measured on the screen
// against the box), a choice made in them is saved, and both close when another program takes the focus.

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/FormControls/DateInputCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlComboBoxCtrl.h"
#include "BaseLib/HtmlCtrl/PopupCalendar.h"
#include "BaseLib/HtmlCtrl/PopupHtmlDataGrid.h"
#include "forms-host/FormsHostWindow.h"
#include "tests/FormsHost/HostJourney.h"
#include "tests/support/XDesktop.h"

#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <functional>

namespace
{
using journey::HostJourney;
using testsupport::XDesktop;

// The title every pop-up window of the forms carries.
const char kPopupTitle[] = "网页对话框";

// Positions come from two sources: X says where a window is, the page's JavaScript says where an
// element is inside it. ScreenBox and ClickInPopup add the two up, so the tests can click with the
// real pointer and compare a pop-up's place with its box in one coordinate system.
class PopupDesktopJourneyTest : public HostJourney
{
protected:
    void SetUp() override
    {
        // The skip returns from SetUp before the base fixture's SetUp runs, and gtest then leaves
        // the test body out.
        if (!XDesktop::Running())
            GTEST_SKIP() << XDesktop::Reason();
        HostJourney::SetUp();
    }

    // The element's rectangle on the screen: where X has the host window's client area, the view's place
    // in it and the element's place in the view.
    QRect ScreenBox(FormsHostWindow &window, const QString &element)
    {
        // The window is found by its title, so it must already be mapped; otherwise the result is
        // an invalid rectangle, which the callers assert on.
        const QRect client = OnScreen(window.windowTitle());
        if (!client.isValid())
            return QRect();
        const QVariantList box = window.HtmlWindow()
                                     ->GetPage()
                                     ->mainFrame()
                                     ->evaluateJavaScript(QStringLiteral("(function(){var r=%1.getBoundingClientRect();"
                                                                         "return [r.left,r.top,r.width,r.height];})()")
                                                              .arg(element))
                                     .toList();
        // A script that fails gives no list of four numbers, and the box is then reported as
        // invalid instead of as a place at 0,0.
        if (box.size() != 4)
            return QRect();
        // The three offsets add up: with the client area at (100,80), the view at (0,30) in it and
        // the element at (20,40) in the view, the box starts at (120,150).
        const QPoint view = View(window)->mapTo(&window, QPoint(0, 0));
        return QRect(client.x() + view.x() + box[0].toInt(), client.y() + view.y() + box[1].toInt(), box[2].toInt(),
                     box[3].toInt());
    }
    // Where X shows the client area of the visible window with the title, as xwininfo reads it (the
    // window manager's frame around it left out); invalid when no such window is mapped.
    static QRect OnScreen(const QString &title)
    {
        std::string ids;
        // The title is anchored with ^ and $ because xdotool matches it as a pattern; without them
        // a longer title containing this one would match too.
        if (!XDesktop::Xdotool({"search", "--onlyvisible", "--name", "^" + title.toStdString() + "$"}, &ids) ||
            ids.empty())
            return QRect();
        QProcess info;
        // xdotool prints one window id per line; the first one is taken when several windows
        // match.
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::fromStdString(ids.substr(0, ids.find('\n')))});
        if (!info.waitForFinished(10000) || info.exitCode() != 0)
            return QRect();
        QMap<QString, int> values;
        for (const QString &line : QString::fromLocal8Bit(info.readAllStandardOutput()).split('\n'))
        {
            // The text before the last colon is the key and the number after it the value, so
            // "Absolute upper-left X:  120" is stored as 120. Text that is no number becomes 0.
            const int colon = line.lastIndexOf(':');
            if (colon > 0)
                values[line.left(colon).trimmed()] = line.mid(colon + 1).trimmed().toInt();
        }
        // A missing key reads as 0, so output without a width or height gives an invalid
        // rectangle.
        return QRect(values.value(QStringLiteral("Absolute upper-left X")),
                     values.value(QStringLiteral("Absolute upper-left Y")), values.value(QStringLiteral("Width")),
                     values.value(QStringLiteral("Height")));
    }
    // The title is shared by the pop-ups, so this tells that one is open but not which; the tests
    // open one at a time and ask the control as well.
    static QRect PopupOnScreen() { return OnScreen(QString::fromUtf8(kPopupTitle)); }
    static bool ClickAt(const QPoint &point)
    {
        return XDesktop::Xdotool({"mousemove", std::to_string(point.x()), std::to_string(point.y()), "click", "1"});
    }
    // Clicks an element of a pop-up's page where X shows it.
    static bool ClickInPopup(CHtmlWnd &popup, const QString &element)
    {
        const QRect at = PopupOnScreen();
        // The script returns the element's centre, or an empty list when the element is missing,
        // which makes the click fail instead of landing elsewhere.
        const QVariantList box =
            popup.GetPage()
                ->mainFrame()
                ->evaluateJavaScript(QStringLiteral("(function(){var e=%1;if(!e)return [];var r=e.getBoundingClientRect();"
                                                    "return [r.left+r.width/2,r.top+r.height/2];})()")
                                         .arg(element))
                .toList();
        // The page's coordinates are added straight to the client area's corner, which relies on
        // the page filling the pop-up from its top left.
        return at.isValid() && box.size() == 2 && ClickAt(at.topLeft() + QPoint(box[0].toInt(), box[1].toInt()));
    }
    void Screen(const std::string &name)
    {
        // The short pause lets the last repaint reach the screen before the picture is taken.
        QTest::qWait(150);
        EXPECT_TRUE(XDesktop::SaveScreen(QCoreApplication::applicationDirPath().toStdString() + "/" + name + ".png"));
    }
    std::pair<bool, QString> Save(FormsHostWindow &window)
    {
        QSignalSpy saved(&window, &FormsHostWindow::signal_rowSaved);
        PressTool(window, QStringLiteral("保存"));
        // The answer may come during the press or later, so the count is checked before waiting;
        // after 10 seconds without one the save counts as failed.
        if (saved.count() == 0 && !saved.wait(10000))
            return {false, QStringLiteral("<no answer>")};
        return {saved.at(0).at(0).toBool(), saved.at(0).at(1).toString()};
    }
    std::string Stored(const char *column, const char *ruid)
    {
        // A column name cannot be a bound parameter, so it is joined into the SQL, while the RUID
        // is bound.
        return database->Scalar(std::string("SELECT ") + column + " FROM BOOKS WHERE RUID=?", {ruid}).value_or("<none>");
    }
    std::unique_ptr<FormsHostWindow> OpenRecordOnDesktop(const QString &ruid)
    {
        auto window = OpenRecord(ruid);
        if (window)
        {
            // The pop-ups close when the focus goes elsewhere, so the window must be the active
            // one before a test opens any.
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        }
        return window;
    }
};

TEST_F(PopupDesktopJourneyTest, TheCategoryListOpensRightUnderItsBoxAndItsChoiceIsSaved)
{
    auto window = OpenRecordOnDesktop("B05");
    ASSERT_TRUE(window);
    auto *combo = dynamic_cast<CHtmlComboBoxCtrl *>(window->Parser()->FindHtmlCtrl("cbCategory", 1));
    ASSERT_NE(combo, nullptr);
    const QRect box = ScreenBox(*window, QStringLiteral("document.getElementById('cbCategory')"));
    ASSERT_TRUE(box.isValid());
    ASSERT_TRUE(ClickAt(ScreenBox(*window, QStringLiteral("document.querySelector('#cbCategory button')")).center()));
    // The conditions run in order: the grid is asked about only once the pop-up is visible, then
    // its rows must have come, and last X must show the window, without which there is nothing to
    // measure.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return combo->IsPopupVisible() && combo->GetGrid()->FilteredEveryRowAway() == false &&
                   combo->GetGrid()->GetPage()->mainFrame()->evaluateJavaScript(
                       QStringLiteral("document.getElementById('MainTable').innerText.indexOf('诗歌')>=0")).toBool() &&
                   PopupOnScreen().isValid();
        },
        30000));
    QTest::qWait(200);
    const QRect list = PopupOnScreen();
    Screen("desktop-category-list");
    // QRect::bottom() is top + height - 1, so the edge is computed: a box at 150 with height 22
    // ends at 172, where the list has to start, while bottom() says 171.
    EXPECT_EQ(list.top(), box.top() + box.height()) << "the list starts at the box's bottom edge";
    EXPECT_EQ(list.left(), box.left());
    EXPECT_EQ(list.width(), box.width());

    // The mouse picks 诗歌, the last entry.
    ASSERT_TRUE(ClickInPopup(*combo->GetGrid(), QStringLiteral("[].filter.call(document.querySelectorAll('#MainTable tr'),"
                                                               "function(r){return r.innerText.trim()=='诗歌';})[0]")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !combo->IsPopupVisible(); }, 5000));
    EXPECT_EQ(window->HtmlWindow()->GetPage()->mainFrame()->evaluateJavaScript(
                  QStringLiteral("document.querySelector('#cbCategory input').value")),
              QStringLiteral("诗歌"));
    const auto [saved, message] = Save(*window);
    EXPECT_TRUE(saved) << message.toStdString();
    EXPECT_EQ(Stored("CATEGORY", "B05"), QStringLiteral("诗歌").toStdString());
}

TEST_F(PopupDesktopJourneyTest, TheCalendarOpensUnderTheDateBoxAndTheDayPickedIsSaved)
{
    auto window = OpenRecordOnDesktop("B07");
    ASSERT_TRUE(window);
    auto *date = dynamic_cast<CHtmlDateCtrl *>(window->Parser()->FindHtmlCtrl("dtPublished", 1));
    ASSERT_NE(date, nullptr);
    const QRect box = ScreenBox(*window, QStringLiteral("document.getElementById('dtPublished')"));
    ASSERT_TRUE(box.isValid());
    ASSERT_TRUE(ClickAt(ScreenBox(*window, QStringLiteral("document.getElementById('dtPublishedButton')")).center()));
    CPopupHtmlCalendar *calendar = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The pointer is fetched anew on each poll, since it may still be null just after the
            // click; the last value is used by the steps below.
            calendar = date->GetCalendar();
            // The null check comes first, as the later conditions use the pointer. The month
            // attribute counts from 1: 8 is August.
            return calendar != nullptr && calendar->isVisible() && PopupOnScreen().isValid() &&
                   calendar->GetPage()->mainFrame()->evaluateJavaScript(
                       QStringLiteral("document.querySelector('td[year=\"1923\"][month=\"8\"][day=\"1\"].picked')!==null")).toBool();
        },
        10000))
        << "the calendar shows the box's date, 1923-08-01";
    QTest::qWait(200);
    const QRect shown = PopupOnScreen();
    Screen("desktop-calendar");
    EXPECT_EQ(shown.top(), box.top() + box.height()) << "the calendar starts at the box's bottom edge";
    EXPECT_EQ(shown.left(), box.left());
    // The calendar has a fixed size, unlike the category list, which takes its box's width.
    EXPECT_EQ(shown.size(), QSize(300, 300));

    ASSERT_TRUE(ClickInPopup(*calendar, QStringLiteral("document.querySelector('td[year=\"1923\"][month=\"8\"][day=\"20\"]')")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calendar->isVisible(); }, 5000));
    const auto [saved, message] = Save(*window);
    EXPECT_TRUE(saved) << message.toStdString();
    // The first ten characters are the date, "1923-08-20"; anything stored after it, such as a
    // time, is left out of the comparison.
    EXPECT_EQ(Stored("PUBLISHED", "B07").substr(0, 10), "1923-08-20");
}

TEST_F(PopupDesktopJourneyTest, PopupsCloseWhenAnotherProgramTakesTheFocus)
{
    struct Case
    {
        const char *name;
        const char *button;
        std::function<bool(FormsHostWindow &)> shown;
        // Something the user clicks inside the pop-up first, which gives it the focus; none when empty.
        std::function<CHtmlWnd *(FormsHostWindow &)> popup;
        // JavaScript expression for the element to click in the pop-up; it is read only when popup
        // is set.
        const char *inside;
    };
    // The calendar comes twice because the focus may be in two places when the other program takes
    // it: still where the opening click left it, or in the pop-up after a click on its button.
    const Case cases[] = {
        {"list", "document.querySelector('#cbCategory button')",
         [](FormsHostWindow &window) {
             auto *combo = dynamic_cast<CHtmlComboBoxCtrl *>(window.Parser()->FindHtmlCtrl("cbCategory", 1));
             return combo != nullptr && combo->IsPopupVisible();
         },
         nullptr, ""},
        {"calendar", "document.getElementById('dtPublishedButton')",
         [](FormsHostWindow &window) {
             auto *date = dynamic_cast<CHtmlDateCtrl *>(window.Parser()->FindHtmlCtrl("dtPublished", 1));
             return date != nullptr && date->GetCalendar() != nullptr && date->GetCalendar()->isVisible();
         },
         nullptr, ""},
        {"calendar-clicked", "document.getElementById('dtPublishedButton')",
         [](FormsHostWindow &window) {
             auto *date = dynamic_cast<CHtmlDateCtrl *>(window.Parser()->FindHtmlCtrl("dtPublished", 1));
             return date != nullptr && date->GetCalendar() != nullptr && date->GetCalendar()->isVisible();
         },
         [](FormsHostWindow &window) -> CHtmlWnd * {
             // The cast is not checked here: the loop calls this only after shown() has returned
             // true, which proves that the control and its calendar exist.
             return dynamic_cast<CHtmlDateCtrl *>(window.Parser()->FindHtmlCtrl("dtPublished", 1))->GetCalendar();
         },
         "document.querySelector('button[title=\"下个月\"]')"},
    };
    // The window belongs to one round of the loop and is destroyed at its end, so the next case
    // starts with a fresh form.
    for (const Case &popup : cases)
    {
        auto window = OpenRecordOnDesktop("B09");
        ASSERT_TRUE(window);
        ASSERT_TRUE(ClickAt(ScreenBox(*window, QString::fromUtf8(popup.button)).center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup.shown(*window) && PopupOnScreen().isValid(); }, 30000))
            << popup.button;
        QTest::qWait(200);
        // A std::function made from nullptr tests as false, so the first two cases go straight to
        // the change of focus.
        if (popup.popup)
        {
            CHtmlWnd *shown = popup.popup(*window);
            ASSERT_NE(shown, nullptr);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return shown->GetPage()->mainFrame()->evaluateJavaScript(QString::fromUtf8(popup.inside) + "!==null")
                        .toBool();
                },
                10000));
            ASSERT_TRUE(ClickInPopup(*shown, QString::fromUtf8(popup.inside)));
            // A pop-up that wrongly closes on an inside click gets 300 ms to do so; checking at
            // once could pass too early.
            QTest::qWait(300);
            ASSERT_TRUE(popup.shown(*window)) << "a click inside keeps the pop-up open";
        }
        ASSERT_TRUE(XDesktop::FocusAnotherApplication());
        // Both views must agree: the control says that its pop-up is closed, and X no longer shows
        // a window with the title.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !popup.shown(*window) && !PopupOnScreen().isValid(); }, 5000))
            << popup.button << " stays open over the other program";
        Screen(std::string("desktop-focus-away-") + popup.name);
        // Losing the focus must close the pop-up without saving the form, so B09 still has its
        // first title.
        EXPECT_EQ(Stored("TITLE", "B09"), QStringLiteral("家").toStdString()) << "nothing was saved";
    }
}
} // namespace
