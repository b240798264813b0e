/*
 * Checks how typed values go into extended data items, how they are converted on the way out, and
 * what happens when a type does not fit. The dictionary ties an id to a base type, and that type
 * decides which setters an item accepts and how its text is parsed. Getters report through a
 * result code and a default value, while refused setters throw CThrow. Most tests hang their items
 * under one root section, which owns them, and work with raw pointers into it. Later tests cover
 * access by id and by path, assignment, comparison and the lifetime of referenced objects.
 */
#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataRef.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSimple.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/Throw.h"
#include "tests/BaseLib/Core/TrackedObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace
{

// Ids by the base type the dictionary gives them; the BasePtr id belongs to a control data type made here.
constexpr int kCharId = DataItem::charData;
constexpr int kInt1Id = DataItem::int1Data;
constexpr int kInt4Id = DataItem::int4Data;
constexpr int kReal4Id = DataItem::real4Data;
constexpr int kReal8Id = DataItem::real8Data;
constexpr int kStringId = DataItem::stringData;
constexpr int kBoolId = DataItem::boolData;
constexpr int kBinaryId = DataItem::longBinaryData;
constexpr int kXmlId = DataItem::xmlData;
constexpr int kObjectId = DataItem::objectData;
// An item with this id has no fixed type: it takes the type of whichever setter is called on it.
constexpr int kRuntimeId = DataItem::fieldValue;
// Must lie within the range 60001 to 60100 that SetUp registers for the control data type.
constexpr int kBasePtrId = 60001;

class TypedAccessTest : public testing::Test
{
protected:
    // The dictionary is rebuilt first, so the control type is registered afresh for each test. The
    // registration has to follow the rebuild, since it adds to the dictionary built there.
    void SetUp() override
    {
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
        CExtendDataDictionarySection *control = RegisterControlDataType("TestCtrl", 60001, 60100, 80001, 80100);
        AddItem(control, kBasePtrId, "objectRef", BaseType::BasePtr);
        m_root = MakeRef<CExtendDataSection>();
        m_root->SetID(DataItem::RootSection);
    }
    // Lets go of the item tree before the dictionary is freed, then builds a plain dictionary
    // again, so that tests outside this fixture do not meet the control type.
    void TearDown() override
    {
        m_root.Reset();
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }

    // A new child with the id and a value set by the setter.
    CExtendData *Item(int id, const std::function<void(CExtendData *)> &set)
    {
        // Adds another child on each call, even when the id is already present, so one test can
        // hold many string items side by side. The section owns the child; the pointer returned is
        // for use only while the child stays in the section.
        CExtendData *item = m_root->AddEmptyItem(id);
        set(item);
        return item;
    }

    // Keeps the raw item pointers of the tests valid, so it must outlive their use.
    RefPtr<CExtendDataSection> m_root;
};

class Plain : public CBase
{
};

// Builds the message expected when an item of the given type is read as character data.
std::string Refusal(const char *type)
{
    return std::string("不能将基本数据类型为 ") + type + " 的简单扩展数据转换成字符型数据";
}

// Each base type with a value, read by every numeric getter.
TEST_F(TypedAccessTest, GetterMatrix)
{
    auto object = MakeRef<Plain>();
    // The number a BasePtr item stores in place of an address; the last row expects GetIntValue to
    // return it.
    const std::int32_t handle = CHandleTable::HandleOf(object);

    CExtendData *charItem = Item(kCharId, [](CExtendData *i) { i->SetCharValue('7'); });
    CExtendData *letter = Item(kCharId, [](CExtendData *i) { i->SetCharValue('x'); });
    CExtendData *int1 = Item(kInt1Id, [](CExtendData *i) { i->SetInt1Value(-5); });
    CExtendData *boolean = Item(kBoolId, [](CExtendData *i) { i->SetBoolValue(1); });
    // 0x141 is 321, and its low byte 0x41 is 'A', so reading it as a character shows that only the
    // low byte is kept.
    CExtendData *int4 = Item(kInt4Id, [](CExtendData *i) { i->SetIntValue(0x141); });
    CExtendData *real4 = Item(kReal4Id, [](CExtendData *i) { i->SetReal4Value(66.75f); });
    // Conversion to a whole number cuts towards zero: -67.9 gives -67, not -68.
    CExtendData *real8 = Item(kReal8Id, [](CExtendData *i) { i->SetReal8Value(-67.9); });
    CExtendData *oneChar = Item(kStringId, [](CExtendData *i) { i->SetTextValue("Z"); });
    CExtendData *shortText = Item(kStringId, [](CExtendData *i) { i->SetTextValue("3.25"); });
    // Text length matters for the floating getters as well as content. The four characters of
    // "3.25" read as real4, but these seven do not, although they still read as real8. The nine
    // digits below fail for both and still read as an integer.
    CExtendData *longText = Item(kStringId, [](CExtendData *i) { i->SetTextValue("3.14159"); });
    // The integer getter and the real8 getter use the leading number and ignore the rest, so both
    // give 12.
    CExtendData *mixedText = Item(kStringId, [](CExtendData *i) { i->SetTextValue("12abc"); });
    CExtendData *badText = Item(kStringId, [](CExtendData *i) { i->SetTextValue("abc"); });
    CExtendData *nineDigits = Item(kStringId, [](CExtendData *i) { i->SetTextValue("123456789"); });
    CExtendData *binary = Item(kBinaryId, [](CExtendData *i) { i->SetBinaryValue("ab", 2); });
    CExtendData *xml = Item(kXmlId, [](CExtendData *i) { i->SetXmlText("<a/>"); });
    CExtendData *objectRef = Item(kObjectId, [&](CExtendData *i) { i->SetObjectRefValue(object); });
    CExtendData *basePtr = Item(kBasePtrId, [&](CExtendData *i) { i->SetObjectValue(object); });
    CExtendData *empty = Item(kInt4Id, [](CExtendData *) {});
    // Two raw bytes cannot fill a four-byte integer. The getters then behave as for an empty item:
    // they return the default and leave no message.
    CExtendData *wrongLength = Item(kInt4Id, [](CExtendData *i) { i->SetRawValue("ab", 2); });

    // One item with the result code and value expected from each getter. A result of -1 means the
    // default was handed back, 1 mostly means the value was converted, and 0 mostly means it was
    // read as it is. One case to know when changing this: a real8 read as an integer returns 0
    // although it loses its fraction, while a real4 returns 1.
    struct Row
    {
        CExtendData *item;
        int charResult;
        char charValue;
        int intResult;
        int intValue;
        int real4Result;
        float real4Value;
        int real8Result;
        double real8Value;
        const char *refusedType; // the getters refuse the type, with the message naming it
    };
    // The four defaults differ from the converted values written in the table, so a default handed
    // back cannot pass for a real result.
    const char d = '?';
    const int di = -99;
    const float df = -9.5f;
    const double dd = -19.5;
    const Row rows[] = {
        {charItem, 0, '7', 1, 7, 1, 7.0f, 1, 7.0, nullptr},
        {letter, 0, 'x', -1, di, -1, df, -1, dd, nullptr},
        {int1, 0, static_cast<char>(-5), 1, -5, 1, -5.0f, 1, -5.0, nullptr},
        {boolean, 0, 1, 1, 1, 1, 1.0f, 1, 1.0, nullptr},
        {int4, 1, 'A', 0, 0x141, 1, 321.0f, 1, 321.0, nullptr},
        {real4, 1, 'B', 1, 66, 0, 66.75f, 1, 66.75, nullptr},
        {real8, 1, static_cast<char>(-67), 0, -67, 1, -67.9f, 0, -67.9, nullptr},
        {oneChar, 1, 'Z', -1, di, -1, df, -1, dd, nullptr},
        {shortText, -1, d, 1, 3, 1, 3.25f, 1, 3.25, nullptr},
        {longText, -1, d, 1, 3, -1, df, 1, 3.14159, nullptr},
        {mixedText, -1, d, 1, 12, -1, df, 1, 12.0, nullptr},
        {badText, -1, d, -1, di, -1, df, -1, dd, nullptr},
        {nineDigits, -1, d, 1, 123456789, -1, df, -1, dd, nullptr},
        {empty, -1, d, -1, di, -1, df, -1, dd, nullptr},
        {wrongLength, -1, d, -1, di, -1, df, -1, dd, nullptr},
        {binary, -1, d, -1, di, -1, df, -1, dd, "LongBinary"},
        {xml, -1, d, -1, di, -1, df, -1, dd, "XML"},
        {objectRef, -1, d, -1, di, -1, df, -1, dd, "Object"},
        {basePtr, -1, d, 0, handle, -1, df, -1, dd, "BasePtr"},
    };

    // Each item appears in one row only, so error state left by one row cannot reach another.
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.item->AsText() + " of type " + CExtendData::GetTypeName(row.item->GetBaseType()));
        std::string message;
        // The outputs start at zero, which is none of the defaults, so a getter that failed to
        // write its default would be noticed.
        char c = 0;
        EXPECT_EQ(row.item->GetCharValue(c, d), row.charResult);
        EXPECT_EQ(c, row.charValue);
        int i = 0;
        EXPECT_EQ(row.item->GetIntValue(i, di), row.intResult);
        EXPECT_EQ(i, row.intValue);
        float f = 0;
        EXPECT_EQ(row.item->GetReal4Value(f, df), row.real4Result);
        EXPECT_FLOAT_EQ(f, row.real4Value);
        double r = 0;
        EXPECT_EQ(row.item->GetReal8Value(r, dd), row.real8Result);
        EXPECT_DOUBLE_EQ(r, row.real8Value);

        // Read once after all four getters. For a refused type the message must still be the one
        // about character data, even for the BasePtr item, whose integer getter succeeds in
        // between.
        row.item->TakeErrorMessage(message);
        if (row.refusedType != nullptr)
        {
            EXPECT_EQ(message, Refusal(row.refusedType));
            EXPECT_EQ(row.item->TakeErrorCode(), -1);
        }
        else
        {
            // Missing values and lengths that do not fit leave no message.
            EXPECT_EQ(message, "");
        }
    }
}

