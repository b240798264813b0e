/*
 * Exercises CProgressInfo through its handlers and its state text. Handlers are plain functions
 * that get their target as an integer context, so each test passes the address of a local recorder
 * and inspects it afterwards. The state test walks one object through its states in sequence, so
 * every expected text depends on the sizes and state set before it.
 */
#include "BaseLib/Core/ProgressInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

void Record(CProgressInfo *, std::intptr_t context, std::int32_t)
{
    // Only the number of calls matters here, so the pushed value is arbitrary.
    reinterpret_cast<std::vector<int> *>(context)->push_back(1);
}

struct Calls
{
    std::vector<std::string> names;
};

void First(CProgressInfo *, std::intptr_t context, std::int32_t)
{
    reinterpret_cast<Calls *>(context)->names.push_back("first");
}

void Second(CProgressInfo *, std::intptr_t context, std::int32_t)
{
    reinterpret_cast<Calls *>(context)->names.push_back("second");
}

TEST(ProgressInfoTest, HandlersRunInOrderForTheirOwnChangesOnly)
{
    auto progress = MakeRef<CProgressInfo>();
    Calls progressCalls;
    Calls totalCalls;
    progress->AddProgressHandler(First, reinterpret_cast<std::intptr_t>(&progressCalls));
    progress->AddProgressHandler(Second, reinterpret_cast<std::intptr_t>(&progressCalls));
    progress->AddTotalSizeHandler(First, reinterpret_cast<std::intptr_t>(&totalCalls));
    progress->SetDoneSize(10);
    EXPECT_EQ(progressCalls.names, (std::vector<std::string>{"first", "second"}));
    // Changing the total must leave the progress handlers alone: their list stays at two names
    // while the total handler gets its first call.
    progress->SetTotalSize(100);
    EXPECT_EQ(progressCalls.names.size(), 2u);
    EXPECT_EQ(totalCalls.names, std::vector<std::string>{"first"});
    EXPECT_EQ(progress->GetDoneSize(), 10);
    EXPECT_EQ(progress->GetTotalSize(), 100);
}

TEST(ProgressInfoTest, StatesAndStateTexts)
{
    auto progress = MakeRef<CProgressInfo>();
    std::vector<int> stateCalls;
    progress->AddStateHandler(Record, reinterpret_cast<std::intptr_t>(&stateCalls));
    std::string text;
    // Before Start there is no percentage, which the return value reports as -1.
    EXPECT_EQ(progress->GetStateText(text, 0), -1.0f);
    EXPECT_EQ(text, "等待");

    progress->Start();
    progress->SetTotalSize(3);
    progress->SetDoneSize(1);
    // 1 of 3 is 33.333 percent; the second argument sets the decimals in the text, while the
    // returned number keeps more precision.
    EXPECT_NEAR(progress->GetStateText(text, 1), 33.333f, 0.01f);
    EXPECT_EQ(text, "33.3%");
    progress->SetTotalSize(2);
    progress->GetStateText(text, 2);
    // Two decimals are allowed, yet 1 of 2 reads 50% and not 50.00%.
    EXPECT_EQ(text, "50%");
    progress->SetDoneSize(2);
    progress->GetStateText(text, 0);
    EXPECT_EQ(text, "100%");
    // A zero total gives no ratio, so the text is the finished one even though 2 is already done.
    progress->SetTotalSize(0);
    progress->GetStateText(text, 0);
    EXPECT_EQ(text, "完成");

    progress->Stop();
    progress->GetStateText(text, 0);
    EXPECT_EQ(text, "未知");
    progress->Pause();
    progress->GetStateText(text, 0);
    EXPECT_EQ(text, "暂停");
    progress->SetState(CProgressInfo::Error);
    progress->GetStateText(text, 0);
    EXPECT_EQ(text, "错误");
    progress->SetTotalSize(9);
    progress->Complete();
    EXPECT_EQ(progress->GetTotalSize(), 0);
    EXPECT_EQ(progress->GetDoneSize(), 0);
    progress->GetStateText(text, 0);
    EXPECT_EQ(text, "完成");
    // Start, Stop, Pause, SetState and Complete make five calls; the size changes in between add
    // none.
    EXPECT_EQ(stateCalls.size(), 5u);

    progress->SetPartOfTask(1);
    EXPECT_EQ(progress->GetPartOfTask(), 1);
    progress->SetTitle("file");
    progress->SetMessage("copying");
    EXPECT_EQ(progress->GetTitle(), "file");
    EXPECT_EQ(progress->GetMessage(), "copying");
}

} // namespace
