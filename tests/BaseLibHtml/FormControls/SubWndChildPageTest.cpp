// A sub-window page on the loopback forms server: the frame's address names the parent parser by a handle,
// the page's own parser attaches to the sub-window control when it starts and takes the control's
// parameters, later parameter changes of the parent reach it on commit without reloading the frame, and a
// link whose target is the sub-window shows its page there.

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/Transaction.h"
#include "BaseLib/FormControls/SubWndCtrl.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "BaseLib/HttpClient/ExtendDataObject.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/HtmlTestPage.h"

#include <QUrlQuery>
#include <QWebElement>
#include <QWebFrame>

namespace
{
using parsertest::TestParser;
using testsupport::FormsServerFixture;

const char *const kChildPage = "<html><body><p id='c'>子页</p></body></html>";
const char *const kOtherPage = "<html><body><p id='o'>另一页</p></body></html>";

// Records the operations a committed transaction replays on the control.
class RecordingSubWnd : public CHtmlSubWndCtrl
{
public:
    std::int32_t ExecOperation(CExtendData *operand, std::int32_t operation) override
    {
        operations.push_back(operation);
        return CHtmlSubWndCtrl::ExecOperation(operand, operation);
    }
    std::vector<std::int32_t> operations;
};

class SubWndChildPageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        parsertest::EnsureParserClasses();
        RegisterHtmlDataTypes();
        RegisterBasicCtrlTypes();
        // The sub-page's control format, fetched by its host as any page's format.
        server.SetRecordFile("format/release/format2/CHILD.xml", ChildFormat().Get());
        page.Add(QStringLiteral("/app/format/sub/child.htm"), QString::fromUtf8(kChildPage));
        page.Add(QStringLiteral("/app/format/sub/other.htm"), QString::fromUtf8(kOtherPage));
        page.Add(QStringLiteral("/app/format/release/format1/parent.htm"),
                 QStringLiteral("<html><body><iframe id='sub1' name='sub1' style='width:300px;height:120px'></iframe>"
                                "<iframe id='plainFrame' name='plainFrame'></iframe></body></html>"));
        ASSERT_TRUE(page.Load(QString::fromStdString(server.URL("format/release/format1/parent.htm"))));
        ASSERT_EQ(document->AttachFrame(page.Frame()), 0);
        parent->SetDisplayDocument(document.Get());
        parent->systemURL = server.SystemURL();
        parent->AddParameter("bookID", "B1");
    }
    void TearDown() override
    {
        if (control)
            control->DetachAllEvents();
        for (const RefPtr<TestParser> &child : children)
            child->SetDisplayDocument(nullptr);
        parent->SetDisplayDocument(nullptr);
    }

    // The sub-page declares the parameter the control hands it, and one more computed from it at start-up.
    static RefPtr<CExtendDataSection> ChildFormat()
    {
        RefPtr<CExtendDataSection> format = parsertest::NewFormat("CHILD", "子页");
        parsertest::DeclareInput(format.Get(), "bookID");
        parsertest::DeclareInput(format.Get(), "copyOfBook", 'D', "bookID");
        CExtendData *flow = format->AddSection(DataItem::ParserSection)
                                ->AddSection(DataItem::InitSection)
                                ->AddSection(DataItem::ProgramFlowSection);
        parsertest::AssignParameter(flow, "starts", "tick");
        return format;
    }
    // A sub-window showing a form page below the system address with the parent's parameter bookID.
    RefPtr<CExtendDataSection> SubWndFormat()
    {
        RefPtr<CExtendDataSection> format = ctrltest::ControlFormat("sub1", CHtmlSubWndCtrl::kCtrlType);
        CExtendData *entry = format->AddSection(DataItem::URLSection);
        entry->AddCharItem(DataItem::charData, 'F');
        entry->AddStringItem(DataItem::URL, "/sub/child.htm");
        CExtendData *definition = entry->AddSection(DataItem::CallParameterSection);
        definition->AddStringItem(DataItem::paramName, "bookID");
        parsertest::AddItem(definition->AddSection(DataItem::ExpressionSection), 'D', "bookID");
        return format;
    }
    void MakeControl()
    {
        control = MakeRef<RecordingSubWnd>();
        CHtmlElement element;
        ASSERT_EQ(document->GetElementByID("sub1", element), 0);
        ASSERT_EQ(control->AttachElement(element), 0);
        parent->AddControl(control.Get());
        const RefPtr<CExtendDataSection> format = SubWndFormat();
        control->SetCtrlFormat(format.Get());
        control->OnCreate();
    }
    QWebFrame *ChildFrame(const char *name = "sub1")
    {
        for (QWebFrame *frame : page.Frame()->childFrames())
            if (frame->frameName() == QLatin1String(name))
                return frame;
        const QList<QWebFrame *> frames = page.Frame()->childFrames();
        return frames.isEmpty() ? nullptr : frames.first();
    }
    bool Shows(const char *elementID)
    {
        QWebFrame *frame = ChildFrame();
        return frame != nullptr &&
               !frame->findFirstElement(QStringLiteral("#%1").arg(QLatin1String(elementID))).isNull();
    }
    // What the frame's host does when a form page has loaded in it: a parser for the page with the page's
    // format from the server and the page's address parameters, started.
    RefPtr<TestParser> StartChildPage(const std::string &address)
    {
        RefPtr<TestParser> child = MakeRef<TestParser>();
        children.push_back(child);
        const RefPtr<CHtmlDocument> childDocument = MakeRef<CHtmlDocument>();
        EXPECT_EQ(childDocument->AttachFrame(ChildFrame()), 0);
        child->SetDisplayDocument(childDocument.Get());
        CExtendDataObject format;
        EXPECT_EQ(format.LoadFromURL(server.URL("format/release/format2/CHILD.xml"), 5000), 0);
        child->SetCtrlFormat(format.GetData());
        std::vector<std::pair<std::string, std::string>> parameters;
        const QUrlQuery query(QUrl(QString::fromStdString(address)));
        for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded))
            parameters.emplace_back(name.toStdString(), value.toStdString());
        child->SetHostParameters(parameters);
        child->Initialize();
        return child;
    }
    std::string Parameter(CParser &parser, const char *name)
    {
        std::string value;
        return parser.GetParameterValue(name, value) == 0 ? value : "<none>";
    }
    std::string FrameAddress()
    {
        return ChildFrame()->evaluateJavaScript(QStringLiteral("location.href")).toString().toStdString();
    }
    std::string Handle() { return std::to_string(CHandleTable::HandleOf(parent.Get())); }

    FormsServerFixture server;
    testsupport::HtmlTestPage page{QUrl(QString::fromStdString(
        "http://" + server.SystemURL().substr(0, server.SystemURL().find('/')) + "/"))};
    RefPtr<CHtmlDocument> document = MakeRef<CHtmlDocument>();
    RefPtr<TestParser> parent = MakeRef<TestParser>();
    RefPtr<RecordingSubWnd> control;
    std::vector<RefPtr<TestParser>> children;
};