// Reads values back as text. The result is 0 for a value that was formatted, 1 for an item without
// a value, and -1 for a type that has no text form here; the last two hand back the default.
TEST_F(TypedAccessTest, ValueTexts)
{
    struct Row
    {
        std::function<void(CExtendData *)> set;
        int id;
        int result;
        const char *text;
    };
    // Floating values are shown with six significant digits: 0.1 + 0.2 becomes "0.3", and 1234567
    // becomes "1.23457e+06".
    const Row rows[] = {
        {[](CExtendData *i) { i->SetReal4Value(2.5f); }, kReal4Id, 0, "2.5"},
        {[](CExtendData *i) { i->SetReal8Value(3.0); }, kReal8Id, 0, "3"},
        {[](CExtendData *i) { i->SetReal8Value(0.1 + 0.2); }, kReal8Id, 0, "0.3"},
        {[](CExtendData *i) { i->SetReal8Value(1.5e10); }, kReal8Id, 0, "1.5e+10"},
        {[](CExtendData *i) { i->SetReal8Value(1234567.0); }, kReal8Id, 0, "1.23457e+06"},
        {[](CExtendData *i) { i->SetIntValue(-42); }, kInt4Id, 0, "-42"},
        {[](CExtendData *i) { i->SetInt1Value(-5); }, kInt1Id, 0, "-5"},
        {[](CExtendData *i) { i->SetBoolValue(1); }, kBoolId, 0, "1"},
        {[](CExtendData *i) { i->SetCharValue('q'); }, kCharId, 0, "q"},
        {[](CExtendData *i) { i->SetTextValue("文本"); }, kStringId, 0, "文本"},
        {[](CExtendData *) {}, kStringId, 1, "default"},
        {[](CExtendData *i) { i->SetBinaryValue("xy", 2); }, kBinaryId, -1, "default"},
    };
    for (const Row &row : rows)
    {
        CExtendData *item = Item(row.id, row.set);
        // Filled beforehand so that the default has to replace old content, not just be added to
        // an empty string.
        std::string text = "junk";
        EXPECT_EQ(item->GetText(text, "default"), row.result) << row.text;
        EXPECT_EQ(text, row.text);
    }
    // FindChild hands its caller a reference of its own, which AdoptRef takes over and releases at
    // the end of the scope. The root has a single binary child, so this is the item from the last
    // row.
    auto binary = AdoptRef(m_root->FindChild(kBinaryId));
    std::string message;
    binary->TakeErrorMessage(message);
    EXPECT_EQ(message, "不能将基本数据类型为 LongBinary 的简单扩展数据转换成字符串型数据");
}

