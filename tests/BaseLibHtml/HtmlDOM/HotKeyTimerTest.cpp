// Hot keys and daily timers of form objects, with a flow executor that records what ran.

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ProgramFlowExecutor.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HtmlDOM/HotKey.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/HtmlDOM/HtmlTimer.h"
#include "BaseLib/HtmlDOM/KeyboardState.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{
// Swaps the factory for program flow executors with one whose executors just note their owner,
// then drives hot keys and daily timers and reads from this list whose flow ran. The factory is a
// plain function pointer, so the list has to be shared by the file; the fixture empties it before
// each test and puts the earlier factory back afterwards. Hot keys are checked against hand-made
// key states and the application's keyboard state, timers against a clock that the tests set
// themselves.
std::vector<CBase *> g_flowOwners;

// Stands in for a real flow: Execute adds the owner to the list and reports success with 0. The
// owner is only borrowed, and the tests compare its address.
class RecordingFlow : public CProgramFlowExecutor
{
public:
    explicit RecordingFlow(CBase *owner) : m_owner(owner) {}
    std::int32_t Execute() override
    {
        g_flowOwners.push_back(m_owner);
        return 0;
    }
    static CProgramFlowExecutor *Create(CBase *owner, CBase *, CExtendData *, CExtendData *, CExtendData *, CBase *)
    {
        return new RecordingFlow(owner);
    }

private:
    CBase *m_owner;
};

class FlowRecorder : public testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = GetProgramFlowExecutorFactory();
        SetProgramFlowExecutorFactory(&RecordingFlow::Create);
        g_flowOwners.clear();
    }
    void TearDown() override
    {
        SetProgramFlowExecutorFactory(m_previous);
        // Takes the fixed clock out again, so that later timers do not go by the time a finished
        // test left behind.
        SetHtmlTimerClock(nullptr);
    }

private:
    ProgramFlowExecutorFactory m_previous = nullptr;
};

// The keys are decimal key codes joined by "+", such as "17+65" for Control and A. With a flow,
// the flow section gets one inner section, so that it is not empty.
RefPtr<CExtendDataSection> Definition(const std::string &keys, bool withFlow = true)
{
    auto definition = MakeRef<CExtendDataSection>();
    definition->SetString(DataItem::stringData, keys);
    if (withFlow)
        definition->AddSection(DataItem::ProgramFlowSection)->AddSection(25201);
    return definition;
}

RefPtr<CExtendDataSection> Timer(char type, char cycle, const std::string &time, bool withFlow = true)
{
    auto definition = MakeRef<CExtendDataSection>();
    definition->SetChar(DataItem::charData, type);
    definition->SetChar(DataItem::cycleType, cycle);
    definition->SetString(DataItem::dateTimeData, time);
    if (withFlow)
        definition->AddSection(DataItem::ProgramFlowSection)->AddSection(25201);
    return definition;
}

// The time the timers see through FixedNow. It stands still until a test sets it, which makes the
// computed intervals exact.
QDateTime g_now;
QDateTime FixedNow()
{
    return g_now;
}

class HotKeyTest : public FlowRecorder
{
};
class HtmlTimerTest : public FlowRecorder
{
};
} // namespace

