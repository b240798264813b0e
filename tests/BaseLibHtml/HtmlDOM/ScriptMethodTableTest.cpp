/*
 * Checks a table that maps method names to member functions: a name is found in any letter case
 * but only when it matches whole, so "AddOn", "AddOne " and "Reset2" give null.
 */
#include "BaseLib/HtmlDOM/ScriptMethodTable.h"

#include <gtest/gtest.h>

namespace
{
struct Counter
{
    // One method stands behind two names, so it tells them apart by the name in the call. Is must
    // ignore case too: a call by "addtwo" has to answer 2, not 1.
    std::int32_t Add(const ScriptMethodCall &call) { return call.Is("AddTwo") ? 2 : 1; }
    std::int32_t Reset(const ScriptMethodCall &) { return 0; }
};

const ScriptMethodTable<Counter> kMethods{
    {"AddOne", &Counter::Add},
    {"AddTwo", &Counter::Add},
    {"Reset", &Counter::Reset},
    {"清空", &Counter::Reset},
};
} // namespace

TEST(ScriptMethodTableTest, NamesAreFoundWithoutCaseOfTheirLettersOnly)
{
    const struct
    {
        const char *name;
        bool found;
    } cases[] = {{"AddOne", true}, {"addone", true},   {"ADDTWO", true}, {"reset", true},  {"清空", true},
                 {"AddOn", false}, {"AddOne ", false}, {"", false},      {"Reset2", false}};
    for (const auto &item : cases)
        EXPECT_EQ(kMethods.Find(item.name) != nullptr, item.found) << item.name;
}

TEST(ScriptMethodTableTest, ASharedMethodSeesTheNameItWasCalledBy)
{
    Counter counter;
    const std::string name = "addtwo";
    const ScriptMethodCall call{nullptr, name, nullptr, nullptr, nullptr, 0, nullptr};
    EXPECT_EQ((counter.*kMethods.Find(name))(call), 2);
    const std::string other = "AddOne";
    EXPECT_EQ((counter.*kMethods.Find(other))({nullptr, other, nullptr, nullptr, nullptr, 0, nullptr}), 1);
}
