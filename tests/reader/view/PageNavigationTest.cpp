/*
 * Checks the rules of page turning with a table of commands and small groups of direct calls. A
 * PageNavigation is built from the current page, the page count and the double-page flag; a
 * command returns a Turn with an outcome and the resulting page. Pages count from 0, while the
 * number a user types counts from 1.
 */
#include "reader/view/PageNavigation.h"

#include <gtest/gtest.h>

namespace
{

using Outcome = PageNavigation::Outcome;

enum class Command
{
    Home,
    Previous,
    Next,
    End,
};

struct Case
{
    const char *name;
    Command command;
    int current;
    int count;
    bool doublePage;
    Outcome outcome;
    // For Unchanged this is the page the case started on.
    int page;
};

PageNavigation::Turn run(const Case &c)
{
    PageNavigation navigation(c.current, c.count, c.doublePage);
    switch (c.command)
    {
    case Command::Home:
        return navigation.home();
    case Command::Previous:
        return navigation.previous();
    case Command::Next:
        return navigation.next();
    case Command::End:
        // End leaves the switch and is handled by the return below. A new command without its own
        // case would end there too and run end() unnoticed.
        break;
    }
    return navigation.end();
}

TEST(PageNavigation, CommandsTable)
{
    // A double page moves by two and stops at 0: back from 1 would be -1 and gives 0. Nothing
    // moves when the last page is already in view: 4 of 6 shows 4 and 5, and End from 3 of 5 stays
    // at 3. From 0 of 6, End goes to 4 and not 5, so that the last spread is full.
    const Case cases[] = {
        {"home on first page", Command::Home, 0, 5, false, Outcome::AtFirstPage, 0},
        {"home", Command::Home, 3, 5, false, Outcome::Moved, 0},
        {"previous on first page", Command::Previous, 0, 5, true, Outcome::AtFirstPage, 0},
        {"previous single", Command::Previous, 3, 5, false, Outcome::Moved, 2},
        {"previous double", Command::Previous, 4, 5, true, Outcome::Moved, 2},
        {"previous double from 1", Command::Previous, 1, 5, true, Outcome::Moved, 0},
        {"next single", Command::Next, 0, 5, false, Outcome::Moved, 1},
        {"next single last", Command::Next, 4, 5, false, Outcome::Unchanged, 4},
        {"next double 0", Command::Next, 0, 5, true, Outcome::Moved, 2},
        {"next double 2", Command::Next, 2, 5, true, Outcome::Moved, 4},
        {"next double 4 of 5", Command::Next, 4, 5, true, Outcome::Unchanged, 4},
        {"next double last spread of 6", Command::Next, 4, 6, true, Outcome::Unchanged, 4},
        {"end single", Command::End, 0, 5, false, Outcome::Moved, 4},
        {"end single on last", Command::End, 4, 5, false, Outcome::Unchanged, 4},
        {"end double odd", Command::End, 0, 5, true, Outcome::Moved, 4},
        {"end double odd last spread", Command::End, 3, 5, true, Outcome::Unchanged, 3},
        {"end double even", Command::End, 0, 6, true, Outcome::Moved, 4},
        {"end double even from last", Command::End, 5, 6, true, Outcome::Unchanged, 5},
        {"end one page", Command::End, 0, 1, true, Outcome::Unchanged, 0},
    };
    for (const Case &c : cases)
    {
        const PageNavigation::Turn turn = run(c);
        EXPECT_EQ(turn.outcome, c.outcome) << c.name;
        EXPECT_EQ(turn.page, c.page) << c.name;
    }
}

TEST(PageNavigation, ProgressCountsThePageShownAsRead)
{
    struct Case
    {
        int current;
        int count;
        int progress;
    };
    // The value is (current + 1) * 100 / count, rounded down: page 1 of 3 gives 200 / 3 = 66. Page
    // 28 of 100 must give 29; in floating point 0.29 * 100 falls just short and would be cut to
    // 28. No pages give 0, and a page past the end is held at 100.
    const Case cases[] = {{0, 1, 100}, {0, 3, 33}, {1, 3, 66}, {2, 3, 100}, {28, 100, 29}, {0, 0, 0}, {5, 3, 100}};
    for (const Case &c : cases)
        EXPECT_EQ(PageNavigation(c.current, c.count, false).progress(), c.progress) << c.current << "/" << c.count;
}

TEST(PageNavigation, NumbersWithinTheBook)
{
    PageNavigation navigation(0, 6, false);
    EXPECT_EQ(navigation.number(6).outcome, Outcome::Moved);
    EXPECT_EQ(navigation.number(6).page, 5);
    EXPECT_EQ(navigation.number(1).page, 0);
    EXPECT_EQ(navigation.number(7).outcome, Outcome::BeyondEnd);
    EXPECT_EQ(PageNavigation::messageText(Outcome::BeyondEnd), QStringLiteral("您输入的页码已超出书籍最大页码"));
    EXPECT_EQ(PageNavigation::messageTitle(Outcome::AtFirstPage), QStringLiteral("首页"));
    EXPECT_EQ(PageNavigation::messageText(Outcome::AtFirstPage), QStringLiteral("已经到第一页！"));
}

TEST(PageNavigation, WheelAndShownPage)
{
    EXPECT_EQ(PageNavigation(1, 5, false).wheel(-120).page, 2);
    // A wheel value of 0 turns forward like a negative one; a positive value turns back.
    EXPECT_EQ(PageNavigation(1, 5, false).wheel(0).page, 2);
    EXPECT_EQ(PageNavigation(1, 5, false).wheel(120).page, 0);
    // Page 9 does not exist in a book of 5: the double view then shows the last page, the single
    // view the first.
    EXPECT_EQ(PageNavigation(9, 5, true).shownPage(), 4);
    EXPECT_EQ(PageNavigation(9, 5, false).shownPage(), 0);
    EXPECT_EQ(PageNavigation(3, 5, false).shownPage(), 3);
    EXPECT_TRUE(PageNavigation(3, 5, true).hasRightPage());
    EXPECT_FALSE(PageNavigation(4, 5, true).hasRightPage());
}

TEST(PageNavigation, PageFieldInput)
{
    const struct
    {
        const char *text;
        bool valid;
        int page;
    } cases[] = {
        {"3", true, 3}, {"120", true, 120}, {"0", false, 0},  {"-2", false, 0},
        {"abc", false, 0}, {"2 3", false, 0}, {"", false, 0}, {"3a", false, 0},
    };
    for (const auto &c : cases)
    {
        int page = 0;
        EXPECT_EQ(parsePageInput(QString::fromUtf8(c.text), &page), c.valid) << c.text;
        // The 0 beside the refused inputs is a filler; what they leave in page is not checked.
        if (c.valid)
        {
            EXPECT_EQ(page, c.page) << c.text;
        }
    }
}

} // namespace
