/*
 * Exercises a list of named pairs that hold a text, an object or an extend data item, along with
 * the object array and the comparison that ignores ASCII case. Names may repeat, so much of the
 * checking is about which pair of a name a call picks. Parsing and formatting run over tables of
 * inputs, with Contents turning a list into plain pairs for comparison. The ownership tests
 * compare reference counts before and after each step: a container adds one reference per entry
 * and gives it back on replacement, removal or its own end.
 */
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/BaseArray.h"
#include "BaseLib/Core/ExtendDataSimple.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "tests/BaseLib/Core/TrackedObject.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

using Tracked = coretest::TrackedObject;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Keeps order and duplicates, so one comparison covers the whole list. It reads names and texts
// alone; the type of a pair does not show.
Pairs Contents(const CNameValueList &list)
{
    Pairs pairs;
    for (std::int32_t i = 0; i < list.GetCount(); ++i)
    {
        std::string name, text;
        list.GetAt(i, name, text);
        pairs.emplace_back(name, text);
    }
    return pairs;
}

TEST(NoCaseCompareTest, FoldsAsciiLettersOnly)
{
    EXPECT_TRUE(EqualsNoCase("ParamName", "PARAMNAME"));
    EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
    // Case is folded before comparing, so the third letter decides: c comes before d.
    EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
    EXPECT_GT(CompareNoCase("b", "A"), 0);
    // GBK characters whose trail byte is an ASCII letter: 0xB0 0x41 and 0xB0 0x61 are different
    // characters and must stay different.
    EXPECT_FALSE(EqualsNoCase("\xB0\x41", "\xB0\x61"));
    // Folding touches just the ASCII letters in a mixed name; the bytes of the other characters
    // have to be equal as they are.
    EXPECT_TRUE(EqualsNoCase("名称Name", "名称NAME"));
    EXPECT_FALSE(EqualsNoCase("名称", "名字"));
    EXPECT_TRUE(LessNoCase{}("Alpha", "beta"));
}

TEST(NameValueListTest, ParseTextTable)
{
    // A piece with an empty value, like "b=", is dropped, while "=x" stays with an empty name.
    // "x=1=2" gives nothing, yet "a==" gives "a" with an empty text. Blanks and percent escapes
    // are taken as they stand, and repeated names stay separate pairs in their order.
    const std::pair<const char *, Pairs> cases[] = {
        {"a=1&b=&c=3", {{"a", "1"}, {"c", "3"}}},
        {"x=1=2", {}},
        {"", {}},
        {"a=1&", {{"a", "1"}}},
        {"a=1&&b=2", {{"a", "1"}, {"b", "2"}}},
        {"a=1&a=2", {{"a", "1"}, {"a", "2"}}},
        {"=x", {{"", "x"}}},
        {"novalue&k=v", {{"k", "v"}}},
        {"a==", {{"a", ""}}},
        {" a = b ", {{" a ", " b "}}},
        {"name=%E4%B8%AD", {{"name", "%E4%B8%AD"}}},
        {"名称=中文", {{"名称", "中文"}}},
    };
    for (const auto &[text, expected] : cases)
    {
        auto list = MakeRef<CNameValueList>();
        list->ParseText(text);
        EXPECT_EQ(Contents(*list), expected) << text;
    }
}

TEST(NameValueListTest, FormatTextTable)
{
    // A pair is written only if both name and text are filled, and the separator stands between
    // written pairs: an empty pair before "k=v" leaves no leading "&". A pair with an empty name,
    // which ParseText accepts, is therefore lost when formatted.
    const std::pair<Pairs, const char *> cases[] = {
        {{{"a", "1"}, {"", "2"}, {"c", ""}}, "a=1"},
        {{}, ""},
        {{{"a", "1"}, {"b", "2"}, {"a", "3"}}, "a=1&b=2&a=3"},
        {{{"", ""}, {"k", "v"}}, "k=v"},
    };
    for (const auto &[pairs, expected] : cases)
    {
        auto list = MakeRef<CNameValueList>();
        for (const auto &[name, text] : pairs)
            list->Add(name, text);
        // The text starts filled to show that FormatText replaces it, even when the list has
        // nothing to write.
        std::string text = "left over";
        list->FormatText(text);
        EXPECT_EQ(text, expected);
    }
}

TEST(NameValueListTest, ObjectPairsAreLeftOutOfTheText)
{
    auto list = MakeRef<CNameValueList>();
    auto object = MakeRef<Tracked>();
    list->Add("a", "1");
    // The object pair has a name but no text form, so it leaves neither a name nor a separator
    // behind.
    list->AddObject("owner", object);
    std::string text;
    list->FormatText(text);
    EXPECT_EQ(text, "a=1");
}

