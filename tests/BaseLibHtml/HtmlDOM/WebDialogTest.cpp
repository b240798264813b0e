// Modal web-page dialogs: the feature string, the results a page gives back when it closes itself, the
// dialog's and the window's numbers in the address, and the popup loop's ends.

#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/HtmlDOM/DialogFeatures.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "BaseLib/HtmlDOM/PageHostObject.h"
#include "BaseLib/HtmlDOM/PopupHtmlWnd.h"
#include "BaseLib/HtmlDOM/WebPageDialog.h"
#include "BaseLib/Core/ComponentRegistry.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackFormats.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"
#include "tests/support/FakePageParser.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <QWindow>

#include <gtest/gtest.h>

namespace
{
using htmlwndtest::LoopbackPages;

// Parses into a fresh DialogFeatures, so whatever the text does not set shows the default. Right
// and bottom are edges, not sizes: a left of 10 with the default width of 400 gives a right of
// 410.
void ExpectFeatures(const std::string &text, int left, int top, int right, int bottom, bool center)
{
    DialogFeatures read;
    ApplyDialogFeatures(text, read);
    EXPECT_EQ(read.left, left) << text;
    EXPECT_EQ(read.top, top) << text;
    EXPECT_EQ(read.right, right) << text;
    EXPECT_EQ(read.bottom, bottom) << text;
    EXPECT_EQ(read.center, center) << text;
}

// Runs the dialog; when the page does not end it by itself, the test's guard ends it after ten seconds.
int RunDialog(CWebPageDialog &dialog, QImage *shot = nullptr)
{
    // DoModal blocks until the dialog ends, so only timers that fire inside its loop can reach the
    // window. Both timers are locals and stop when this function returns, so a late tick cannot
    // touch a finished dialog or the caller's picture.
    QTimer guard;
    guard.setSingleShot(true);
    // The window is looked up among the top-level widgets at the time of firing, since it may not
    // exist yet when the timer is set. No test here expects -99, so a page that stays open fails
    // the result check and does not hang the run.
    QObject::connect(&guard, &QTimer::timeout, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<CHtmlWnd *>(widget); window != nullptr && window->IsModal())
                window->EndModalLoop(-99);
    });
    guard.start(30000);
    QTimer shooter;
    if (shot != nullptr)
    {
        // The last look before the page closes itself.
        QObject::connect(&shooter, &QTimer::timeout, [shot] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *window = qobject_cast<CHtmlWnd *>(widget); window != nullptr && window->isVisible())
                    *shot = window->grab().toImage();
        });
        // The timer repeats, and each tick overwrites the picture, so what remains is the last
        // state grabbed while the window was visible. A page must therefore stay open for well
        // over 100 ms to be pictured.
        shooter.start(100);
    }
    return dialog.DoModal();
}

// Serves each test's pages from a local page server that lives as long as the test. Page registers
// a document and returns its address, which the test hands to a dialog.
class WebDialogTest : public testing::Test
{
protected:
    std::string Page(const std::string &name, const std::string &script, const std::string &body = "")
    {
        // The script goes into the head, so its functions and its onload handler are defined
        // before the body is read. The name comes without a slash; both the registration and the
        // address add it.
        m_pages.AddPage("/" + name,
                        "<html><head><title>借阅确认</title><script>" + script + "</script></head><body>" + body +
                            "</body></html>");
        return m_pages.Url("/" + name);
    }
    LoopbackPages m_pages;
};
} // namespace

