// The parser's window, event, menu and key operations: a sub-window page closed inside a dialog hands the
// dialog its result and outputs, Ctrl+S typed on the page body runs the first matching hot key only,
// message-map events and properties, context menus made once per menu, progress posted to the host
// window from any thread, and the tear-down.

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <QTextCodec>
#include <QWebSettings>
#include <QWebView>

#include <map>
#include <thread>

#include "BaseLib/ClientProgram/ContextMenuEntry.h"
#include "BaseLib/ClientProgram/ParserProgressEvent.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataRef.h"
#include "BaseLib/Core/ProgressInfo.h"
#include "BaseLib/HtmlCtrl/ContextMenuWnd.h"
#include "BaseLib/HtmlDOM/HotKey.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "BaseLib/HttpClient/ExtendDataObject.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/BaseLibHtml/ClientProgram/ScriptedHostObject.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/HtmlTestPage.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
using automation::HRESULT;
using automation::Variant;
using parsertest::NewSection;
using parsertest::ScriptedHostObject;
using parsertest::TestParser;

// The host's wide texts in the program's narrow code page.
std::string Narrow(const std::u16string &text)
{
    // The parser's texts are Unicode on the host side and GB18030 inside the program. GB18030
    // covers all of Unicode, so nothing is lost here and results can be compared with plain narrow
    // strings.
    return QTextCodec::codecForName("GB18030")->fromUnicode(QString::fromStdU16String(text)).toStdString();
}

// What a dialog's host object was handed.
struct DialogHost
{
    // The functions write into this struct through the captured this, so a DialogHost has to stay
    // where it was made and be alive whenever the parser calls it.
    DialogHost() : object(new ScriptedHostObject())
    {
        object->Add(u"SetResultCode", [this](std::vector<Variant> &arguments, Variant *) -> HRESULT {
            resultCode = arguments[0].GetLong();
            return 0;
        });
        // The arguments come last first: the name is arguments[1], and the value is arguments[0],
        // passed by reference and read through GetReference.
        object->Add(u"SetReturnValue", [this](std::vector<Variant> &arguments, Variant *) -> HRESULT {
            values[Narrow(arguments[1].GetText())] = Narrow(arguments[0].GetReference()->GetText());
            return 0;
        });
        // An argument that is no CExtendDataRef is stored as a null section under its name. The
        // test can then tell "called with the wrong object" from "not called at all".
        object->Add(u"SetReturnExtendData", [this](std::vector<Variant> &arguments, Variant *) -> HRESULT {
            auto *holder = dynamic_cast<CExtendDataRef *>(arguments[0].GetDispatch());
            sections[Narrow(arguments[1].GetText())] = holder != nullptr ? KeepRef(holder->GetItem()) : nullptr;
            return 0;
        });
    }
    // Gives back the reference the object was created with; a parser that still holds the object
    // keeps it alive through its own reference.
    ~DialogHost() { object->Release(); }

    ScriptedHostObject *object;
    // Stays -1 until SetResultCode is called, so -1 at the end of a test means that this host was
    // not told to close.
    int resultCode = -1;
    std::map<std::string, std::string> values;
    std::map<std::string, RefPtr<CExtendData>> sections;
};

// Declares a parameter of the page with its direction (0 input, 1 output, 2 both).
void AddParameter(TestParser &parser, const std::string &name, const std::string &value, int direction)
{
    // The value has to be set first, because that makes the parameter which FindParameter then
    // looks up.
    parser.SetParameterValue(name, value);
    SetInt1Item(parser.FindParameter(name), DataItem::parameterType, direction);
}

// Builds one hot key: the key numbers joined by "+", as in "17+83" for Ctrl+S, and a flow that
// copies the value of the control "key" into the named parameter. A parameter that exists
// afterwards proves that its key ran.
RefPtr<CExtendDataSection> HotKeyDefinition(const std::string &keys, const std::string &parameter)
{
    RefPtr<CExtendDataSection> definition = NewSection(DataItem::RootSection);
    definition->SetString(DataItem::stringData, keys);
    parsertest::AssignParameter(definition->AddSection(DataItem::ProgramFlowSection), parameter, "key");
    return definition;
}

