/*
 * Drives a report viewer control on a page with one iframe and one div, and checks which address
 * it builds from its format and when it does so. SetUp loads the page and adds a "year" parameter;
 * each test takes a format from ViewerFormat and creates the control from it. With load type '1'
 * the address is there after creation, with '0' only once "Load" is invoked.
 */
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/FormControls/FormCtrlRegistry.h"
#include "BaseLib/FormControls/ReportViewerCtrl.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"

namespace
{
using namespace ctrltest;

class ReportViewerCtrlTest : public ControlPageTest
{
protected:
    void SetUp() override
    {
        RegisterAllCtrlTypes();
        LoadPage("<html><body><iframe id='rpt'></iframe><div id='plain'></div></body></html>");
        // Blanks, an ampersand and Chinese characters, so that a missing or a doubled encoding
        // would change the address.
        parser->AddParameter("year", "2026 & 春季");
    }
    RefPtr<CExtendDataSection> ViewerFormat(const char *id, char loadType)
    {
        RefPtr<CExtendDataSection> format = ControlFormat(id, CHtmlReportViewerCtrl::kCtrlType);
        format->AddCharItem(50005, loadType);
        CExtendData *entry = format->AddSection(DataItem::URLSection);
        entry->AddStringItem(DataItem::RUID, "RPT01");
        CExtendData *definition = entry->AddSection(DataItem::CallParameterSection);
        definition->AddStringItem(DataItem::paramName, "year");
        parsertest::AddItem(definition->AddSection(DataItem::ExpressionSection), 'D', "year");
        return format;
    }
    std::string FrameSource() { return page.Run(QStringLiteral("document.getElementById('rpt').src")).toString().toStdString(); }
};

TEST_F(ReportViewerCtrlTest, TheViewerAddressCarriesTheTextParametersEncodedOnce)
{
    const RefPtr<CHtmlReportViewerCtrl> viewer = CreateAs<CHtmlReportViewerCtrl>(ViewerFormat("rpt", '1').Get());
    ASSERT_TRUE(viewer);
    // Each blank becomes %20, the ampersand %26, and the two Chinese characters four GBK bytes,
    // not UTF-8.
    const std::string expected =
        "../../../system/report/CtrlFmtRptViewer.aspx?fmtRUID=RPT01&year=2026%20%26%20%b4%ba%bc%be";
    EXPECT_EQ(viewer->GetCurrentURL(), expected);
    EXPECT_NE(FrameSource().find("CtrlFmtRptViewer.aspx?fmtRUID=RPT01&year=2026%20%26%20"), std::string::npos);
    // "Load" shows the same address: no parameter a second time, none unencoded.
    EXPECT_EQ(viewer->InvokeMethod(viewer.Get(), "Load", nullptr, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(viewer->GetCurrentURL(), expected);
}

TEST_F(ReportViewerCtrlTest, LoadTypeOtherThanOneWaitsAndLoadReportsAFailure)
{
    const RefPtr<CHtmlReportViewerCtrl> viewer = CreateAs<CHtmlReportViewerCtrl>(ViewerFormat("rpt", '0').Get());
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->GetCurrentURL().empty());
    EXPECT_EQ(viewer->InvokeMethod(viewer.Get(), "Load", nullptr, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_FALSE(viewer->GetCurrentURL().empty());

    // The element is a div, not an iframe: creation still succeeds, and the failure comes only
    // from "Load", as -1 with a message.
    const RefPtr<CHtmlReportViewerCtrl> plain = CreateAs<CHtmlReportViewerCtrl>(ViewerFormat("plain", '0').Get());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->InvokeMethod(plain.Get(), "Load", nullptr, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_FALSE(plain->GetErrorMessage().empty());
}
} // namespace
