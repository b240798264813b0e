// Which pages in the frames of a host window get a parser of their own: a page of the system address
// that names a format of that address (by its element "FormatLoader" or its address); and how the page's
// address parameters reach it.

#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/HtmlDOM/FramePageHost.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/BaseLibHtml/HtmlDOM/HostedFormatSupport.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackFormats.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"
#include "tests/support/FormsServerFixture.h"

#include <QSignalSpy>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

namespace
{
// Loads a host page with one iframe and checks whether the window gives the framed page a parser
// of its own. Each parameterised case writes a frame page to the forms server or to a second
// loopback server, wraps it in outer.htm, navigates there and asks the window for that frame's
// parser. The fixture offers the same format on both servers, so a refusal can come from the place
// of a page or format and not from the format's content. Further tests cover a parser handle
// passed in the frame's address and the decoding of address parameters, the latter without a
// window.
RefPtr<CExtendDataSection> FramedFormat()
{
    RefPtr<CExtendDataSection> format = parsertest::NewFormat("FRAMED", "框架页");
    hostedtest::NameParserComponent(format.Get());
    return format;
}

struct FrameCase
{
    const char *name;
    // The frame's address: a path of the forms server, or of the other server when it begins with "other:".
    const char *frame;
    // The frame page's body; "%F" stands for the address of the format on the forms server, "%O" on the
    // other one.
    const char *body;
    // Whether GetFrameParser must return a parser for the frame; when false it must return null.
    bool hosted;
};

class FramePageHostTest : public testing::TestWithParam<FrameCase>
{
protected:
    void SetUp() override
    {
        parsertest::EnsureParserClasses();
        // The system address is shared by the whole process, so it is reset here and again in
        // TearDown to keep one test's address from reaching the next.
        SetProcessSystemURL("");
        server.SetRecordFile("format/release/format2/FRAMED.xml", FramedFormat().Get());
        AddFormat(other, "/format/FRAMED.xml", FramedFormat().Get());
    }
    void TearDown() override { SetProcessSystemURL(""); }

    std::string Expand(std::string text) const
    {
        // Each search starts again at the front of the text, so a replacement must not contain its
        // own mark or the loop would never end.
        for (const auto &[mark, value] : {std::pair{std::string("%F"), server.URL("format/release/format2/FRAMED.xml")},
                                          std::pair{std::string("%O"), other.Url("/format/FRAMED.xml")}})
            for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
                text.replace(at, mark.size(), value);
        return text;
    }

    testsupport::FormsServerFixture server;
    htmlwndtest::LoopbackPages other;
};

TEST_P(FramePageHostTest, OnlyAPageOfTheSystemAddressNamingAFormatThereGetsAParser)
{
    const FrameCase &test = GetParam();
    // The paragraph stands in the body of every case, because the test later waits for a "p"
    // element to know that the frame's own document has arrived.
    const std::string body = Expand(std::string("<html><body><p>框架页</p>") + test.body + "</body></html>");
    std::string frameAddress;
    // Searching backwards from position 0 makes this a test for the beginning of the text:
    // "other:/g.htm" matches, and substr(6) leaves "/g.htm".
    if (std::string(test.frame).rfind("other:", 0) == 0)
    {
        other.AddPage(std::string(test.frame).substr(6), body);
        frameAddress = other.Url(std::string(test.frame).substr(6));
    }
    else
    {
        // The file is stored without its query while the address keeps it:
        // "format/c.htm?CtrlFmtURL=..." is served as "format/c.htm". Without a "?", find gives
        // npos and the whole path is used.
        server.SetFile(std::string(test.frame).substr(0, std::string(test.frame).find('?')), body);
        frameAddress = server.URL(test.frame);
    }
    server.SetFile("format/release/format1/outer.htm",
                   "<html><body><iframe id='f1' src='" + frameAddress + "'></iframe></body></html>");

    CHtmlWnd window;
    ASSERT_EQ(window.Create(QRect(0, 0, 300, 200)), 0);
    // The spy has to be connected before the navigation starts, or an early loadFinished would be
    // missed and the wait would time out.
    QSignalSpy finished(window.GetPage(), &QWebPage::loadFinished);
    window.Navigate2(server.URL("format/release/format1/outer.htm"));
    ASSERT_TRUE(finished.wait(10000));
    const QList<QWebFrame *> frames = window.GetPage()->mainFrame()->childFrames();
    ASSERT_EQ(frames.size(), 1);
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return !frames.first()->findFirstElement("p").isNull(); }));
    // The condition is never true, so this only lets events run for a moment. The cases without a
    // parser have nothing to wait for, and a parser made by mistake needs the chance to appear
    // before the check.
    htmlwndtest::WaitFor([] { return false; }, 50);
    CParser *parser = window.GetFrameParser(frames.first());
    // Comparing both sides as booleans lets one line fail for a missing parser as well as for an
    // unwanted one.
    EXPECT_EQ(parser != nullptr, test.hosted);
    if (parser != nullptr)
    {
        // The name is built from the format's number and name, which shows that the parser works
        // with the served format FRAMED.
        EXPECT_EQ(parser->GetObjectName(), "解析器（FRAMED-框架页）");
    }
}

