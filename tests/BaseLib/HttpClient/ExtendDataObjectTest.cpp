/*
 * Checks that serialized extend data fetched over HTTP replaces the content of a
 * CExtendDataObject, and that a failed load leaves the earlier content and an error text behind.
 * The pages come from a loopback server whose files each test sets, and the expected bytes come
 * from FormatBytes. A further test follows the reference count and interface answers of the
 * dispatch carrier. The data dictionary is rebuilt before each test, ahead of any section being
 * made.
 */
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/HttpClient/ExtendDataObject.h"

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "tests/BaseLib/HttpClient/ServerPageServer.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using httptest::ServerPageServer;

class ExtendDataObjectTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }

    // A format record of two items, as the web server stores it.
    static std::string FormatBytes()
    {
        const RefPtr<CExtendDataSection> format = MakeRef<CExtendDataSection>();
        format->SetID(DataItem::RootSection);
        format->AddStringItem(DataItem::fieldName, "标题");
        format->AddInt4Item(DataItem::int4Data, 7);
        const std::vector<unsigned char> bytes = SerializeChildren(format.Get());
        return std::string(bytes.begin(), bytes.end());
    }

    std::string Url(const std::string &path) const { return "http://" + m_server.Host() + path; }

    // The page handler answers nothing, because the tests here fetch only files registered with
    // SetFile.
    ServerPageServer m_server{[](const testsupport::HttpRequest &, CExtendDataSection *) {
        return RefPtr<CExtendDataSection>();
    }};
};

TEST_F(ExtendDataObjectTest, LoadsAFormatIntoItsSectionOnce)
{
    m_server.SetFile("/format/release/format2/F1.xml", 200, FormatBytes());
    CExtendDataObject object;
    EXPECT_EQ(object.GetData()->GetID(), DataItem::CtrlFormatSection);
    ASSERT_EQ(object.LoadFromURL(Url("/format/release/format2/F1.xml"), 30000), 0);
    EXPECT_EQ(object.GetData()->GetString(DataItem::fieldName), "标题");
    // Loading again replaces the record instead of doubling it.
    ASSERT_EQ(object.LoadFromURL(Url("/format/release/format2/F1.xml"), 30000), 0);
    // The record has two items. Four children here would mean that the second load had been
    // appended to the first.
    EXPECT_EQ(object.GetData()->GetChildCount(), 2);

    std::vector<unsigned char> saved;
    ASSERT_EQ(object.SaveToBuffer(saved), 0);
    // The object's section has another id than the root section used in FormatBytes. The bytes
    // still agree because only the children are serialized, not the section that holds them.
    EXPECT_EQ(std::string(saved.begin(), saved.end()), FormatBytes());
}

TEST_F(ExtendDataObjectTest, MissingPageAndUnknownVersionFail)
{
    m_server.SetFile("/missing.xml", 404, "not here");
    std::string badVersion = FormatBytes();
    // Bytes 4 to 7 hold the version number with the lowest byte first, so 77, 0, 0, 0 reads as 77,
    // the number quoted in the error text below.
    badVersion[4] = 77;
    badVersion[5] = badVersion[6] = badVersion[7] = 0;
    m_server.SetFile("/bad.xml", 200, badVersion);
    m_server.SetFile("/good.xml", 200, FormatBytes());

    CExtendDataObject object;
    // A good load comes first so that the failures below have content they could damage.
    ASSERT_EQ(object.LoadFromURL(Url("/good.xml"), 30000), 0);
    const std::string missing = Url("/missing.xml");
    EXPECT_EQ(object.LoadFromURL(missing, 30000), -1);
    EXPECT_EQ(object.GetErrorCode(), -1);
    std::string text;
    object.TakeErrorMessage(text);
    EXPECT_EQ(text, "下载模型的控制格式-" + missing + "错误：服务器返回的状态是 404");
    // Taking the message also clears it, so the second call overwrites text with an empty string.
    object.TakeErrorMessage(text);
    EXPECT_EQ(text, "");
    // What was loaded before stays.
    EXPECT_EQ(object.GetData()->GetChildCount(), 2);

    EXPECT_EQ(object.LoadFromURL(Url("/bad.xml"), 30000), -1);
    object.TakeErrorMessage(text);
    EXPECT_EQ(text, "不认识的扩展数据版本号 77 ");
    EXPECT_EQ(object.GetData()->GetChildCount(), 2);
}

TEST_F(ExtendDataObjectTest, CarriersAndInterfaces)
{
    // The count is followed by hand: AddRef makes it 1, the successful QueryInterface makes it 2,
    // and Release brings it back to 1, the value checked below.
    auto *carrier = new CExtendDataDispatch();
    carrier->AddRef();
    EXPECT_EQ(carrier->GetDataID(), 0);
    const RefPtr<CExtendData> item = MakeRef<CExtendDataSection>();
    item->SetID(DataItem::CtrlFormatSection);
    carrier->SetData(item.Get());
    EXPECT_EQ(carrier->GetDataID(), DataItem::CtrlFormatSection);
    void *answered = nullptr;
    EXPECT_EQ(carrier->QueryInterface(automation::IID_IDispatch, &answered), automation::S_OK);
    EXPECT_EQ(carrier->Release(), 1);
    const automation::Guid other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // answered still holds the carrier's address from the query before. A refused interface must
    // reset it to null, and it must not add a reference.
    EXPECT_EQ(carrier->QueryInterface(other, &answered), automation::E_NOINTERFACE);
    EXPECT_EQ(answered, nullptr);
    // The call reports success for an unknown name yet leaves the id alone, so 99 has to survive
    // it.
    automation::DispatchId id = 99;
    const char16_t *name = u"Anything";
    EXPECT_EQ(carrier->GetIDsOfNames(automation::IID_NULL, &name, 1, 0, &id), automation::S_OK);
    EXPECT_EQ(id, 99);
    // The one remaining reference goes with the vector, so carrier must not be used after
    // DeleteCarriers.
    std::vector<CExtendDataDispatch *> carriers{carrier};
    DeleteCarriers(carriers);
    EXPECT_TRUE(carriers.empty());
}

} // namespace