// Event filter that notes the parser's progress events as they reach the watched window. Qt runs a
// filter in the thread of the watched object, so the list needs no lock even when another thread
// caused the events.
class ProgressRecorder : public QObject
{
public:
    std::vector<std::pair<int, std::string>> seen;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The range test has to come before the cast below, which is unchecked: only events with a
        // type in this range are taken as CParserProgressEvent.
        if (event->type() >= CParserProgressEvent::TypeOf(CParserProgressEvent::kMessageChanged) &&
            event->type() <= CParserProgressEvent::TypeOf(CParserProgressEvent::kHostMessage))
        {
            const auto *posted = static_cast<CParserProgressEvent *>(event);
            // A total size is recorded by its number, written as text; the other messages are
            // recorded by the text they carry.
            seen.emplace_back(posted->GetMessage(), posted->GetMessage() == CParserProgressEvent::kTotalSizeChanged
                                                        ? std::to_string(posted->GetNumber())
                                                        : posted->GetText());
        }
        // False lets the event go on to the window, so watching does not change what the window
        // does.
        return false;
    }
};

// Each test gets a new parser and its own forms server, so parameters, menus and request counts
// start from nothing.
class ParserWindowOpsTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        parsertest::EnsureParserClasses();
        m_parser = MakeRef<TestParser>();
        // System pages, such as the one for context menus, are fetched from the fixture's server,
        // where the tests can supply files and count requests.
        m_parser->systemURL = m_server.SystemURL();
    }

    // Declared before the parser and so destroyed after it: the server is still there while the
    // parser goes away.
    testsupport::FormsServerFixture m_server;
    RefPtr<TestParser> m_parser;
};

// The page of kind 'S' is closed, but its result belongs to the parent of kind 'D'. CloseWindow
// has to pass over the page's own host object and call the dialog's.
TEST_F(ParserWindowOpsTest, ASubWindowPageClosedInsideADialogHandsItsResultsToTheDialog)
{
    testsupport::HtmlTestPage page;
    // This is off by default in QtWebKit, and a script's window.close() then raises no
    // windowCloseRequested, the signal the spy below waits for.
    page.Page()->settings()->setAttribute(QWebSettings::JavascriptCanCloseWindows, true);
    ASSERT_TRUE(page.LoadHtml(QStringLiteral("<html><body>选择读者</body></html>")));
    const RefPtr<CHtmlDocument> document = MakeRef<CHtmlDocument>();
    ASSERT_EQ(document->AttachFrame(page.Frame()), 0);
    // The spy has to be connected before CloseWindow, since the request may come during that call.
    QSignalSpy closing(page.Page(), &QWebPage::windowCloseRequested);

    DialogHost dialogHost;
    const RefPtr<TestParser> dialog = MakeRef<TestParser>();
    dialog->SetWndType('D');
    dialog->SetHostObject(dialogHost.object);
    dialog->SetDisplayDocument(document.Get());
    // A second host that should hear nothing; it shows that the results do not go to the page's
    // own host object.
    DialogHost subHost;
    m_parser->SetWndType('S');
    m_parser->SetParentParser(dialog.Get());
    m_parser->SetHostObject(subHost.object);
    // One parameter of each direction: "reader" (1) and "count" (2) are handed back, "filter" (0)
    // is input only and must stay behind.
    AddParameter(*m_parser, "reader", "张三", 1);
    AddParameter(*m_parser, "count", "3", 2);
    AddParameter(*m_parser, "filter", "not returned", 0);
    // A parameter that holds an object is handed over by SetReturnExtendData, so "chosen" has to
    // appear among the sections and not among the text values.
    const RefPtr<CExtendDataSection> chosen = NewSection(DataItem::RootSection);
    chosen->AddStringItem(DataItem::formatID, "R1");
    m_parser->SetParameterObject("chosen", chosen.Get());
    SetInt1Item(m_parser->FindParameter("chosen"), DataItem::parameterType, 1);
    SetInt1Item(m_parser->FindParameter("chosen"), DataItem::int1Data, '<');

    const RefPtr<CExtendDataSection> record = parsertest::CallRecord({"7"});
    EXPECT_EQ(m_parser->CloseWindow(record.Get()), 0);
    EXPECT_EQ(dialogHost.resultCode, 7);
    // The whole map is compared, so an extra entry such as "filter" fails the test just as a lost
    // one does.
    EXPECT_EQ(dialogHost.values, (std::map<std::string, std::string>{{"count", "3"}, {"reader", "张三"}}));
    ASSERT_EQ(dialogHost.sections.count("chosen"), 1u);
    ASSERT_TRUE(dialogHost.sections["chosen"]);
    EXPECT_EQ(dialogHost.sections["chosen"]->GetString(DataItem::formatID), "R1");
    EXPECT_EQ(subHost.resultCode, -1);
    // The count is looked at first because wait() only sees signals that come after it starts; a
    // request already made would otherwise run into the five seconds and fail.
    EXPECT_TRUE(closing.count() > 0 || closing.wait(5000));

    // Without a result argument the dialog's result is 0.
    const RefPtr<CExtendDataSection> none = parsertest::CallRecord({});
    // The dialog still holds 7 from the first call, so reading 0 proves that SetResultCode was
    // called again.
    EXPECT_EQ(m_parser->CloseWindow(none.Get()), 0);
    EXPECT_EQ(dialogHost.resultCode, 0);
}