// The three hosted cases name the format by an attribute, a param element and the address; there
// "release%2Fformat2%2FFRAMED.xml" has to be decoded to its slashes first. Each of the others
// breaks one condition. The name field becomes the test's name, so it must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Pages, FramePageHostTest,
    testing::Values(
        FrameCase{"loaderAttribute", "format/a.htm",
                  "<object id='FormatLoader' ctrlFmtURL='release/format2/FRAMED.xml'></object>", true},
        FrameCase{"loaderParam", "format/b.htm",
                  "<object id='FormatLoader'><param name='CtrlFmtURL' value='%F'></object>", true},
        FrameCase{"addressParameter", "format/c.htm?CtrlFmtURL=release%2Fformat2%2FFRAMED.xml", "", true},
        FrameCase{"namesNoFormat", "format/d.htm", "<object id='FormatLoader'></object>", false},
        FrameCase{"formatMissing", "format/e.htm", "<object id='FormatLoader' ctrlFmtURL='nothing.xml'></object>",
                  false},
        FrameCase{"formatElsewhere", "format/f.htm", "<object id='FormatLoader' ctrlFmtURL='%O'></object>", false},
        FrameCase{"pageElsewhere", "other:/g.htm", "<object id='FormatLoader' ctrlFmtURL='%F'></object>", false}),
    [](const testing::TestParamInfo<FrameCase> &info) { return std::string(info.param.name); });

TEST_F(FramePageHostTest, AFramePagesParentIsOnlyTheParserOfThePageHoldingTheFrame)
{
    // A live parser of somewhere else, named by its handle.
    const RefPtr<parsertest::TestParser> stranger = MakeRef<parsertest::TestParser>();
    // The stranger stays referenced until the test ends, so its handle is live while the page
    // loads. A null parent below therefore cannot be explained by a handle that no longer leads
    // anywhere.
    const std::string handle = std::to_string(CHandleTable::HandleOf(stranger.Get()));
    server.SetFile("format/h.htm", "<html><body><p>框架页</p><object id='FormatLoader' "
                                   "ctrlFmtURL='release/format2/FRAMED.xml'></object></body></html>");
    server.SetFile("format/release/format1/outer.htm", "<html><body><iframe id='f1' src='" +
                                                           server.URL("format/h.htm?parentParser=" + handle) +
                                                           "'></iframe></body></html>");
    CHtmlWnd window;
    ASSERT_EQ(window.Create(QRect(0, 0, 300, 200)), 0);
    QSignalSpy finished(window.GetPage(), &QWebPage::loadFinished);
    window.Navigate2(server.URL("format/release/format1/outer.htm"));
    ASSERT_TRUE(finished.wait(10000));
    QWebFrame *frame = window.GetPage()->mainFrame()->childFrames().value(0);
    ASSERT_NE(frame, nullptr);
    // The parser itself is awaited here, since this page is known to get one and the checks below
    // use it at once.
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return window.GetFrameParser(frame) != nullptr; }));
    EXPECT_EQ(window.GetFrameParser(frame)->GetParentParser(), nullptr);
    std::string named;
    // The handle must not reach the frame's parser as an ordinary parameter either; if it does,
    // the value found is printed.
    EXPECT_NE(window.GetFrameParser(frame)->GetParameterValue("parentParser", named), 0) << named;
}

TEST(FramePageAddressTest, ParametersAreDecodedByteForByteAsTheFrameworksText)
{
    const RefPtr<CExtendDataCollection> parameters = CFramePageHost::AddressParameters(
        QUrl(QStringLiteral("http://h/p.htm?wndType=S&desktopRegKey=SOFTWARE%5cTivraSoft&name=%D6%D0&empty=&=x")));
    // "%5c" becomes one backslash, and "%D6%D0" stays two raw bytes instead of being turned into
    // UTF-8. "empty=" is kept with an empty value while "=x" has no name and is dropped, so five
    // pieces of the query give four parameters.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"wndType", "S"}, {"desktopRegKey", "SOFTWARE\\TivraSoft"}, {"name", "\xD6\xD0"}, {"empty", ""}};
    // This has to stop the test on a mismatch: the loop runs to the collection's count, and a
    // longer collection would index past the end of the expected list.
    ASSERT_EQ(parameters->GetCount(), static_cast<int>(expected.size()));
    for (int index = 0; index < parameters->GetCount(); ++index)
    {
        EXPECT_EQ(parameters->GetAt(index)->GetString(DataItem::paramName), expected[index].first);
        EXPECT_EQ(parameters->GetAt(index)->GetString(DataItem::fieldValue), expected[index].second);
    }
}
} // namespace
