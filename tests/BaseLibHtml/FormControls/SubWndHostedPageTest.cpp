// A sub-window in a host window on the loopback forms server, with no test code playing the frame's host:
// the window's form parser makes the sub-window control from its format, the frame loads a form page that
// names its own format, the window makes that page's parser, which attaches to the control and takes its
// parameters; a later parameter change of the parent reaches it on commit without reloading the frame, and a
// change of the child's output reaches the parent.

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/ParserDrivers.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/FormControls/SubWndCtrl.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/BaseLibHtml/HtmlDOM/HostedFormatSupport.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"
#include "tests/support/FormsServerFixture.h"

#include <QImage>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

#include <memory>

namespace
{
using testsupport::FormsServerFixture;

// Records the operations a committed transaction replays on the control.
class RecordingSubWnd : public CHtmlSubWndCtrl
{
public:
    static CHtmlCtrl *Make() { return new RecordingSubWnd(); }
    std::int32_t ExecOperation(CExtendData *operand, std::int32_t operation) override
    {
        operations.push_back(operation);
        return CHtmlSubWndCtrl::ExecOperation(operand, operation);
    }
    std::vector<std::int32_t> operations;
};

// Statement 2 (assignment): a parser parameter from another one.
void CopyParameter(CExtendData *flow, const std::string &target, const std::string &source)
{
    CExtendData *statement = flow->AddSection(25210);
    statement->AddInt4Item(5350, 2);
    CExtendData *item = statement->AddSection(DataItem::FieldProperty);
    item->AddCharItem(DataItem::fieldType, 'D');
    item->AddStringItem(DataItem::paramName, target.c_str());
    parsertest::AddItem(statement->AddSection(DataItem::ExpressionSection), 'D', source);
}

// The parent form: a parameter bookID and the sub-window sub1 showing the child form page with it; its
// parameter childTitle reads the child's output title through the sub-window.
RefPtr<CExtendDataSection> ParentFormat()
{
    RefPtr<CExtendDataSection> format = parsertest::NewFormat("PARENT", "借阅记录");
    parsertest::DeclareInput(format.Get(), "bookID");
    CExtendData *title = parsertest::DeclareInput(format.Get(), "childTitle")
                             ->AddSection(DataItem::ExpressionSection)
                             ->AddSection(DataItem::FieldProperty);
    title->AddCharItem(DataItem::parameterType, 'T');
    title->AddStringItem(DataItem::ctrlID, "sub1");
    title->AddStringItem(DataItem::stringData, "title");
    hostedtest::NameParserComponent(format.Get());
    CExtendData *control = format->AddSection(70001);
    control->AddStringItem(DataItem::ctrlID, "sub1");
    control->AddInt4Item(DataItem::ctrlType, CHtmlSubWndCtrl::kCtrlType);
    CExtendData *entry = control->AddSection(DataItem::URLSection);
    entry->AddCharItem(DataItem::charData, 'F');
    entry->AddStringItem(DataItem::URL, "/sub/child.htm");
    CExtendData *definition = entry->AddSection(DataItem::CallParameterSection);
    definition->AddStringItem(DataItem::paramName, "bookID");
    parsertest::AddItem(definition->AddSection(DataItem::ExpressionSection), 'D', "bookID");
    return format;
}

// The child form takes bookID, computes copyOfBook from it, and its start-up keeps the value it saw
// before ("previous"), so each run of it shows.
RefPtr<CExtendDataSection> ChildFormat()
{
    RefPtr<CExtendDataSection> format = parsertest::NewFormat("CHILD", "图书详情");
    parsertest::DeclareInput(format.Get(), "bookID");
    parsertest::DeclareInput(format.Get(), "copyOfBook", 'D', "bookID");
    parsertest::DeclareInput(format.Get(), "started");
    RefPtr<CExtendData> declared = AdoptRef(format->FindChild(parseritem::ParameterSection));
    declared->AddSection(parseritem::OutputSection)
        ->AddSection(parseritem::ParameterSection)
        ->AddStringItem(DataItem::paramName, "title");
    CExtendData *flow = hostedtest::NameParserComponent(format.Get())
                            ->AddSection(DataItem::InitSection)
                            ->AddSection(DataItem::ProgramFlowSection);
    CopyParameter(flow, "previous", "started");
    CopyParameter(flow, "started", "bookID");
    return format;
}

const char *const kParentPage =
    "<html><head><meta charset='gbk'><title>借阅记录</title></head>"
    "<body style='font-family:sans-serif'><h3>借阅记录</h3>"
    "<iframe id='sub1' name='sub1' style='width:360px;height:110px'></iframe></body></html>";

class SubWndHostedPageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        parsertest::EnsureParserClasses();
        RegisterHtmlDataTypes();
        SetProcessSystemURL("");
        RegisterHtmlSubWndCtrlType();
        RegisterCtrlType(CHtmlSubWndCtrl::kCtrlType, -1, &RecordingSubWnd::Make);
        server.SetRecordFile("format/release/format2/PARENT.xml", ParentFormat().Get());
        server.SetRecordFile("format/release/format2/CHILD.xml", ChildFormat().Get());
        server.SetFile("format/release/format1/parent.htm", kParentPage);
        server.SetFile("format/sub/child.htm",
                       "<html><head><meta charset='gbk'></head><body style='font-family:sans-serif'>"
                       "<p id='c'>图书详情子窗口</p>"
                       "<object id='FormatLoader' style='display:none' "
                       "ctrlFmtURL='../release/format2/CHILD.xml'></object></body></html>");
    }
    void TearDown() override
    {
        window.reset();
        RegisterHtmlSubWndCtrlType();
        SetProcessSystemURL("");
    }

    // The parent window with bookID "B1", its page loaded.
    void OpenParent()
    {
        auto parameters = MakeRef<CExtendDataCollection>();
        RefPtr<CExtendDataSection> book = parsertest::NewSection(parseritem::ParameterSection);
        book->AddStringItem(DataItem::paramName, "bookID");
        book->AddStringItem(DataItem::fieldValue, "B1");
        parameters->Add(book.Get());
        window = std::make_unique<CHtmlWnd>();
        window->SetFormatURL(server.URL("format/release/format2/PARENT.xml"));
        window->SetParameters(parameters.Get());
        ASSERT_EQ(window->Create(QRect(0, 0, 420, 220)), 0);
        window->show();
        window->Navigate2(server.URL("format/release/format1/parent.htm"));
    }
    CWindowParser *Parent() const { return dynamic_cast<CWindowParser *>(window->GetParser()); }
    RecordingSubWnd *Control() const
    {
        return Parent() != nullptr ? dynamic_cast<RecordingSubWnd *>(Parent()->FindHtmlCtrl("sub1", 1)) : nullptr;
    }
    QWebFrame *ChildFrame() const
    {
        const QList<QWebFrame *> frames = window->GetPage()->mainFrame()->childFrames();
        return frames.isEmpty() ? nullptr : frames.first();
    }
    // A parameter that holds no value yet reads as the empty text.
    static std::string Parameter(CParser *parser, const char *name)
    {
        auto *page = dynamic_cast<CPageParser *>(parser);
        std::string value;
        if (page == nullptr || page->FindParameter(name) == nullptr)
            return "<none>";
        page->GetParameterValue(name, value);
        return value;
    }

    FormsServerFixture server;
    std::unique_ptr<CHtmlWnd> window;
};