// Runs every setter in the table against a String item, an item with an id the dictionary does not
// know, and a Runtime item. The first two must refuse, the third must accept.
TEST_F(TypedAccessTest, SettersCheckTheDictionaryType)
{
    struct Row
    {
        const char *what;
        std::function<void(CExtendData *)> set;
        const char *message;
    };
    // The %s stands for the type name of the refusing item and is filled in by the loop below.
    const Row rows[] = {
        {"char", [](CExtendData *i) { i->SetCharValue('a'); }, "不能为 %s 类型的简单扩展数据设置字符型数据"},
        {"int1", [](CExtendData *i) { i->SetInt1Value(1); }, "不能为 %s 类型的简单扩展数据设置一个字节的整型数据"},
        {"int", [](CExtendData *i) { i->SetIntValue(1); }, "不能为 %s 类型的简单扩展数据设置整型数据"},
        {"real4", [](CExtendData *i) { i->SetReal4Value(1); }, "不能为 %s 类型的简单扩展数据设置浮点型数据"},
        {"real8", [](CExtendData *i) { i->SetReal8Value(1); }, "不能为 %s 类型的简单扩展数据设置双精度的浮点型数据"},
        {"bool", [](CExtendData *i) { i->SetBoolValue(1); }, "不能为 %s 类型的简单扩展数据设置布尔型数据"},
        {"binary", [](CExtendData *i) { i->SetBinaryValue("a", 1); }, "不能为 %s 类型的简单扩展数据设置长二进制型数据"},
        {"object", [](CExtendData *i) { i->SetObjectValue(nullptr); }, "不能为 %s 类型的简单扩展数据设置整型数据"},
        {"objectRef", [](CExtendData *i) { i->SetObjectRefValue(nullptr); },
         "不能为 %s 类型的简单扩展数据设置整型数据"},
        {"xml", [](CExtendData *i) { i->SetXmlText("<a/>"); }, "不能为 %s 类型的简单扩展数据设置XML型数据"},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.what);
        // An item of another dictionary type refuses, naming that type; the value is cleared already.
        for (const auto &[id, typeName] : {std::pair{kStringId, "String"}, std::pair{-1, "Unknown"}})
        {
            auto item = MakeRef<CExtendDataSimple>();
            item->SetID(id);
            // Gives the item an old value, so that the length of 0 checked after the refusal shows
            // the setter clearing the value before it checks the type. A caller that catches the
            // exception does not get the old value back.
            item->SetRawValue("old", 3);
            try
            {
                row.set(item);
                ADD_FAILURE() << "no refusal for " << typeName;
            }
            catch (const CThrow &failure)
            {
                std::string expected = row.message;
                // For the "int" row and a String item, the two characters %s are replaced by
                // "String", giving the full sentence the exception must carry.
                expected.replace(expected.find("%s"), 2, typeName);
                EXPECT_EQ(failure.GetErrorCode(), -1);
                EXPECT_EQ(failure.GetErrorText(), expected);
                EXPECT_EQ(item->GetValueLength(), 0);
            }
        }
        // A Runtime item takes the setter's type.
        auto runtime = MakeRef<CExtendDataSimple>();
        runtime->SetID(kRuntimeId);
        // This includes the two object setters, which are called with null here: they still give
        // the item a type.
        EXPECT_NO_THROW(row.set(runtime));
        EXPECT_NE(runtime->GetBaseType(), BaseType::Runtime);
    }
}

// A second set with another type changes the existing child in place. The holder taken after the
// first set sees the new type, and the section still has one child.
TEST_F(TypedAccessTest, RuntimeItemsTakeTheTypeOfEachSet)
{
    m_root->SetInt(kRuntimeId, 5);
    CExtendDataRef holder;
    m_root->GetChildRef(kRuntimeId, holder);
    EXPECT_EQ(holder.GetItem()->GetBaseType(), BaseType::Int4);
    m_root->SetString(kRuntimeId, "five");
    EXPECT_EQ(holder.GetItem()->GetBaseType(), BaseType::String);
    EXPECT_EQ(m_root->GetString(kRuntimeId), "five");
    EXPECT_EQ(m_root->GetChildCount(), 1);
}

