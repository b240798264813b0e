/*
 * Checks how a sub-window control turns the URL entry of its format into the address of its
 * iframe. The fixture serves one child page and builds controls by hand; MakeControl runs a
 * control through attachment, parser, format and OnCreate. The tests then compare the resulting
 * address, its fixed query and the appended call parameters with expected text. They cover loading
 * on creation, loading through the Load method, and building an address without loading it.
 */
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/FormControls/SubWndCtrl.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"

#include <QWebElement>

namespace
{
using namespace ctrltest;

// Records the operations a committed transaction replays on the control. The tests make their controls
// themselves: the sub-window type stays unregistered, as at start-up.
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

class SubWndCtrlTest : public ControlPageTest
{
protected:
    void SetUp() override
    {
        // The path must equal what the control builds from the format: system address
        // sys.test/app, then /format, then /sub/child.htm. Otherwise ChildLoaded never becomes
        // true.
        page.Add(QStringLiteral("/app/format/sub/child.htm"), QStringLiteral("<html><body><p id='c'>child</p></body></html>"));
        LoadPage("<html><body><iframe id='sub1' style='width:300px;height:120px'></iframe><div id='plain'></div></body></html>");
        parser->systemURL = kSystemURL;
        parser->AddParameter("bookID", "B1");
    }
    // A sub-window format: a form page below the system address with one parameter read from the page's
    // parameter bookID.
    RefPtr<CExtendDataSection> SubWndFormat()
    {
        // The URL entry carries its kind, its address and a section for the call parameter. The
        // parameter's name and the expression giving its value are separate items, so the two
        // bookID texts play different roles: the first is the name in the query, the second the
        // parser parameter that is read.
        RefPtr<CExtendDataSection> format = ControlFormat("sub1", CHtmlSubWndCtrl::kCtrlType);
        CExtendData *entry = format->AddSection(DataItem::URLSection);
        entry->AddCharItem(DataItem::charData, 'F');
        entry->AddStringItem(DataItem::URL, "/sub/child.htm");
        CExtendData *definition = entry->AddSection(DataItem::CallParameterSection);
        definition->AddStringItem(DataItem::paramName, "bookID");
        parsertest::AddItem(definition->AddSection(DataItem::ExpressionSection), 'D', "bookID");
        return format;
    }
    // OnCreate can already build the address and load the frame, so the element, parser and
    // complete format have to be in place before it. Changes to the format or to bookID that a
    // test needs must likewise be made before this call.
    RefPtr<RecordingSubWnd> MakeControl(CExtendData *format, const char *id = "sub1")
    {
        RefPtr<RecordingSubWnd> control = MakeRef<RecordingSubWnd>();
        CHtmlElement element;
        EXPECT_EQ(document->GetElementByID(id, element), 0);
        EXPECT_EQ(control->AttachElement(element), 0);
        control->SetParser(parser.Get());
        control->SetCtrlFormat(format);
        control->OnCreate();
        parser->controls[id] = control.Get();
        return control;
    }
    QWebFrame *ChildFrame()
    {
        const QList<QWebFrame *> frames = page.Frame()->childFrames();
        return frames.isEmpty() ? nullptr : frames.first();
    }
    // Meant for polling: the frame may not exist yet or may still be blank, and the element c
    // occurs only in the child page.
    bool ChildLoaded()
    {
        QWebFrame *frame = ChildFrame();
        return frame != nullptr && !frame->findFirstElement(QStringLiteral("#c")).isNull();
    }