TEST(DialogFeaturesTest, FeatureStrings)
{
    // A unit after the number is accepted: 500px reads as 500.
    ExpectFeatures("dialogWidth:500px;dialogHeight:200px", 0, 0, 500, 200, true);
    // Blanks after the colon are accepted. The edges follow from the defaults of 400 by 300: 10 +
    // 400 = 410 and 20 + 300 = 320.
    ExpectFeatures("dialogLeft: 10; dialogTop: 20; center: no", 10, 20, 410, 320, false);
    // The order of the items does not matter: the height comes before the top, and the bottom is
    // still 50 + 120 = 170.
    ExpectFeatures("dialogHeight:120;dialogTop:50", 0, 50, 400, 170, true);
    // An item with no value and an item with two values are both passed over, so the width stays
    // 400.
    ExpectFeatures("dialogWidth;dialogWidth:1:2", 0, 0, 400, 300, true);
    // A colon with nothing after it does no harm; the width of 500 counts.
    ExpectFeatures("dialogWidth:500:", 0, 0, 500, 300, true);
    // Names and values are read without regard to case, and of two items with one name the later
    // wins: yes, then Off, gives false.
    ExpectFeatures("center:yes;CENTER:Off", 0, 0, 400, 300, false);
    // A value that is no number leaves the default width instead of making it zero.
    ExpectFeatures("dialogWidth:wide", 0, 0, 400, 300, true);
    DialogFeatures none;
    ApplyDialogFeatures("", none);
    EXPECT_EQ(none.itemCount, 0);
}

TEST_F(WebDialogTest, AnObjectReturnValueGivesNamedValues)
{
    // The page returns two strings and a number, so the test can see which kinds of value are
    // kept. It waits 800 ms before closing to let the 100 ms picture timer fire several times.
    const std::string url =
        Page("object.htm", "function done(){ returnValue = {a:'1', b:'2', n:3}; window.close(); }"
                           "window.onload = function(){ setTimeout(done, 800); };",
             "<table id='MainTable' style='width:300px;height:120px'><tr><td>借阅成功，共 2 本</td></tr></table>");
    // The address already has a query, and the dialog adds its own number to it as a further
    // parameter. An address without a query stays as it is, as the next test checks with GetURL.
    auto dialog = MakeRef<CWebPageDialog>(url + "?reader=7", "dialogHeight:200", nullptr, nullptr);
    // 11 is the length of "&dialogPtr=". The rest of the address is taken as the number, so
    // nothing may follow it in GetURL; the window's number appears in GetShownURL.
    const std::string handle = dialog->GetURL().substr(dialog->GetURL().find("&dialogPtr=") + 11);
    std::string error;
    // The number in the address leads back to this very dialog object, which is how a page can
    // name its dialog.
    EXPECT_EQ(CHandleTable::ObjectFromText(handle, "", error), dialog.Get());
    QImage shot;
    // A returned object counts as success, result 1, and its kind 'E' means that the values can be
    // read by name.
    EXPECT_EQ(RunDialog(*dialog, &shot), 1);
    EXPECT_EQ(dialog->GetResultKind(), 'E');
    std::string value;
    // Names are matched without case: "B" finds the page's b.
    EXPECT_EQ(dialog->GetReturnValue("B", value), 0);
    EXPECT_EQ(value, "2");
    // The page's n is the number 3, and only its strings can be read back, so it answers -1 just
    // like a name that was never set.
    EXPECT_EQ(dialog->GetReturnValue("n", value), -1);
    EXPECT_EQ(dialog->GetReturnValue("missing", value), -1);
    EXPECT_NE(dialog->GetShownURL().find("&wndPtr="), std::string::npos);
    // A second showing names its new window once, not twice.
    RunDialog(*dialog);
    // The first and the last place of the text are the same only when it occurs once.
    EXPECT_EQ(dialog->GetShownURL().find("&wndPtr="), dialog->GetShownURL().rfind("&wndPtr="));
    ASSERT_FALSE(shot.isNull());
    // The feature string alone would give 400 by 200, the width being the default. The shown
    // window differs: it is 316 wide, around a table of 300, and 220 high.
    EXPECT_EQ(shot.height(), 220);
    EXPECT_EQ(shot.width(), 316);
    ASSERT_TRUE(shot.save(htmlwndtest::ScreenshotPath("web_dialog.png")));
}

