// The form container's saved page size: read from the user's settings key of the page format and the
// control, and never from a key that a format or control id would step out of.

#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/FormControls/FormContainerCtrl.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct IdCase
{
    const char *formatID;
    const char *ctrlID;
    int savedSize; // -1: nothing is read
};

class FormContainerSettingsTest : public ctrltest::ControlPageTest, public testing::WithParamInterface<IdCase>
{
protected:
    void SetUp() override { LoadPage("<html><body><div id='box'></div></body></html>"); }
};
} // namespace

TEST_P(FormContainerSettingsTest, ThePageSizeIsReadOnlyFromTheControlsOwnKey)
{
    const IdCase &ids = GetParam();
    // The setting is read as a number followed by anything.
    RefPtr<CExtendDataSection> pageFormat = ctrltest::NewSection(DataItem::CtrlFormatSection);
    pageFormat->AddStringItem(DataItem::formatID, ids.formatID);
    parser->SetCtrlFormat(pageFormat.Get());
    const RefPtr<CHtmlFormContainerCtrl> container = MakeRef<CHtmlFormContainerCtrl>();
    container->SetParser(parser.Get());
    container->SetCtrlID(ids.ctrlID);
    // The key names the form's server, then the format and the control.
    const std::string key = container->GetFormSetupKey();
    if (!key.empty())
        WriteRegistryString(HKEY_LOCAL_MACHINE, key, "PageRecordCount", "12条");
    EXPECT_EQ(container->GetSavedPageSize(), ids.savedSize);
    EXPECT_EQ(key.empty(), ids.savedSize < 0);
    if (!key.empty())
    {
        EXPECT_NE(key.find(std::string("\\") + ids.formatID + "\\" + ids.ctrlID), std::string::npos) << key;
    }
}

INSTANTIATE_TEST_SUITE_P(Ids, FormContainerSettingsTest,
                         testing::Values(IdCase{"F200", "box", 12}, IdCase{"", "box", -1}, IdCase{"F200", "", -1},
                                         IdCase{"..", "box", -1}, IdCase{"F200", "../box", -1},
                                         IdCase{"a/b", "box", -1}, IdCase{"F200", "a\\b", -1},
                                         IdCase{"x\\..\\y", "box", -1}));