// Parsing here is lenient: text without a number becomes 0 and does not throw, unlike ScanText,
// which refuses it.
TEST_F(TypedAccessTest, SetTextValueConvertsByTheDictionaryType)
{
    struct Row
    {
        int id;
        const char *text;
        int length;
        unsigned char type;
        const char *shown;
    };
    // A length of -1 takes the text up to its terminator, while 3 cuts "abcdef" to "abc". A
    // boolean is 0 for null, empty or "0", and 1 for "x". Numbers take the leading part, so
    // "12abc" gives 12, a character item keeps the first character, and a Runtime item becomes a
    // String.
    const Row rows[] = {
        {kBoolId, "0", -1, BaseType::Bool, "0"},        {kBoolId, "", -1, BaseType::Bool, "0"},
        {kBoolId, "x", -1, BaseType::Bool, "1"},        {kBoolId, nullptr, -1, BaseType::Bool, "0"},
        {kInt4Id, "12abc", -1, BaseType::Int4, "12"},   {kInt4Id, "abc", -1, BaseType::Int4, "0"},
        {kInt4Id, nullptr, -1, BaseType::Int4, "0"},    {kInt1Id, "-7", -1, BaseType::Int1, "-7"},
        {kReal8Id, "2.5e1", -1, BaseType::Real8, "25"}, {kReal4Id, "x", -1, BaseType::Real4, "0"},
        {kCharId, "xyz", -1, BaseType::Char, "x"},      {kStringId, "abcdef", 3, BaseType::String, "abc"},
        {kRuntimeId, "12", -1, BaseType::String, "12"},
    };
    for (const Row &row : rows)
    {
        CExtendData *item = m_root->AddEmptyItem(row.id);
        item->SetTextValue(row.text, row.length);
        EXPECT_EQ(item->GetBaseType(), row.type) << row.id << " " << (row.text ? row.text : "null");
        EXPECT_EQ(item->AsText(), row.shown) << row.id << " " << (row.text ? row.text : "null");
    }

    // Binary items are the exception to the conversions above: text is refused with an exception.
    CExtendData *binary = m_root->AddEmptyItem(kBinaryId);
    try
    {
        binary->SetTextValue("x");
        ADD_FAILURE();
    }
    catch (const CThrow &failure)
    {
        EXPECT_EQ(failure.GetErrorText(), "不能为 LongBinary 类型的简单扩展数据设置字符串型数据");
    }
}

// An item refers to an object by a handle from the handle table. Text can therefore carry a
// reference from one item to another, but a made-up number finds no object.
TEST_F(TypedAccessTest, ObjectReferencesAreHandlesThatTextCannotForge)
{
    auto held = MakeRef<Plain>();
    CExtendData *item = m_root->AddObjectItem(kBasePtrId, held);
    EXPECT_EQ(item->GetBaseType(), BaseType::BasePtr);
    // The item holds the only reference now.
    Plain *const object = held.Get();
    // From here on the item alone keeps the object alive, and the count of 1 confirms that it took
    // a reference of its own.
    held.Reset();
    EXPECT_EQ(coretest::References(object), 1);
    CBase *read = nullptr;
    EXPECT_EQ(item->GetObjectValue(read, nullptr), 0);
    EXPECT_EQ(read, object);
    EXPECT_EQ(item->GetReferencedObject(), object);

    // The value shown as text is the handle; reading it back reaches the same object.
    const std::string text = item->AsText();
    // The text must not be the object's address, since a number that could be turned back into a
    // pointer would let text reach memory directly.
    EXPECT_NE(text, std::to_string(reinterpret_cast<std::uintptr_t>(object)));
    CExtendData *again = m_root->AddEmptyItem(kBasePtrId);
    again->SetTextValue(text);
    EXPECT_EQ(again->GetReferencedObject(), object);

    // Any other number reaches nothing.
    for (const char *forged : {"1", "12345", "-1", "0", "junk"})
    {
        CExtendData *other = m_root->AddEmptyItem(kBasePtrId);
        other->SetTextValue(forged);
        // Starts as the real object, so the null check shows the getter overwriting it. The result
        // is still 0: a handle that names nothing reads as a null reference, not as a failure.
        CBase *none = object;
        EXPECT_EQ(other->GetObjectValue(none, nullptr), 0) << forged;
        EXPECT_EQ(none, nullptr) << forged;
    }

    // Once the last holder lets go, the handle names nothing.
    m_root->RemoveChild(item);
    // This drops the last reference, so the raw pointer in "object" dangles from here on and is
    // not used again. The text read earlier is still needed to look up the old handle.
    m_root->RemoveChild(again);
    EXPECT_EQ(CHandleTable::ObjectOf(std::stoi(text)), nullptr);
    // Writing the old text into a new item must not bring the object back.
    CExtendData *late = m_root->AddEmptyItem(kBasePtrId);
    late->SetTextValue(text);
    EXPECT_EQ(late->GetReferencedObject(), nullptr);
}

// SetRawValue copies the handle's bytes but takes no reference, unlike SetObjectValue. Clearing or
// removing such an item must therefore give none back, or the object would be destroyed while the
// test still holds it.
TEST_F(TypedAccessTest, RawBytesNeverReleaseAnObjectTheItemDidNotTake)
{
    auto object = MakeRef<Plain>();
    CExtendData *item = m_root->AddEmptyItem(kBasePtrId);
    const std::int32_t handle = CHandleTable::HandleOf(object);
    item->SetRawValue(&handle, 4);
    EXPECT_EQ(item->GetReferencedObject(), object);
    // The first way to lose the value is an explicit clear; the second, below, is removing the
    // item with the value still in it.
    item->ClearValue();
    item->SetRawValue(&handle, 4);
    m_root->RemoveChild(item);
    // Still alive with its one reference.
    EXPECT_EQ(coretest::References(object), 1);
}