TEST_F(WebDialogTest, PageFunctionsNumbersAndEscape)
{
    // This page never sets returnValue. The result code and the values must come from its two
    // functions, which the dialog calls when the page closes.
    const std::string byFunctions =
        Page("functions.htm", "function GetEndDialogID(){ return 1; }"
                              "function GetReturnValue(){ return {name:'x'}; }"
                              "window.onload = function(){ setTimeout(function(){ window.close(); }, 100); };");
    auto viaFunctions = MakeRef<CWebPageDialog>(byFunctions, "", nullptr, nullptr);
    EXPECT_EQ(RunDialog(*viaFunctions), 1);
    // 'V' marks values that came from the page's GetReturnValue function, against 'E' for an
    // object left in returnValue. GetReturnValue of the dialog reads both kinds by name.
    EXPECT_EQ(viaFunctions->GetResultKind(), 'V');
    std::string value;
    EXPECT_EQ(viaFunctions->GetReturnValue("name", value), 0);
    EXPECT_EQ(value, "x");
    EXPECT_EQ(viaFunctions->GetURL(), byFunctions);

    // A number in returnValue is the result code itself, here 5, and leaves no named values, hence
    // the kind 'N'.
    const std::string byNumber =
        Page("number.htm", "window.onload = function(){ setTimeout(function(){ returnValue = 5; window.close(); }, 100); };");
    auto viaNumber = MakeRef<CWebPageDialog>(byNumber, "", nullptr, nullptr);
    EXPECT_EQ(RunDialog(*viaNumber), 5);
    EXPECT_EQ(viaNumber->GetResultKind(), 'N');

    const std::string staying = Page("stay.htm", "");
    auto escaped = MakeRef<CWebPageDialog>(staying, "", nullptr, nullptr);
    // Set before RunDialog because that call blocks; the timer fires inside the dialog's loop. The
    // key goes to the view, where a user's key press would arrive, and must reach the window from
    // there. Escape then ends the dialog with 2.
    QTimer::singleShot(800, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<CHtmlWnd *>(widget); window != nullptr && window->IsModal())
                QTest::keyClick(window->GetView(), Qt::Key_Escape);
    });
    EXPECT_EQ(RunDialog(*escaped), 2);
    EXPECT_EQ(escaped->GetResultKind(), 'N');
}

TEST_F(WebDialogTest, AFormParserReturnsItsDataWithoutAskingTheScript)
{
    // The same class id as the text in the format below. The two must agree, or the window would
    // not find the registered parser.
    constexpr automation::Guid kClass{0x5A1E0003, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};
    auto format = MakeRef<CExtendDataSection>();
    format->SetID(20015);
    CExtendDataSection *parserSection = format->AddSection(25004);
    parserSection->AddStringItem(5072, "5A1E0003-0000-4000-8000-000000000003");
    parserSection->AddStringItem(5073, "00020400-0000-0000-C000-000000000046");
    AddFormat(m_pages, "/format/release/format2/Loan.xml", format.Get());
    auto formParser = MakeRef<testsupport::FakePageParser>();
    // The parser's answer gives "a" the value "9" while the page's script returns '1' for it.
    // Reading "9" at the end shows that the parser's data won and the script's object was not
    // used.
    auto returned = MakeRef<CExtendDataSection>();
    returned->SetID(85002);
    returned->AddInt4Item(249, 1);
    CExtendDataSection *entry = returned->AddSection(85010);
    entry->AddStringItem(5071, "a");
    entry->AddStringItem(3015, "9");
    formParser->returnData = returned;
    // Creating the component yields this one prepared parser, so the test can look afterwards at
    // what the window did with it.
    testsupport::FakeParserComponent::Register(automation::GuidToText(kClass), formParser.Get());
    auto opener = MakeRef<testsupport::FakePageParser>();
    // The form's format is fetched from the opener's system address, so the opener has to point at
    // the test's own page server.
    opener->systemURL = m_pages.Host();

    const std::string url = Page("form.htm", "window.onload = function(){ setTimeout(function(){"
                                             " returnValue = {a:'1'}; window.close(); }, 300); };");
    auto dialog = MakeRef<CWebPageDialog>(url, "", opener.Get(), nullptr);
    dialog->SetFormatName("Loan");
    // Set twice in different case, the parameter is replaced, not doubled: one entry remains, with
    // the value "8".
    dialog->SetParameter("reader", "7");
    dialog->SetParameter("READER", "8");
    EXPECT_EQ(RunDialog(*dialog), 1);
    // The registry is shared by the whole process, so the entry has to go before another test
    // runs.
    automation::ComponentRegistry::Global().Unregister(automation::GuidToText(kClass));
    EXPECT_EQ(dialog->GetResultKind(), 'E');
    std::string value;
    EXPECT_EQ(dialog->GetReturnValue("A", value), 0);
    EXPECT_EQ(value, "9");
    EXPECT_EQ(formParser->parentParser, opener.Get());
    // The pointers are compared: the parser gets the dialog's own parameter collection, not a
    // copy.
    EXPECT_EQ(formParser->callParameters, dialog->GetParameters());
    EXPECT_EQ(formParser->parameters["READER"], "8");
    EXPECT_EQ(dialog->GetParameters()->GetCount(), 1);
    EXPECT_EQ(formParser->displayed, 0);
    // The window must shut its parser down exactly once, even though the page closed itself.
    EXPECT_EQ(formParser->shutdowns, 1);
}