TEST(NameValueListTest, SetTextChangesTheFirstPairOrAddsOnlyWithTheFlag)
{
    auto list = MakeRef<CNameValueList>();
    list->Add("name", "u");
    list->Add("Name", "w");
    list->SetText("NAME", "v", 0);
    // The first match takes the new text but keeps its own spelling "name", not the "NAME" it was
    // asked by. The second pair of that name is untouched.
    EXPECT_EQ(Contents(*list), (Pairs{{"name", "v"}, {"Name", "w"}}));

    // With flag 0 a missing name is ignored; with 1 it is added at the cost of a new pair.
    list->SetText("other", "x", 0);
    EXPECT_EQ(list->GetCount(), 2);
    list->SetText("other", "x", 1);
    EXPECT_EQ(list->GetValue("OTHER"), "x");
    // A missing name answers the empty string, so GetValue alone cannot tell it from a pair whose
    // text is empty.
    EXPECT_EQ(list->GetValue("missing"), "");
}

TEST(NameValueListTest, SetTextOnAnObjectPairKeepsTheObject)
{
    auto list = MakeRef<CNameValueList>();
    auto object = MakeRef<Tracked>();
    list->AddObject("owner", object);
    // The text is stored beside the object and does not turn the pair into a text pair. GetValue
    // returns this label, while the pair's GetText empties its argument because the type is still
    // kObject.
    list->SetText("owner", "label", 0);
    CNameValuePair *pair = list->FindPair("OWNER");
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->GetValueType(), CNameValuePair::kObject);
    EXPECT_EQ(pair->GetObject(), object);
    EXPECT_EQ(list->GetValue("owner"), "label");
    std::string text = "left over";
    pair->GetText(text);
    EXPECT_TRUE(text.empty());
}

TEST(NameValueListTest, GetObjectPassesOverPairsOfOtherTypes)
{
    auto list = MakeRef<CNameValueList>();
    auto object = MakeRef<Tracked>();
    list->Add("p", "text first");
    list->AddObject("P", object);
    // GetObject goes on past the text pair to the first object of that name. FindPair stops at the
    // first pair of whatever type, so its object is null.
    EXPECT_EQ(list->GetObject("p"), object);
    EXPECT_EQ(list->FindPair("p")->GetObject(), nullptr);
    EXPECT_EQ(list->GetObject("q"), nullptr);
}

TEST(NameValueListTest, GetExtendDataPassesOverATextPairOfTheName)
{
    auto list = MakeRef<CNameValueList>();
    auto item = MakeRef<CExtendDataSimple>();
    list->Add("p", "text first");
    list->AddExtendData("P", item);
    EXPECT_EQ(list->GetExtendData("p"), item);
    // An extend data item does not count as an object, so the two kinds have to be asked for
    // separately.
    EXPECT_EQ(list->GetObject("p"), nullptr);
    EXPECT_EQ(list->FindPair("p")->GetExtendData(), nullptr);
    EXPECT_EQ(list->GetPair(1)->GetValueType(), CNameValuePair::kExtendData);
    EXPECT_EQ(list->GetPair(1)->GetObject(), nullptr);

    // The first pair of the name takes the item, whatever it held.
    list->SetExtendData("P", item, 0);
    // The text pair at index 0 changes its type here. The pair "P" at index 1 still holds the item
    // as well, which matters for the count below.
    EXPECT_EQ(list->FindPair("p")->GetExtendData(), item);
    list->SetExtendData("new", item, 0);
    EXPECT_EQ(list->GetCount(), 2);
    list->SetExtendData("new", item, 1);
    EXPECT_EQ(list->GetCount(), 3);

    // The four references are the local one and those of the pairs at index 0, 1 and 2; releasing
    // the list gives back the last three.
    EXPECT_EQ(coretest::References(item), 4);
    list.Reset();
    EXPECT_EQ(coretest::References(item), 1);
}

TEST(NameValueListTest, PairsHoldAndReleaseTheirObjects)
{
    int destroyed = 0;
    auto first = MakeRef<Tracked>(&destroyed);
    auto second = MakeRef<Tracked>(&destroyed);
    auto pair = MakeRef<CNameValuePair>("x", first);
    // One reference is the test's own, the other belongs to the pair.
    EXPECT_EQ(first->References(), 2);
    pair->SetValueText("kept until cleared");
    // Setting another object releases the old one and also clears the text set just before.
    pair->SetObject(second);
    EXPECT_EQ(first->References(), 1);
    EXPECT_EQ(second->References(), 2);
    EXPECT_EQ(pair->GetValueText(), "");
    // Clear lets go of the object but leaves the type at kObject, so a null object does not mean a
    // pair of another type.
    pair->Clear();
    EXPECT_EQ(pair->GetValueType(), CNameValuePair::kObject);
    EXPECT_EQ(pair->GetObject(), nullptr);
    EXPECT_EQ(second->References(), 1);
    // The pair is filled again so that the next step shows its destruction, and not Clear,
    // releasing the object.
    pair->SetObject(second);
    pair.Reset();
    EXPECT_EQ(second->References(), 1);
    first.Reset();
    second.Reset();
    EXPECT_EQ(destroyed, 2);
}

