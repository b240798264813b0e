/*
 * Tests the in-memory side of query results, with no database: a record stored as one block of
 * length-prefixed values, and the sets and lists that hold such records. Block builds the bytes by
 * hand, and the tests feed them to a record or compare them with what AppendValue produced.
 * Reading goes through zero-based indexes, and an index outside the range gives an error or a null
 * pointer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BaseLib/Database/OdbcRecordSet.h"

namespace
{
// Each value becomes a four-byte length in the machine's byte order followed by its bytes. A null
// is length -1 with no bytes, so {3, "abc"}, {-1, ""} takes 7 + 4 = 11 bytes.
std::vector<unsigned char> Block(std::initializer_list<std::pair<std::int32_t, std::string>> values)
{
    std::vector<unsigned char> block;
    for (const auto &[length, bytes] : values)
    {
        unsigned char four[4];
        std::memcpy(four, &length, 4);
        block.insert(block.end(), four, four + 4);
        block.insert(block.end(), bytes.begin(), bytes.end());
    }
    return block;
}
} // namespace

TEST(OdbcRecordTest, ValueBlockWalkGivesEveryValue)
{
    auto record = MakeRef<COdbcRecord>();
    const auto block = Block({{3, "abc"}, {-1, ""}, {0, ""}, {2, std::string("\0z", 2)}});
    ASSERT_EQ(block.size(), 4u + 3 + 4 + 4 + 4 + 2);
    EXPECT_EQ(record->SetValueBlock(block), 1);
    ASSERT_EQ(record->GetValueCount(), 4);
    const std::pair<std::int32_t, std::string> expected[] = {
        {3, "abc"}, {-1, "kept"}, {0, "kept"}, {2, std::string("\0z", 2)}};
    for (int index = 0; index < 4; ++index)
    {
        std::int32_t length = 99;
        // A null and an empty value set only the length, so the string must still read kept; -1
        // against 0 tells the two apart.
        std::string value = "kept";
        EXPECT_EQ(record->GetFieldValue(index, length, value), 1);
        EXPECT_EQ(length, expected[index].first) << index;
        EXPECT_EQ(value, expected[index].second) << index;
    }
}

TEST(OdbcRecordTest, AppendedValuesMatchTheBlockLayoutAndOutOfRangeSaysWhich)
{
    auto record = MakeRef<COdbcRecord>();
    EXPECT_EQ(record->AppendValue(3, "abc"), 0);
    EXPECT_EQ(record->AppendValue(-1, nullptr), 0);
    EXPECT_EQ(record->AppendValue(1, "x"), 0);
    EXPECT_EQ(record->GetValueBlock(), Block({{3, "abc"}, {-1, ""}, {1, "x"}}));

    std::int32_t length = 0;
    std::string value;
    EXPECT_EQ(record->GetFieldValue(5, length, value), 0);
    EXPECT_EQ(record->GetErrorMessage(), "字段序号5超出范围");
}

TEST(OdbcRecordTest, TruncatedBlockStopsAtTheDamage)
{
    auto record = MakeRef<COdbcRecord>();
    // The second length promises 50 bytes but only five follow, so the walk has to stop there and
    // keep just the first value.
    auto block = Block({{2, "ab"}, {50, "short"}});
    record->SetValueBlock(block);
    EXPECT_EQ(record->GetValueCount(), 1);
}

TEST(OdbcRecordSetTest, ListsHandOutTheirMembers)
{
    auto list = MakeRef<COdbcRecordSetList>();
    COdbcRecordSet *first = list->AddNew();
    first->AddField("NAME", 'C', 20, 0);
    first->AddRecordFromBlock(Block({{1, "a"}}));
    auto second = MakeRef<COdbcRecordSet>();
    list->Add(second.Get());
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetAt(0), first);
    EXPECT_EQ(list->GetAt(1), second.Get());
    EXPECT_EQ(list->GetAt(2), nullptr);
    EXPECT_EQ(first->GetField(0)->m_name, "NAME");
    EXPECT_EQ(first->GetField(1), nullptr);
    EXPECT_EQ(first->GetRecord(0)->GetValueCount(), 1);
    EXPECT_EQ(first->GetRecord(-1), nullptr);
}
