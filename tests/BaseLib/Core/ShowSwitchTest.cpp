// Stored values to display texts and back through fixed pairs and evaluated lists.

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ShowSwitch.h"
#include "tests/BaseLib/Core/ExpressionTestTrees.h"
#include "tests/support/FakeFormObjects.h"

#include <gtest/gtest.h>

namespace
{
// Several bytes long in UTF-8, so splitting has to match the whole string, not a single character.
const std::string kSep = "、";

// Tests fill m_definition through AddPair and AddList first and make the CShowSwitch from it
// afterwards.
class ShowSwitchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
        m_definition = MakeRef<CExtendDataSection>();
        m_definition->SetID(DataItem::FieldProperty);
    }

    // A fixed pair; a null display leaves newValue out.
    CExtendData *AddPair(const char *value, const char *display)
    {
        CExtendData *pair = m_definition->AddSection(DataItem::ShowSwitchSection);
        pair->AddStringItem(DataItem::oldValue, value);
        if (display != nullptr)
            pair->AddStringItem(DataItem::newValue, display);
        return pair;
    }
    // A 'P' section yields several items: its expression evaluates to a text in which 、 separates
    // the items and | parts a stored value from its display text.
    void AddList(const std::string &listText)
    {
        CExtendData *list = m_definition->AddSection(DataItem::ShowSwitchSection);
        list->AddCharItem(DataItem::ssType, 'P');
        exprtest::AddLiterals(list->AddSection(DataItem::ExpressionSection), {{listText}});
    }
    // Makes a new CShowSwitch from m_definition as it stands at the call. The translation works in
    // place, so it is done on a copy of the stored text.
    std::string Shown(const std::string &stored)
    {
        const RefPtr<CShowSwitch> shows = MakeRef<CShowSwitch>(&m_owner, m_definition.Get());
        std::string text = stored;
        EXPECT_EQ(shows->ValueToDisplay(text, kSep, kSep), 0);
        return text;
    }

    testsupport::LiteralCalculator m_owner;
    RefPtr<CExtendDataSection> m_definition;
};

TEST_F(ShowSwitchTest, FixedPairsTranslateListsPieceByPiece)
{
    AddPair("1", "在架");
    AddPair("a", "甲");
    AddPair("A", "乙");
    AddPair("2", "借出");
    struct Case
    {
        const char *stored;
        const char *shown;
    };
    // An empty piece in the middle keeps its place, unlike one at the front: "1、、2" splits into 1,
    // an empty piece and 2 and comes out as 在架、、借出.
    for (const Case &c : std::vector<Case>{{"1、2", "在架、借出"},
                                           {"1、9", "在架、9"},   // a piece without an item passes through
                                           {"A", "甲"},          // case ignored, the earlier item wins
                                           {"、、2", "借出"},     // empty leading pieces vanish
                                           {"1、、2", "在架、、借出"},
                                           {"", ""}})
        EXPECT_EQ(Shown(c.stored), c.shown) << c.stored;
}

TEST_F(ShowSwitchTest, WithoutItemsTextsStayAsTheyAre)
{
    // Without items the text is not taken apart at all, so the leading separator survives; the
    // piecewise path would drop it.
    EXPECT_EQ(Shown("、1、x"), "、1、x");
    const RefPtr<CShowSwitch> empty = MakeRef<CShowSwitch>();
    std::string text = "、a";
    EXPECT_EQ(empty->DisplayToValue(text, kSep, kSep), 0);
    EXPECT_EQ(text, "、a");
}

TEST_F(ShowSwitchTest, DisplayTextsGoBackToStoredValues)
{
    AddPair("1", "在架");
    AddPair("2", "借出");
    const RefPtr<CShowSwitch> shows = MakeRef<CShowSwitch>(&m_owner, m_definition.Get());
    std::string text = "借出、丢失、在架";
    // The separator of the stored values comes before that of the display texts in both
    // directions, so the input is split at 、 and the result joined with a comma. 丢失 has no item
    // and passes through.
    EXPECT_EQ(shows->DisplayToValue(text, ",", kSep), 0);
    EXPECT_EQ(text, "2,丢失,1");
}

TEST_F(ShowSwitchTest, EvaluatedListsAndExpressionDisplays)
{
    // Expands to three items: 1 shown as 在架, 2 without a display text, and 3, cut only at its
    // first | and so shown as 借出|续借. With the two pairs added below that makes five.
    AddList("1|在架、2、3|借出|续借");
    CExtendData *computed = AddPair("7", nullptr);
    // A pair without newValue takes its display text from the expression; the two literals join to
    // 丢失.
    exprtest::AddLiterals(computed->AddSection(DataItem::ExpressionSection), {{"丢"}, {"失"}});
    AddPair("8", nullptr);
    const RefPtr<CShowSwitch> shows = MakeRef<CShowSwitch>(&m_owner, m_definition.Get());
    EXPECT_EQ(shows->GetItemCount(), 5);
    std::string text = "1、2、3、7、8";
    // The pieces 2 and 8 turn into empty texts but keep their places, which gives the double slash
    // after 在架 and the slash at the end.
    shows->ValueToDisplay(text, kSep, "/");
    // "2" has no display text; "8" has neither newValue nor expression.
    EXPECT_EQ(text, "在架//借出|续借/丢失/");
}

TEST_F(ShowSwitchTest, ManyTextsTranslateInOnePassOfTheItems)
{
    struct CountingItem : CShowSwitchItem
    {
        CountingItem() : CShowSwitchItem("x", "叉") {}
        std::int32_t ValueToDisplay(ShowSwitchEntries &entries) override
        {
            // Counts calls, not pieces, and leaves the translation to the base class.
            ++calls;
            return CShowSwitchItem::ValueToDisplay(entries);
        }
        int calls = 0;
    };
    const RefPtr<CShowSwitch> shows = MakeRef<CShowSwitch>();
    const RefPtr<CountingItem> item = MakeRef<CountingItem>();
    shows->AddItem(item.Get());
    std::vector<std::string> cells{"x", "y、X", "", "x、x"};
    EXPECT_EQ(shows->ValueToDisplayList(cells, kSep, kSep), 0);
    EXPECT_EQ(cells, (std::vector<std::string>{"叉", "y、叉", "", "叉、叉"}));
    // Four cells with five non-empty pieces cost one call, because the pieces of all cells reach
    // the item together as one set of entries. Asking the item once per cell would break this.
    EXPECT_EQ(item->calls, 1);
}

TEST_F(ShowSwitchTest, TheBuiltInShowSwitchIsMadeWithoutAFactory)
{
    AddPair("1", "在架");
    const RefPtr<CShowSwitch> made = AdoptRef(NewShowSwitch(&m_owner));
    ASSERT_NE(made, nullptr);
    // Here the definition arrives after construction, and must give the same translation as one
    // passed to the constructor.
    made->SetDefinition(m_definition.Get());
    std::string text = "1";
    made->ValueToDisplay(text, kSep, kSep);
    EXPECT_EQ(text, "在架");
    // Kinds other than 'P' make an item; 'P' is expanded by the show switch itself.
    auto section = MakeRef<CExtendDataSection>();
    section->AddCharItem(DataItem::ssType, 'P');
    EXPECT_EQ(CreateShowSwitchItem(section.Get()), nullptr);
}
} // namespace
