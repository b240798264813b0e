// Runs under LeakSanitizer in the Debug build: a reference the pointer forgets to give back fails the
// test program at exit, one it gives back twice fails at once.
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/RefObject.h"
#include "tests/BaseLib/Core/TrackedObject.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{

using coretest::References;
using Tracked = coretest::TrackedObject;

// Adds nothing to CRefObject; it gives the tests a class of that kind to create through MakeRef.
class Helper : public CRefObject
{
};

TEST(RefPtrTest, AdoptTakesTheHandedReferenceAndKeepAddsOne)
{
    int destroyed = 0;
    {
        // A new object already carries one reference, and AdoptRef takes that one over without
        // adding another.
        auto made = AdoptRef(new Tracked(&destroyed));
        EXPECT_EQ(References(made), 1);
        {
            // KeepRef adds its own reference, which goes away with the inner block while made
            // keeps the object alive.
            auto kept = KeepRef(made.Get());
            EXPECT_EQ(References(made), 2);
        }
        EXPECT_EQ(References(made), 1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(RefPtrTest, CopiesShareMovesHandOver)
{
    int destroyed = 0;
    auto first = MakeRef<Tracked>(&destroyed);
    RefPtr<Tracked> copy = first;
    EXPECT_EQ(References(first), 2);
    // A move empties the source and leaves the count at 2, now held by first and moved.
    RefPtr<Tracked> moved = std::move(copy);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(References(first), 2);
    RefPtr<CBase> base = moved; // to a base class
    EXPECT_EQ(References(first), 3);
    RefPtr<CBase> movedBase = std::move(moved);
    EXPECT_EQ(References(first), 3);
    first.Reset();
    base.Reset();
    EXPECT_EQ(destroyed, 0);
    // movedBase holds the last reference, so clearing it destroys the Tracked object through a
    // CBase pointer.
    movedBase = nullptr;
    EXPECT_EQ(destroyed, 1);
}

TEST(RefPtrTest, AssigningTheHeldObjectAgainKeepsIt)
{
    int destroyed = 0;
    auto held = MakeRef<Tracked>(&destroyed);
    auto &alias = held;
    // The count is 1 here, so releasing the old reference before securing the new one would
    // destroy the object being assigned.
    held = alias;
    held = KeepRef(held.Get());
    EXPECT_EQ(References(held), 1);
    EXPECT_EQ(destroyed, 0);
}

TEST(RefPtrTest, DetachHandsTheReferenceToTheCaller)
{
    auto held = MakeRef<Tracked>();
    // Detach empties the pointer without lowering the count; the raw pointer now carries that
    // reference and must be adopted again or it leaks.
    Tracked *raw = held.Detach();
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(References(raw), 1);
    auto again = AdoptRef(raw);
    EXPECT_EQ(again, raw);
}

TEST(RefPtrTest, HoldsHelpersAndItemsOfATree)
{
    auto helper = MakeRef<Helper>();
    helper->SetErrorCode(3);
    EXPECT_EQ(helper->GetErrorCode(), 3);

    auto root = MakeRef<CExtendDataSection>();
    CExtendData *child = root->AddEmptyItem(DataItem::SQL);
    // FindChild hands out a counted reference, hence AdoptRef. The count of 2 is the tree's
    // reference plus this one; child, a raw pointer, holds none.
    auto found = AdoptRef(root->FindChild(DataItem::SQL));
    EXPECT_EQ(found, child);
    EXPECT_EQ(References(found), 2);
    // The item outlives the tree it was found in.
    root.Reset();
    EXPECT_EQ(References(found), 1);
    // The parent link is cleared when the tree goes, so the surviving item does not point at a
    // destroyed section.
    EXPECT_EQ(found->GetParent(), nullptr);
}

TEST(RefPtrTest, ArraysOfItemsGiveBackEveryReference)
{
    int destroyed = 0;
    std::vector<RefPtr<CBase>> objects;
    for (int i = 0; i < 3; ++i)
        objects.push_back(MakeRef<Tracked>(&destroyed));
    objects.push_back(objects.front());
    EXPECT_EQ(References(objects.front()), 2);
    // Erasing the front shifts the rest down by assignment; the first object survives through its
    // second entry at the end.
    objects.erase(objects.begin());
    EXPECT_EQ(destroyed, 0);
    objects.clear();
    EXPECT_EQ(destroyed, 3);
}

} // namespace
