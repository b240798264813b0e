// Page events reach framework handlers synchronously: what a handler answers through the event counts
// before the page goes on.

#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"
#include "BaseLib/HtmlDOM/HtmlEventSink.h"
#include "BaseLib/HtmlDOM/HtmlFrameElement.h"
#include "BaseLib/HtmlDOM/HtmlWindow.h"
#include "BaseLib/HtmlDOM/PageBridge.h"
#include "tests/support/HtmlCallRecord.h"
#include "tests/support/HtmlTestPage.h"

#include <QTest>
#include <QWebView>
#include <gtest/gtest.h>

using testsupport::CallRecord;
using testsupport::HtmlTestPage;

namespace
{
// Loads a small page, binds C++ handler methods to its elements, raises events from page script,
// wrapper calls or real key presses, and checks what reached the handler and what the page did
// with the answer. The fixture serves the page and attaches a document to its frame; its Attach
// helper looks up an element and binds one of the Handlers methods to it. Handlers reads its
// answer flags when an event arrives and stores what it saw, so a test sets the flags before
// raising the event and reads the results afterwards. Later tests cover binding lifetime, rejected
// dispatch calls and the window wrapper.
const char *const kEventsPage = R"(<html><body>
<input type="checkbox" id="box">
<div id="outer"><span id="inner">x</span></div>
<a id="link" href="#moved">link</a>
<iframe id="frame" src="/child.htm"></iframe>
<input id="typed">
</body></html>)";
const char *const kChildPage = R"(<html><body><button id="childButton">b</button></body></html>)";

// A form object whose handlers answer as the test tells them.
class Handlers : public CHtmlBase
{
public:
    // The second argument is the extra object given at attach time, which these handlers ignore.
    // The answers go out through the event before the read-back, so returnValueRead tells how
    // reading behaves after a write.
    void OnClick(CHtmlEventObj *event, CBase *)
    {
        ++clicks;
        event->GetType(type);
        CHtmlElement source;
        // The source wrapper is bound by this call, and both the id read here and the attribute
        // write at the end go through it.
        if (event->GetSrcElement(source) == 0)
            source.GetID(sourceID);
        if (refuse)
            event->SetReturnValue(0);
        if (stop)
            event->SetCancelBubble(1);
        returnValueRead = event->GetReturnValue(returnValue);
        // Seen by the page's own script in the statement that raised the event.
        source.SetAttributeValue("data-seen", std::to_string(clicks));
    }
    void OnKeyPress(CHtmlEventObj *event, CBase *)
    {
        // The reason is read before the key code is replaced. The code is then read after the
        // write, so keyCodeAfter shows the replacement and not the key that was pressed.
        event->GetReason(reason);
        setKeyCode = event->SetKeyCode(newKeyCode);
        event->GetKeyCode(keyCodeAfter);
    }
    void OnMouseDown(CHtmlEventObj *event, CBase *)
    {
        event->GetButton(button);
        event->GetCtrlKey(ctrl);
        event->GetClientX(clientX);
    }

    // The starting values 99 and -1 are ones the tests do not expect from a successful call, so a
    // field that still holds one shows that nothing was written. An example is returnValue staying
    // 99 after a failed read.
    int clicks = 0;
    bool refuse = false;
    bool stop = false;
    int button = -1;
    int ctrl = -1;
    int clientX = -1;
    int returnValue = 99;
    int reason = -1;
    int newKeyCode = 0;
    int setKeyCode = 99;
    int keyCodeAfter = -1;
    int returnValueRead = 0;
    std::string type;
    std::string sourceID;
};

// Serves as the extra object of a binding and makes its own destruction visible, so a test can
// tell when the last reference went.
class Counted : public CBase
{
public:
    explicit Counted(int *destroyed) : m_destroyed(destroyed) {}
    ~Counted() override { ++*m_destroyed; }

private:
    // Not owned. The counter has to outlive this object, since the destructor writes to it,
    // possibly long after the test dropped its own reference.
    int *m_destroyed;
};

class DomEventsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The child page is registered before the load because the iframe in the main page asks
        // for it while that page loads.
        page.Add(QStringLiteral("/child.htm"), QString::fromUtf8(kChildPage));
        ASSERT_TRUE(page.LoadHtml(QString::fromUtf8(kEventsPage)));
        ASSERT_EQ(document.AttachFrame(page.Frame()), 0);
    }
    // Returns the binding number from AttachEventHandler, which the tests take as non-zero on
    // success. The lookup uses EXPECT because the fatal ASSERT macros cannot be used in a function
    // that returns a value. The wrapper is local, so the binding has to work without it once this
    // returns.
    std::int32_t Attach(const char *id, const char *event, CHtmlBase::HtmlEventHandler handler,
                        CBase *extra = nullptr)
    {
        CHtmlElement element;
        EXPECT_EQ(document.GetElementByID(id, element), 0);
        return handlers->AttachEventHandler(element, event, handler, extra);
    }

    // Members are destroyed in reverse order: the handlers go first, then the document, and the
    // page they refer to last.
    HtmlTestPage page;
    CHtmlDocument document;
    RefPtr<Handlers> handlers = MakeRef<Handlers>();
};

// The cast turns a pointer to a Handlers method into a pointer to a CHtmlBase method. The language
// allows this as long as the object it is later called on really is a Handlers, so these constants
// go with Handlers receivers.
const auto kOnClick = static_cast<CHtmlBase::HtmlEventHandler>(&Handlers::OnClick);
const auto kOnMouseDown = static_cast<CHtmlBase::HtmlEventHandler>(&Handlers::OnMouseDown);
const auto kOnKeyPress = static_cast<CHtmlBase::HtmlEventHandler>(&Handlers::OnKeyPress);
} // namespace

TEST_F(DomEventsTest, AHandlerThatRefusesAClickLeavesTheBoxUncheckedBeforeThePageGoesOn)
{
    ASSERT_NE(Attach("box", "onclick", kOnClick), 0);
    handlers->refuse = true;
    // Click and read-back sit in one script, so the result shows what the page sees in the very
    // next statement. With refuse set, the box is false again and data-seen already holds 1,
    // giving "false,1".
    const QString seen = page.Run(QStringLiteral(
        "(function () { var b = document.getElementById('box'); b.click();"
        " return b.checked + ',' + b.getAttribute('data-seen'); })()")).toString();
    EXPECT_EQ(seen, QStringLiteral("false,1"));
    EXPECT_EQ(handlers->type, "click");
    EXPECT_EQ(handlers->sourceID, "box");
    // The value a handler writes is 32-bit; only a 16-bit one reads back.
    EXPECT_EQ(handlers->returnValueRead, -1);
    // The failed read leaves the output argument untouched at its initial 99.
    EXPECT_EQ(handlers->returnValue, 99);

    // The same binding now lets the click through: the box goes from unchecked to checked and the
    // count from 1 to 2.
    handlers->refuse = false;
    EXPECT_EQ(page.Run(QStringLiteral("var b = document.getElementById('box'); b.click(); b.checked")).toBool(), true);
    EXPECT_EQ(handlers->clicks, 2);
}

// Binds through a sink directly instead of through the fixture's Attach. AttachEvent returns a
// status, 0 or -1, and hands the binding number out by pointer, whereas AttachEventHandler returns
// the number itself.
TEST_F(DomEventsTest, AttachingAnEventAnswersZeroOrMinusOneAndGivesTheBindingToDetach)
{
    CHtmlElement box;
    ASSERT_EQ(document.GetElementByID("box", box), 0);
    auto sink = std::make_shared<CHtmlEventSink>();
    sink->SetHandler(handlers.Get(), kOnClick, nullptr);
    std::int32_t binding = 0;
    EXPECT_EQ(box.AttachEvent("onclick", sink, &binding), 0);
    EXPECT_NE(binding, 0);
    page.Run(QStringLiteral("document.getElementById('box').click()"));
    EXPECT_EQ(handlers->clicks, 1);
    EXPECT_EQ(box.DetachEvent(binding), 0);
    page.Run(QStringLiteral("document.getElementById('box').click()"));
    // Still 1: the second click came after the detach.
    EXPECT_EQ(handlers->clicks, 1);

    CHtmlElement unbound;
    // Starts at 7 so that the check below proves a failed attach resets the number to 0 and does
    // not leave a stale one behind.
    binding = 7;
    EXPECT_EQ(unbound.AttachEvent("onclick", sink, &binding), -1);
    EXPECT_EQ(binding, 0);
    // The output pointer may be omitted, and the status stays the same.
    EXPECT_EQ(unbound.AttachEvent("onclick", sink), -1);
}

