#include "BaseLib/FormControls/EmbeddedFormCtrl.h"
#include "BaseLib/FormControls/FormContainerCtrl.h"
#include "BaseLib/FormControls/FormCtrlRegistry.h"
#include "BaseLib/FormControls/FormListCtrl.h"
#include "BaseLib/FormControls/ReportViewerCtrl.h"
#include "BaseLib/FormControls/SubPageCtrl.h"
#include "BaseLib/HtmlDOM/HtmlCtrlTypes.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Controls keep their values in records of the control data types.
void RegisterAll()
{
    parsertest::EnsureParserClasses();
    RegisterHtmlDataTypes();
    RegisterAllCtrlTypes();
}

TEST(FormCtrlRegistryTest, RegistersTheFormFamiliesWithTheirParents)
{
    RegisterAll();
    struct Case
    {
        std::int32_t type;
        std::int32_t parent;
    };
    for (const Case &item : {Case{20, -1}, Case{45, -1}, Case{40, -1}, Case{1500, -1}, Case{1501, -1},
                             Case{1502, 1501}, Case{230, 210}, Case{250, -1}})
    {
        const CHtmlCtrlTypeRecord *record = FindCtrlTypeRecord(item.type);
        ASSERT_NE(record, nullptr) << item.type;
        EXPECT_EQ(record->parent, item.parent) << item.type;
        ASSERT_NE(record->creator, nullptr);
        const RefPtr<CHtmlCtrl> made = AdoptRef(record->creator());
        EXPECT_EQ(made->GetCtrlType(), item.type);
        EXPECT_EQ(made->CheckCtrlType(item.type), 0);
    }
    // A second call keeps one record per type.
    const CHtmlCtrlTypeRecord *before = FindCtrlTypeRecord(1502);
    RegisterAllCtrlTypes();
    EXPECT_EQ(FindCtrlTypeRecord(1502), before);
}

TEST(FormCtrlRegistryTest, TheSubWindowTypeIsLeftToTheHostAndListsAreForms)
{
    RegisterAll();
    EXPECT_EQ(FindCtrlTypeRecord(CHtmlSubWndCtrl::kCtrlType), nullptr);
    const RefPtr<CHtmlCtrl> list = AdoptRef(CHtmlFormListCtrl::Create());
    EXPECT_EQ(list->CheckCtrlType(CHtmlFormCtrl::kCtrlType), 0);
    const RefPtr<CHtmlCtrl> viewer = AdoptRef(CHtmlReportViewerCtrl::Create());
    EXPECT_NE(viewer->CheckCtrlType(CHtmlSubWndCtrl::kCtrlType), 0);
}
} // namespace