    // Frames below the system address get the page bridge, as the sub-page's parser needs.
    const std::string kSystemURL = "sys.test/app";
};

TEST_F(SubWndCtrlTest, FrameAddressCarriesTheSubWindowQueryWithAParserHandle)
{
    const RefPtr<RecordingSubWnd> control = MakeControl(SubWndFormat().Get());
    const std::string expected = "http://" + kSystemURL +
                                 "/format/sub/child.htm?wndType=S&SubWndID=sub1&desktopID=&parentParser=" +
                                 std::to_string(CHandleTable::HandleOf(parser.Get())) + "&desktopRegKey=SOFTWARE%5cTivraSoft%5cDesktops";
    EXPECT_EQ(control->GetCurrentURL(), expected);
    EXPECT_EQ(page.Run(QStringLiteral("document.getElementById('sub1').src")).toString().toStdString(), expected);
    // The right text in src does not prove that the address leads anywhere, so the test also waits
    // for the page itself.
    ASSERT_TRUE(parsertest::PumpUntil([&] { return ChildLoaded(); }));
    control->DetachAllEvents();
}

TEST_F(SubWndCtrlTest, LoadAppendsTheParametersEncodedAndReportsAFailure)
{
    // The value contains a space, an ampersand and Chinese characters, so each needs encoding to
    // survive in a query.
    parser->SetParameterValue("bookID", "甲 & 乙");
    RefPtr<CExtendDataSection> format = SubWndFormat();
    // With this item set to 'C', OnCreate leaves the address empty and nothing loads until Load is
    // invoked.
    format->AddCharItem(50005, 'C');
    const RefPtr<RecordingSubWnd> control = MakeControl(format.Get());
    EXPECT_TRUE(control->GetCurrentURL().empty());
    EXPECT_EQ(control->InvokeMethod(control.Get(), "Load", nullptr, nullptr, nullptr, 0, nullptr), 0);
    const std::string url = control->GetCurrentURL();
    // Call parameters follow the fixed query. The Chinese characters are encoded as their GBK
    // bytes, 甲 as %bc%d7 and 乙 as %d2%d2, the space as %20 and the ampersand as %26; a bare
    // ampersand would end the value early.
    EXPECT_EQ(url.substr(url.find("&desktopRegKey=")),
              "&desktopRegKey=SOFTWARE%5cTivraSoft%5cDesktops&bookID=%bc%d7%20%26%20%d2%d2");
    control->DetachAllEvents();

    // A control on an element that is no frame cannot load: the flow hears it.
    RefPtr<CExtendDataSection> plainFormat = ControlFormat("plain", CHtmlSubWndCtrl::kCtrlType);
    plainFormat->AddCharItem(50005, 'C');
    CExtendData *entry = plainFormat->AddSection(DataItem::URLSection);
    entry->AddStringItem(DataItem::URL, "other.htm");
    // Attaching to a div succeeds; only Load fails, with -1 and an error message.
    const RefPtr<RecordingSubWnd> plain = MakeControl(plainFormat.Get(), "plain");
    EXPECT_EQ(plain->InvokeMethod(plain.Get(), "Load", nullptr, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_FALSE(plain->GetErrorMessage().empty());
}

TEST_F(SubWndCtrlTest, AddressRulesOfTheUrlEntries)
{
    struct Case
    {
        const char *url;
        char kind;
        std::string expected;
    };
    const std::string query = "wndType=S&SubWndID=sub1&desktopID=&parentParser=" +
                              std::to_string(CHandleTable::HandleOf(parser.Get())) +
                              "&desktopRegKey=SOFTWARE%5cTivraSoft%5cDesktops";
    // Kinds 'F' and 'f' both add the sub-window query, joined by '?' or, when the address already
    // has a query, by '&'. A relative address keeps its dots. Kind 'P' puts the system address and
    // /format before the path and adds no query.
    const std::vector<Case> cases = {
        {"../../a.htm", 'F', "../../a.htm?" + query},
        {"../../a.htm?x=1", 'f', "../../a.htm?x=1&" + query},
        {"/b.htm", 'P', "http://" + kSystemURL + "/format/b.htm"},
    };
    for (const Case &item : cases)
    {
        RefPtr<CExtendDataSection> format = ControlFormat("sub1", CHtmlSubWndCtrl::kCtrlType);
        // Keeps OnCreate from loading, so BuildPageURL below starts from an empty current address
        // and reports the address as changed.
        format->AddCharItem(50005, 'C');
        CExtendData *entry = format->AddSection(DataItem::URLSection);
        entry->AddCharItem(DataItem::charData, item.kind);
        entry->AddStringItem(DataItem::URL, item.url);
        const RefPtr<RecordingSubWnd> control = MakeControl(format.Get());
        EXPECT_TRUE(control->GetCurrentURL().empty()) << item.url;
        char kind = 0;
        std::string address;
        int addressChanged = 0;
        int parametersChanged = 0;
        RefPtr<CExtendData> parameters;
        EXPECT_EQ(control->BuildPageURL(kind, address, addressChanged, parameters, parametersChanged), 0);
        EXPECT_EQ(address, item.expected) << item.url;
        EXPECT_EQ(addressChanged, 1);
        // Each pass puts a new control on the same iframe, so the old one must stop listening
        // first.
        control->DetachAllEvents();
    }
}
} // namespace
