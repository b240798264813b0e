// The browser host window with the forms runtime's own parser: a page of the loopback forms server whose
// control format names the parser component; the window makes the form parser through the registry, hands
// it the page parameters, and its start-up and "OnInit" flow run once; closing the window shuts it down.

#include "BaseLib/ClientProgram/ParserComponent.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/ParserDrivers.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "BaseLib/HtmlDOM/WebPageDialog.h"
#include "BaseLibEx/Parser/FormParser.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"
#include "tests/support/FakePageParser.h"
#include "tests/support/FormsServerFixture.h"

#include <QElapsedTimer>
#include <QImage>
#include <QApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

namespace
{
// Statement 2 (assignment): a parser parameter from another one.
void CopyParameter(CExtendData *flow, const std::string &target, const std::string &source)
{
    // The target is written as a field property of type 'D' and the source as an expression with a
    // single item of the same type. Copying "greeting" from "reader" therefore leaves the reader's
    // value in "greeting" when the flow runs.
    CExtendData *statement = flow->AddSection(25210);
    statement->AddInt4Item(5350, 2);
    CExtendData *item = statement->AddSection(DataItem::FieldProperty);
    item->AddCharItem(DataItem::fieldType, 'D');
    item->AddStringItem(DataItem::paramName, target.c_str());
    parsertest::AddItem(statement->AddSection(DataItem::ExpressionSection), 'D', source);
}

// Adds an entry for one event to the message map and returns its empty flow for the caller to
// fill. The flow is already part of the format, so statements added later need no further linking.
CExtendData *EventFlow(CExtendData *messageMap, const char *eventName)
{
    CExtendData *entry = messageMap->AddSection(DataItem::MessageMapSection);
    entry->AddStringItem(parseritem::eventName, eventName);
    return entry->AddSection(DataItem::ProgramFlowSection);
}

// A form format naming the parser component (ids without braces, as formats give them). "OnInit" keeps
// the greeting it finds before it sets it, so a second run would show.
std::string FormFormat()
{
    // Only "greeting" is declared in the format. "startedFor", "previous" and "shown" are there
    // only once a flow has assigned them, so their presence tells which flows have run.
    RefPtr<CExtendDataSection> format = parsertest::NewFormat("F7", "借阅单");
    parsertest::DeclareInput(format.Get(), "greeting");
    CExtendData *parser = format->AddSection(DataItem::ParserSection);
    parser->AddInt4Item(5058, parsertype::kFormParser);
    const std::string classID(kParserComponentClassID);
    // Dropping the first and last character removes the braces: from "{AB}", of length 4,
    // substr(1, 2) leaves "AB".
    parser->AddStringItem(5072, classID.substr(1, classID.size() - 2).c_str());
    parser->AddStringItem(5073, "00020400-0000-0000-C000-000000000046");
    // The start-up flow reads "reader", so "startedFor" gets its value only if the page parameters
    // reach the parser before start-up.
    CopyParameter(parser->AddSection(DataItem::InitSection)->AddSection(DataItem::ProgramFlowSection), "startedFor",
                  "reader");
    CExtendData *messageMap = format->AddSection(DataItem::MessageMapSection);
    CExtendData *onInit = EventFlow(messageMap, "OnInit");
    // These two copies must stay in this order. On a first run "previous" takes the still empty
    // "greeting", and "greeting" then becomes the reader; a second run would find the reader there
    // and copy it into "previous".
    CopyParameter(onInit, "previous", "greeting");
    CopyParameter(onInit, "greeting", "reader");
    // "shown" takes what OnInit left in "greeting", so it holds the reader only when OnInit ran
    // before this flow. The tests use it as the sign that the page flows are through.
    CopyParameter(EventFlow(messageMap, "OnDocumentComplete"), "shown", "greeting");
    // The serializer writes the children of the section it is given, so the format is hung under a
    // root to be written itself.
    RefPtr<CExtendDataSection> root = parsertest::NewSection(DataItem::RootSection);
    root->AddChild(format.Get());
    const std::vector<unsigned char> bytes = SerializeChildren(root.Get());
    return std::string(bytes.begin(), bytes.end());
}

TEST(HostedParserTest, TheFormatsComponentMakesTheFormParserWhichStartsOnceAndStopsWithTheWindow)
{
    parsertest::EnsureParserClasses();
    SetProcessSystemURL("");
    testsupport::FormsServerFixture server;
    server.SetFile("format/release/format2/F7.xml", FormFormat());
    server.SetFile("format/release/format1/page.htm",
                   "<html><head><meta charset='gbk'><title>借阅单</title></head><body style='font-family:sans-serif'>"
                   "<h3>借阅单</h3><table border='1' cellpadding='4'><tr><td>读者</td><td>张三</td></tr>"
                   "<tr><td>书名</td><td>红楼梦</td></tr></table></body></html>");
    auto parameters = MakeRef<CExtendDataCollection>();
    RefPtr<CExtendDataSection> reader = parsertest::NewSection(parseritem::ParameterSection);
    reader->AddStringItem(DataItem::paramName, "reader");
    reader->AddStringItem(DataItem::fieldValue, "张三");
    parameters->Add(reader.Get());

    // Made with new because the test deletes the window halfway and then looks at what the parser
    // does without it.
    auto *window = new CHtmlWnd();
    // The format's address and the parameters are set before the navigation, so that they are in
    // place when the page's parser is made.
    window->SetFormatURL(server.URL("format/release/format2/F7.xml"));
    window->SetParameters(parameters.Get());
    ASSERT_EQ(window->Create(QRect(0, 0, 420, 200)), 0);
    window->show();
    QSignalSpy finished(window->GetPage(), &QWebPage::loadFinished);
    window->Navigate2(server.URL("format/release/format1/page.htm"));
    ASSERT_TRUE(finished.wait(10000));

    // This reference keeps the parser alive beyond the window; the checks after the delete would
    // otherwise read a freed object.
    const RefPtr<CFormParser> parser = KeepRef(dynamic_cast<CFormParser *>(window->GetParser()));
    ASSERT_TRUE(parser);
    std::string value;
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return parser->GetParameterValue("shown", value) == 0; }));
    EXPECT_EQ(value, "张三");
    EXPECT_EQ(parser->GetObjectName(), "解析器（F7-借阅单）");
    // An empty "previous" beside a filled "greeting" is the proof that OnInit ran exactly once.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"startedFor", "张三"}, {"greeting", "张三"}, {"previous", ""}};
    for (const auto &[name, wanted] : expected)
    {
        // The result of GetParameterValue is not looked at in this loop, so the parameter's
        // existence is checked separately. An empty "previous" could otherwise not be told from
        // one that was never assigned.
        EXPECT_NE(parser->FindParameter(name), nullptr) << name;
        parser->GetParameterValue(name, value);
        EXPECT_EQ(value, wanted) << name;
    }
    EXPECT_EQ(parser->GetSystemURL(), server.SystemURL());
    EXPECT_EQ(parser->GetHostWindow(), window->GetHandle());
    // The page's host object answers the parser: the window letter and the page's parameters.
    ASSERT_NE(parser->GetHostDriver(), nullptr);
    char windowType = 0;
    EXPECT_EQ(parser->GetHostDriver()->GetWndType(windowType), 0);
    EXPECT_EQ(windowType, 'B');
    // The parameter was given as "reader"; asking for it in capitals shows that the host driver
    // ignores case in names.
    EXPECT_EQ(parser->GetHostDriver()->GetParameterValue("READER", value), 0);
    EXPECT_EQ(value, "张三");

    const QImage shot = window->grab().toImage();
    ASSERT_TRUE(shot.save(htmlwndtest::ScreenshotPath("hosted_form_parser.png")));

    // Closing the window includes shutting down its parser, and the limit of one second makes sure
    // that this does not hang.
    QElapsedTimer timer;
    timer.start();
    delete window;
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(parser->GetHostWindow(), 0);
    EXPECT_EQ(parser->GetHostDriver(), nullptr);
    // Shut down: no data job starts any more.
    auto job = MakeRef<CExtendDataSection>();
    EXPECT_EQ(parser->CreateAsyncDataThread([](CBase *) {}, job.Get()), -1);
    SetProcessSystemURL("");
}