TEST_F(WebDialogTest, PopupEndsOnEscapeAndOutsideClicksOnly)
{
    m_pages.AddPage("/popup.htm", "<html><body style='background:#ffe'><b>弹出列表</b><br>第一项<br>第二项</body></html>");
    // The widget lies apart from the popup and covers 500,400 to 700,500 on the screen. One part
    // of it will belong to the popup's region and the rest will not.
    QWidget outside;
    outside.setGeometry(500, 400, 200, 100);
    outside.show();
    CPopupHtmlWnd popup;
    ASSERT_EQ(popup.Create(nullptr, QRect(20, 20, 240, 160)), 0);
    popup.Navigate2(m_pages.Url("/popup.htm"));
    // Loading runs in the background. The last line of the page is waited for, so that the clicks
    // below meet a finished page.
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return popup.GetPage()->mainFrame()->toPlainText().contains(QStringLiteral("第二项")); }));
    // The region is in screen coordinates and covers the upper left 50 by 50 of the outside
    // widget. A click there at 10,10 falls on 510,410, inside; one at 150,80 falls on 650,480,
    // outside.
    popup.SetRegion(QRegion(500, 400, 50, 50));

    // Builds an action to run later. The widget, the point and the button are captured by value,
    // since the parameters are gone by the time the action runs.
    auto clickAt = [&](QWidget *widget, QPoint local, Qt::MouseButton button) {
        return [widget, local, button] { QTest::mouseClick(widget, button, Qt::NoModifier, local); };
    };
    const std::vector<std::pair<std::function<void()>, const char *>> endings = {
        {[&] { QTest::keyClick(popup.GetView(), Qt::Key_Escape); }, "escape"},
        {clickAt(&outside, QPoint(150, 80), Qt::LeftButton), "left click outside"},
        {clickAt(popup.GetView(), QPoint(30, 30), Qt::RightButton), "right click inside"},
    };
    QImage shot;
    for (const auto &ending : endings)
    {
        const std::function<void()> &act = ending.first;
        const char *name = ending.second;
        bool clickedInside = false;
        // The steps run inside the popup's loop: first the two clicks that must not end it, then
        // the check that it is still open, and 100 ms later the ending under test. Without that
        // check a popup closed too early would pass for one closed by the right action.
        QTimer::singleShot(200, [&] {
            shot = popup.grab().toImage();
            // Left clicks inside the popup or inside its region keep it open.
            QTest::mouseClick(popup.GetView(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
            QTest::mouseClick(&outside, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
            clickedInside = popup.isVisible();
            QTimer::singleShot(100, act);
        });
        // The popup is the timer's context object, so a guard that is still pending when the test
        // ends is dropped together with the popup.
        QTimer::singleShot(10000, &popup, [&] { popup.EndPopupLoop(-99); });
        // Each of these endings answers 0, while hiding the popup from elsewhere or losing the
        // focus answers 2.
        EXPECT_EQ(popup.TrackPopup(true), 0) << name;
        EXPECT_TRUE(clickedInside) << name;
        EXPECT_FALSE(popup.isVisible()) << name;
    }
    QTimer::singleShot(200, [&] { popup.hide(); });
    EXPECT_EQ(popup.TrackPopup(true), 2);
    // The popup is hidden from the call before and no timer is set to end it, so without being
    // shown it must answer 2 by itself.
    EXPECT_EQ(popup.TrackPopup(false), 2);
    ASSERT_TRUE(shot.save(htmlwndtest::ScreenshotPath("popup.png")));
}

TEST_F(WebDialogTest, APopupEndsWhenAWindowOtherThanItsOwnersTakesTheFocus)
{
    QWidget owner;
    owner.setGeometry(0, 0, 300, 200);
    owner.show();
    QWidget other;
    other.setGeometry(500, 400, 200, 100);
    other.show();
    owner.activateWindow();
    // The owner must really be active first; otherwise activating it again below would prove
    // nothing about the popup staying open.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    CPopupHtmlWnd popup(&owner);
    ASSERT_EQ(popup.Create(nullptr, QRect(20, 20, 240, 160)), 0);
    bool openWhileOwnerActive = false;
    // The owner takes the focus first and the popup must survive that. Only then does a foreign
    // window take it, which ends the loop with 2. processEvents delivers the first change of focus
    // before the visibility is read.
    QTimer::singleShot(100, [&] {
        owner.activateWindow();
        QCoreApplication::processEvents();
        openWhileOwnerActive = popup.isVisible();
        other.activateWindow();
    });
    QTimer::singleShot(10000, &popup, [&] { popup.EndPopupLoop(-99); });
    EXPECT_EQ(popup.TrackPopup(true), 2);
    EXPECT_TRUE(openWhileOwnerActive);
    EXPECT_FALSE(popup.isVisible());
}

namespace
{
constexpr automation::Guid kHostedClass{0x5A1E0004, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x04}};

// A form format naming the fake parser's component; width and height, when given, size the dialog.
RefPtr<CExtendDataSection> HostedFormat(const char *width, const char *height)
{
    auto format = MakeRef<CExtendDataSection>();
    format->SetID(20015);
    CExtendDataSection *parserSection = format->AddSection(25004);
    parserSection->AddStringItem(5072, "5A1E0004-0000-4000-8000-000000000004");
    parserSection->AddStringItem(5073, "00020400-0000-0000-C000-000000000046");
    // The width decides for both sections, so width and height must be given together or both be
    // null.
    if (width != nullptr)
    {
        CExtendDataSection *widthSection = format->AddSection(25016);
        widthSection->AddStringItem(105, width);
        widthSection->AddStringItem(5090, "px");
        CExtendDataSection *heightSection = format->AddSection(25017);
        heightSection->AddStringItem(105, height);
        heightSection->AddStringItem(5090, "px");
    }
    return format;
}

// What a page's parser does when its form closes as a dialog: it leaves the result code and its values
// with the page's host object, then closes its window by script.
void CloseThroughHost(testsupport::FakePageParser &parser, int code)
{
    // Precondition: the window has already handed its host object and its handle to the parser. An
    // ASSERT that fails here leaves only this function, not the calling test.
    ASSERT_TRUE(parser.hostObject);
    ASSERT_EQ(parser.hostObject->SetResultCode(code), 0);
    ASSERT_EQ(parser.hostObject->SetReturnValue("reader", "张三"), 0);
    auto item = MakeRef<CExtendDataSection>();
    item->SetID(85010);
    ASSERT_EQ(parser.hostObject->SetReturnExtendData("record", item.Get()), 0);
    CHtmlWnd *window = CHtmlWnd::FromHandle(parser.hostWindow);
    ASSERT_NE(window, nullptr);
    // Comes last because closing makes the dialog collect its results; whatever is set at the host
    // after this would be too late.
    window->GetPage()->mainFrame()->evaluateJavaScript(QStringLiteral("window.close();"));
}

// Registers a prepared parser under the class that HostedFormat names, for the length of one test,
// and gives the opener an address from which formats can be loaded.
class HostedDialogTest : public WebDialogTest
{
protected:
    void SetUp() override
    {
        testsupport::FakeParserComponent::Register(automation::GuidToText(kHostedClass), m_formParser.Get());
        m_opener->systemURL = m_pages.Host();
    }
    void TearDown() override { automation::ComponentRegistry::Global().Unregister(automation::GuidToText(kHostedClass)); }

    RefPtr<testsupport::FakePageParser> m_formParser = MakeRef<testsupport::FakePageParser>();
    RefPtr<testsupport::FakePageParser> m_opener = MakeRef<testsupport::FakePageParser>();
};
} // namespace

TEST_F(HostedDialogTest, TheFormsParserReturnsThroughThePageHostAndTheFormSizesTheDialog)
{
    AddFormat(m_pages, "/format/release/format2/Sized.xml", HostedFormat("360", "180").Get());
    const std::string url = Page("sized.htm", "", "<h3>续借</h3><p>读者：张三</p>");
    // No features are given, so any size other than 400 by 300 must come from the form.
    auto dialog = MakeRef<CWebPageDialog>(url, "", m_opener.Get(), nullptr);
    dialog->SetFormatName("Sized");
    dialog->SetParameter("reader", "8");
    char windowType = 0;
    std::string reader;
    QSize shown;
    QImage shot;
    // Runs inside the dialog's loop, as RunDialog blocks. It waits until the window has connected
    // the parser with its opener before using the host. A failed ASSERT leaves only this lambda,
    // and the dialog then stays open until the guard in RunDialog ends it.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(htmlwndtest::WaitFor([&] { return m_formParser->parentParser == m_opener.Get(); }));
        ASSERT_TRUE(m_formParser->hostObject);
        m_formParser->hostObject->GetWndType(windowType);
        m_formParser->hostObject->GetParameterValue("READER", reader);
        CHtmlWnd *window = CHtmlWnd::FromHandle(m_formParser->hostWindow);
        ASSERT_NE(window, nullptr);
        // Size, window type and parameter are copied out now and compared after the dialog has
        // ended, when the window and the parser's host are no longer there to ask.
        shown = window->size();
        shot = window->grab().toImage();
        // The page's element "FormatLoader" names the host.
        CHtmlDocument document;
        ASSERT_EQ(window->GetDocument(document), 0);
        EXPECT_NE(window->GetPageHost(), nullptr);
        EXPECT_EQ(CPageHostObject::FromDocument(document), window->GetPageHost());
        CloseThroughHost(*m_formParser, 1);
    });
    EXPECT_EQ(RunDialog(*dialog), 1);
    EXPECT_EQ(windowType, 'D');
    EXPECT_EQ(reader, "8");
    EXPECT_EQ(shown, QSize(360, 180));
    EXPECT_EQ(dialog->GetResultKind(), 'E');
    std::string value;
    EXPECT_EQ(dialog->GetReturnValue("READER", value), 0);
    EXPECT_EQ(value, "张三");
    CExtendData *record = nullptr;
    // A section handed over by SetReturnExtendData comes back as an object under its name, beside
    // the plain text values; its ID shows that it is the one that was set.
    EXPECT_EQ(dialog->GetReturnObject("record", record), 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetID(), 85010);
    // The window let the parser go: it holds no host any more.
    EXPECT_FALSE(m_formParser->hostObject);
    EXPECT_EQ(m_formParser->displayed, 0);
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(htmlwndtest::ScreenshotPath("web_dialog_form_size.png")));
}