TEST_F(SubWndHostedPageTest, TheFramesPageGetsItsParserFromTheWindowAndParentChangesReachItOnCommit)
{
    OpenParent();
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return Control() != nullptr && Control()->GetSubParser() != nullptr; }));
    CWindowParser *parent = Parent();
    RecordingSubWnd *control = Control();
    const std::string expected =
        "http://" + server.SystemURL() + "/format/sub/child.htm?wndType=S&SubWndID=sub1&desktopID=&parentParser=" +
        std::to_string(CHandleTable::HandleOf(parent)) + "&desktopRegKey=SOFTWARE%5cTivraSoft%5cDesktops";
    EXPECT_EQ(control->GetCurrentURL(), expected);
    EXPECT_EQ(ChildFrame()->evaluateJavaScript(QStringLiteral("location.href")).toString().toStdString(), expected);

    const RefPtr<CParser> child = KeepRef(window->GetFrameParser(ChildFrame()));
    ASSERT_TRUE(child);
    EXPECT_EQ(control->GetSubParser(), child.Get());
    EXPECT_EQ(child->GetParentParser(), parent);
    EXPECT_EQ(child->GetObjectName(), "解析器（CHILD-图书详情）");
    EXPECT_EQ(Parameter(child.Get(), "bookID"), "B1");
    EXPECT_EQ(Parameter(child.Get(), "copyOfBook"), "B1");
    // The start-up ran once, with the handed parameter in place.
    EXPECT_EQ(Parameter(child.Get(), "started"), "B1");
    EXPECT_EQ(Parameter(child.Get(), "previous"), "");
    char windowType = 0;
    ASSERT_NE(dynamic_cast<CPageParser *>(child.Get())->GetHostDriver(), nullptr);
    dynamic_cast<CPageParser *>(child.Get())->GetHostDriver()->GetWndType(windowType);
    EXPECT_EQ(windowType, 'S');
    EXPECT_TRUE(control->operations.empty());

    // The page marks itself: a reload would lose the mark.
    ChildFrame()->evaluateJavaScript(QStringLiteral("window.mark = 7;"));
    parent->SetParameterValue("bookID", "B2");
    const RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
    EXPECT_EQ(parent->OnParametersChanged(parent, nullptr, nullptr, transaction.Get(), CPageParser::kChangeHere), 0);
    EXPECT_TRUE(control->operations.empty());
    EXPECT_EQ(Parameter(child.Get(), "bookID"), "B1");
    transaction->Commit();
    EXPECT_EQ(control->operations, std::vector<std::int32_t>{CHtmlSubWndCtrl::kNewParametersOperation});
    EXPECT_EQ(Parameter(child.Get(), "bookID"), "B2");
    EXPECT_EQ(Parameter(child.Get(), "started"), "B2");
    EXPECT_EQ(Parameter(child.Get(), "previous"), "B1");
    htmlwndtest::WaitFor([] { return false; }, 100);
    EXPECT_EQ(ChildFrame()->evaluateJavaScript(QStringLiteral("window.mark")).toInt(), 7);
    EXPECT_EQ(server.Count("format/sub/child.htm"), 1);
    EXPECT_EQ(window->GetFrameParser(ChildFrame()), child.Get());
    EXPECT_EQ(control->GetSubParser(), child.Get());

    // The other way: a change of the child's output reaches the parent's parameter that reads it, and
    // does not come back to the child.
    auto *childPage = dynamic_cast<CPageParser *>(child.Get());
    childPage->SetParameterValue("title", "红楼梦");
    RefPtr<CExtendDataSection> changes = parsertest::NewSection(DataItem::FieldValueSection);
    CExtendData *change = changes->AddSection(DataItem::FieldValueSection);
    change->AddStringItem(DataItem::fieldName, "title");
    change->AddStringItem(DataItem::fieldValue, "红楼梦");
    childPage->OnDataChanged(CPageParser::kChangeHere, childPage, nullptr, changes.Get());
    EXPECT_EQ(Parameter(parent, "childTitle"), "红楼梦");
    EXPECT_EQ(control->operations.size(), 1U);

    const QImage shot = window->grab().toImage();
    EXPECT_TRUE(shot.save(htmlwndtest::ScreenshotPath("subwindow_hosted_page.png")));

    // The window's end shuts the frame's parser down.
    auto *page = dynamic_cast<CPageParser *>(child.Get());
    window.reset();
    EXPECT_EQ(page->GetHostWindow(), 0);
    EXPECT_EQ(page->GetHostDriver(), nullptr);
}