TEST_F(SubWndChildPageTest, TheChildPageAttachesAtStartAndParentChangesReachItOnCommitWithoutReload)
{
    MakeControl();
    const std::string expected = "http://" + server.SystemURL() +
                                 "/format/sub/child.htm?wndType=S&SubWndID=sub1&desktopID=&parentParser=" + Handle() +
                                 "&desktopRegKey=SOFTWARE%5cTivraSoft%5cDesktops";
    EXPECT_EQ(control->GetCurrentURL(), expected);
    EXPECT_EQ(page.Run(QStringLiteral("document.getElementById('sub1').src")).toString().toStdString(), expected);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return Shows("c"); }));

    const RefPtr<TestParser> child = StartChildPage(FrameAddress());
    EXPECT_EQ(control->GetSubParser(), child.Get());
    EXPECT_EQ(child->GetParentParser(), parent.Get());
    EXPECT_EQ(Parameter(*child, "bookID"), "B1");
    // The start-up ran once, with the handed parameter in place.
    EXPECT_EQ(Parameter(*child, "copyOfBook"), "B1");
    EXPECT_EQ(Parameter(*child, "starts"), "1");

    // The page marks itself: a reload would lose the mark.
    ChildFrame()->evaluateJavaScript(QStringLiteral("window.mark = 7;"));
    parent->SetParameterValue("bookID", "B2");
    const RefPtr<CTransaction> transaction = KeepRef(new CTransaction());
    EXPECT_EQ(parent->OnParametersChanged(parent.Get(), nullptr, nullptr, transaction.Get(), CPageParser::kChangeHere),
              0);
    EXPECT_TRUE(control->operations.empty());
    EXPECT_EQ(Parameter(*child, "bookID"), "B1");
    transaction->Commit();
    EXPECT_EQ(control->operations, std::vector<std::int32_t>{CHtmlSubWndCtrl::kNewParametersOperation});
    EXPECT_EQ(Parameter(*child, "bookID"), "B2");
    EXPECT_EQ(control->GetSubParser(), child.Get());
    QTest::qWait(50);
    EXPECT_EQ(ChildFrame()->evaluateJavaScript(QStringLiteral("window.mark")).toInt(), 7);

    // An unchanged value records nothing; a rolled-back change hands nothing over.
    const RefPtr<CTransaction> again = KeepRef(new CTransaction());
    parent->OnParametersChanged(parent.Get(), nullptr, nullptr, again.Get(), CPageParser::kChangeHere);
    again->Commit();
    EXPECT_EQ(control->operations.size(), 1U);
    parent->SetParameterValue("bookID", "B3");
    const RefPtr<CTransaction> undone = KeepRef(new CTransaction());
    parent->OnParametersChanged(parent.Get(), nullptr, nullptr, undone.Get(), CPageParser::kChangeHere);
    undone->Rollback();
    EXPECT_EQ(control->operations.size(), 1U);
    EXPECT_EQ(Parameter(*child, "bookID"), "B2");
}