TEST(NameValueListTest, DestroyingTheListReleasesEveryObjectOnce)
{
    int destroyed = 0;
    auto list = MakeRef<CNameValueList>();
    auto a = MakeRef<Tracked>(&destroyed);
    auto b = MakeRef<Tracked>(&destroyed);
    list->AddObject("a", a);
    list->AddObject("b", b);
    list->AddObject("again", a);
    auto shared = MakeRef<CNameValuePair>("shared", b);
    list->AddPair(shared);
    // The count for a comes from the test and two pairs. For b it comes from the test, the pair
    // "b" and the pair shared; adding shared to the list takes a reference on the pair, not on b.
    EXPECT_EQ(a->References(), 3);
    EXPECT_EQ(b->References(), 3);
    list.Reset();
    EXPECT_EQ(a->References(), 1);
    EXPECT_EQ(b->References(), 2); // the pair handed in is still ours
    shared.Reset();
    EXPECT_EQ(b->References(), 1);
    a.Reset();
    b.Reset();
    EXPECT_EQ(destroyed, 2);
}

TEST(NameValueListTest, RemoveByNameTakesTheFirstPairOnly)
{
    auto list = MakeRef<CNameValueList>();
    list->ParseText("a=1&A=2&b=3");
    list->RemoveByName("a");
    // Just "a" goes; "A" is an equal name but comes second, so it would take another call to
    // remove it.
    EXPECT_EQ(Contents(*list), (Pairs{{"A", "2"}, {"b", "3"}}));
    list->RemoveByName("missing");
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetPair(2), nullptr);
    EXPECT_EQ(list->GetPair(-1), nullptr);
    // Both strings start filled to show that an index out of range empties them and leaves no old
    // values behind.
    std::string name = "x", text = "y";
    list->GetAt(5, name, text);
    EXPECT_TRUE(name.empty());
    EXPECT_TRUE(text.empty());
    list->RemoveAll();
    EXPECT_EQ(list->GetCount(), 0);
}

TEST(BaseArrayTest, SetAtBeyondTheEndFillsWithNull)
{
    auto array = MakeRef<CBaseArray>();
    auto object = MakeRef<Tracked>();
    // Writing to index 5 of an empty array grows it to six entries, with null in 0 to 4. A
    // negative index, as tried below, is ignored.
    array->SetAt(5, object);
    EXPECT_EQ(array->GetCount(), 6);
    for (std::int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(array->GetAt(i), nullptr);
    EXPECT_EQ(array->GetAt(5), object);
    EXPECT_EQ(object->References(), 2);
    array->SetAt(-1, object);
    EXPECT_EQ(array->GetCount(), 6);

    // Replacing an entry with itself keeps exactly the one reference.
    array->SetAt(5, object);
    EXPECT_EQ(object->References(), 2);
    // Storing null releases the object but keeps the entry, unlike RemoveAt.
    array->SetAt(5, nullptr);
    EXPECT_EQ(object->References(), 1);
}

TEST(BaseArrayTest, OutOfRangeRemovalsChangeNothing)
{
    auto array = MakeRef<CBaseArray>();
    auto object = MakeRef<Tracked>();
    array->Add(object);
    array->RemoveAt(-1);
    // The count itself is the first index past the end, so it must be refused just like -1.
    array->RemoveAt(array->GetCount());
    EXPECT_EQ(array->GetCount(), 1);
    EXPECT_EQ(object->References(), 2);
    EXPECT_EQ(array->GetAt(1), nullptr);
    EXPECT_EQ(array->GetAt(-1), nullptr);
    array.Reset();
    EXPECT_EQ(object->References(), 1);
}

TEST(BaseArrayTest, InsertFindAndRemoveKeepOrderAndReferences)
{
    auto array = MakeRef<CBaseArray>();
    auto a = MakeRef<Tracked>();
    auto b = MakeRef<Tracked>();
    auto c = MakeRef<Tracked>();
    EXPECT_EQ(array->Add(a), 0);
    // Null is a valid entry: it takes index 1 and can be looked up with Find later.
    EXPECT_EQ(array->Add(nullptr), 1);
    array->InsertAt(0, b);  // b a null
    array->InsertAt(-1, c); // b a null c
    array->InsertAt(4, c);  // appended: b a null c c
    EXPECT_EQ(array->GetCount(), 5);
    EXPECT_EQ(array->GetAt(0), b);
    EXPECT_EQ(array->Find(c), 3);
    EXPECT_EQ(array->Find(nullptr), 2);
    EXPECT_EQ(c->References(), 3);

    // Remove takes the first match only. From "b a null c c" the entry at 3 goes and the last c
    // moves into its place, so Find still answers 3.
    array->Remove(c);
    EXPECT_EQ(array->Find(c), 3);
    EXPECT_EQ(c->References(), 2);
    array->Remove(a);
    EXPECT_EQ(array->Find(a), -1);
    EXPECT_EQ(a->References(), 1);

    array->RemoveAll();
    EXPECT_EQ(array->GetCount(), 0);
    EXPECT_EQ(b->References(), 1);
    EXPECT_EQ(c->References(), 1);
}

} // namespace