TEST_F(HotKeyTest, FiresOnlyWhileAllItsKeysAreDown)
{
    CHtmlBase owner;
    CHotKey hotKey(&owner, Definition("17+65").Get());
    EXPECT_EQ(hotKey.GetKeyCodes(), (std::vector<unsigned char>{17, 65}));
    unsigned char state[256] = {};
    EXPECT_EQ(hotKey.Check(state), 0);
    // The high bit, 0x80, marks a key as held. The low bit does not count: 0x81 below is a held
    // key, while 0x01 is one that is up.
    state[17] = 0x80;
    EXPECT_EQ(hotKey.Check(state), 0);
    state[65] = 0x81;
    EXPECT_EQ(hotKey.Check(state), 1);
    EXPECT_EQ(g_flowOwners, (std::vector<CBase *>{&owner}));
    state[17] = 0x01;
    EXPECT_EQ(hotKey.Check(state), 0);

    CHotKey single(&owner, Definition("27").Get());
    EXPECT_EQ(single.GetKeyCodes(), (std::vector<unsigned char>{27}));
    // Without a flow the key still reports a hit with 1, but nothing is added to the list, whose
    // size stays at 1 from the first hit.
    CHotKey withoutFlow(&owner, Definition("65", false).Get());
    state[65] = 0x80;
    EXPECT_EQ(withoutFlow.Check(state), 1);
    EXPECT_EQ(g_flowOwners.size(), 1u);
    // Key 65 is still held at this point, so the 0 comes from the part that is no number: it must
    // not be skipped to leave a hot key of 65 alone.
    CHotKey letters(&owner, Definition("x+65").Get());
    EXPECT_EQ(letters.Check(state), 0);
    // Without a definition there are no keys, and an empty set must not pass as "all keys are
    // down".
    CHotKey none(&owner, nullptr);
    EXPECT_EQ(none.Check(state), 0);
}

TEST_F(HotKeyTest, TheKeyboardStateFollowsTheApplicationsKeys)
{
    CKeyboardState *keyboard = CKeyboardState::Instance();
    ASSERT_NE(keyboard, nullptr);
    QWidget widget;
    CHtmlBase owner;
    CHotKey hotKey(&owner, Definition("17+65").Get());
    // A copy of the keyboard at one moment, so it has to be fetched again after each key event
    // before the hot key is checked.
    unsigned char state[256];
    QTest::keyPress(&widget, Qt::Key_Control);
    keyboard->GetKeyboardState(state);
    EXPECT_EQ(hotKey.Check(state), 0);
    QTest::keyPress(&widget, Qt::Key_A, Qt::ControlModifier);
    keyboard->GetKeyboardState(state);
    EXPECT_EQ(hotKey.Check(state), 1);
    QTest::keyRelease(&widget, Qt::Key_A, Qt::ControlModifier);
    keyboard->GetKeyboardState(state);
    EXPECT_EQ(hotKey.Check(state), 0);
    // The keyboard state is one shared instance; leaving Control pressed would carry it into the
    // tests that follow.
    QTest::keyRelease(&widget, Qt::Key_Control);
}

// A window that closes on a key's press never hears its release: once another window has the focus, the
// key is no longer held.
TEST_F(HotKeyTest, AKeyWhoseReleaseWentNowhereIsForgottenWhenTheFocusMoves)
{
    CKeyboardState *keyboard = CKeyboardState::Instance();
    ASSERT_NE(keyboard, nullptr);
    QWidget question;
    question.show();
    question.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&question));
    unsigned char state[256];
    // Only the press is sent, and the window is hidden before any release, so the key is still
    // marked as held when the next window becomes active.
    QTest::keyPress(&question, Qt::Key_Return);
    keyboard->GetKeyboardState(state);
    EXPECT_EQ(state[0x0D] & 0x80, 0x80);
    question.hide();
    QWidget page;
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    keyboard->GetKeyboardState(state);
    EXPECT_EQ(state[0x0D] & 0x80, 0);
}

TEST_F(HtmlTimerTest, IntervalToTheNextDailyRun)
{
    const QDate day(2026, 3, 5);
    struct Case
    {
        QTime now;
        const char *time;
        qint64 interval;
    };
    // At exactly the set time the next run is a full day away, 86400000 ms. Milliseconds of the
    // current time are ignored, so 23:59:58.700 still gives 1000 and not 300. A time already past
    // moves to tomorrow: from 9:00 to 8:30 is 23.5 hours, or 84600000 ms. Single digits as in
    // "8:30:0" are accepted.
    const Case cases[] = {
        {QTime(23, 59, 58), "23:59:59", 1000},
        {QTime(23, 59, 59), "23:59:59", 86400000},
        {QTime(23, 59, 58, 700), "23:59:59", 1000},
        {QTime(8, 0, 0), "8:30:0", 1800000},
        {QTime(9, 0, 0), "8:30:00", 84600000},
    };
    CHtmlBase owner;
    for (const Case &c : cases)
    {
        g_now = QDateTime(day, c.now);
        SetHtmlTimerClock(&FixedNow);
        EXPECT_EQ(owner.CalcTimerInterval(Timer('D', 'U', c.time).Get()), c.interval) << c.time;
    }
}

