/*
 * Checks the data items themselves: ids and types, length rules, child lists, reference counts,
 * names, copying, traversal, collections, holders and class lookup. Ownership is the common
 * thread: a section holds one reference to each child entry, Add calls return borrowed pointers,
 * and Find calls return a reference that the caller adopts. Tests read the counts directly, or use
 * a tracked object that reports its destruction, to show who still holds what. The last test uses
 * one section from four threads and then checks that children, parents and counts still agree.
 */
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataRef.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSimple.h"
#include "BaseLib/Core/ProgressInfo.h"
#include "BaseLib/Core/Throw.h"
#include "tests/BaseLib/Core/TrackedObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{

using coretest::References;
using Tracked = coretest::TrackedObject;

class ExtendDataTest : public testing::Test
{
protected:
    // Ids get their types from the dictionary, so it is rebuilt before the root section is created
    // and given its id.
    void SetUp() override
    {
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
        RegisterAllClasses();
        m_root = MakeRef<CExtendDataSection>();
        m_root->SetID(DataItem::RootSection);
    }

    RefPtr<CExtendDataSection> m_root;
};

TEST_F(ExtendDataTest, IdsGiveTheDictionaryType)
{
    auto item = MakeRef<CExtendDataSimple>();
    EXPECT_EQ(item->GetID(), -1);
    EXPECT_EQ(item->GetBaseType(), BaseType::Unknown);
    // The type follows the id and changes with each SetID, even to a section type on an object
    // built as a simple item.
    item->SetID(25024);
    EXPECT_EQ(item->GetBaseType(), BaseType::Section);
    EXPECT_TRUE(item->IsSection());
    // The kind stays what the object is.
    EXPECT_EQ(item->AsSection(), nullptr);
    // An id outside the dictionary takes the type back to Unknown instead of keeping the previous
    // one.
    item->SetID(45000);
    EXPECT_EQ(item->GetBaseType(), BaseType::Unknown);
    item->SetID(DataItem::fieldValue);
    EXPECT_EQ(item->GetBaseType(), BaseType::Runtime);
    EXPECT_TRUE(item->IsSimple());

    EXPECT_EQ(m_root->GetBaseType(), BaseType::Section);
    // A type code without a name gives the text for "undefined", not an empty string.
    EXPECT_EQ(CExtendData::GetTypeName(42), "未定义");
    EXPECT_EQ(CExtendData::GetTypeName(99), "Runtime");
    EXPECT_EQ(CExtendData::GetTypeName(71), "HtmlBasePtr");
}

// Fixed-size types accept exactly their own size, and the variable ones take the lengths tried
// here. Pointer and object types refuse 4, an unknown type accepts only 0 of the lengths tried,
// and a negative length fails even for String.
TEST_F(ExtendDataTest, LengthsMustFitTheType)
{
    const struct
    {
        unsigned char type;
        int length;
        bool valid;
    } cases[] = {
        {BaseType::Char, 1, true},
        {BaseType::Char, 2, false},
        {BaseType::Int1, 1, true},
        {BaseType::Bool, 4, false},
        {BaseType::Int4, 4, true},
        {BaseType::Int4, 2, false},
        {BaseType::Real4, 4, true},
        {BaseType::Real8, 8, true},
        {BaseType::Real8, 4, false},
        {BaseType::String, 1000, true},
        {BaseType::LongBinary, 3, true},
        {BaseType::Section, 77, true},
        {BaseType::XML, 9, true},
        {BaseType::Runtime, 5, true},
        {BaseType::BasePtr, 4, false},
        {BaseType::Object, 4, false},
        {BaseType::Unknown, 1, false},
        {BaseType::Unknown, 0, true},
        {42, 0, true},
        {BaseType::String, -1, false},
    };
    // The type is cast to int for the message, because an unsigned char would print as a
    // character.
    for (const auto &c : cases)
        EXPECT_EQ(CExtendData::IsValidLength(c.type, c.length), c.valid) << int(c.type) << " " << c.length;
}