TEST_F(HostedDialogTest, AResultCodeOfTwoAsksThePageScriptToo)
{
    AddFormat(m_pages, "/format/release/format2/Plain.xml", HostedFormat(nullptr, nullptr).Get());
    const std::string url = Page("ask.htm", "function GetEndDialogID(){ return 3; }",
                                 "<p>确认归还？</p><object id='FormatLoader'></object>");
    auto dialog = MakeRef<CWebPageDialog>(url, "dialogWidth:300;dialogHeight:150", m_opener.Get(), nullptr);
    dialog->SetFormatName("Plain");
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(htmlwndtest::WaitFor([&] { return m_formParser->parentParser == m_opener.Get(); }));
        // The page's own element is the one that names the host.
        CHtmlWnd *window = CHtmlWnd::FromHandle(m_formParser->hostWindow);
        ASSERT_NE(window, nullptr);
        // The window must use the element that the page already has and give it the host's number,
        // not add a second one: one element, with a number above zero.
        EXPECT_EQ(window->GetPage()->mainFrame()->evaluateJavaScript(
                      QStringLiteral("document.querySelectorAll('#FormatLoader').length + ',' +"
                                     "(document.getElementById('FormatLoader').getAttribute('hostObject') > 0)")),
                  QStringLiteral("1,true"));
        // The parser leaves code 2, so the page's GetEndDialogID is asked as well and its 3
        // becomes the result. The values left with the host are not reported then: the kind is
        // 'N'.
        CloseThroughHost(*m_formParser, 2);
    });
    EXPECT_EQ(RunDialog(*dialog), 3);
    EXPECT_EQ(dialog->GetResultKind(), 'N');
}

