#include "BaseLib/Core/LocalVariables.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"

#include <gtest/gtest.h>

namespace
{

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
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
        m_locals = NewSection(85010);
        AddCallParameterText(m_locals.Get(), "v", "outer");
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
    EXPECT_EQ(SetLocalVariableText(m_locals.Get(), "only", "changed"), 0);
    EXPECT_EQ(FindLocalVariable(m_locals.Get(), "only")->GetString(3015), "changed");
    EXPECT_EQ(SetLocalVariableText(m_locals.Get(), "none", "x"), -1);

    const RefPtr<CBase> holder = MakeRef<CBase>();
    const RefPtr<CBase> member = MakeRef<CBase>();
    EXPECT_EQ(SetLocalVariableObject(m_locals.Get(), "v", 'F', holder.Get()), 0);
    CExtendData *variable = FindLocalVariable(m_locals.Get(), "v");
    CBase *object = nullptr;
    variable->GetObject(3015, object, nullptr);
    EXPECT_EQ(object, holder.Get());
    char mode = 0;
    variable->GetChar(3027, mode, 0);
    EXPECT_EQ(mode, 'F');

    EXPECT_EQ(SetLocalVariableObject(m_locals.Get(), "v.part", 'C', member.Get()), 0);
    EXPECT_EQ(SetLocalVariableText(m_locals.Get(), "v.part.name", "deep"), 0);
    std::string text;
    EXPECT_EQ(member->GetProperty("name", text), 0);
    EXPECT_EQ(text, "deep");
    EXPECT_EQ(SetLocalVariableText(m_locals.Get(), "v.missing.name", "x"), -1);
    EXPECT_EQ(SetLocalVariableText(m_locals.Get(), "only.name", "x"), -1);
}

} // namespace