TEST_F(DomEventsTest, AKeyPressHandlerChangesTheTypedCharacterThroughTheKeyCode)
{
    // Real key presses need a widget to go to, so the fixture's page is shown in a view for this
    // test.
    QWebView view;
    view.setPage(page.Page());
    view.setGeometry(0, 0, 400, 300);
    view.show();
    // Waits until the window is on screen before the field is focused and keys are sent to the
    // view.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_NE(Attach("typed", "onkeypress", kOnKeyPress), 0);
    page.Run(QStringLiteral("document.getElementById('typed').focus()"));
    // The handler swaps the character of the A key for 'B', so the field receives "B".
    handlers->newKeyCode = 'B';
    QTest::keyClick(&view, Qt::Key_A);
    EXPECT_EQ(handlers->setKeyCode, 0);
    EXPECT_EQ(handlers->keyCodeAfter, 'B');
    // A key event is no data event: its reason is 0.
    EXPECT_EQ(handlers->reason, 0);
    // A key code of 0 swallows the character. After the C key the field still reads "B", which
    // checks both presses at once.
    handlers->newKeyCode = 0;
    QTest::keyClick(&view, Qt::Key_C);
    EXPECT_EQ(page.Run(QStringLiteral("document.getElementById('typed').value")).toString(), QStringLiteral("B"));
    // The page belongs to the fixture and outlives this local view, so the view lets go of it
    // before it is destroyed.
    view.setPage(nullptr);
}

TEST_F(DomEventsTest, CancelBubbleStopsTheEventAtTheHandler)
{
    ASSERT_NE(Attach("inner", "onclick", kOnClick), 0);
    // A plain listener of the page on the parent element counts the clicks that bubble up from the
    // inner span.
    page.Run(QStringLiteral("window.outerClicks = 0; document.getElementById('outer').addEventListener('click',"
                            " function () { window.outerClicks++; });"));
    handlers->stop = true;
    EXPECT_EQ(page.Run(QStringLiteral("document.getElementById('inner').click(); window.outerClicks")).toInt(), 0);
    handlers->stop = false;
    // The counter is not reset between the two clicks. The stopped one added 0 and this one adds
    // 1.
    EXPECT_EQ(page.Run(QStringLiteral("document.getElementById('inner').click(); window.outerClicks")).toInt(), 1);
}

TEST_F(DomEventsTest, MouseButtonsAndKeysReadAsTheOldBrowserNumberedThem)
{
    ASSERT_NE(Attach("outer", "onmousedown", kOnMouseDown), 0);
    // The DOM counts left, middle and right as 0, 1 and 2, while the handler reads 1, 4 and 2. The
    // numbers are therefore mapped one by one and not shifted.
    const struct
    {
        int domButton;
        int oldButton;
    } cases[] = {{0, 1}, {1, 4}, {2, 2}};
    for (const auto &c : cases)
    {
        // In the argument list 17 and 5 are the client coordinates, the first true after them is
        // the Ctrl key, and %1 is the button. The checks for clientX and ctrl below rest on these
        // positions.
        page.Run(QStringLiteral("var e = document.createEvent('MouseEvents'); e.initMouseEvent('mousedown', true, true,"
                                " window, 1, 0, 0, 17, 5, true, false, false, false, %1, null);"
                                " document.getElementById('outer').dispatchEvent(e);")
                     .arg(c.domButton));
        EXPECT_EQ(handlers->button, c.oldButton) << c.domButton;
        EXPECT_EQ(handlers->ctrl, 1);
        EXPECT_EQ(handlers->clientX, 17);
    }
}