// With no host object to call, CloseWindow looks upwards from the host window's handle and ends
// the dialog around it.
TEST_F(ParserWindowOpsTest, WithoutAHostObjectTheNearestDialogEnds)
{
    QDialog dialog;
    // The dialog is the window's parent and deletes it, so the test must not.
    auto *window = new CHtmlWnd(&dialog);
    m_parser->SetHostWindowHandle(window->GetHandle());
    // open() shows the dialog and returns at once; exec() would block here before the parser could
    // close it.
    dialog.open();
    const RefPtr<CExtendDataSection> record = parsertest::CallRecord({"5"});
    EXPECT_EQ(m_parser->CloseWindow(record.Get()), 0);
    // The result is 1, QDialog::Accepted, and not the 5 from the call record: that argument is not
    // used as the dialog's result.
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_FALSE(dialog.isVisible());
}

// The method name "quitparser" and the system operation 65500 are two ways to the same close, so
// one body checks both.
TEST_F(ParserWindowOpsTest, QuittingTheParserClosesItsWindowByNameOrOperation)
{
    for (const bool byName : {true, false})
    {
        QDialog dialog;
        auto *window = new CHtmlWnd(&dialog);
        // Both rounds share one parser. The handle has to be set anew each time, because the
        // window of the first round is gone with its dialog.
        m_parser->SetHostWindowHandle(window->GetHandle());
        dialog.open();
        const RefPtr<CExtendDataSection> record = parsertest::CallRecord({"5"});
        const std::int32_t result =
            byName ? m_parser->InvokeMethod(m_parser.Get(), "quitparser", record.Get(), nullptr, nullptr, 0, nullptr)
                   : m_parser->ExecSystemOperation(m_parser.Get(), 65500, record.Get(), nullptr, nullptr, nullptr);
        EXPECT_EQ(result, 0) << byName << m_parser->GetErrorMessage();
        EXPECT_EQ(dialog.result(), 1) << byName;
        EXPECT_FALSE(dialog.isVisible()) << byName;
    }
}

