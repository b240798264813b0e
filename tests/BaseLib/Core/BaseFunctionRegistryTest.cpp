/*
 * Writes values through the registry functions and reads them back in three ways: as text, as a
 * type with raw bytes, and as lists of values or subkeys. The reading functions answer 0 for
 * success and -1 for failure, but the subkey listing answers 1 when it finds keys and 0 when the
 * key is missing. The tests share one key path, with a Chinese part in it, under two separate
 * roots.
 */
#include "BaseLib/Core/BaseFunction.h"
#include "BaseLib/Core/NameValueList.h"
#include "Platform/RegistryStore.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

namespace
{

// Gives the four bytes of a REG_DWORD, lowest first, whatever the host's byte order: 1234 is
// 0x04D2 and becomes D2 04 00 00.
std::string Dword(uint32_t number)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(number >> (8 * i));
    return bytes;
}

class RegistryFunctionsTest : public testsupport::IsolatedTest
{
protected:
    const std::string m_key = "SOFTWARE\\TivraSoft\\FormSetup\\桌面\\Site";
};

TEST_F(RegistryFunctionsTest, StringsAndDwordsReadBackAsText)
{
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, m_key, "名称", "中文站点"), 0);
    ASSERT_EQ(WriteRegistryValue(HKEY_LOCAL_MACHINE, m_key, "PageRecordCount", REG_DWORD, Dword(1234)), 0);
    ASSERT_EQ(WriteRegistryValue(HKEY_LOCAL_MACHINE, m_key, "Negative", REG_DWORD, Dword(0xFFFFFFFF)), 0);
    // The length of 12 keeps the zero byte and the text behind it; without it the string would end
    // at "before" already when written.
    ASSERT_EQ(WriteRegistryValue(HKEY_LOCAL_MACHINE, m_key, "Cut", REG_SZ, std::string("before\0after", 12)), 0);
    ASSERT_EQ(WriteRegistryValue(HKEY_LOCAL_MACHINE, m_key, "Blob", REG_BINARY, std::string("\x01\x00\x02", 3)), 0);
    const std::string longText(2000, 'x');
    ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, m_key, "Long", longText), 0);

    // Old content makes it visible whether a read replaces or clears the output.
    std::string text = "old";
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, m_key, "名称", text), 0);
    EXPECT_EQ(text, "中文站点");
    // Key path and value name are matched without regard to ASCII case.
    EXPECT_EQ(
        ReadRegistryString(HKEY_LOCAL_MACHINE, "software\\tivrasoft\\formsetup\\桌面\\site", "pagerecordcount", text),
        0);
    EXPECT_EQ(text, "1234");
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, m_key, "Negative", text), 0);
    // A DWORD is turned into text as a signed 32-bit number, so 0xFFFFFFFF reads as -1.
    EXPECT_EQ(text, "-1");
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, m_key, "Cut", text), 0);
    // Text ends at the first zero byte.
    EXPECT_EQ(text, "before");
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, m_key, "Blob", text), 0);
    // Binary data has no text form, yet the read counts as a success with an empty result.
    EXPECT_EQ(text, "");
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, m_key, "Long", text), 0);
    // The text read has no 250-byte limit, unlike ReadRegistryValue below.
    EXPECT_EQ(text, longText);

    text = "old";
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, m_key, "Absent", text), -1);
    EXPECT_EQ(text, "");
    // The value was written under HKEY_LOCAL_MACHINE; the same path under the other root knows
    // nothing of it.
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, m_key, "名称", text), -1);

    // The store holds UTF-8, so other programs read the same text.
    platform::RegistryValue stored;
    // Goes to the store directly, past the functions under test. The casts are needed where u8
    // literals have the type char8_t, as in C++20.
    ASSERT_TRUE(platform::RegistryStore().ReadValue(
        platform::RegistryRoot::LocalMachine,
        reinterpret_cast<const char *>(u8"SOFTWARE\\TivraSoft\\FormSetup\\桌面\\Site"),
        reinterpret_cast<const char *>(u8"名称"), stored));
    EXPECT_EQ(stored.data, reinterpret_cast<const char *>(u8"中文站点"));
}