TEST_F(HtmlTimerTest, InvalidDefinitionsAreRefusedWithTheirMessages)
{
    struct Case
    {
        char type;
        char cycle;
        const char *time;
        const char *message;
    };
    // The parts are checked in the order type, cycle, time, and the first wrong one gives the
    // message: 'W' is reported although 'X' is wrong too. That 'd' and 'u' get as far as the next
    // check shows that small letters are accepted. The time needs three parts and a valid hour.
    const Case cases[] = {
        {'W', 'X', "8:30:00", "未定义的定时器类型（W）"},
        {'d', 'X', "8:30:00", "定时器的的循环方式（X）错误"},
        {'D', 'u', "8:30", "定时器的执行时间（8:30）错误"},
        {'D', 'U', "25:00:00", "定时器的执行时间（25:00:00）错误"},
    };
    for (const Case &c : cases)
    {
        RefPtr<CHtmlBase> owner = MakeRef<CHtmlBase>();
        EXPECT_THROW(owner->CalcTimerInterval(Timer(c.type, c.cycle, c.time).Get()), CThrow);
        EXPECT_EQ(owner->GetErrorMessage(), c.message);
        // SetTimer reports the same error by returning -1 instead of letting the exception out,
        // and it leaves no timer behind.
        EXPECT_EQ(owner->SetTimer(Timer(c.type, c.cycle, c.time).Get()), -1);
        EXPECT_EQ(owner->GetErrorMessage(), c.message);
        EXPECT_EQ(owner->GetTimerCount(), 0);
    }
}

TEST_F(HtmlTimerTest, ATimerRunsItsFlowAndIsArmedAgainForTheNextDay)
{
    // One second before the time of day: the timer fires after 1000 ms.
    g_now = QDateTime(QDate(2026, 3, 5), QTime(6, 59, 59));
    SetHtmlTimerClock(&FixedNow);
    RefPtr<CHtmlBase> owner = MakeRef<CHtmlBase>();
    ASSERT_EQ(owner->SetTimer(Timer('D', 'U', "7:00:00").Get()), 0);
    ASSERT_EQ(owner->GetTimerCount(), 1);
    // The clock must move on before the timer fires, because arming it again reads the clock. At
    // 7:00:00 the next run is a day away; left at 6:59:59 it would fire again after another second
    // and spoil the count.
    g_now = QDateTime(QDate(2026, 3, 5), QTime(7, 0, 0));
    QTRY_COMPARE_WITH_TIMEOUT(g_flowOwners.size(), std::size_t(1), 5000);
    EXPECT_EQ(g_flowOwners.front(), owner.Get());

    // A timer without flow fires too; destroying its owner stops it before it can reach a freed record.
    g_now = QDateTime(QDate(2026, 3, 5), QTime(7, 59, 59));
    RefPtr<CHtmlBase> second = MakeRef<CHtmlBase>();
    ASSERT_EQ(second->SetTimer(Timer('D', 'U', "8:00:00", false).Get()), 0);
    // Drops the only reference, which destroys the owner while its timer still has about a second
    // to run.
    second = nullptr;
    // Longer than the 1000 ms the timer was armed for, so a timer that had survived its owner
    // would fire during this wait.
    QTest::qWait(1300);
    EXPECT_EQ(g_flowOwners.size(), 1u);
}