TEST_F(ExtendDataTest, ChildrenAreFoundInOrderAndSimpleItemsHaveNone)
{
    // The same id may occur more than once: each call adds a new item, and lookups by id return
    // the earliest.
    CExtendData *first = m_root->AddEmptyItem(DataItem::fieldName);
    CExtendData *second = m_root->AddEmptyItem(DataItem::fieldName);
    ASSERT_NE(first, second);
    EXPECT_EQ(m_root->GetChildCount(), 2);

    auto found = AdoptRef(m_root->FindChild(DataItem::fieldName));
    EXPECT_EQ(found, first);
    EXPECT_EQ(found->GetParent(), m_root.Get());
    EXPECT_EQ(References(found), 2); // the section's and ours

    // Child operations on a simple item answer null or 0, so callers may ask without checking the
    // kind first.
    EXPECT_EQ(first->FindChild(DataItem::fieldName), nullptr);
    EXPECT_EQ(first->GetChildCount(), 0);
    EXPECT_EQ(first->AddSection(DataItem::RecordValue), nullptr);
    EXPECT_EQ(m_root->FindChild(DataItem::SQL), nullptr);
    EXPECT_EQ(m_root->IndexOfChild(second), 1);
    // An item that is not a child gives -1, and so does null.
    EXPECT_EQ(m_root->IndexOfChild(nullptr), -1);
}

TEST_F(ExtendDataTest, AddChildKeepsAnExistingParentAndTakesAReference)
{
    auto other = MakeRef<CExtendDataSection>();
    CExtendData *item = m_root->AddEmptyItem(DataItem::SQL);
    // The item now sits in two sections but still names the first as its parent; its two
    // references are one for each section.
    other->AddChild(item);
    EXPECT_EQ(item->GetParent(), m_root.Get());
    EXPECT_EQ(References(item), 2);
    // Null and the section itself are ignored. A section holding itself would keep its own count
    // above zero.
    other->AddChild(nullptr);
    other->AddChild(other.Get());
    EXPECT_EQ(other->GetChildCount(), 1);

    // The removed item stays alive for the section that still holds it, without a parent that may vanish.
    m_root->RemoveChild(item);
    EXPECT_EQ(m_root->GetChildCount(), 0);
    EXPECT_EQ(item->GetParent(), nullptr);
    EXPECT_EQ(References(item), 1);
}

TEST_F(ExtendDataTest, RemovingChildren)
{
    CExtendData *a = m_root->AddEmptyItem(DataItem::SQL);
    m_root->AddEmptyItem(DataItem::fieldName);
    // Adds the same item a second time, so the list is SQL, fieldName, SQL and one object takes
    // two places.
    m_root->AddChild(a);
    EXPECT_EQ(m_root->GetChildCount(), 3);
    // Indexes just below and just above the valid range 0 to 2 change nothing.
    m_root->RemoveChildAt(-1);
    m_root->RemoveChildAt(3);
    EXPECT_EQ(m_root->GetChildCount(), 3);
    m_root->RemoveChild(a); // every occurrence
    EXPECT_EQ(m_root->GetChildCount(), 1);
    m_root->RemoveChildAt(0);
    EXPECT_EQ(m_root->GetChildCount(), 0);
}

TEST_F(ExtendDataTest, DestroyingASectionReleasesItsChildrenAndClearsTheirParent)
{
    int destroyed = 0;
    CExtendDataSection *section = m_root->AddSection(DataItem::RecordValue);
    // KeepRef adds a reference to the borrowed pointer, so this item outlives its section.
    // AdoptRef would take over a reference that the section still counts on.
    auto kept = KeepRef(section->AddEmptyItem(DataItem::fieldName));
    // The temporary reference ends with this statement, leaving the section's item as the sole
    // holder of the tracked object.
    section->SetObject(DataItem::fieldValue, MakeRef<Tracked>(&destroyed).Get());
    // Drops the last reference to the section, so its pointer must not be used after this line.
    // The child kept above loses its parent, which would otherwise point at a destroyed object.
    m_root->RemoveChild(section);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(kept->GetParent(), nullptr);
    EXPECT_EQ(References(kept), 1);
}

