#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/Base.h"

#include <gtest/gtest.h>

#include <string>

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

// Numbers read back from pages and values name an object only when they are a live handle of the
// expected class.
TEST(HandleTableTest, TypedReadsRefuseWhatIsNotALiveHandleOfTheClass)
{
    auto object = MakeRef<CBase>();
    const std::int32_t handle = CHandleTable::HandleOf(object);
    std::string error;
    EXPECT_EQ(CHandleTable::ObjectFromText(std::to_string(handle), "", error), object);
    EXPECT_EQ(error, "");
    const struct
    {
        std::string text;
        const char *className;
        std::string error;
    } refused[] = {
        {"", "", "对象句柄（）不是有效的数字"},
        {"12x", "", "对象句柄（12x）不是有效的数字"},
        {"4294967296", "", "对象句柄（4294967296）不是有效的数字"},
        {"7", "", "对象句柄7不是有效的对象"},
        {std::to_string(handle), "htmlWindow", "对象句柄" + std::to_string(handle) + "不是htmlWindow对象"},
    };
    for (const auto &r : refused)
    {
        EXPECT_EQ(CHandleTable::ObjectFromText(r.text, r.className, error), nullptr) << r.text;
        EXPECT_EQ(error, r.error);
    }
    CHandleTable::Forget(object);
    EXPECT_EQ(CHandleTable::ObjectOfClass(handle, "", error), nullptr);
}

} // namespace