// Covers XML text and ScanText, the strict counterpart of SetTextValue.
TEST_F(TypedAccessTest, XmlTextAndScanText)
{
    CExtendData *xml = m_root->AddEmptyItem(kXmlId);
    // This one-character text leaves the item without a value and throws nothing, whereas "<a/>"
    // is stored with all four characters.
    xml->SetXmlText("x");
    EXPECT_EQ(xml->GetValueLength(), 0);
    xml->SetXmlText("<a/>");
    EXPECT_EQ(xml->GetValueLength(), 4);
    EXPECT_EQ(xml->GetBaseType(), BaseType::XML);

    CExtendData *number = m_root->AddInt4Item(kInt4Id, 1);
    number->ScanText("17", -1);
    EXPECT_EQ(number->AsInt(), 17);
    try
    {
        // A failed scan reports twice, through the exception and through the item's own error
        // message and code. The item keeps its earlier value, so it still reads 17 afterwards.
        number->ScanText("abc", 3);
        ADD_FAILURE();
    }
    catch (const CThrow &failure)
    {
        EXPECT_EQ(failure.GetErrorText(), "不能将 abc 转换成整型数据！");
        EXPECT_EQ(number->GetErrorMessage(), "不能将 abc 转换成整型数据！");
        EXPECT_EQ(number->GetErrorCode(), -1);
    }
    EXPECT_EQ(number->AsInt(), 17);
    // Scanning null is a way to empty the item: the value goes, the type stays Int4, and nothing
    // is thrown.
    number->ScanText(nullptr, 0);
    EXPECT_EQ(number->GetValueLength(), 0);
    EXPECT_EQ(number->GetBaseType(), BaseType::Int4);

    const struct
    {
        int id;
        const char *text;
        const char *message;
    } failures[] = {
        {kBoolId, "yes", "不能将 yes 转换成字符数据！"},
        {kReal4Id, "r", "不能将 r 转换成浮点数据！"},
        {kReal8Id, "d", "不能将 d 转换成双精度浮点型数据！"},
        {kObjectId, "1", "简单扩展数据类型 80 不能通过扫描字符串的方式赋值"},
    };
    // Each of these types words its refusal differently, and the item keeps the message after the
    // exception has been caught.
    for (const auto &f : failures)
    {
        CExtendData *item = m_root->AddEmptyItem(f.id);
        EXPECT_THROW(item->ScanText(f.text, -1), CThrow);
        EXPECT_EQ(item->GetErrorMessage(), f.message);
    }
    CExtendData *binary = m_root->AddEmptyItem(kBinaryId);
    // Binary items accept scanned text as plain bytes, although SetTextValue refuses them.
    binary->ScanText("raw", 3);
    EXPECT_EQ(binary->GetValueLength(), 3);
    CExtendData *boolean = m_root->AddEmptyItem(kBoolId);
    // A boolean scanned from 257 reads back as 1, not as the number in the text.
    boolean->ScanText("257", -1);
    EXPECT_EQ(boolean->AsInt(), 1);
}

// A missing child and a child whose text holds no number look the same to the caller of GetInt:
// both return -1 and write the default. Text such as "12abc" returns 1 and writes 12.
TEST_F(TypedAccessTest, ByIdGettersKeepTheDefaultWhenTheChildIsMissing)
{
    int value = 0;
    EXPECT_EQ(m_root->GetInt(kInt4Id, value, 7), -1);
    EXPECT_EQ(value, 7);
    m_root->SetString(kStringId, "12abc");
    EXPECT_EQ(m_root->GetInt(kStringId, value, 7), 1);
    EXPECT_EQ(value, 12);
    m_root->SetString(kStringId, "abc");
    EXPECT_EQ(m_root->GetInt(kStringId, value, 7), -1);
    EXPECT_EQ(value, 7);

    std::string text;
    EXPECT_EQ(m_root->GetString(DataItem::SQL, text, "none"), -1);
    EXPECT_EQ(text, "none");
    char c = 0;
    EXPECT_EQ(m_root->GetChar(kCharId, c, 'd'), -1);
    EXPECT_EQ(c, 'd');
    int ci = 0;
    // The byte is read back with its sign, so -3 stays -3 and does not become 253.
    m_root->SetChar(kInt1Id, static_cast<char>(-3));
    EXPECT_EQ(m_root->GetCharAsInt(kInt1Id, ci, 9), 0);
    EXPECT_EQ(ci, -3);
    CBase *object = nullptr;
    EXPECT_EQ(m_root->GetObject(kBasePtrId, object, nullptr), -1);

    // SetChar picks the setter by the child's type.
    m_root->SetChar(kBoolId, 1);
    m_root->SetChar(kCharId, 'c');
    // One reference belongs to the section and one to the temporary that adopted the result of
    // FindChild.
    EXPECT_EQ(coretest::References(AdoptRef(m_root->FindChild(kBoolId))), 2);
    CExtendDataRef holder;
    m_root->GetChildRef(kBoolId, holder);
    EXPECT_EQ(holder.GetItem()->GetBaseType(), BaseType::Bool);

    m_root->SetReal4(kReal4Id, 1.5f);
    m_root->SetReal8(kReal8Id, 2.5);
    m_root->SetBool(kBoolId, 0);
    // The length is passed explicitly because the data begins with a zero byte, which would end it
    // at once if it were treated as text.
    m_root->SetBinary(kBinaryId, "\0\1", 2);
    EXPECT_EQ(m_root->GetString(kReal4Id), "1.5");
    EXPECT_EQ(m_root->GetString(kReal8Id), "2.5");
    EXPECT_EQ(m_root->GetString(kBoolId), "0");
    // Null text still creates the child but gives it no value. GetString then returns 1 for an
    // item without a value, where it returned -1 above for a child that was missing.
    m_root->SetString(DataItem::SQL, nullptr, 5);
    EXPECT_EQ(m_root->GetString(DataItem::SQL, text, "x"), 1);
}

