/*
 * Checks the life of reference-counted objects and of two holders that pair a name with an object,
 * the single CNamedItem and the CNamedItemList. Helpers that count their own destruction show when
 * the last reference goes, and reference counts show what a holder takes and gives back. The list
 * tests cover lookup without case, the treatment of indexes out of range and the order after
 * inserting. The error tests cover the difference between taking an error from an object and
 * throwing it.
 */
#include "BaseLib/Core/NamedItem.h"
#include "BaseLib/Core/RefObject.h"
#include "BaseLib/Core/Throw.h"
#include "tests/BaseLib/Core/TrackedObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Tracked = coretest::TrackedObject;

// Counts its destructions in an integer of the test, which therefore has to outlive the object.
// The protected destructor rules out a plain delete in a test, so the object ends through Release.
class CountedHelper : public CRefObject
{
public:
    explicit CountedHelper(int *destroyed) : m_destroyed(destroyed) {}

protected:
    ~CountedHelper() override { ++*m_destroyed; }

private:
    int *m_destroyed;
};

std::vector<std::string> Names(const CNamedItemList &list)
{
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < list.GetCount(); ++i)
    {
        std::string name;
        // GetAt lends the object without adding a reference, so there is nothing to release here.
        CBase *object = nullptr;
        list.GetAt(i, name, object);
        names.push_back(name);
    }
    return names;
}