// Two hot keys in the format have the same combination. The flow of the earlier one runs and the
// later one is not reached.
TEST_F(ParserWindowOpsTest, CtrlSOnThePageBodyRunsTheFirstBindingOnly)
{
    testsupport::HtmlTestPage page;
    ASSERT_TRUE(page.LoadHtml(QStringLiteral("<html><head><meta charset='utf-8'></head><body>"
                                             "<h3>借阅单</h3><p>按 Ctrl+S 保存，按 Esc 关闭。</p>"
                                             "</body></html>")));
    // The page is declared before the view and therefore outlives it.
    QWebView view;
    view.setPage(page.Page());
    view.resize(480, 240);
    view.show();
    // The view is shown, activated and given the focus before a key is sent, so that the key
    // arrives at the page body as if typed there.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.activateWindow();
    view.setFocus();

    const RefPtr<CHtmlDocument> document = MakeRef<CHtmlDocument>();
    ASSERT_EQ(document->AttachFrame(page.Frame()), 0);
    // The keys the format defines are bound when the page starts.
    const RefPtr<CExtendDataSection> format = parsertest::NewFormat("F20", "借阅单");
    // The list of hot keys and every entry in it use the same section number, 23003, one inside
    // the other.
    CExtendData *keys = format->AddSection(23003);
    // Esc is first in the list so that a parser which simply ran the first entry would set
    // "escaped" and be caught. The two Ctrl+S entries differ only in the parameter they set.
    for (const auto &[combination, parameter] :
         {std::pair{"27", "escaped"}, std::pair{"17+83", "first"}, std::pair{"17+83", "second"}})
    {
        const RefPtr<CExtendDataSection> definition = HotKeyDefinition(combination, parameter);
        CExtendData *key = keys->AddSection(23003);
        key->SetString(DataItem::stringData, definition->GetString(DataItem::stringData));
        // FindChild hands out a reference of its own, which AdoptRef takes over; without it the
        // flow section would never be freed.
        key->AddChild(AdoptRef(definition->FindChild(DataItem::ProgramFlowSection)).Get());
    }
    // Format, document and control values must all be in place before Initialize, which reads the
    // hot keys from the format and binds them to the page.
    m_parser->SetCtrlFormat(format.Get());
    m_parser->SetDisplayDocument(document.Get());
    m_parser->controls = {{"key", "pressed"}};
    m_parser->Initialize();

    QTest::keyClick(&view, Qt::Key_S, Qt::ControlModifier);
    QCoreApplication::processEvents();
    std::string value;
    EXPECT_EQ(m_parser->GetParameterValue("first", value), 0);
    EXPECT_EQ(value, "pressed");
    // A parameter that was never set gives -1, so this shows that the second flow did not run at
    // all, not merely that it left an empty value.
    EXPECT_EQ(m_parser->GetParameterValue("second", value), -1);
    EXPECT_EQ(m_parser->GetParameterValue("escaped", value), -1);

    const QImage shot = view.grab().toImage();
    // The picture is kept beside the test program for a person to look at; only the saving is
    // checked, not what it shows.
    EXPECT_TRUE(shot.save(QCoreApplication::applicationDirPath() + QStringLiteral("/parser_hot_keys.png")));

    // Once the parser is torn down the page's keys reach it no more.
    m_parser->Destroy();
    QTest::keyClick(&view, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_parser->GetParameterValue("escaped", value), -1);
}

// A page of kind 'S' has no window of its own to measure. It asks its host for the id of its frame
// and takes that frame's place in the parent's document.
TEST_F(ParserWindowOpsTest, ASubWindowPagesRectangleIsItsFrameInsideTheParentPage)
{
    testsupport::HtmlTestPage page;
    ASSERT_TRUE(page.LoadHtml(QStringLiteral("<html><body style='margin:0'>"
                                             "<div style='height:40px'>借阅记录</div>"
                                             "<iframe id='sub1' style='margin-left:30px;width:200px;height:100px;"
                                             "border:0'></iframe></body></html>")));
    const RefPtr<CHtmlDocument> document = MakeRef<CHtmlDocument>();
    ASSERT_EQ(document->AttachFrame(page.Frame()), 0);
    const RefPtr<TestParser> parent = MakeRef<TestParser>();
    parent->SetDisplayDocument(document.Get());
    // The parent's own rectangle serves as the origin, so the place of the window on the screen
    // drops out of the comparison.
    int outer[4] = {};
    ASSERT_EQ(parent->GetElementScreenRect(outer), 0);

    auto *subHost = new ScriptedHostObject();
    // Again last first: arguments[1] is the parameter's name and arguments[0] the reference to
    // fill. Only "SubWndID" gets an answer, "sub1", which is the id of the iframe above; other
    // names get an empty text.
    subHost->Add(u"GetParameterValue", [](std::vector<Variant> &arguments, Variant *result) -> HRESULT {
        *arguments[0].GetReference() = Variant::FromText(arguments[1].GetText() == u"SubWndID" ? u"sub1" : u"");
        *result = Variant::FromShort(0);
        return 0;
    });
    m_parser->SetWndType('S');
    int rectangle[4] = {-1, -1, -1, -1};
    // Without a parent there is nothing to measure in. The call fails and leaves the caller's
    // numbers as they were, which is why they start at -1.
    EXPECT_EQ(m_parser->GetElementScreenRect(rectangle), -1);
    EXPECT_EQ(rectangle[0], -1);
    m_parser->SetParentParser(parent.Get());
    m_parser->SetHostObject(subHost);
    // The parser took its own reference in SetHostObject, so the test can give up the first one
    // and the object lives on.
    subHost->Release();
    ASSERT_EQ(m_parser->GetElementScreenRect(rectangle), 0);
    // The order is left, top, right, bottom. The body has no margin, so the frame starts 30 to the
    // right of the parent's edge; right minus left is 200 and bottom minus top is 100.
    EXPECT_EQ(rectangle[0] - outer[0], 30);
    EXPECT_EQ(rectangle[2] - rectangle[0], 200);
    EXPECT_EQ(rectangle[3] - rectangle[1], 100);
}

