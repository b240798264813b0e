// The script members of the XML objects and the XML values of extend data.
#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/Xml/XmlDocument.h"
#include "BaseLib/Xml/XmlNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A caller that keeps the objects handed back through its output-parameter slot.
class RecordingCaller : public CBase
{
public:
    // The object is stored as a RefPtr, so a test can still inspect it after InvokeMethod has
    // returned and the call's own records are gone.
    std::int32_t SetOutputParameter(char kind, CExtendData *output, CExtendData *, CExtendData *) override
    {
        // Starts as null, so an output record without an object is noted as null and not as an
        // indeterminate pointer.
        CBase *object = nullptr;
        output->GetObject(DataItem::fieldValue, object, nullptr);
        kinds.push_back(kind);
        objects.push_back(KeepRef(object));
        return 0;
    }
    std::vector<char> kinds;
    std::vector<RefPtr<CBase>> objects;
};

// Call parameters with one input text and two output parameters.
RefPtr<CExtendDataSection> Parameters(const std::string &input)
{
    auto parameters = MakeRef<CExtendDataSection>();
    // Section 85015 holds the inputs and 85016 the outputs, both as 85010 entries. An input entry
    // carries its text in fieldValue, an output entry its kind in dsType.
    CExtendDataSection *inputs = parameters->AddSection(85015);
    inputs->AddSection(85010)->SetString(DataItem::fieldValue, input);
    CExtendDataSection *outputs = parameters->AddSection(85016);
    // Two different letters let RecordingCaller show that both outputs were served, and in this
    // order: kinds becomes {'H', 'a'}.
    outputs->AddSection(85010)->SetInt(DataItem::dsType, 'H');
    outputs->AddSection(85010)->SetInt(DataItem::dsType, 'a');
    return parameters;
}

class XmlScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The dictionary is process-wide and SetUp runs before each test, so the one from an
        // earlier test is dropped before a new one is built.
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
        RegisterAllClasses();
        // Creation by name needs the classes registered above. AdoptRef takes over the reference
        // that comes with the new object instead of adding another.
        m_document = AdoptRef(static_cast<CXmlDocument *>(CreateObjectByClassName("XMLDOCUMENT")));
        ASSERT_TRUE(m_document);
        ASSERT_EQ(m_document->LoadXml("<r><i n=\"1\"/><i n=\"2\"/></r>"), 0);
    }

    // Runs SelectNodes and answers the list it handed back.
    CXmlNodeList *Select(const std::string &xpath)
    {
        auto parameters = Parameters(xpath);
        EXPECT_EQ(m_document->InvokeMethod(&m_caller, "selectNodes", parameters.Get(), nullptr, nullptr, 0, nullptr),
                  0);
        EXPECT_EQ(m_caller.kinds, (std::vector<char>{'H', 'a'}));
        EXPECT_EQ(m_caller.objects.size(), 2u);
        // Both outputs get one and the same list object, not a copy each.
        EXPECT_EQ(m_caller.objects[0], m_caller.objects[1]);
        return static_cast<CXmlNodeList *>(m_caller.objects.back().Get());
    }

    RefPtr<CXmlDocument> m_document;
    RecordingCaller m_caller;
};