TEST_F(WebDialogTest, InABrowserWindowThePagesReturnValueIsTheResult)
{
    const std::string object =
        Page("bw_object.htm", "window.onload = function(){ setTimeout(function(){"
                              " returnValue = {a:'1', b:'2'}; window.close(); }, 100); };");
    auto byObject = MakeRef<CWebPageDialog>(object + "?x=1", "", nullptr, nullptr);
    EXPECT_EQ(byObject->DoModalInBrowserWindow(), 1);
    EXPECT_EQ(byObject->GetResultKind(), 'E');
    std::string value;
    EXPECT_EQ(byObject->GetReturnValue("B", value), 0);
    EXPECT_EQ(value, "2");
    EXPECT_NE(byObject->GetShownURL().find("&wndPtr="), std::string::npos);

    // A number is a value here, not a result code.
    const std::string number =
        Page("bw_number.htm", "window.onload = function(){ setTimeout(function(){ returnValue = 5; window.close(); }, 100); };");
    // Here 5 does not become the result code as it does in DoModal. The call answers 1, and the
    // single value, kind 'S', is returned whatever name is asked for.
    auto byNumber = MakeRef<CWebPageDialog>(number, "", nullptr, nullptr);
    EXPECT_EQ(byNumber->DoModalInBrowserWindow(), 1);
    EXPECT_EQ(byNumber->GetResultKind(), 'S');
    EXPECT_EQ(byNumber->GetReturnValue("any", value), 0);
    EXPECT_EQ(value, "5");

    const std::string silent =
        Page("bw_none.htm", "window.onload = function(){ setTimeout(function(){ window.close(); }, 100); };");
    auto withoutValue = MakeRef<CWebPageDialog>(silent, "", nullptr, nullptr);
    // Without a return value the answer is -1, and Escape gives the same below, where DoModal
    // would answer 2.
    EXPECT_EQ(withoutValue->DoModalInBrowserWindow(), -1);
    EXPECT_EQ(withoutValue->GetResultKind(), 'N');

    const std::string staying = Page("bw_stay.htm", "");
    auto escaped = MakeRef<CWebPageDialog>(staying, "", nullptr, nullptr);
    QTimer::singleShot(800, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<CHtmlWnd *>(widget); window != nullptr && window->IsModal())
                QTest::keyClick(window->GetView(), Qt::Key_Escape);
    });
    EXPECT_EQ(escaped->DoModalInBrowserWindow(), -1);
}