// The by-id setters create a missing child, so a refused set must not leave a half-made one
// behind. The child count of 0 after each exception checks this.
TEST_F(TypedAccessTest, AFailedByIdSetLeavesTheSectionUnchanged)
{
    EXPECT_THROW(m_root->SetInt(kStringId, 5), CThrow);
    EXPECT_EQ(m_root->GetChildCount(), 0);
    try
    {
        // The dictionary has no entry for this id, so the refusal names the type Unknown.
        m_root->SetString(45000, "x");
        ADD_FAILURE();
    }
    catch (const CThrow &failure)
    {
        EXPECT_EQ(failure.GetErrorText(), "不能为 Unknown 类型的简单扩展数据设置字符串型数据");
    }
    EXPECT_EQ(m_root->GetChildCount(), 0);

    // On a simple item the by-id setters add nothing.
    CExtendData *simple = m_root->AddEmptyItem(kStringId);
    // A simple item cannot hold children. The setter does nothing and does not throw, and the
    // matching add method returns null, so its result must be checked before use.
    simple->SetInt(kInt4Id, 3);
    EXPECT_EQ(simple->AddInt4Item(kInt4Id, 3), nullptr);
    EXPECT_EQ(simple->GetChildCount(), 0);
}

// Parses dates from text. The result is 0 for a full date and time, 1 when only some parts are
// given, and -1 when there is no text or no child.
TEST_F(TypedAccessTest, DateTimeValues)
{
    SYSTEMTIME time{};
    m_root->SetString(kStringId, "2024-03-05 10:20:30.123");
    EXPECT_EQ(m_root->GetDateTime(kStringId, time), 0);
    EXPECT_EQ(time.wYear, 2024);
    EXPECT_EQ(time.wMonth, 3);
    EXPECT_EQ(time.wDay, 5);
    // The weekday is not worked out from the date: this day was a Tuesday, which would be 2 in a
    // SYSTEMTIME.
    EXPECT_EQ(time.wDayOfWeek, 0);
    EXPECT_EQ(time.wHour, 10);
    EXPECT_EQ(time.wMinute, 20);
    EXPECT_EQ(time.wSecond, 30);
    EXPECT_EQ(time.wMilliseconds, 123);

    // The same structure is used again, with a day of 5 left from the full date. The day of 0
    // below shows that parts missing from the text are reset.
    m_root->SetString(kStringId, "2024/7");
    EXPECT_EQ(m_root->GetDateTime(kStringId, time), 1);
    EXPECT_EQ(time.wYear, 2024);
    EXPECT_EQ(time.wMonth, 7);
    EXPECT_EQ(time.wDay, 0);
    m_root->SetString(kStringId, "");
    EXPECT_EQ(m_root->GetDateTime(kStringId, time), -1);
    EXPECT_EQ(m_root->GetDateTime(DataItem::SQL, time), -1);
}

