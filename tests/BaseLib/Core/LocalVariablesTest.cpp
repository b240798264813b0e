/*
 * Builds a small tree of variable scopes and checks how names are found and assigned in it. The
 * fixture nests one section inside another of the same id, so tests can see which scope answers.
 * Lookups go through FindLocalVariable and assignments through SetLocalVariableText or
 * SetLocalVariableObject, some of them with a LocalVariableSlot that remembers the place of a
 * variable. The two table tests call SetUp again for each run, change the tree after a lookup, and
 * then require answers that fit the changed tree.
 */
#include "BaseLib/Core/LocalVariables.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

// AdoptRef takes over the reference that the new object starts with, so the count stays at one and
// the caller has nothing to release by hand.
RefPtr<CExtendData> NewSection(int id)
{
    RefPtr<CExtendData> section = AdoptRef<CExtendData>(new CExtendDataSection());
    section->SetID(id);
    return section;
}

class LocalVariables : public testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp is also called in the middle of the table tests, so the dictionary of the round
        // before is freed ahead of building it again.
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
        m_locals = NewSection(85010);
        AddCallParameterText(m_locals.Get(), "v", "outer");
        // The inner scope has the id of its parent, and its "V" differs from the outer "v" in case
        // alone. A lookup of "v" therefore has to go to the deeper scope and ignore case to answer
        // "inner".
        CExtendData *scope = m_locals->AddSection(85010);
        AddCallParameterText(scope, "V", "inner");
        AddCallParameterText(scope, "only", "scoped");
    }
    RefPtr<CExtendData> m_locals;
};

TEST_F(LocalVariables, InnermostScopeFirst)
{
    EXPECT_EQ(FindLocalVariable(m_locals.Get(), "v")->GetString(3015), "inner");
    EXPECT_EQ(FindLocalVariable(m_locals.Get(), "ONLY")->GetString(3015), "scoped");
    EXPECT_EQ(FindLocalVariable(m_locals.Get(), "none"), nullptr);
    EXPECT_EQ(FindLocalVariable(nullptr, "v"), nullptr);
}

TEST_F(LocalVariables, TextsObjectsAndMembers)
{
    // A text assignment answers 0 when the variable exists and -1 when it does not; an unknown
    // name is not created on the way.
    EXPECT_EQ(SetLocalVariableText(m_locals.Get(), "only", "changed"), 0);
    EXPECT_EQ(FindLocalVariable(m_locals.Get(), "only")->GetString(3015), "changed");
    EXPECT_EQ(SetLocalVariableText(m_locals.Get(), "none", "x"), -1);

    const RefPtr<CBase> holder = MakeRef<CBase>();
    const RefPtr<CBase> member = MakeRef<CBase>();
    // The object goes into item 3015, where the text was, and the mode character passed along can
    // be read back from item 3027.
    EXPECT_EQ(SetLocalVariableObject(m_locals.Get(), "v", 'F', holder.Get()), 0);
    CExtendData *variable = FindLocalVariable(m_locals.Get(), "v");
    CBase *object = nullptr;
    variable->GetObject(3015, object, nullptr);
    EXPECT_EQ(object, holder.Get());
    char mode = 0;
    variable->GetChar(3027, mode, 0);
    EXPECT_EQ(mode, 'F');

    // A dotted name walks through objects: "v" leads to holder, "part" becomes a property of
    // holder, and "v.part.name" then sets "name" on member. That is why the text is read back from
    // member below.
    EXPECT_EQ(SetLocalVariableObject(m_locals.Get(), "v.part", 'C', member.Get()), 0);
    EXPECT_EQ(SetLocalVariableText(m_locals.Get(), "v.part.name", "deep"), 0);
    std::string text;
    EXPECT_EQ(member->GetProperty("name", text), 0);
    EXPECT_EQ(text, "deep");
    // Both paths break before their last step: holder has no property "missing", and "only"
    // contains a text instead of an object. Either way the answer is -1.
    EXPECT_EQ(SetLocalVariableText(m_locals.Get(), "v.missing.name", "x"), -1);
    EXPECT_EQ(SetLocalVariableText(m_locals.Get(), "only.name", "x"), -1);
}