TEST_F(ExtendDataTest, CollectAndGetChildrenHoldReferences)
{
    m_root->SetString(DataItem::SQL, "a");
    // AddStringItem appends even when the id is already present, as the second SQL item below
    // shows.
    m_root->AddStringItem(DataItem::fieldName, "b");
    m_root->AddStringItem(DataItem::SQL, "c");
    CExtendDataArray array;
    m_root->CollectChildren(DataItem::SQL, array);
    ASSERT_EQ(array.size(), 2u);
    // One reference is the section's and one the array's.
    EXPECT_EQ(References(array[0]), 2);
    array.clear();
    // Again two, but now the section's and the one just returned: clearing the array gave its own
    // back.
    EXPECT_EQ(References(AdoptRef(m_root->FindItem(DataItem::SQL))), 2);

    CExtendDataCollection collection;
    // The null entry added first does not show up in the count of 2 below.
    collection.Add(nullptr);
    m_root->GetChildren(DataItem::SQL, collection);
    ASSERT_EQ(collection.GetCount(), 2);
    EXPECT_EQ(collection.GetAt(1)->AsText(), "c");

    CExtendDataRef holder;
    m_root->GetChildRef(DataItem::fieldName, holder);
    ASSERT_NE(holder.GetSimpleItem(), nullptr);
    EXPECT_EQ(holder.GetItem()->AsText(), "b");
    m_root->GetChildRef(DataItem::comment, holder); // nothing found: the holder keeps its item
    EXPECT_NE(holder.GetItem(), nullptr);
}

TEST_F(ExtendDataTest, GeneralSectionAndAttachedObject)
{
    // With 0 the call only looks; with 1 it creates the section when missing and returns the same
    // one from then on.
    EXPECT_EQ(m_root->GetGeneralSection(0), nullptr);
    CExtendDataSection *general = m_root->GetGeneralSection(1);
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->GetID(), DataItem::GeneralSection);
    EXPECT_EQ(m_root->GetGeneralSection(1), general);

    int destroyed = 0;
    // The temporary reference is gone after this line, so the count of 1 belongs to the root. The
    // getter returns a borrowed pointer and adds nothing.
    m_root->SetAttachedObject(MakeRef<Tracked>(&destroyed).Get());
    EXPECT_EQ(References(m_root->GetAttachedObject()), 1);
    m_root->SetAttachedObject(nullptr);
    EXPECT_EQ(destroyed, 1);

    auto replacement = MakeRef<CExtendDataSection>();
    m_root->SetGeneralSection(replacement.Get());
    // One reference is held here and one by the root, which takes its own.
    EXPECT_EQ(References(replacement), 2);
}

TEST_F(ExtendDataTest, DisplayNamesAndTexts)
{
    std::string text;
    // Names are tried in order: a display name set by hand, then the _name_ child, then the
    // dictionary's name. Each step below adds a source that outranks the last.
    m_root->GetDisplayName(text);
    EXPECT_EQ(text, "System.RootSection");
    m_root->SetString(DataItem::_name_, "my root");
    m_root->GetDisplayName(text);
    EXPECT_EQ(text, "my root");
    m_root->SetDisplayName("shown");
    m_root->GetDisplayName(text);
    EXPECT_EQ(text, "shown");

    // This id is not in the dictionary, so the section has no name to fall back on and gives an
    // empty text.
    CExtendDataSection *unknown = m_root->AddSection(45000);
    unknown->GetDisplayName(text);
    EXPECT_EQ(text, "");

    CExtendData *simple = m_root->AddInt4Item(DataItem::errorCode, 12);
    simple->GetDisplayName(text);
    EXPECT_EQ(text, "未定义");
    simple->GetDisplayText(text);
    EXPECT_EQ(text, "12");
    // A display text set by hand takes the place of the one derived from the value.
    simple->SetDisplayText("twelve");
    simple->GetDisplayText(text);
    EXPECT_EQ(text, "twelve");

    // For a section, the shown text comes from its _comment_ child.
    m_root->SetString(DataItem::_comment_, "a comment");
    m_root->GetDisplayText(text);
    EXPECT_EQ(text, "a comment");
}

// The context is the address of the caller's vector passed as an integer, so that vector must
// exist for as long as messages can arrive.
void CountMessage(CProgressInfo *progress, std::intptr_t context, std::int32_t reserved)
{
    EXPECT_EQ(reserved, 0);
    auto *messages = reinterpret_cast<std::vector<std::string> *>(context);
    messages->push_back(progress->GetMessage());
}

