// The prompter of the process: the recording one keeps messages and answers folder choices in turn.
#include "Platform/Prompter.h"

#include <gtest/gtest.h>

TEST(Prompter, RecordsMessagesAndAnswersFoldersFromItsScript)
{
    platform::RecordingPrompter recorder;
    // The recorder lives on this test's stack, so it has to be uninstalled before the test ends;
    // the test of the default prompter also relies on that.
    platform::Prompter::Install(&recorder);
    platform::Prompter::Current().ShowMessage("text", "caption", 0x2010);
    recorder.QueueFolderAnswer("/tmp/chosen");
    // An empty answer stands for a cancelled choice.
    recorder.QueueFolderAnswer("");
    std::string chosen;
    EXPECT_TRUE(platform::Prompter::Current().ChooseFolder({"title", "/start", 5}, chosen));
    EXPECT_EQ(chosen, "/tmp/chosen");
    EXPECT_FALSE(platform::Prompter::Current().ChooseFolder({}, chosen));
    // The queue has run out by now, which counts as a cancel too.
    EXPECT_FALSE(platform::Prompter::Current().ChooseFolder({}, chosen));
    platform::Prompter::Install(nullptr);

    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].caption, "caption");
    EXPECT_EQ(recorder.Messages()[0].style, 0x2010u);
    // Cancelled choices are recorded as well: one answered, one empty and one beyond the script.
    ASSERT_EQ(recorder.FolderPrompts().size(), 3u);
    EXPECT_EQ(recorder.FolderPrompts()[0].startFolder, "/start");
    EXPECT_EQ(recorder.FolderPrompts()[0].flags, 5u);
}

TEST(Prompter, TheDefaultNeverBlocksAndCancelsFolderChoices)
{
    // Given a text beforehand to show that a cancelled choice leaves the caller's value alone.
    std::string chosen = "unchanged";
    platform::Prompter::Current().ShowMessage("logged only", "test", 0);
    EXPECT_FALSE(platform::Prompter::Current().ChooseFolder({"t", "/", 0}, chosen));
    EXPECT_EQ(chosen, "unchanged");
}