TEST_F(SubWndChildPageTest, AForgedOrStaleParentNumberLeavesTheChildATopPage)
{
    MakeControl();
    ASSERT_TRUE(parsertest::PumpUntil([&] { return Shows("c"); }));
    const std::string base = "http://" + server.SystemURL() + "/format/sub/child.htm?wndType=S&SubWndID=sub1";
    const RefPtr<TestParser> stranger = MakeRef<TestParser>();
    for (const std::string &forged : {base + "&parentParser=987654321", base + "&parentParser=0x10",
                                      base + "&parentParser=" + std::to_string(CHandleTable::HandleOf(stranger.Get()))})
    {
        const RefPtr<TestParser> child = StartChildPage(forged);
        EXPECT_EQ(control->GetSubParser(), nullptr) << forged;
        EXPECT_NE(child->GetParentParser(), parent.Get()) << forged;
        EXPECT_EQ(Parameter(*child, "starts"), "1") << forged;
    }
    // The right parent but a control id it does not have.
    const RefPtr<TestParser> lost = StartChildPage(
        "http://" + server.SystemURL() + "/format/sub/child.htm?wndType=S&SubWndID=none&parentParser=" + Handle());
    EXPECT_EQ(lost->GetParentParser(), parent.Get());
    EXPECT_EQ(control->GetSubParser(), nullptr);
    EXPECT_NE(Parameter(*lost, "bookID"), "B1");
}

TEST_F(SubWndChildPageTest, ALinkTargetNamingTheSubWindowShowsThePageThere)
{
    MakeControl();
    ASSERT_TRUE(parsertest::PumpUntil([&] { return Shows("c"); }));
    const RefPtr<TestParser> child = StartChildPage(FrameAddress());
    ASSERT_EQ(control->GetSubParser(), child.Get());
    const std::string held = control->GetCurrentURL();

    // The parser's window operation with a target naming the sub-window control (any case).
    const std::string other = "http://" + server.SystemURL() + "/format/sub/other.htm";
    EXPECT_EQ(parent->OpenURL(other, "SUB1", nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(parsertest::PumpUntil([&] { return Shows("o"); }));
    EXPECT_EQ(FrameAddress(), other);
    EXPECT_EQ(control->GetSubParser(), nullptr);
    EXPECT_EQ(control->GetCurrentURL(), held);
    EXPECT_TRUE(control->operations.empty());

    // A frame that is no sub-window control still shows the page; a name that is neither fails.
    EXPECT_EQ(parent->OpenURL(other, "plainFrame", nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(page.Run(QStringLiteral("document.getElementById('plainFrame').src")).toString().toStdString(), other);
    EXPECT_EQ(parent->OpenURL(other, "nowhere", nullptr, nullptr, nullptr), -1);
}
} // namespace