// Neither answer may be cached: the same host can give another letter later, and the parser has to
// follow it.
TEST_F(ParserWindowOpsTest, TheWindowLetterAndAMissingFormatAreAskedOfTheHostEachTime)
{
    // Without a host object the letter is 'B' and there is no format.
    EXPECT_EQ(m_parser->GetWndType(), 'B');
    EXPECT_EQ(m_parser->GetCtrlFormat(), nullptr);
    char letter = 'S';
    const RefPtr<CExtendDataObject> loader = KeepRef(new CExtendDataObject());
    loader->GetData()->AddStringItem(DataItem::formatID, "F77");
    auto *host = new ScriptedHostObject();
    // The letter is captured by reference, so changing the local variable changes the host's next
    // answer.
    host->Add(u"GetWndType", [&](std::vector<Variant> &, Variant *result) -> HRESULT {
        *result = Variant::FromShort(letter);
        return 0;
    });
    host->Add(u"GetCtrlFmtDispatch", [&](std::vector<Variant> &arguments, Variant *result) -> HRESULT {
        *arguments[0].GetReference() = Variant::FromDispatch(loader.Get());
        *result = Variant::FromShort(0);
        return 0;
    });
    m_parser->SetHostObject(host);
    host->Release();
    EXPECT_EQ(m_parser->GetWndType(), 'S');
    // Only the host's answer changes here and nothing is set on the parser; a remembered 'S' would
    // show up in the next check.
    letter = 'D';
    EXPECT_EQ(m_parser->GetWndType(), 'D');
    ASSERT_NE(m_parser->GetCtrlFormat(), nullptr);
    EXPECT_EQ(m_parser->GetCtrlFormat()->GetString(DataItem::formatID), "F77");
    // A format set on the parser comes first.
    const RefPtr<CExtendDataSection> own = parsertest::NewFormat("F78", "本页");
    m_parser->SetCtrlFormat(own.Get());
    EXPECT_EQ(m_parser->GetCtrlFormat(), own.Get());
    // The host's functions refer to the local variables letter and loader, while the parser lives
    // until the fixture ends. It has to let go of the host before those locals are gone.
    m_parser->SetHostObject(nullptr);
}