// A remembered lookup must never outlive a change to the store that moves its answer.
TEST_F(LocalVariables, LookupsFollowEveryChangeOfTheStore)
{
    // The optional arrange step runs before the answers are remembered, change runs after them,
    // and expected is what a lookup of name must give from then on.
    struct Case
    {
        const char *what;
        std::function<void(CExtendData *locals)> change;
        const char *name;
        const char *expected; // value of the variable found, or null for none
        std::function<void(CExtendData *locals)> arrange = nullptr;
    };
    // The inner scope is the last child because SetUp adds it after "v". The returned pointer
    // carries a reference that the caller owns, hence the AdoptRef around each use.
    const auto scope = [](CExtendData *locals) { return locals->GetChildAt(locals->GetChildCount() - 1); };
    const std::vector<Case> cases = {
        {"a deeper scope shadows",
         [](CExtendData *locals) { AddCallParameterText(locals->AddSection(85010), "v", "newest"); }, "v", "newest"},
        {"the variable goes",
         [&](CExtendData *locals) {
             const RefPtr<CExtendData> inner = AdoptRef(scope(locals));
             // The first child with this id is the inner "V"; taking it out uncovers the outer "v"
             // again.
             const RefPtr<CExtendData> found = AdoptRef(inner->FindChild(85010));
             inner->RemoveChild(found.Get());
         },
         "v", "outer"},
        {"the variable is renamed",
         [&](CExtendData *locals) {
             const RefPtr<CExtendData> inner = AdoptRef(scope(locals));
             const RefPtr<CExtendData> found = AdoptRef(inner->FindChild(85010));
             // Writing item 5071 renames the variable in place. The scope keeps the same children,
             // so a remembered answer cannot rely on children being added or removed to notice the
             // change.
             found->SetString(5071, "w");
         },
         "v", "outer"},
        {"another is renamed to it",
         [&](CExtendData *locals) {
             const RefPtr<CExtendData> inner = AdoptRef(scope(locals));
             const RefPtr<CExtendData> first = AdoptRef(inner->FindChild(85010));
             // The old "V" has to give up its name first; otherwise it would still be found ahead
             // of the second variable, which turns from "only" into "v" and brings its text
             // "scoped".
             first->SetString(5071, "gone");
             const RefPtr<CExtendData> second = AdoptRef(inner->GetChildAt(1));
             second->SetString(5071, "v");
         },
         "v", "scoped"},
        {"the scope takes another id", [&](CExtendData *locals) { AdoptRef(scope(locals))->SetID(85015); }, "v",
         "outer"},
        {"the scope is emptied", [&](CExtendData *locals) { AdoptRef(scope(locals))->Assign(nullptr); }, "only",
         nullptr},
        {"same-level variables are reordered", [](CExtendData *locals) { locals->SortChildren(85010, "3015:D"); }, "a",
         "second",
         [](CExtendData *locals) {
             // Two names that are equal without case sit on one level, and the first one wins.
             // Sorting by text in descending order puts "second" before "first", so the answer for
             // "a" changes although no variable was added, removed or renamed.
             AddCallParameterText(locals, "a", "first");
             AddCallParameterText(locals, "A", "second");
         }},
    };
    for (const Case &test : cases)
    {
        SetUp();
        if (test.arrange)
            test.arrange(m_locals.Get());
        // Remember the answers before the change, in the thread's memory and in a slot.
        LocalVariableSlot slot;
        FindLocalVariable(m_locals.Get(), test.name);
        FindLocalVariable(m_locals.Get(), test.name, slot);
        FindLocalVariable(m_locals.Get(), "v");
        test.change(m_locals.Get());
        // The plain lookup and the one through the slot filled before the change must agree on the
        // new answer.
        for (CExtendData *found :
             {FindLocalVariable(m_locals.Get(), test.name), FindLocalVariable(m_locals.Get(), test.name, slot)})
        {
            // A null expectation cannot be compared as a string, so it has its own branch. In the
            // other branch a missing variable reads as "(none)" and fails the comparison instead
            // of being dereferenced.
            if (test.expected == nullptr)
                EXPECT_EQ(found, nullptr) << test.what;
            else
                EXPECT_EQ(found != nullptr ? found->GetString(3015) : std::string("(none)"), test.expected)
                    << test.what;
        }
    }
}

// Children as "id:type:text" in order, for comparing trees.
std::string Shape(CExtendData *section)
{
    std::string shape;
    for (int index = 0; index < section->GetChildCount(); ++index)
    {
        const RefPtr<CExtendData> child = AdoptRef(section->GetChildAt(index));
        std::string text;
        child->GetText(text);
        // The type is part of the text, so a number 12 and a string "12" under the same id give
        // different shapes.
        shape += std::to_string(child->GetID()) + ":" + std::to_string(child->GetBaseType()) + ":" + text + " ";
    }
    return shape;
}