TEST_F(RegistryFunctionsTest, ReadRegistryValueGivesTypeAndAtMost250Bytes)
{
    ASSERT_EQ(WriteRegistryString(HKEY_CURRENT_USER, m_key, "Short", "中文"), 0);
    ASSERT_EQ(WriteRegistryString(HKEY_CURRENT_USER, m_key, "Fits", std::string(250, 'f')), 0);
    // One byte over the limit fails outright; the data is not cut to 250 bytes.
    ASSERT_EQ(WriteRegistryString(HKEY_CURRENT_USER, m_key, "TooLong", std::string(251, 'f')), 0);
    ASSERT_EQ(WriteRegistryValue(HKEY_CURRENT_USER, m_key, "Number", REG_DWORD, Dword(7)), 0);
    ASSERT_EQ(WriteRegistryValue(HKEY_CURRENT_USER, m_key, "Path", REG_EXPAND_SZ, "%HOME%\\x"), 0);

    uint32_t type = 0;
    std::string data;
    ASSERT_EQ(ReadRegistryValue(HKEY_CURRENT_USER, m_key, "Short", type, data), 0);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(data, "中文");
    ASSERT_EQ(ReadRegistryValue(HKEY_CURRENT_USER, m_key, "Fits", type, data), 0);
    EXPECT_EQ(data.size(), 250u);
    EXPECT_EQ(ReadRegistryValue(HKEY_CURRENT_USER, m_key, "TooLong", type, data), -1);
    ASSERT_EQ(ReadRegistryValue(HKEY_CURRENT_USER, m_key, "Number", type, data), 0);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(data, Dword(7));
    ASSERT_EQ(ReadRegistryValue(HKEY_CURRENT_USER, m_key, "Path", type, data), 0);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    // The variable is returned as written, not expanded.
    EXPECT_EQ(data, "%HOME%\\x");
    EXPECT_EQ(ReadRegistryValue(HKEY_CURRENT_USER, "No\\Such\\Key", "Short", type, data), -1);

    // A REG_DWORD must have exactly four bytes, and "12" has two.
    EXPECT_EQ(WriteRegistryValue(HKEY_CURRENT_USER, m_key, "Short", REG_DWORD, "12"), -1);
}

TEST_F(RegistryFunctionsTest, EnumeratesValuesAndSubkeys)
{
    ASSERT_EQ(WriteRegistryString(HKEY_CURRENT_USER, m_key, "First", "1"), 0);
    ASSERT_EQ(WriteRegistryValue(HKEY_CURRENT_USER, m_key, "Number", REG_DWORD, Dword(7)), 0);
    ASSERT_EQ(WriteRegistryValue(HKEY_CURRENT_USER, m_key, "Expand", REG_EXPAND_SZ, "%X%"), 0);
    ASSERT_EQ(WriteRegistryString(HKEY_CURRENT_USER, m_key + "\\子键", "v", "1"), 0);
    ASSERT_EQ(WriteRegistryString(HKEY_CURRENT_USER, m_key + "\\Another", "v", "1"), 0);

    CNameValueList list;
    // A leftover entry, to show that the read empties the list first.
    list.Add("stale", "x");
    ASSERT_EQ(ReadRegistryValues(HKEY_CURRENT_USER, m_key, list), 0);
    // Only the string types are listed, so "Number" is missing and "Expand" follows "First".
    ASSERT_EQ(list.GetCount(), 2);
    std::string name, text;
    list.GetAt(0, name, text);
    EXPECT_EQ(name, "First");
    EXPECT_EQ(text, "1");
    list.GetAt(1, name, text);
    EXPECT_EQ(name, "Expand");
    EXPECT_EQ(text, "%X%");
    EXPECT_EQ(ReadRegistryValues(HKEY_CURRENT_USER, "No\\Such\\Key", list), -1);
    // A failed read empties the list as well.
    EXPECT_EQ(list.GetCount(), 0);

    // Unlike the value list, this vector is appended to, so earlier names stay in front.
    std::vector<std::string> names = {"kept"};
    EXPECT_EQ(EnumRegistrySubKeys(HKEY_CURRENT_USER, m_key, names), 1);
    // "Another" was written last but comes before "子键", so the order is not that of writing.
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "Another", "子键"}));
    EXPECT_EQ(EnumRegistrySubKeys(HKEY_CURRENT_USER, "No\\Such\\Key", names), 0);
    EXPECT_EQ(names.size(), 3u);
}

} // namespace