// Names are matched without regard to case for message-map events, format properties and
// parameters alike, both on the parser itself and when a child asks its parents.
TEST_F(ParserWindowOpsTest, EventsPropertiesAndParametersAreFoundWithoutRegardToCase)
{
    const RefPtr<CExtendDataSection> format = parsertest::NewFormat("F30", "读者卡");
    // The message map is a section holding one section per event, both with the same id; each
    // event has its name and the flow to run.
    CExtendData *entry = format->AddSection(DataItem::MessageMapSection)->AddSection(DataItem::MessageMapSection);
    entry->AddStringItem(parseritem::eventName, "onSaved");
    parsertest::AssignParameter(entry->AddSection(DataItem::ProgramFlowSection), "saved", "state");
    m_parser->SetCtrlFormat(format.Get());
    m_parser->controls = {{"state", "yes"}};

    // An event without an entry gives 0 and is no failure. For a known one only -1 is ruled out,
    // and the parameter below proves that its flow ran.
    EXPECT_EQ(m_parser->FireEvent("OnUnknown", nullptr), 0);
    EXPECT_NE(m_parser->FireEvent("ONSAVED", nullptr), -1);
    std::string value;
    EXPECT_EQ(m_parser->GetParameterValue("saved", value), 0);
    EXPECT_EQ(value, "yes");

    EXPECT_EQ(m_parser->GetProperty("FORMATNAME", value), 0);
    EXPECT_EQ(value, "读者卡");
    EXPECT_EQ(m_parser->GetProperty("formatid", value), 0);
    EXPECT_EQ(value, "F30");
    // The format's properties need a format, so a parser without one answers -1.
    const RefPtr<TestParser> bare = MakeRef<TestParser>();
    EXPECT_EQ(bare->GetProperty("formatID", value), -1);

    const RefPtr<TestParser> child = MakeRef<TestParser>();
    child->SetParentParser(m_parser.Get());
    m_parser->SetParameterValue("desk", "D1");
    // The child has no "desk" of its own, so the value comes from its parent.
    EXPECT_EQ(child->FindPropertyUp("DESK", value, 1), 0);
    EXPECT_EQ(value, "D1");
    EXPECT_EQ(child->FindPropertyUp("nothing", value, 1), -1);
    // The value is compared without case too: "d1" finds the parent's "D1", while "D2" finds no
    // parser.
    EXPECT_EQ(child->FindParserByParameter("Desk", "d1"), m_parser.Get());
    EXPECT_EQ(child->FindParserByParameter("desk", "D2"), nullptr);

    const RefPtr<CExtendDataSection> object = NewSection(DataItem::RootSection);
    child->SetParameterObject("card", object.Get());
    CBase *found = nullptr;
    ASSERT_EQ(child->GetParameterObject("CARD", found), 0);
    EXPECT_EQ(found, object.Get());
    // An object set as a parameter is held under newValue alone; oldValue stays empty.
    for (int id : {static_cast<int>(DataItem::oldValue), static_cast<int>(DataItem::newValue)})
    {
        CBase *held = nullptr;
        child->FindParameter("card")->GetObject(id, held, nullptr);
        EXPECT_EQ(held, id == DataItem::newValue ? object.Get() : nullptr);
    }
    const std::size_t count = child->GetParameters().size();
    child->RemoveParameter("missing");
    EXPECT_EQ(child->GetParameters().size(), count);
    child->RemoveParameter("CARD");
    EXPECT_EQ(child->GetParameters().size(), count - 1);
    // Of two entries with one name only the first goes.
    child->AddParameter("twice", "first");
    child->AddParameter("TWICE", "second");
    child->RemoveParameter("Twice");
    ASSERT_EQ(child->GetParameters().size(), count);
    EXPECT_EQ(child->GetParameterValue("twice", value), 0);
    EXPECT_EQ(value, "second");
}

// TrackPopupMenu keeps one entry per menu id, with its own window, and uses it again when the same
// menu is shown later.
TEST_F(ParserWindowOpsTest, AContextMenuIsMadeOncePerMenu)
{
    m_server.SetFile("format/system/public/ContextMenu.htm", "<html><body>菜单</body></html>");
    // A missing record and a record without a menu id fail with different messages, so each has
    // its own check.
    EXPECT_EQ(m_parser->TrackPopupMenu(m_parser.Get(), nullptr), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "弹出菜单操作必须提供菜单的弹出位置和菜单项等参数");
    const RefPtr<CExtendDataSection> unnamed = NewSection(DataItem::RootSection);
    EXPECT_EQ(m_parser->TrackPopupMenu(m_parser.Get(), unnamed.Get()), -1);
    EXPECT_EQ(m_parser->GetErrorMessage(), "上下文菜单操作必须提供菜单ID");

    // Two separate records whose ids differ only in case have to end in one entry.
    for (const char *id : {"Menu1", "MENU1"})
    {
        const RefPtr<CExtendDataSection> menu = NewSection(DataItem::RootSection);
        menu->AddStringItem(DataItem::RUID, id);
        EXPECT_EQ(m_parser->TrackPopupMenu(m_parser.Get(), menu.Get()), 0);
    }
    EXPECT_EQ(m_parser->GetContextMenuCount(), 1u);
    // The menu's window knows its menu and the object its flows run on.
    CContextMenuEntry *entry = m_parser->GetContextMenu(0);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->GetWindow(), nullptr);
    // The entry was made by the first call, so it keeps that spelling, "Menu1", although "MENU1"
    // came later.
    EXPECT_EQ(entry->GetWindow()->GetMenuName(), "Menu1");
    EXPECT_EQ(entry->GetWindow()->GetMenuDefinition(), entry->GetMenu());
    EXPECT_EQ(entry->GetWindow()->GetFlowOwner(), m_parser.Get());
    EXPECT_EQ(m_parser->GetContextMenu(1), nullptr);
    // The menu's page is loaded while events run, so the test pumps until the request arrives. A
    // count of one then shows that the second call did not load the page again.
    EXPECT_TRUE(parsertest::PumpUntil([&] { return m_server.Count("format/system/public/ContextMenu.htm") > 0; }));
    EXPECT_EQ(m_server.Count("format/system/public/ContextMenu.htm"), 1);
    m_parser->Destroy();
    EXPECT_EQ(m_parser->GetContextMenuCount(), 0u);
}