// An assignment as a new value item in the old one's place.
void ReplaceValue(CExtendData *variable, const char *text)
{
    // Shape depends on the order of children, so these three steps in this order define the tree
    // that SetLocalVariableText has to match. With two items 3015, just the one FindChild returns
    // is replaced.
    variable->SetChar(3027, 'C');
    variable->RemoveChild(AdoptRef(variable->FindChild(3015)).Get());
    variable->AddStringItem(3015, text);
}

// Every pairing of a case with a flag.
template <typename Case>
std::vector<std::pair<Case, bool>> Crossed(const std::vector<Case> &cases, std::vector<bool> flags)
{
    // Eight cases crossed with {false, true} give sixteen pairs, the eight with false first.
    std::vector<std::pair<Case, bool>> pairs;
    for (const bool flag : flags)
        for (const Case &test : cases)
            pairs.emplace_back(test, flag);
    return pairs;
}

// However the value is stored, a text assignment leaves the tree that replacing the value item gives, and an
// item someone still holds keeps its old value.
TEST_F(LocalVariables, TextAssignmentLeavesTheTreeOfAReplacedValue)
{
    struct Case
    {
        const char *what;
        // Brings the variable into the state in which the assignment will meet it.
        std::function<void(CExtendData *variable)> prepare;
    };
    const std::vector<Case> cases = {
        {"as made", [](CExtendData *) {}},
        {"assigned before", [](CExtendData *variable) { variable->SetString(3015, "earlier"); }},
        {"value not last", [](CExtendData *variable) { variable->AddStringItem(3010, "after"); }},
        {"a second value", [](CExtendData *variable) { variable->AddStringItem(3015, "second"); }},
        {"number value",
         [](CExtendData *variable) {
             const RefPtr<CExtendData> value = AdoptRef(variable->FindChild(3015));
             variable->RemoveChild(value.Get());
             variable->AddInt4Item(3015, 12);
         }},
        {"value with a display text",
         [](CExtendData *variable) { AdoptRef(variable->FindChild(3015))->SetItemText(0, "label"); }},
        {"another value mode", [](CExtendData *variable) { variable->SetChar(3027, 'R'); }},
        {"no value mode",
         [](CExtendData *variable) { variable->RemoveChild(AdoptRef(variable->FindChild(3027)).Get()); }},
    };
    // The same through a slot filled before the preparation and kept across both assignments.
    for (const auto &[test, slotCase] : Crossed(cases, {false, true}))
    {
        const bool throughSlot = slotCase; // clang before 16 captures no structured binding
        // With hold set, somebody else still has the old value item, so overwriting it in place
        // would change what they see. Without it the item belongs to the tree alone, and the
        // resulting tree must still be the same.
        for (const bool hold : {true, false})
        {
            SetUp();
            LocalVariableSlot slot;
            const auto assign = [&](const char *name, const char *text) {
                return throughSlot ? SetLocalVariableText(m_locals.Get(), name, text, slot)
                                   : SetLocalVariableText(m_locals.Get(), name, text);
            };
            // The slot is filled here, before prepare, so the assignments below have to cope with
            // a slot that is older than the variable's present children.
            CExtendData *variable = FindLocalVariable(m_locals.Get(), "only", slot);
            test.prepare(variable);
            // The clone is taken after the preparation and changed by ReplaceValue, which makes it
            // the model for the real assignment.
            const RefPtr<CExtendData> expected = AdoptRef(variable->Clone());
            ReplaceValue(expected.Get(), "new text");

            RefPtr<CExtendData> held = AdoptRef(variable->FindChild(3015));
            std::string before;
            held->GetText(before);
            // The reference has to go before the assignment; released later, it would make this
            // run the same as the held one.
            if (!hold)
                held = nullptr;
            ASSERT_EQ(assign("only", "new text"), 0) << test.what;
            EXPECT_EQ(Shape(variable), Shape(expected.Get())) << test.what << (hold ? " (held)" : "");
            // The display text "label" from one of the cases belongs to the old value and must not
            // survive the assignment.
            EXPECT_EQ(AdoptRef(variable->FindChild(3015))->GetItemText(0), "") << test.what;
            if (hold)
            {
                std::string after;
                held->GetText(after);
                EXPECT_EQ(after, before) << test.what;
            }
            // The second assignment starts from the result of the first and spells the name in
            // another case, with the same slot still in use.
            ASSERT_EQ(assign("ONLY", "third"), 0);
            ReplaceValue(expected.Get(), "third");
            EXPECT_EQ(Shape(variable), Shape(expected.Get())) << test.what;
        }
    }
}

} // namespace