TEST_F(ExtendDataTest, CommentShownAsProgressMessage)
{
    auto progress = MakeRef<CProgressInfo>();
    std::vector<std::string> messages;
    progress->AddMessageHandler(CountMessage, reinterpret_cast<std::intptr_t>(&messages));
    // Without a comment no message is sent, not even an empty one.
    m_root->ShowCommentAsProgress(progress.Get());
    EXPECT_TRUE(messages.empty());
    m_root->SetString(DataItem::_comment_, "copying");
    m_root->ShowCommentAsProgress(progress.Get());
    // A null progress object is ignored, so the list ends with exactly one message.
    m_root->ShowCommentAsProgress(nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"copying"});
}

TEST_F(ExtendDataTest, CloneOfASimpleItemKeepsAFixedTypeAndHoldsItsObject)
{
    // The dictionary lists this id as Runtime, but adding an Int4 value fixes the type. The clone
    // must carry Int4 over and not fall back to the type its id would give.
    CExtendData *value = m_root->AddInt4Item(DataItem::fieldValue, 77);
    ASSERT_EQ(value->GetBaseType(), BaseType::Int4);
    auto copy = AdoptRef(value->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetID(), DataItem::fieldValue);
    EXPECT_EQ(copy->GetBaseType(), BaseType::Int4);
    EXPECT_EQ(copy->AsInt(), 77);
    // A clone belongs to no section until it is added to one.
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_EQ(References(copy), 1);

    int destroyed = 0;
    auto object = MakeRef<Tracked>(&destroyed);
    CExtendData *holder = m_root->AddObjectItem(DataItem::fieldValue, object.Get());
    // Kept only to compare addresses later; it holds no reference.
    CBase *const address = object.Get();
    object.Reset();
    auto objectCopy = AdoptRef(holder->Clone());
    // Removes the original item, so the clone alone now keeps the object alive.
    m_root->RemoveChild(holder);
    EXPECT_EQ(destroyed, 0);
    // The pointer read here is borrowed: it is not released, and yet the object dies as soon as
    // the clone is gone.
    CBase *read = nullptr;
    EXPECT_EQ(objectCopy->GetObjectValue(read, nullptr), 0);
    EXPECT_EQ(read, address);
    objectCopy.Reset();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ExtendDataTest, AssignBetweenSectionsAndSimpleItems)
{
    m_root->SetInt(DataItem::errorCode, 3);
    // Assigning a section to itself must leave its child alone; clearing the target first would
    // lose it.
    EXPECT_EQ(m_root->Assign(m_root.Get()), 0);
    EXPECT_EQ(m_root->GetChildCount(), 1);

    auto simple = MakeRef<CExtendDataSimple>();
    simple->SetID(DataItem::SQL);
    // A refused assignment returns -1, leaves the children as they were and puts the message on
    // the target, from which it is fetched.
    EXPECT_EQ(m_root->Assign(simple.Get()), -1);
    std::string message;
    m_root->TakeErrorMessage(message);
    EXPECT_EQ(message, "不能通过简单扩展数据为数据段赋值");
    EXPECT_EQ(m_root->GetChildCount(), 1);

    EXPECT_EQ(simple->Assign(m_root.Get()), -1);
    simple->TakeErrorMessage(message);
    EXPECT_EQ(message, "不能通过数据段为简单扩展数据赋值");

    auto number = AdoptRef(m_root->FindChild(DataItem::errorCode));
    // The number 3 is converted to the String type of the target's id, so it reads back as the
    // text "3".
    EXPECT_EQ(simple->ExecOperation(number.Get(), 1), 0); // operation 1 assigns
    EXPECT_EQ(simple->AsText(), "3");

    // Null is a valid source: it empties the section and reports success.
    EXPECT_EQ(m_root->Assign(nullptr), 0);
    EXPECT_EQ(m_root->GetChildCount(), 0);
}

// What a traversal passes along as context: the ids seen so far and the count at which to stop.
// The default -1 equals no count, so it visits everything.
struct Visits
{
    std::vector<int> ids;
    int stopAfter = -1;
};

// Records the item before testing the limit, so the item that triggers the stop is still in the
// list. Setting the flag to 0 ends the traversal.
void Visit(CExtendData *item, void *context, int &continueFlag)
{
    auto *visits = static_cast<Visits *>(context);
    visits->ids.push_back(item->GetID());
    if (static_cast<int>(visits->ids.size()) == visits->stopAfter)
        continueFlag = 0;
}