// Builds a record with two field sections, where only the second has a length and a type, and then
// looks up values by lists of ids, one id for each level.
TEST_F(TypedAccessTest, PathsOfIds)
{
    CExtendDataSection *record = m_root->AddSection(DataItem::RecordValue);
    CExtendDataSection *first = record->AddSection(DataItem::FieldValueSection);
    first->SetString(DataItem::fieldName, "a");
    CExtendDataSection *second = record->AddSection(DataItem::FieldValueSection);
    second->SetString(DataItem::fieldName, "b");
    second->SetInt(DataItem::fieldLen, 12);
    second->SetChar(DataItem::fieldType, 'C');

    // The first section of an id that holds the rest of the path wins.
    auto found =
        AdoptRef(m_root->FindItemByPath(DataItem::RecordValue, DataItem::FieldValueSection, DataItem::fieldLen, -1));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->AsInt(), 12);
    found = AdoptRef(m_root->FindChildByPath(DataItem::RecordValue, -1));
    EXPECT_EQ(found, record);
    // The ids after -1 are not part of the path; a path without -1 ends with its last id.
    found = AdoptRef(m_root->FindItemByPath(DataItem::RecordValue, -1, 99));
    EXPECT_EQ(found, record);

    const int rest[] = {DataItem::FieldValueSection, DataItem::fieldLen, -1, 77};
    // The first id is given apart from the list. The list ends at its -1, so 77 is ignored, while
    // the name list below has no -1 and ends with its last element.
    found = AdoptRef(m_root->FindItemByIdList(DataItem::RecordValue, rest));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->AsInt(), 12);
    CExtendDataArray names;
    const int nameList[] = {DataItem::FieldValueSection, DataItem::fieldName};
    // Collecting gathers every match across sections, so both field names are found, where a find
    // stops at the first.
    m_root->CollectByIdList(names, DataItem::RecordValue, nameList);
    EXPECT_EQ(names.size(), 2u);

    int value = 0;
    EXPECT_EQ(m_root->GetIntByPath(value, DataItem::RecordValue, DataItem::FieldValueSection, DataItem::fieldLen), 0);
    EXPECT_EQ(value, 12);
    // A path must name each level: the length sits inside a field section, not directly in the
    // record, so nothing is found. On a miss this getter leaves the caller's 5 alone, unlike
    // GetInt, which writes its default.
    value = 5;
    EXPECT_EQ(m_root->GetIntByPath(value, DataItem::RecordValue, DataItem::fieldLen, -1), -1);
    EXPECT_EQ(value, 5);
    char c = 0;
    EXPECT_EQ(m_root->GetCharByPath(c, DataItem::RecordValue, DataItem::FieldValueSection, DataItem::fieldType, -1), 0);
    EXPECT_EQ(c, 'C');
    EXPECT_EQ(
        m_root->GetCharAsIntByPath(value, DataItem::RecordValue, DataItem::FieldValueSection, DataItem::fieldType, -1),
        0);
    EXPECT_EQ(value, 'C');

    std::string text = "old";
    EXPECT_EQ(
        m_root->GetStringByPath(text, DataItem::RecordValue, DataItem::FieldValueSection, DataItem::fieldName, -1), 0);
    EXPECT_EQ(text, "a");
    // Here a miss does change the output: the string is emptied, although GetIntByPath keeps the
    // old number.
    EXPECT_EQ(m_root->GetStringByPath(text, DataItem::RecordValue, DataItem::FieldValueSection, DataItem::SQL, -1), -1);
    EXPECT_EQ(text, "");

    // Starts out holding the root, so both the successful lookup and the failed one have to
    // replace what it holds. After the miss it holds null.
    CExtendDataRef holder(m_root);
    EXPECT_EQ(m_root->GetRefByPath(holder, DataItem::RecordValue, DataItem::FieldValueSection, -1), 0);
    EXPECT_EQ(holder.GetItem(), first);
    EXPECT_EQ(m_root->GetRefByPath(holder, DataItem::SQL, -1), -1);
    EXPECT_EQ(holder.GetItem(), nullptr);

    CExtendDataArray array;
    m_root->CollectByPath(array, DataItem::RecordValue, DataItem::FieldValueSection, DataItem::fieldName, -1);
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array[1]->AsText(), "b");
    array.clear();

    auto collection = MakeRef<CExtendDataCollection>();
    m_root->GetChildrenByPath(*collection, DataItem::RecordValue, DataItem::FieldValueSection, -1);
    EXPECT_EQ(collection->GetCount(), 2);
    // The collection still has its two items at this point. A count of 0 shows that the call
    // replaces the content, even when nothing matches.
    m_root->GetChildrenByPath(*collection, DataItem::SQL, -1);
    EXPECT_EQ(collection->GetCount(), 0);

    // Sections of the same id nested in each other (22004 in 22004) are collected level by level.
    CExtendDataSection *files = m_root->AddSection(DataItem::FileSection);
    files->AddSection(DataItem::FileSection)->SetString(DataItem::fileName, "x");
    files->AddSection(DataItem::FileSection);
    // Only the two inner sections match the two-step path. The outer one is a step on the way and
    // is not collected.
    m_root->CollectByPath(array, DataItem::FileSection, DataItem::FileSection, -1);
    EXPECT_EQ(array.size(), 2u);
}

// Copies a value between items and converts it to the target's dictionary type. The result codes
// follow the getters: "12abc" into an integer gives 1 and the value 12.
TEST_F(TypedAccessTest, AssignValueConvertsIntoTheDictionaryType)
{
    CExtendData *source = Item(kInt4Id, [](CExtendData *i) { i->SetIntValue(5); });
    CExtendData *text = m_root->AddEmptyItem(kStringId);
    EXPECT_EQ(text->AssignValue(source), 0);
    EXPECT_EQ(text->AsText(), "5");

    CExtendData *mixed = Item(kStringId, [](CExtendData *i) { i->SetTextValue("12abc"); });
    CExtendData *number = m_root->AddEmptyItem(kInt4Id);
    EXPECT_EQ(number->AssignValue(mixed), 1);
    EXPECT_EQ(number->AsInt(), 12);

    CExtendData *flag = m_root->AddEmptyItem(kBoolId);
    EXPECT_EQ(flag->AssignValue(source), 1);
    EXPECT_EQ(flag->GetBaseType(), BaseType::Bool);

    CExtendData *binary = Item(kBinaryId, [](CExtendData *i) { i->SetBinaryValue("ab", 2); });
    // A source that cannot be converted returns -1 and leaves the target's value alone, so the 12
    // from before is still there. A typed setter called directly would have cleared the value
    // before refusing.
    EXPECT_EQ(number->AssignValue(binary), -1);
    EXPECT_EQ(number->AsInt(), 12);

    auto object = MakeRef<Plain>();
    CExtendData *holder = Item(kBasePtrId, [&](CExtendData *i) { i->SetObjectValue(object); });
    CExtendData *runtime = m_root->AddEmptyItem(kRuntimeId);
    // A Runtime target takes over the source's type, here BasePtr, and refers to the same object.
    EXPECT_EQ(runtime->AssignValue(holder), 0);
    EXPECT_EQ(runtime->GetBaseType(), BaseType::BasePtr);
    EXPECT_EQ(runtime->GetReferencedObject(), object);
    // The three references are the local variable, the source item and the Runtime item, so the
    // assignment took a reference of its own.
    EXPECT_EQ(coretest::References(object), 3);

    CExtendData *copy = m_root->AddEmptyItem(kRuntimeId);
    EXPECT_EQ(copy->AssignValue(binary), 0);
    EXPECT_EQ(copy->GetBaseType(), BaseType::LongBinary);
    EXPECT_EQ(copy->GetValueLength(), 2);

    // A setter's refusal becomes the item's error text.
    CExtendData *real = Item(kReal8Id, [](CExtendData *i) { i->SetReal8Value(1); });
    auto unknown = MakeRef<CExtendDataSimple>();
    unknown->SetID(45000);
    EXPECT_EQ(unknown->AssignValue(real), -1);
    auto refused = MakeRef<CExtendDataSimple>();
    refused->SetID(kInt4Id);
    refused->SetID(kInt4Id);
    // A null source is reported as a failure with -1 and does not crash or throw.
    EXPECT_EQ(refused->AssignValue(nullptr), -1);
}