// Changes to the progress record become events for the host window. They may be made in any
// thread, but they arrive in the thread of the window.
TEST_F(ParserWindowOpsTest, ProgressIsPostedToTheHostWindowFromAnyThread)
{
    CHtmlWnd window;
    ProgressRecorder recorder;
    window.installEventFilter(&recorder);
    m_parser->SetHostWindowHandle(window.GetHandle());
    const RefPtr<CProgressInfo> progress = MakeRef<CProgressInfo>();
    m_parser->SetProgressInfo(progress.Get(), 1);
    EXPECT_EQ(m_parser->GetProgressInfo(), progress.Get());

    std::thread worker([&] {
        progress->SetTitle("上传文件");
        progress->SetMessage("正在上传");
        progress->SetTotalSize(0x100000010LL);
    });
    // After the join all three changes have been made, yet nothing is delivered until this thread
    // runs its events in PumpUntil.
    worker.join();
    ASSERT_TRUE(parsertest::PumpUntil([&] { return recorder.seen.size() >= 3; }));
    // The events keep the order of the changes. The event carries only the low 32 bits of a size:
    // 0x100000010 becomes 0x10, recorded as "16".
    EXPECT_EQ(recorder.seen,
              (std::vector<std::pair<int, std::string>>{{1562, "上传文件"}, {1561, "正在上传"}, {1563, "16"}}));
    recorder.seen.clear();
    progress->SetDoneSize(0x80000008LL);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return !recorder.seen.empty(); }));
    // Only the message number is compared, because the recorder notes the text of such an event
    // and not its number.
    EXPECT_EQ(recorder.seen.front().first, 1564);

    m_parser->AlertThroughHost("请稍候");
    // No events are pumped between the call and this check, so the alert must reach the window
    // before AlertThroughHost returns.
    EXPECT_EQ(recorder.seen.back(), (std::pair<int, std::string>{6886, "请稍候"}));

    // After the tear-down the record's changes reach nobody.
    recorder.seen.clear();
    // The progress record is held by the test and outlives the tear-down, so Destroy has to cut
    // the tie between the two.
    m_parser->Destroy();
    progress->SetMessage("已结束");
    QCoreApplication::processEvents();
    // The second round delivers whatever the first one may have posted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.seen.empty());
}

TEST_F(ParserWindowOpsTest, ATornDownParserHoldsNothingAndStaysClosed)
{
    m_parser->SetCtrlFormat(parsertest::NewFormat("F40", "空").Get());
    m_parser->SetParameterValue("a", "1");
    m_parser->Destroy();
    EXPECT_TRUE(m_parser->GetParameters().empty());
    EXPECT_EQ(m_parser->GetCtrlFormat(), nullptr);
    EXPECT_TRUE(m_parser->IsClosing());
    std::string name;
    RefPtr<CExtendData> holder;
    // A closing parser fetches no formats any more, not even the one it held until now.
    EXPECT_EQ(m_parser->GetCachedFormat("F40", name, holder), -1);
    // Tearing down twice must do no harm.
    m_parser->Destroy();
}
} // namespace