TEST_F(DomEventsTest, AnEventInsideAFrameArrivesWithTheFramesEvent)
{
    RefPtr<CHtmlFrameElement> frame = MakeRef<CHtmlFrameElement>();
    CHtmlElement element;
    ASSERT_EQ(document.GetElementByID("frame", element), 0);
    ASSERT_EQ(frame->Attach(element.GetHTMLElement()), 0);
    // The content document is fetched by method name through a call record. The output slot is set
    // up before the call, and the resulting object is read from it afterwards and cast to the
    // document wrapper.
    CallRecord call;
    call.Output();
    ASSERT_EQ(frame->InvokeMethod(nullptr, "GetContentDocument", call.Get(), nullptr, nullptr, 0, nullptr), 0);
    auto *child = dynamic_cast<CHtmlDocument *>(call.OutputObject());
    ASSERT_NE(child, nullptr);
    CHtmlElement button;
    ASSERT_EQ(child->GetElementByID("childButton", button), 0);
    ASSERT_NE(handlers->AttachEventHandler(button, "onclick", kOnClick, nullptr), 0);

    ASSERT_EQ(page.Frame()->childFrames().size(), 1);
    // The script runs in the child frame itself, yet the handler bound through the outer
    // document's frame element is called.
    page.Frame()->childFrames().front()->evaluateJavaScript(QStringLiteral("document.getElementById('childButton').click()"));
    EXPECT_EQ(handlers->clicks, 1);
    EXPECT_EQ(handlers->sourceID, "childButton");

    // The frame's own table serves it too.
    CHtmlDocument own;
    // A second document wrapper is attached straight to the child frame, without going through the
    // outer page.
    ASSERT_EQ(own.AttachFrame(page.Frame()->childFrames().front()), 0);
    CHtmlElement ownButton;
    ASSERT_EQ(own.GetElementByID("childButton", ownButton), 0);
    ASSERT_NE(handlers->AttachEventHandler(ownButton, "onclick", kOnClick, nullptr), 0);
    EXPECT_EQ(ownButton.Click(), 0);
    // The button now carries two bindings of the same handler, one from each route. One click
    // calls both, so the count goes from 1 to 1 + 2 = 3.
    EXPECT_EQ(handlers->clicks, 3);
}

TEST_F(DomEventsTest, BindingsGoWithTheirPageAndTheirReceiver)
{
    int destroyed = 0;
    RefPtr<Counted> extra = MakeRef<Counted>(&destroyed);
    const std::int32_t binding = Attach("box", "onclick", kOnClick, extra.Get());
    ASSERT_NE(binding, 0);
    // The test gives up its reference, and the counter staying at 0 shows that the binding holds
    // one of its own.
    extra = nullptr;
    EXPECT_EQ(destroyed, 0);
    CFrameBridge *bridge = CFrameBridge::Of(page.Frame());
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->SinkCount(), 1);

    // A receiver that is gone reaches nothing, and the page drops its listener.
    RefPtr<Handlers> gone = MakeRef<Handlers>();
    CHtmlElement box;
    ASSERT_EQ(document.GetElementByID("box", box), 0);
    ASSERT_NE(gone->AttachEventHandler(box, "onclick", kOnClick, nullptr), 0);
    EXPECT_EQ(bridge->SinkCount(), 2);
    gone = nullptr;
    // One click reaches both bindings. The live receiver counts 1, and the binding whose receiver
    // is gone is removed on the way, taking the sink count from 2 to 1.
    EXPECT_EQ(box.Click(), 0);
    EXPECT_EQ(bridge->SinkCount(), 1);
    EXPECT_EQ(handlers->clicks, 1);

    // Detached: the handler is not called again.
    EXPECT_EQ(box.DetachEvent(binding), 0);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(box.Click(), 0);
    EXPECT_EQ(handlers->clicks, 1);

    // A new page drops the bindings of the old one, each receiver once.
    int destroyedOnUnload = 0;
    RefPtr<Counted> second = MakeRef<Counted>(&destroyedOnUnload);
    ASSERT_NE(Attach("box", "onclick", kOnClick, second.Get()), 0);
    second = nullptr;
    ASSERT_TRUE(page.LoadHtml(QStringLiteral("<html><body>next</body></html>"), QStringLiteral("/next.htm")));
    page.Run(QStringLiteral("1"));
    // Exactly 1 means the extra object was released once by the page change. The bridge pointer
    // fetched before the load is still used here and reports no sinks.
    EXPECT_EQ(destroyedOnUnload, 1);
    EXPECT_EQ(bridge->SinkCount(), 0);
}