// Compares items across types. Numbers are compared by value whatever their types, and two texts
// are compared without regard to case.
TEST_F(TypedAccessTest, CompareRelatesValuesByType)
{
    auto make = [this](int id, const std::function<void(CExtendData *)> &set) { return Item(id, set); };
    CExtendData *int5 = make(kInt4Id, [](CExtendData *i) { i->SetIntValue(5); });
    CExtendData *real5 = make(kReal8Id, [](CExtendData *i) { i->SetReal8Value(5.0); });
    CExtendData *real6 = make(kReal8Id, [](CExtendData *i) { i->SetReal8Value(6.0); });
    CExtendData *abc = make(kStringId, [](CExtendData *i) { i->SetTextValue("abc"); });
    CExtendData *ABC = make(kStringId, [](CExtendData *i) { i->SetTextValue("ABC"); });
    CExtendData *abd = make(kStringId, [](CExtendData *i) { i->SetTextValue("abd"); });
    CExtendData *binary = make(kBinaryId, [](CExtendData *i) { i->SetBinaryValue("ab", 2); });
    // The byte -1 must sort below the boolean 1, which holds only if the byte is compared with its
    // sign; read as 255 it would be greater.
    CExtendData *byteA = make(kInt1Id, [](CExtendData *i) { i->SetInt1Value(-1); });
    CExtendData *byteB = make(kBoolId, [](CExtendData *i) { i->SetBoolValue(1); });
    CExtendData *real4 = make(kReal4Id, [](CExtendData *i) { i->SetReal4Value(4.5f); });
    CExtendData *text5 = make(kStringId, [](CExtendData *i) { i->SetTextValue("5"); });
    // Two empty items count as equal even with different types, but an empty item against one with
    // a value is not comparable, in either order.
    CExtendData *empty1 = m_root->AddEmptyItem(kInt4Id);
    CExtendData *empty2 = m_root->AddEmptyItem(kStringId);

    const struct
    {
        CExtendData *a;
        CExtendData *b;
        int relation;
    } cases[] = {
        {int5, real5, CExtendData::Equal},
        {real5, int5, CExtendData::Equal},
        {int5, real6, CExtendData::Less},
        {real6, int5, CExtendData::Greater},
        {abc, ABC, CExtendData::Equal},
        {abc, abd, CExtendData::Less},
        {int5, binary, CExtendData::NotComparable},
        {binary, int5, CExtendData::NotComparable},
        {byteA, byteB, CExtendData::Less},
        {int5, real4, CExtendData::Greater},
        {real4, byteB, CExtendData::Greater},
        {int5, text5, CExtendData::Equal},
        {abc, binary, -1},
        {empty1, empty2, CExtendData::Equal},
        {empty1, int5, CExtendData::NotComparable},
        {int5, empty1, CExtendData::NotComparable},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.a->Compare(c.b), c.relation) << c.a->AsText() << " vs " << c.b->AsText();
}

// ValueToText formats raw bytes for a given base type and leaves the string untouched when it
// cannot. The order of calls matters here, as each "nothing written" check relies on the "0.5"
// left by the call before.
TEST_F(TypedAccessTest, ValueToTextAndValueText)
{
    std::string text = "kept";
    // As raw bytes, 0xFF is shown as 255 for Int1, while an Int1 item holding -5 is shown by
    // GetText with its sign.
    const unsigned char byte = 0xFF;
    CExtendData::ValueToText(text, BaseType::Int1, &byte, 1);
    EXPECT_EQ(text, "255");
    CExtendData::ValueToText(text, BaseType::Bool, &byte, 1);
    EXPECT_EQ(text, "255");
    const std::int32_t number = -8;
    CExtendData::ValueToText(text, BaseType::Int4, &number, 4);
    EXPECT_EQ(text, "-8");
    const float real = 0.5f;
    CExtendData::ValueToText(text, BaseType::Real4, &real, 4);
    EXPECT_EQ(text, "0.5");
    CExtendData::ValueToText(text, BaseType::Int4, &number, 2); // does not fit: nothing written
    EXPECT_EQ(text, "0.5");
    CExtendData::ValueToText(text, BaseType::LongBinary, "ab", 2); // outside 2 to 8: nothing written
    EXPECT_EQ(text, "0.5");
    CExtendData::ValueToText(text, BaseType::String, "ab", 2);
    EXPECT_EQ(text, "ab");
    // A null pointer with type String empties the string, unlike the two skipped calls above,
    // which keep it.
    CExtendData::ValueToText(text, BaseType::String, nullptr, 2);
    EXPECT_EQ(text, "");

    // A section has no value of its own, so its name from the dictionary is given instead.
    m_root->GetValueText(text);
    EXPECT_EQ(text, "System.RootSection");
    CExtendData *item = m_root->AddReal8Item(kReal8Id, 0.25);
    item->GetValueText(text);
    EXPECT_EQ(text, "0.25");
}

} // namespace