TEST(RefObjectTest, FirstReleaseOfAFreshObjectDestroysIt)
{
    int destroyed = 0;
    // A new object starts with a count of one, owned by its creator, so the first AddRef answers
    // 2.
    auto *helper = new CountedHelper(&destroyed);
    EXPECT_EQ(helper->AddRef(), 2);
    EXPECT_EQ(helper->Release(), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(helper->Release(), 0);
    EXPECT_EQ(destroyed, 1);
}

TEST(RefObjectTest, ErrorStateIsTakenOnce)
{
    int destroyed = 0;
    auto helper = MakeRef<CountedHelper>(&destroyed);
    helper->SetErrorCode(4);
    helper->SetErrorText("失败");
    EXPECT_EQ(helper->TakeErrorCode(), 4);
    // Taking the code resets it to 0, and taking the text empties it in the same way, so an error
    // is not reported twice.
    EXPECT_EQ(helper->TakeErrorCode(), 0);
    std::string text;
    helper->TakeErrorText(text);
    EXPECT_EQ(text, "失败");
    helper->TakeErrorText(text);
    EXPECT_TRUE(text.empty());
}

TEST(RefObjectTest, ThrowErrorLeavesTheObjectsStateAlone)
{
    int destroyed = 0;
    auto helper = MakeRef<CountedHelper>(&destroyed);
    helper->SetErrorCode(3);
    helper->SetErrorText("log entry failed");
    try
    {
        // The exception carries its own code and text. The object keeps both, unlike with the Take
        // methods, so the same values can still be read after the catch.
        helper->ThrowError();
        FAIL() << "ThrowError returned";
    }
    catch (const CThrow &error)
    {
        EXPECT_EQ(error.GetErrorCode(), 3);
        EXPECT_EQ(error.GetErrorText(), "log entry failed");
    }
    EXPECT_EQ(helper->GetErrorCode(), 3);
    EXPECT_EQ(helper->GetErrorText(), "log entry failed");
}

TEST(NamedItemListTest, LookupsTakeTheFirstNameWithoutCase)
{
    auto list = MakeRef<CNamedItemList>();
    auto first = MakeRef<Tracked>();
    auto second = MakeRef<Tracked>();
    list->Add("Grid", first);
    list->Add("grid", second);
    EXPECT_EQ(list->FindIndex("GRID"), 0);
    // Both entries match without case, and the lower index wins.
    EXPECT_EQ(list->FindByName("gRiD"), first);
    EXPECT_EQ(list->FindIndex("tree"), -1);
    EXPECT_EQ(list->FindByName("tree"), nullptr);

    list->RemoveByName("GRID");
    EXPECT_EQ(Names(*list), std::vector<std::string>{"grid"});
    // With the first entry gone, the second of the same name answers the lookup.
    EXPECT_EQ(list->FindByName("GRID"), second);
    EXPECT_EQ(first->References(), 1);
    list->RemoveByName("tree");
    EXPECT_EQ(list->GetCount(), 1);
}

TEST(NamedItemListTest, GetAtOutOfRangeAnswersMinusOneAndEmptiesTheOuts)
{
    auto list = MakeRef<CNamedItemList>();
    auto object = MakeRef<Tracked>();
    list->Add("one", object);
    // With one entry, -1 and 1 are the nearest indexes outside the range on either side.
    for (std::int32_t index : {-1, 1})
    {
        std::string name = "left over";
        CBase *found = object;
        EXPECT_EQ(list->GetAt(index, name, found), -1);
        EXPECT_TRUE(name.empty());
        EXPECT_EQ(found, nullptr);
    }
    std::string name;
    CBase *found = nullptr;
    EXPECT_EQ(list->GetAt(0, name, found), 0);
    EXPECT_EQ(name, "one");
    EXPECT_EQ(found, object);
    // The references are those of the test and the list; the successful GetAt added none.
    EXPECT_EQ(object->References(), 2);
}

TEST(NamedItemListTest, InsertAtPlacesBeforeTheIndexOrAppends)
{
    auto list = MakeRef<CNamedItemList>();
    list->Add("b", nullptr);
    list->InsertAt(0, "a", nullptr);
    list->InsertAt(list->GetCount(), "d", nullptr);
    // Index -1 appends, as does an index equal to the count. The list grows from "b" to "a b", "a
    // b d" and "a b d e", and inserting at 2 puts "c" before "d".
    list->InsertAt(-1, "e", nullptr);
    list->InsertAt(2, "c", nullptr);
    EXPECT_EQ(Names(*list), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // RemoveAt ignores indexes out of range, so -1 does not mean the last entry here as it does
    // for InsertAt.
    list->RemoveAt(9);
    list->RemoveAt(-1);
    EXPECT_EQ(list->GetCount(), 5);
    list->RemoveAt(1);
    EXPECT_EQ(Names(*list), (std::vector<std::string>{"a", "c", "d", "e"}));
    list->RemoveAll();
    EXPECT_EQ(list->GetCount(), 0);
}

TEST(NamedItemListTest, ReleasingTheListGivesBackEveryReference)
{
    auto list = MakeRef<CNamedItemList>();
    auto object = MakeRef<Tracked>();
    list->Add("x", object);
    list->Add("y", object);
    // The same object under two names is held twice, once per entry, besides the test's own
    // reference.
    EXPECT_EQ(object->References(), 3);
    list.Reset();
    EXPECT_EQ(object->References(), 1);
}

} // namespace

namespace
{

TEST(NamedItemTest, HoldsItsObjectAsLongAsItLives)
{
    int destroyed = 0;
    auto *object = new coretest::TrackedObject(&destroyed);
    {
        const RefPtr<CNamedItem> item = MakeRef<CNamedItem>("fmt-1", object);
        // Gives up the creator's reference, which leaves the item as the sole owner. The object
        // must live until the item goes at the end of the block, when the counter turns to 1.
        object->Release();
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(item->GetObject(), object);
        EXPECT_EQ(item->GetName(), "fmt-1");
    }
    EXPECT_EQ(destroyed, 1);
    const RefPtr<CNamedItem> empty = MakeRef<CNamedItem>();
    EXPECT_EQ(empty->GetObject(), nullptr);
    EXPECT_TRUE(empty->GetName().empty());
    // A name without an object is allowed, so a null object does not mean that the item is empty.
    const RefPtr<CNamedItem> none = MakeRef<CNamedItem>("x", nullptr);
    EXPECT_EQ(none->GetObject(), nullptr);
}

} // namespace