TEST_F(DomEventsTest, APageThatForgesBindingOrEventNumbersReachesNothing)
{
    const std::int32_t bindingNumber = Attach("box", "onclick", kOnClick);
    ASSERT_NE(bindingNumber, 0);
    // No binding has this number, and the dispatch answers -2.
    EXPECT_EQ(page.Run(QStringLiteral("__fwBridge.dispatch(987654, 42, 1, 'click', 0, 0, 0, 0, 0)")).toInt(), -2);
    // The page's own binding number with codes that are no event, or events, without the table's token.
    const int binding = static_cast<int>(bindingNumber);
    // The binding number is real here, so the rejection has to come from the other arguments. Four
    // codes with three tokens make twelve calls, each answering -2, and the click count stays 0.
    for (const int code : {36, 64 + 10, -1, 0x7fffffff})
        for (const int token : {0, 1, 123456789})
            EXPECT_EQ(page.Run(QStringLiteral("__fwBridge.dispatch(%1, %2, %3, 'click', 0, 0, 0, 0, 0)").arg(binding).arg(code).arg(token)).toInt(),
                      -2)
                << code;
    EXPECT_EQ(handlers->clicks, 0);
}

TEST_F(DomEventsTest, TheWindowAnswersAlertConfirmAndRunsScript)
{
    CHtmlWindow window;
    ASSERT_EQ(document.GetParentWindow(window), 0);
    EXPECT_EQ(window.Alert("注意"), 0);
    int accepted = -1;
    page.Web().confirmAnswer = false;
    EXPECT_EQ(window.Confirm("继续？", accepted), 0);
    EXPECT_EQ(accepted, 0);
    // Alert and confirm texts land in one list in call order, and both arrive with their Chinese
    // characters intact.
    EXPECT_EQ(page.Web().alerts, (QStringList{QStringLiteral("\u6ce8\u610f"), QStringLiteral("\u7ee7\u7eed\uff1f")}));

    CallRecord shortCode;
    // A one-character script answers 0, although nothing in the page defines x. The text that is
    // no valid script answers -1 further down.
    shortCode.Text("x");
    EXPECT_EQ(window.InvokeMethod(nullptr, "ExecScript", shortCode.Get(), nullptr, nullptr, 0, nullptr), 0);
    CallRecord code;
    // The doubled backslashes put the literal characters \r\n into the text, not line breaks. The
    // script can run as two lines only if these are turned into breaks first, and window.lines
    // ending at 1 + 1 = 2 shows that both statements ran. The lower-case method name is accepted
    // too.
    code.Text("window.lines = 1\\r\\nwindow.lines += 1");
    ASSERT_EQ(window.InvokeMethod(nullptr, "execscript", code.Get(), nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(page.Run(QStringLiteral("window.lines")).toInt(), 2);
    EXPECT_EQ(window.ExecScript("1", "vbscript"), -1);
    CallRecord broken;
    broken.Text("this is not script");
    EXPECT_EQ(window.InvokeMethod(nullptr, "ExecScript", broken.Get(), nullptr, nullptr, 0, nullptr), -1);
}
