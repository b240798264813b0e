// The signed-in user's values that page objects read by number: deciphered from the registry key of the
// web site the page loaded, and following the page when it switches to another site.

#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/HttpClient/TextCipher.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
constexpr int kParameterType = 3040;
constexpr int kFieldValue = 3015;
constexpr int kFieldProperty = 23009;

class PageObject : public CHtmlBase
{
};

std::string Enciphered(const std::string &text)
{
    std::string value = text;
    EXPECT_EQ(CTextCipher::Encrypt(value, 0, 1), 0);
    return value;
}

std::int32_t SystemValue(CHtmlBase &object, int number, std::string &text)
{
    auto item = MakeRef<CExtendDataSection>();
    item->SetID(kFieldProperty);
    item->AddCharItem(kParameterType, 'A');
    item->AddStringItem(kFieldValue, std::to_string(number).c_str());
    std::int32_t type = 0;
    return object.CalcExpressionItem('A', nullptr, item.Get(), text, type, nullptr, nullptr);
}

// A page whose parser loads its web site by desktop id from a registry of the test's own.
class SiteUserValuesTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        parsertest::EnsureParserClasses();
        m_parser = MakeRef<parsertest::TestParser>();
        m_object.SetParser(m_parser.Get());
        m_desktops = m_parser->GetDesktopInfo()->GetDesktopRegKey();
    }
    void TearDown() override
    {
        m_object.SetParser(nullptr);
        m_parser = nullptr;
        IsolatedTest::TearDown();
    }

    // A site of the desktop id with stored values, as the login leaves them.
    void WriteSite(const std::string &site, const std::string &desktopID,
                   const std::map<std::string, std::string> &values)
    {
        const std::string key = m_desktops + "\\Readers\\Desk\\WebSites\\" + site;
        ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, key, "desktopID", desktopID), 0);
        for (const auto &[name, value] : values)
            ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, key, name, value), 0);
    }
    void LoadSite(const std::string &desktopID)
    {
        ASSERT_EQ(m_parser->InvokeMethod(m_parser.Get(), "SetDesktopID", parsertest::CallRecord({desktopID}).Get(),
                                         nullptr, nullptr, 0, nullptr),
                  0);
    }
    std::string ValueOf(int number)
    {
        std::string text;
        EXPECT_EQ(SystemValue(m_object, number, text), 0) << number << " " << m_object.GetErrorMessage();
        return text;
    }

    RefPtr<parsertest::TestParser> m_parser;
    PageObject m_object;
    std::string m_desktops;
};
} // namespace

TEST_F(SiteUserValuesTest, UserValuesComeDecipheredFromTheLoadedSite)
{
    WriteSite("main", "DESK01",
              {{"empID", Enciphered("E0042")},
               {"empName", Enciphered("王小明")},
               {"userID", Enciphered("reader7")},
               {"userName", Enciphered("小明")},
               {"departmentID", Enciphered("D-3")},
               {"publicUser", Enciphered("0")}});
    WriteSite("branch", "DESK02", {{"userID", Enciphered("reader9")}, {"empID", "E9"}});

    // No site loaded yet: nothing to read, and no site name.
    std::string text;
    for (int number : {100, 101, 102, 103, 105, 108})
        EXPECT_EQ(SystemValue(m_object, number, text), -1) << number;
    EXPECT_EQ(ValueOf(262), "");

    LoadSite("DESK01");
    const std::pair<int, std::string> values[] = {{100, "E0042"}, {101, "王小明"}, {102, "reader7"}, {103, "小明"},
                                                  {105, "D-3"},   {108, "0"},      {262, "main"}};
    for (const auto &[number, expected] : values)
        EXPECT_EQ(ValueOf(number), expected) << number;

    // Another site: its own values; one stored in clear or not at all cannot be deciphered.
    LoadSite("DESK02");
    EXPECT_EQ(ValueOf(102), "reader9");
    EXPECT_EQ(ValueOf(262), "branch");
    EXPECT_EQ(SystemValue(m_object, 100, text), -1);
    EXPECT_EQ(SystemValue(m_object, 103, text), -1);

    // The values need the page's parser.
    PageObject alone;
    for (int number : {100, 101, 102, 103, 105, 108, 262})
        EXPECT_EQ(SystemValue(alone, number, text), -1) << number;
}