// The modal dialog window showing a form page, once the form's parser has run its page flows.
CPageParser *StartedDialogParser(CHtmlWnd *&window)
{
    // DoModal creates the dialog's window itself, so it is looked for among the application's
    // top-level widgets. Null comes back if no such parser appears in time, and the caller's
    // window pointer is then left as it was.
    CPageParser *parser = nullptr;
    htmlwndtest::WaitFor([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
        {
            auto *shown = qobject_cast<CHtmlWnd *>(widget);
            // Only modal host windows count. Requiring "shown" as well skips a dialog whose parser
            // exists but has not yet run its page flows.
            auto *candidate = shown != nullptr && shown->IsModal() ? dynamic_cast<CPageParser *>(shown->GetParser()) : nullptr;
            std::string value;
            if (candidate != nullptr && candidate->GetParameterValue("shown", value) == 0)
            {
                window = shown;
                parser = candidate;
            }
        }
        return parser != nullptr;
    });
    return parser;
}

TEST(HostedParserTest, AFormDialogReturnsWhatItsParserLeftWithThePageHost)
{
    parsertest::EnsureParserClasses();
    SetProcessSystemURL("");
    testsupport::FormsServerFixture server;
    server.SetFile("format/release/format2/F7.xml", FormFormat());
    server.SetFile("format/release/format1/page.htm",
                   "<html><head><meta charset='gbk'><title>借阅单</title></head><body><h3>借阅单</h3></body></html>");
    // The opener stands for the page that opens the dialog and carries the system address; the
    // dialogs below give their format by the bare name "F7".
    auto opener = MakeRef<testsupport::FakePageParser>();
    opener->systemURL = server.SystemURL();
    // DoModal blocks, so a dialog that nobody closes would hang the whole run. After 20 seconds
    // the guard ends the modal windows with -99, which fails the comparison of the result. The
    // timer repeats and so covers the second dialog too.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<CHtmlWnd *>(widget); window != nullptr && window->IsModal())
                window->EndModalLoop(-99);
    });
    guard.start(20000);

    // The parser closes its page as a dialog: its result code and parameters go to the page's host first.
    auto dialog = MakeRef<CWebPageDialog>(server.URL("format/release/format1/page.htm"), "", opener.Get(), nullptr);
    dialog->SetFormatName("F7");
    dialog->SetParameter("reader", "张三");
    char windowType = 0;
    // Queued before DoModal is called and run by the dialog's own event loop, since no line after
    // DoModal is reached while the dialog is open. A failed ASSERT leaves only this lambda, and
    // the guard then has to end the dialog.
    QTimer::singleShot(0, [&] {
        CHtmlWnd *window = nullptr;
        CPageParser *parser = StartedDialogParser(window);
        ASSERT_NE(parser, nullptr);
        ASSERT_NE(parser->GetHostDriver(), nullptr);
        parser->GetHostDriver()->GetWndType(windowType);
        // The "1" in the call record is the result code that DoModal returns below.
        ASSERT_EQ(parser->CloseWindow(parsertest::CallRecord({"1"}).Get()), 0);
    });
    EXPECT_EQ(dialog->DoModal(), 1);
    EXPECT_EQ(windowType, 'D');
    // The kind is 'E' when the parser left a result with the page's host and 'N', as in the second
    // dialog, when it left none.
    EXPECT_EQ(dialog->GetResultKind(), 'E');
    std::string value;
    // The value was set as "reader" before the dialog opened and comes back among the parser's
    // parameters, again found without regard to case.
    EXPECT_EQ(dialog->GetReturnValue("READER", value), 0);
    EXPECT_EQ(value, "张三");

    // A page that closes without its parser leaving anything ends the dialog with 2.
    auto plain = MakeRef<CWebPageDialog>(server.URL("format/release/format1/page.htm"), "", opener.Get(), nullptr);
    plain->SetFormatName("F7");
    plain->SetParameter("reader", "李四");
    // The parser is awaited here too, so the dialog closes with a started parser that left no
    // result, and not merely before there was one. The window pointer may be used only because the
    // assertion has passed.
    QTimer::singleShot(0, [&] {
        CHtmlWnd *window = nullptr;
        ASSERT_NE(StartedDialogParser(window), nullptr);
        window->GetPage()->mainFrame()->evaluateJavaScript(QStringLiteral("window.close();"));
    });
    EXPECT_EQ(plain->DoModal(), 2);
    EXPECT_EQ(plain->GetResultKind(), 'N');
    SetProcessSystemURL("");
}
} // namespace