TEST_F(XmlScriptTest, SelectNodesHandsTheListToEveryOutput)
{
    CXmlNodeList *list = Select("//i");
    std::string count;
    EXPECT_EQ(list->GetProperty("ItemCount", count), 0);
    EXPECT_EQ(count, "2");

    RecordingCaller itemCaller;
    // The index is read leniently and counts from 0: the blank and the letters are passed over, "
    // 1xyz" gives 1, and that is the second node, with n="2".
    auto parameters = Parameters(" 1xyz");
    EXPECT_EQ(list->InvokeMethod(&itemCaller, "GetItemNode", parameters.Get(), nullptr, nullptr, 0, nullptr), 0);
    ASSERT_EQ(itemCaller.objects.size(), 2u);
    auto *node = static_cast<CXmlNode *>(itemCaller.objects[0].Get());
    std::string value;
    EXPECT_EQ(node->GetAttribute("n", value), 0);
    EXPECT_EQ(value, "2");

    // Past the end: an empty node, and still success.
    RecordingCaller pastEnd;
    auto far = Parameters("5");
    EXPECT_EQ(list->InvokeMethod(&pastEnd, "GetItemNode", far.Get(), nullptr, nullptr, 0, nullptr), 0);
    ASSERT_EQ(pastEnd.objects.size(), 2u);
    EXPECT_TRUE(static_cast<CXmlNode *>(pastEnd.objects[0].Get())->IsEmpty());

    auto notANumber = Parameters("abc");
    // Text without leading digits is an error, unlike an index past the end. A null caller will
    // do, as a failing call has no output to hand back.
    EXPECT_EQ(list->InvokeMethod(nullptr, "GetItemNode", notANumber.Get(), nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(list->GetErrorMessage(), "获取XML节点必须提供正确的节点序号");
    EXPECT_EQ(list->InvokeMethod(nullptr, "Other", notANumber.Get(), nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(list->GetErrorMessage(), "不存在方法-Other");
}

TEST_F(XmlScriptTest, AnEmptySelectionCountsZero)
{
    // An XPath that matches nothing still succeeds and hands back a list object; Select itself
    // checks the return value 0.
    CXmlNodeList *list = Select("//nothing");
    std::string count;
    // Spelled "ItemCount" in the test above: the property name is matched without regard to case.
    EXPECT_EQ(list->GetProperty("itemCount", count), 0);
    EXPECT_EQ(count, "0");
}

TEST_F(XmlScriptTest, LoadFromUrlTakesOnlyWebAddresses)
{
    // A bare path and a file: address are both refused with -1, and the refusal comes before the
    // loaded document is replaced.
    auto local = Parameters("/etc/hostname");
    EXPECT_EQ(m_document->InvokeMethod(nullptr, "LoadFromURL", local.Get(), nullptr, nullptr, 0, nullptr), -1);
    EXPECT_NE(m_document->GetErrorMessage().find("http"), std::string::npos);
    auto file = Parameters("file:///etc/hostname");
    EXPECT_EQ(m_document->InvokeMethod(nullptr, "LoadFromURL", file.Get(), nullptr, nullptr, 0, nullptr), -1);
    // The earlier document is still there.
    std::string text;
    m_document->GetXml(text);
    EXPECT_EQ(text, "<r><i n=\"1\"/><i n=\"2\"/></r>");
}

TEST_F(XmlScriptTest, ExtendDataCarriesDocumentsAsXmlValues)
{
    auto section = MakeRef<CExtendDataSection>();
    section->SetID(DataItem::RootSection);
    CExtendData *item = section->AddXmlItem(DataItem::xmlData, *m_document);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetBaseType(), BaseType::XML);

    CXmlDocument copy;
    EXPECT_EQ(section->GetXml(DataItem::xmlData, copy), 0);
    std::string text;
    copy.GetXml(text);
    EXPECT_EQ(text, "<r><i n=\"1\"/><i n=\"2\"/></r>");
    // Nothing was added under stringData, so the lookup answers -1.
    EXPECT_EQ(section->GetXml(DataItem::stringData, copy), -1);

    CExtendData *number = section->AddInt4Item(DataItem::int4Data, 4);
    // An Int4 item refuses XML in two ways: reading returns -1 and leaves a message, while writing
    // throws CThrow.
    EXPECT_EQ(number->GetXmlValue(copy), -1);
    EXPECT_EQ(number->GetErrorMessage(), "不能将基本数据类型为 Int4 的简单扩展数据转换成字符型数据");
    try
    {
        number->SetXmlValue(copy);
        // Reached only when SetXmlValue did not throw; without it a missing exception would pass
        // unnoticed.
        ADD_FAILURE() << "an Int4 item takes no XML value";
    }
    catch (const CThrow &failure)
    {
        EXPECT_EQ(failure.GetErrorText(), "不能为 Int4 类型的简单扩展数据设置XML型数据");
    }
}

} // namespace