TEST_F(ExtendDataTest, TraverseVisitsDepthFirstAndStopsWhenAsked)
{
    m_root->SetInt(DataItem::errorCode, 1);
    CExtendDataSection *record = m_root->AddSection(DataItem::RecordValue);
    record->SetString(DataItem::fieldName, "f");
    CExtendDataSection *inner = record->AddSection(DataItem::FieldValueSection);
    inner->SetString(DataItem::fieldValue, "v");
    m_root->SetString(DataItem::SQL, "s");

    Visits all;
    m_root->Traverse(Visit, &all);
    // Each parent comes before its children, and a whole branch is finished before the next
    // sibling: 23008 with all below it precedes 3001.
    EXPECT_EQ(all.ids, (std::vector<int>{20015, 41, 23008, 3010, 23002, 3015, 3001}));

    Visits stopped;
    stopped.stopAfter = 1;
    m_root->Traverse(Visit, &stopped);
    EXPECT_EQ(stopped.ids, std::vector<int>{20015});

    Visits middle;
    // The fourth item lies inside the record, so the stop must end the outer level too: neither
    // 23002 nor the later sibling 3001 appears.
    middle.stopAfter = 4;
    m_root->Traverse(Visit, &middle);
    EXPECT_EQ(middle.ids, (std::vector<int>{20015, 41, 23008, 3010}));

    // The locks are free again: another thread can take them.
    bool locked = false;
    // A lock still held by this thread can only be noticed from another one.
    std::thread other([&] {
        locked = m_root->GetLock().try_lock() && inner->GetLock().try_lock();
        if (locked)
        {
            inner->GetLock().unlock();
            m_root->GetLock().unlock();
        }
    });
    // The join comes before the result is read, which is what makes the plain bool usable across
    // the two threads.
    other.join();
    EXPECT_TRUE(locked);
}

TEST_F(ExtendDataTest, CollectionEntries)
{
    auto collection = MakeRef<CExtendDataCollection>();
    CExtendData *item = m_root->AddEmptyItem(DataItem::SQL);
    // Writing beyond the end grows the collection to index 3 and fills places 0 to 2 with null.
    collection->SetAt(3, item);
    EXPECT_EQ(collection->GetCount(), 4);
    EXPECT_EQ(collection->GetAt(0), nullptr);
    EXPECT_EQ(collection->GetAt(3), item);
    EXPECT_EQ(collection->GetAt(4), nullptr);
    EXPECT_EQ(collection->GetAt(-1), nullptr);
    // A negative index is ignored and neither grows the collection nor takes a reference.
    collection->SetAt(-1, item);
    EXPECT_EQ(collection->GetCount(), 4);
    collection->Add(item);
    // The section holds one reference and the entries at 3 and 4 hold one each.
    EXPECT_EQ(References(item), 3);
    // Removes both entries of the item, so five become three and only the section's reference is
    // left.
    collection->Remove(item);
    EXPECT_EQ(collection->GetCount(), 3);
    EXPECT_EQ(References(item), 1);
    collection->RemoveAt(7);
    collection->RemoveAt(0);
    EXPECT_EQ(collection->GetCount(), 2);
    // Replaces a null entry, so RemoveAll has one real reference to give back.
    collection->SetAt(0, item);
    collection->RemoveAll();
    EXPECT_EQ(collection->GetCount(), 0);
    EXPECT_EQ(References(item), 1);
}

TEST_F(ExtendDataTest, HolderMadeFromAnId)
{
    // The dictionary type of the id decides which kind of item the holder creates: a section here,
    // a simple item for the Runtime id below.
    CExtendDataRef section(DataItem::RootSection);
    ASSERT_NE(section.GetSection(), nullptr);
    EXPECT_EQ(section.GetSimpleItem(), nullptr);
    EXPECT_EQ(section.GetItem()->GetID(), DataItem::RootSection);

    CExtendDataRef simple(DataItem::fieldValue);
    EXPECT_EQ(simple.GetSection(), nullptr);
    ASSERT_NE(simple.GetSimpleItem(), nullptr);
    // A simple item carrying a section id is still no section.
    CExtendDataRef odd(static_cast<CExtendData *>(nullptr));
    auto item = MakeRef<CExtendDataSimple>();
    item->SetID(25024);
    odd.Attach(item.Get());
    // The holder has taken its own reference, so the item lives on when the test lets go.
    item.Reset();
    EXPECT_EQ(odd.GetSection(), nullptr);
    // The holder has the only reference here. Releasing the old item before taking the new one
    // would destroy the very object being attached.
    odd.Attach(odd.GetItem());
    EXPECT_NE(odd.GetItem(), nullptr);
    odd.Attach(nullptr);
    EXPECT_EQ(odd.GetItem(), nullptr);
}