namespace
{
// A suite of its own: quitting ends the program's loop, which other tests of a process would miss.
class ModalDialogQuitTest : public WebDialogTest
{
};

TEST_F(ModalDialogQuitTest, TheDialogSitsOverItsFrozenOwnerAndAQuitDuringItsLoopAnswersMinusOne)
{
    QWidget owner;
    owner.resize(500, 400);
    owner.show();
    // The owner needs its native window before the dialog opens, as the transient parent is
    // compared with it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    const std::string url = Page("wait.htm", "", "<p>请稍候</p>");
    CHtmlWnd window;
    int result = 0;
    bool ownerFrozen = false;
    QWindow *transientParent = nullptr;
    // The dialog has to open inside the program's running loop, because quit acts on a running
    // exec. The inner timer fires in the dialog's own loop, notes the state of the owner and the
    // parent while the dialog is up, and then quits.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(300, [&] {
            ownerFrozen = !owner.isEnabled();
            transientParent = window.windowHandle() != nullptr ? window.windowHandle()->transientParent() : nullptr;
            QCoreApplication::quit();
        });
        result = window.DoModal(&owner, "dialogWidth:300px;dialogHeight:200px", url);
    });
    QTimer::singleShot(10000, &window, [&] { window.EndModalLoop(-99); });
    QCoreApplication::exec();
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(ownerFrozen);
    EXPECT_EQ(transientParent, owner.windowHandle());
    // The owner must be usable again even when the dialog ended by a quit and not by a result.
    EXPECT_TRUE(owner.isEnabled());
}
} // namespace