TEST_F(SubWndHostedPageTest, OnlyANewPageInTheFrameReplacesItsParser)
{
    OpenParent();
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return Control() != nullptr && Control()->GetSubParser() != nullptr; }));
    const RefPtr<CParser> first = KeepRef(Control()->GetSubParser());
    auto *firstPage = dynamic_cast<CPageParser *>(first.Get());
    ASSERT_NE(firstPage, nullptr);
    // The same page reported loaded again keeps its parser.
    QMetaObject::invokeMethod(ChildFrame(), "loadFinished", Q_ARG(bool, true));
    EXPECT_EQ(window->GetFrameParser(ChildFrame()), first.Get());
    EXPECT_NE(firstPage->GetHostDriver(), nullptr);
    EXPECT_EQ(Control()->Reload(), 0);
    ASSERT_TRUE(htmlwndtest::WaitFor(
        [&] { return Control()->GetSubParser() != nullptr && Control()->GetSubParser() != first.Get(); }));
    EXPECT_EQ(firstPage->GetHostDriver(), nullptr);
    EXPECT_EQ(window->GetFrameParser(ChildFrame()), Control()->GetSubParser());
    EXPECT_EQ(Parameter(Control()->GetSubParser(), "bookID"), "B1");
    EXPECT_EQ(server.Count("format/sub/child.htm"), 2);
}
} // namespace
