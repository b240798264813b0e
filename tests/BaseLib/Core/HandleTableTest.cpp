#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/Base.h"

#include <gtest/gtest.h>

namespace
{

TEST(HandleTableTest, OneHandlePerLiveObject)
{
    auto first = MakeRef<CBase>();
    auto second = MakeRef<CBase>();
    EXPECT_EQ(CHandleTable::HandleOf(nullptr), 0);
    EXPECT_EQ(CHandleTable::ObjectOf(0), nullptr);

    const std::int32_t a = CHandleTable::HandleOf(first);
    const std::int32_t b = CHandleTable::HandleOf(second);
    EXPECT_GT(a, 0xFFFF); // far from the small numbers counts and ids are made of
    EXPECT_NE(a, b);
    EXPECT_EQ(CHandleTable::HandleOf(first), a);
    EXPECT_EQ(CHandleTable::ObjectOf(a), first);
    EXPECT_EQ(CHandleTable::ObjectOf(b), second);

    CHandleTable::ForgetHandle(a, second); // not that object's handle: nothing happens
    EXPECT_EQ(CHandleTable::ObjectOf(a), first);
    CHandleTable::ForgetHandle(a, first);
    EXPECT_EQ(CHandleTable::ObjectOf(a), nullptr);
    CHandleTable::Forget(second);
    EXPECT_EQ(CHandleTable::ObjectOf(b), nullptr);

    // A forgotten object registered again gets a new number; the old one stays dead.
    const std::int32_t again = CHandleTable::HandleOf(first);
    EXPECT_NE(again, a);
    EXPECT_EQ(CHandleTable::ObjectOf(a), nullptr);
    CHandleTable::Forget(first);
}

} // namespace