TEST_F(ExtendDataTest, ClassesAreRegisteredByName)
{
    // The lookup name and the class's own name differ: asking for "CExtendData" creates an object
    // that calls itself "extendDataSimple".
    auto object = AdoptRef(CreateObjectByClassName("CExtendData"));
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->GetRuntimeClass(), nullptr);
    EXPECT_EQ(object->GetRuntimeClass()->GetClassName(), "extendDataSimple");
    EXPECT_TRUE(object->IsKindOf("extendData"));

    // Class names are found whatever their letter case.
    auto section = AdoptRef(CreateObjectByClassName("EXTENDDATASECTION"));
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->IsKindOf("extendDataSection"));
    EXPECT_TRUE(section->IsKindOf("extendData"));
    // The kind chain of a section does not reach "Base", while that of the collection below does.
    EXPECT_FALSE(section->IsKindOf("Base"));
    // An object created by name has no id yet, so SetID must follow before its type means
    // anything.
    EXPECT_EQ(static_cast<CExtendData *>(section.Get())->GetID(), -1);

    auto collection = AdoptRef(CreateObjectByClassName("extendDataCollection"));
    ASSERT_NE(collection, nullptr);
    EXPECT_TRUE(collection->IsKindOf("Base"));

    CExtendDataRef holder;
    ASSERT_NE(holder.GetRuntimeClass(), nullptr);
    // The holder's class goes by the same name under which the registry creates a simple item, so
    // the name alone does not tell them apart.
    EXPECT_EQ(holder.GetRuntimeClass()->GetClassName(), "CExtendData");
}

TEST_F(ExtendDataTest, ASectionUsedFromSeveralThreadsStaysConsistent)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 400;
    // Worker threads count failures here, and the main thread checks the total once they have
    // finished.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // The thread number is captured by value because the loop changes it while threads start.
        // The counter can be captured by reference because the joins come before it goes out of
        // scope.
        threads.emplace_back([this, t, &failures] {
            const int id = DataItem::peerMajorVersion + t; // 5, 6, 7 and 8: Int4, Int4, String, Bool
            for (int i = 0; i < kRounds; ++i)
            {
                // This borrowed pointer stays valid because each thread removes only items of its
                // own id, so no other thread can drop this one.
                CExtendData *added = m_root->AddEmptyItem(id);
                // Finds the earliest item of this id, which after a few rounds is usually an older
                // one than the item just added. The check therefore compares ids, not addresses.
                auto found = AdoptRef(m_root->FindChild(id));
                if (found == nullptr || found->GetID() != id)
                    ++failures;
                CExtendDataArray mine;
                m_root->CollectChildren(id, mine);
                if (mine.empty())
                    ++failures;
                // Even rounds take their item out again, so 200 of the 400 items per thread
                // remain.
                if (i % 2 == 0)
                    m_root->RemoveChild(added);
                Visits visits;
                // Walks the whole tree while other threads add and remove children, in 8 of the
                // 400 rounds.
                if (i % 50 == 0)
                    m_root->Traverse(Visit, &visits);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // 4 threads with 200 items left each give 800 children; a lost or doubled update would change
    // the total.
    EXPECT_EQ(m_root->GetChildCount(), kThreads * kRounds / 2);
    for (int t = 0; t < kThreads; ++t)
    {
        CExtendDataArray mine;
        m_root->CollectChildren(DataItem::peerMajorVersion + t, mine);
        EXPECT_EQ(static_cast<int>(mine.size()), kRounds / 2);
        for (const auto &item : mine)
        {
            EXPECT_EQ(item->GetParent(), m_root.Get());
            // One reference is the section's and one this array's. A higher count would mean that
            // a lookup in some thread had kept one.
            EXPECT_EQ(References(item), 2);
        }
    }
}

} // namespace
