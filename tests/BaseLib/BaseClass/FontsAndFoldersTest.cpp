// Font families from the font system, and the folder chooser through the prompter.
#include "BaseLib/BaseClass/BrowseForFolder.h"
#include "BaseLib/BaseClass/SystemFontEnumer.h"
#include "Platform/AsciiCase.h"
#include "Platform/Prompter.h"
#include "Platform/StringResources.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// Only the listing is replaced, so the sorting, duplicate handling and flags under test still come
// from the base class. The first bool marks a TrueType family, the second a fixed pitch.
class ScriptedFonts : public CSystemFontEnumer
{
protected:
    std::vector<ReportedFamily> ListFamilies(std::uint8_t charSet) override
    {
        if (charSet == 0)
            return {{"Liberation Sans", true, false}, {"fixed", false, true}, {"DejaVu Sans Mono", true, true},
                    {"liberation sans", true, false}};
        return {{"WenQuanYi Micro Hei", true, false}, {"@Vertical", true, false}, {"DejaVu Sans Mono", true, true},
                {"宋体", true, false}};
    }
};

TEST(SystemFontEnumer, SortsWithoutDuplicatesAndKeepsTheFirstPass)
{
    ScriptedFonts fonts;
    // The answer is a success value and not a count: four families are listed after this call.
    EXPECT_EQ(fonts.EnumerateFonts({}, 134), 1);
    std::vector<std::string> names;
    for (int i = 0; i < fonts.GetCount(); ++i)
        names.push_back(fonts.GetAt(i)->faceName);
    // Eight reported names leave four. "liberation sans" repeats an earlier name in other case,
    // DejaVu Sans Mono comes twice, and "fixed" and "@Vertical" are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"DejaVu Sans Mono", "Liberation Sans", "WenQuanYi Micro Hei", "宋体"}));
    // Both passes report this family; character set 0 shows that the entry of the first pass was
    // kept.
    EXPECT_EQ(fonts.GetAt(0)->charSet, 0);
    EXPECT_EQ(fonts.GetAt(0)->scriptName, "Western");
    // The low two bits hold the pitch, and 1 stands for fixed pitch.
    EXPECT_EQ(fonts.GetAt(0)->pitchAndFamily & 3, 1);
    EXPECT_EQ(fonts.GetAt(2)->charSet, 134);
    EXPECT_EQ(fonts.GetAt(2)->scriptName, "CHINESE_GB2312");
    EXPECT_EQ(fonts.GetAt(2)->typeFlags, CFontEntry::TrueType);
    EXPECT_EQ(fonts.GetAt(99), nullptr);
}

TEST(SystemFontEnumer, ACallersDeviceListsBitmapFontsAsDeviceFonts)
{
    ScriptedFonts fonts;
    int marker = 0;
    fonts.EnumerateFonts({&marker}, 134);
    // The four families from before plus "fixed", which is no TrueType font and is listed only
    // because a device was passed.
    ASSERT_EQ(fonts.GetCount(), 5);
    // Order ignores case: "fixed" stands between "DejaVu Sans Mono" and "Liberation Sans", while a
    // byte comparison would put it after both.
    EXPECT_EQ(fonts.GetAt(1)->faceName, "fixed");
    EXPECT_EQ(fonts.GetAt(1)->typeFlags, CFontEntry::CallerDevice | CFontEntry::DeviceFont);
    EXPECT_EQ(fonts.GetAt(0)->typeFlags, CFontEntry::CallerDevice | CFontEntry::TrueType);
    fonts.Clear();
    EXPECT_EQ(fonts.GetCount(), 0);
}

TEST(SystemFontEnumer, TheInstalledChineseFontIsListedOnce)
{
    // Uses the real font system, so WenQuanYi Micro Hei must be installed where this runs.
    CSystemFontEnumer fonts;
    fonts.EnumerateFonts({}, 134);
    ASSERT_GT(fonts.GetCount(), 0);
    int found = 0;
    for (int i = 0; i < fonts.GetCount(); ++i)
    {
        if (fonts.GetAt(i)->faceName == "WenQuanYi Micro Hei")
            ++found;
        if (i > 0)
        {
            // Strictly less covers order and uniqueness together, since two names that differ only
            // in ASCII case would compare as 0.
            EXPECT_LT(platform::CompareAsciiNoCase(fonts.GetAt(i - 1)->faceName, fonts.GetAt(i)->faceName), 0);
        }
    }
    EXPECT_EQ(found, 1);
}

class FolderTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        platform::Prompter::Install(&m_prompter);
    }
    void TearDown() override
    {
        // The prompter holds a pointer to a member of this fixture, so it must be uninstalled
        // before the fixture is destroyed.
        platform::Prompter::Install(nullptr);
        IsolatedTest::TearDown();
    }

    platform::RecordingPrompter m_prompter;
};

// Tries to change the flags from inside SelectFolder; the last test expects that the change does
// not stick.
class FlagsInInit : public CBrowseForFolder
{
protected:
    void OnInit() override { SetFlags(0x40); }
};

TEST_F(FolderTest, TheChosenFolderIsTheResult)
{
    // The answer has to be an existing folder, or SelectFolder gives false. "start" is never
    // created and still reaches the prompt unchanged.
    std::filesystem::create_directory(WorkFolder() / "chosen");
    CSBDestination browser(nullptr, "");
    browser.SetFlags(CBrowseForFolder::kReturnOnlyFileSystemFolders | CBrowseForFolder::kStatusText);
    browser.SetInitialSelection(WorkPath("start"));
    m_prompter.QueueFolderAnswer(WorkPath("chosen"));
    EXPECT_TRUE(browser.SelectFolder());
    EXPECT_EQ(browser.GetSelectedPath(), WorkPath("chosen"));
    EXPECT_EQ(browser.GetDisplayName(), WorkPath("chosen"));
    EXPECT_EQ(browser.GetStatusText(), WorkPath("chosen"));
    ASSERT_EQ(m_prompter.FolderPrompts().size(), 1u);
    EXPECT_EQ(m_prompter.FolderPrompts()[0].startFolder, WorkPath("start"));
    EXPECT_EQ(m_prompter.FolderPrompts()[0].flags, 5u);
    EXPECT_EQ(m_prompter.FolderPrompts()[0].title, "");
}

TEST_F(FolderTest, CancelOrAPathThatIsNoFolderGivesFalse)
{
    CBrowseForFolder browser;
    // With no answer queued, the prompter acts like a user who cancels.
    EXPECT_FALSE(browser.SelectFolder());
    m_prompter.QueueFolderAnswer(WorkPath("missing"));
    EXPECT_FALSE(browser.SelectFolder());
    m_prompter.QueueFolderAnswer("/" + std::string(300, 'x'));
    EXPECT_FALSE(browser.SelectFolder());
    EXPECT_EQ(browser.GetSelectedPath(), "");
}

TEST_F(FolderTest, SettersWaitWhileTheChooserShowsAndTitlesComeFromResources)
{
    platform::RegisterStringResource(30501, "选择下载文件夹");
    FlagsInInit browser;
    browser.SetFlags(5);
    browser.SetTitle("选择文件夹");
    // Id 0 and an unregistered id both fail and leave the earlier title in place.
    EXPECT_FALSE(browser.SetTitle(0));
    EXPECT_FALSE(browser.SetTitle(30599));
    EXPECT_EQ(browser.GetTitle(), "选择文件夹");
    EXPECT_TRUE(browser.SetTitle(30501));
    EXPECT_EQ(browser.GetTitle(), "选择下载文件夹");
    CSBDestination destination(nullptr, 30501);
    EXPECT_EQ(destination.GetTitle(), "选择下载文件夹");
    browser.SetTitle("选择文件夹");
    browser.SelectFolder();
    // Still the 5 set beforehand, not the 0x40 from OnInit.
    EXPECT_EQ(browser.GetFlags(), 5u);
    // The chooser is no longer showing, so the text is dropped.
    browser.SetStatusText("not shown");
    EXPECT_EQ(browser.GetStatusText(), "");
}

} // namespace
