// Recordset streams written by hand in hex: the field list block, records with null and empty values,
// the byte the framework's writer puts after each record, bad lengths and separators; field descriptions,
// their display texts and the field lists the writer makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/DataProvider.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/MemoryDataReceiver.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/FieldInfo.h"
#include "BaseLib/HttpClient/Record3.h"
#include "tests/support/FakeShowSwitch.h"

namespace
{
// Feeds recordset streams written as hex to the reader and compares fields, values, lengths and
// error texts, then checks that the writer gives bytes the reader takes back. FromHex makes the
// bytes, Stream puts a data provider over them, and Value reads one field of a record. A stream is
// the field list block followed by records, each opened by F5, with FE as the end mark. The field
// tests cover definitions, lookup by name and display texts. The data item dictionary is
// process-wide and is set up again before each test.
class RecordSetStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }
};

class FieldInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }
};

// Spaces are dropped first, so they may group the digits freely: "F5 01" gives the bytes F5 and
// 01. Digits are then taken in pairs, and an odd last digit is ignored.
std::vector<unsigned char> FromHex(const std::string &hex)
{
    std::vector<unsigned char> bytes;
    std::string digits;
    for (char c : hex)
    {
        if (c != ' ')
            digits += c;
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Two fields: ID of type 'N' and NAME of type 'C', each a FieldProperty section (23009) holding
// fieldName (3010, String) and fieldType (3011, Char).
const std::string kFieldList = "E7030000 03000000 3E000000"
                               "E1590000 3C 15000000"
                               "  C20B0000 07 02000000 4944"
                               "  C30B0000 02 01000000 4E"
                               "E1590000 3C 17000000"
                               "  C20B0000 07 04000000 4E414D45"
                               "  C30B0000 02 01000000 43";

// ID "7" with a null NAME, then ID and NAME both empty.
const std::string kTwoRecords = "F5 01000000 37 FFFFFFFF"
                                "F5 00000000 00000000";

// Keeps the bytes beside the provider that is given their address, so both live equally long. The
// constructor also resets the provider, so it is ready to be read.
struct Stream
{
    explicit Stream(const std::string &hex) : bytes(FromHex(hex))
    {
        provider.SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        provider.Reset();
    }
    std::vector<unsigned char> bytes;
    CMemoryDataProvider provider;
};

// Reads one value and checks that the call succeeds. A null and an empty text both come back as
// "", so tests that must tell them apart pass a length: -1 for null, 0 for empty.
std::string Value(CRecord3 *record, int number, std::int32_t *length = nullptr)
{
    std::string text;
    EXPECT_EQ(record->GetFieldValue(number, text, length), 0);
    return text;
}

TEST_F(RecordSetStreamTest, ReadsFieldListAndRecordsWithNullAndEmptyValues)
{
    // Numbers in the stream are little-endian, and each length counts only what follows it. The ID
    // section has 11 bytes of name item and 10 of type item, 21 or hex 15. With their 9-byte heads
    // the two sections take 30 and 32 bytes, which is the 62 or hex 3E in the block's 12-byte
    // header.
    Stream stream(kFieldList + kTwoRecords + "FE");
    auto set = MakeRef<CRecordSet3>();
    ASSERT_EQ(set->Read(stream.provider), 0) << set->GetErrorMessage();
    ASSERT_EQ(set->GetFieldCount(), 2);
    EXPECT_EQ(set->GetFieldInfo(0)->GetType(), 'N');
    EXPECT_EQ(set->GetFieldInfo(1)->GetType(), 'C');
    // The field sections contain only a name and a type, so the length of -1 and the nullable flag
    // of 1 are defaults.
    EXPECT_EQ(set->GetFieldInfo(1)->GetLength(), -1);
    EXPECT_EQ(set->GetFieldInfo(1)->GetNullable(), 1);
    ASSERT_EQ(set->GetRecordCount(), 2);

    std::int32_t length = 5;
    EXPECT_EQ(Value(set->GetRecord(0), 0, &length), "7");
    EXPECT_EQ(length, 1);
    EXPECT_EQ(Value(set->GetRecord(0), 1, &length), "");
    EXPECT_EQ(length, -1);
    // An empty number reads as 0, an empty text stays empty.
    EXPECT_EQ(Value(set->GetRecord(1), 0, &length), "0");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(Value(set->GetRecord(1), 1, &length), "");
    EXPECT_EQ(length, 0);
}

TEST_F(RecordSetStreamTest, NullNumberReadsAsEmptyText)
{
    // FFFFFFFF is the length -1, a null number. It reads as "" and not as the "0" that an empty
    // number gives.
    Stream stream(kFieldList + "F5 FFFFFFFF 00000000 FE");
    auto set = MakeRef<CRecordSet3>();
    ASSERT_EQ(set->Read(stream.provider), 0);
    std::int32_t length = 0;
    EXPECT_EQ(Value(set->GetRecord(0), 0, &length), "");
    EXPECT_EQ(length, -1);
}

TEST_F(RecordSetStreamTest, AcceptsTheByteTheFrameworkWriterPutsAfterEachRecord)
{
    // One FF after each record is skipped before the next F5 or FE is looked for.
    Stream stream(kFieldList + "F5 01000000 37 FFFFFFFF FF F5 00000000 00000000 FF FE");
    auto set = MakeRef<CRecordSet3>();
    ASSERT_EQ(set->Read(stream.provider), 0) << set->GetErrorMessage();
    EXPECT_EQ(set->GetRecordCount(), 2);
}

TEST_F(RecordSetStreamTest, RefusesOtherSeparators)
{
    // An FF is accepted only once and only after a record: before the first record, or a second
    // time, it is an error, as is 00. The message shows the byte as a signed number, so FF appears
    // as -1. Records completed before the bad byte are kept.
    const struct
    {
        const char *records;
        const char *message;
        int kept;
    } cases[] = {
        {"FF F5 00000000 00000000 FE", "记录之间存在不正确的分隔符（-1）", 0},
        {"F5 01000000 37 FFFFFFFF FF FF FE", "记录之间存在不正确的分隔符（-1）", 1},
        {"F5 01000000 37 FFFFFFFF 00 FE", "记录之间存在不正确的分隔符（0）", 1},
    };
    for (const auto &c : cases)
    {
        Stream stream(kFieldList + c.records);
        auto set = MakeRef<CRecordSet3>();
        EXPECT_EQ(set->Read(stream.provider), -1) << c.records;
        EXPECT_EQ(set->GetErrorMessage(), c.message) << c.records;
        EXPECT_EQ(set->GetRecordCount(), c.kept) << c.records;
    }
}

TEST_F(RecordSetStreamTest, BadValuesFailTheRecordAndKeepEarlierRecords)
{
    // The second record fails in four ways: a length of -2, below the -1 that means null; only two
    // of the four length bytes; five bytes announced but two present; and F0FFFF7F, which is
    // 2147483632, with a single byte behind it. The first record remains in each case, and the
    // broken one is not added.
    const struct
    {
        const char *records;
        const char *message;
    } cases[] = {
        {"F5 01000000 37 FFFFFFFF F5 FEFFFFFF", "读取字段 ID 的数值错误：字段值长度（-2）错误"},
        {"F5 01000000 37 FFFFFFFF F5 0100", "读取字段 ID 的数值错误：读取字段值长度错误"},
        {"F5 01000000 37 FFFFFFFF F5 05000000 4142", "读取字段 ID 的数值错误：读取字段值的内容错误"},
        // A length the stream does not back sizes nothing.
        {"F5 01000000 37 FFFFFFFF F5 F0FFFF7F 41", "读取字段 ID 的数值错误：分配存储字段值的内存（2147483632）错误"},
    };
    for (const auto &c : cases)
    {
        Stream stream(kFieldList + c.records);
        auto set = MakeRef<CRecordSet3>();
        EXPECT_EQ(set->Read(stream.provider), -1) << c.records;
        EXPECT_EQ(set->GetErrorMessage(), c.message) << c.records;
        EXPECT_EQ(set->GetRecordCount(), 1) << c.records;
    }
}

TEST_F(RecordSetStreamTest, StreamWithoutEndMarkEndsWithoutError)
{
    Stream stream(kFieldList + kTwoRecords);
    auto set = MakeRef<CRecordSet3>();
    // Running out of data where a record could begin counts as the end, so a result of 0 does not
    // prove that the end mark was there.
    EXPECT_EQ(set->Read(stream.provider), 0);
    EXPECT_EQ(set->GetRecordCount(), 2);
}

TEST_F(RecordSetStreamTest, FieldListFailures)
{
    // The blocks fail at different depths: a body with only a type item, an empty body, a first
    // number of 1000 where the good block has 999, a field section without a name item, and a
    // header cut after 6 of its 12 bytes.
    const struct
    {
        std::string hex;
        const char *message;
    } cases[] = {
        // A body with another child but no FieldProperty.
        {"E7030000 03000000 0A000000 C30B0000 02 01000000 43", "不存在字段信息"},
        {"E7030000 03000000 00000000", "不存在字段信息"},
        // Something that is no reply block carries no fields either.
        {"E8030000 03000000 00000000", "不存在字段信息"},
        // A field without a name.
        {"E7030000 03000000 13000000 E1590000 3C 0A000000 C30B0000 02 01000000 43", "创建字段属性有错误：没有字段名称"},
        {"E7030000 0300", "读取版本信息错误：实际接收到的数据（6）比需要的数据（12）少"},
    };
    for (const auto &c : cases)
    {
        Stream stream(c.hex);
        auto set = MakeRef<CRecordSet3>();
        EXPECT_EQ(set->Read(stream.provider), -1) << c.hex;
        EXPECT_EQ(set->GetErrorCode(), -1) << c.hex;
        EXPECT_EQ(set->GetErrorMessage(), c.message) << c.hex;
    }
}

TEST_F(RecordSetStreamTest, WriterGivesTheBytesTheReaderTakes)
{
    Stream stream(kFieldList + kTwoRecords + "FE");
    auto set = MakeRef<CRecordSet3>();
    ASSERT_EQ(set->Read(stream.provider), 0);

    CMemoryDataReceiver receiver;
    ASSERT_EQ(set->GetFieldInfoList()->Write(receiver), 0);
    // The list is written back byte for byte, so the default length and nullable flag are not
    // added as items.
    EXPECT_EQ(receiver.GetBytes(), FromHex(kFieldList));
    for (int i = 0; i < set->GetRecordCount(); ++i)
        ASSERT_EQ(set->GetRecord(i)->WriteTo(receiver), 0);
    // WriteTo closes a record with FF but does not end the stream; whoever writes the records adds
    // the end mark after the last one.
    const unsigned char end = recordstream::kEndMark;
    receiver.Write(&end, 1);
    // Compared with the stream that was read, the output has one more FF after each record, which
    // the reader accepts.
    EXPECT_EQ(receiver.GetBytes(), FromHex(kFieldList + "F5 01000000 37 FFFFFFFF FF F5 00000000 00000000 FF FE"));

    CMemoryDataProvider again;
    again.SetData(receiver.GetBuffer(), static_cast<std::uint32_t>(receiver.GetByteCount()));
    again.Reset();
    auto copy = MakeRef<CRecordSet3>();
    ASSERT_EQ(copy->Read(again), 0) << copy->GetErrorMessage();
    ASSERT_EQ(copy->GetRecordCount(), 2);
    EXPECT_EQ(copy->GetFieldInfo(0)->GetFieldName(), "ID");
    EXPECT_EQ(Value(copy->GetRecord(0), 0), "7");
}

TEST_F(FieldInfoTest, DefinitionItemsAndDefaults)
{
    auto definition = MakeRef<CExtendDataSection>();
    definition->SetID(DataItem::FieldProperty);
    // The name is the one item tested here that a definition cannot lack: without it, creation
    // throws.
    EXPECT_THROW(AdoptRef(CFieldInfo::CreateFromDefinition(definition.Get(), nullptr)), CThrow);
    definition->AddStringItem(DataItem::fieldName, "CODE");
    auto plain = AdoptRef(CFieldInfo::CreateFromDefinition(definition.Get(), nullptr));
    EXPECT_EQ(plain->GetType(), 'C');
    EXPECT_EQ(plain->GetLength(), -1);
    EXPECT_EQ(plain->GetNullable(), 1);
    EXPECT_EQ(plain->GetParameterKind(), 0);
    EXPECT_EQ(plain->HasDisplayMapping(), 0);

    // The character '2' as parameter type becomes parameter kind 1; without the item the kind is
    // 0.
    definition->AddCharItem(DataItem::parameterType, '2');
    definition->AddInt4Item(DataItem::fieldLen, 12);
    definition->AddStringItem(DataItem::externalName, "代码");
    // The section is still empty, yet its presence alone makes the field count as having a display
    // mapping.
    definition->AddSection(DataItem::ShowSwitchSection);
    auto full = AdoptRef(CFieldInfo::CreateFromDefinition(definition.Get(), nullptr));
    EXPECT_EQ(full->GetParameterKind(), 1);
    EXPECT_EQ(full->GetLength(), 12);
    EXPECT_EQ(full->GetExternalName(), "代码");
    EXPECT_EQ(full->HasDisplayMapping(), 1);
}

TEST_F(FieldInfoTest, FindFieldDropsTheQualifier)
{
    Stream stream(kFieldList);
    CFieldInfoList list;
    list.Read(stream.provider);
    ASSERT_EQ(list.GetFieldCount(), 2);
    // Only the part after the last dot is compared, and case is ignored, so "A.B.name" finds NAME.
    EXPECT_EQ(list.FindField("A.B.name"), list.GetFieldInfo(1));
    EXPECT_EQ(list.FindField("ID"), list.GetFieldInfo(0));
    // Nothing is left after the dot, and an empty name matches neither field.
    EXPECT_EQ(list.FindField("NAME."), nullptr);
    EXPECT_EQ(list.GetFieldInfo(2), nullptr);
    EXPECT_EQ(list.GetFieldInfo(-1), nullptr);
}

TEST_F(FieldInfoTest, DisplayTextComesFromTheBuiltInOrAnInstalledShowSwitch)
{
    auto definition = MakeRef<CExtendDataSection>();
    definition->SetID(DataItem::FieldProperty);
    definition->AddStringItem(DataItem::fieldName, "STATE");
    // Made before the mapping is added to the definition, so this field leaves texts as they are.
    auto plain = AdoptRef(CFieldInfo::CreateFromDefinition(definition.Get(), nullptr));
    // The outer section holds the mapping and the inner ones, which have the same id, one pair
    // each: the stored value and the text shown for it.
    CExtendDataSection *mapping = definition->AddSection(DataItem::ShowSwitchSection);
    for (const auto &[stored, display] : {std::pair{"1", "在架"}, std::pair{"2", "借出"}})
    {
        CExtendDataSection *pair = mapping->AddSection(DataItem::ShowSwitchSection);
        pair->AddStringItem(DataItem::oldValue, stored);
        pair->AddStringItem(DataItem::newValue, display);
    }
    auto mapped = AdoptRef(CFieldInfo::CreateFromDefinition(definition.Get(), nullptr));

    std::string text = "1、2";
    EXPECT_EQ(plain->ToDisplayText(text), 0);
    EXPECT_EQ(text, "1、2");
    // The built-in show switch, for one text or for the cells of a column.
    EXPECT_EQ(mapped->ToDisplayText(text), 0);
    EXPECT_EQ(text, "在架、借出");
    std::vector<std::string> cells{"1", "2、1", ""};
    EXPECT_EQ(mapped->ToDisplayTexts(cells), 0);
    EXPECT_EQ(cells, (std::vector<std::string>{"在架", "借出、在架", ""}));

    auto another = AdoptRef(CFieldInfo::CreateFromDefinition(definition.Get(), nullptr));
    // The factory is installed after the field was made and still takes effect, so the field picks
    // its show switch when it first needs one, not at creation.
    SetShowSwitchFactory(&testsupport::PairShowSwitch::Create);
    text = "1、2";
    EXPECT_EQ(another->ToDisplayText(text), 0);
    EXPECT_EQ(text, "在架、借出");
    EXPECT_EQ(testsupport::PairShowSwitch::s_separators, "、|、");
    text = "3";
    // A failure of the installed show switch comes back as -1, and its message is readable from
    // the field.
    EXPECT_EQ(another->ToDisplayText(text), -1);
    EXPECT_EQ(another->GetErrorMessage(), "不认识的值：3");
    // The factory is shared by the whole process, so the built-in one is put back for later tests.
    // The checks above are EXPECTs, so this line runs even when one of them fails.
    SetShowSwitchFactory(nullptr);
}

// An empty name is not a missing one: the list writes the name item even when it is empty, so the
// reader finds it and does not throw. Order and types survive the round trip too.
TEST_F(FieldInfoTest, WhatTheListWritesReadsBackEvenAnEmptyName)
{
    CFieldInfoList written;
    for (const auto &[name, type] : {std::pair{"", 'C'}, std::pair{"ID", 'N'}})
    {
        auto field = MakeRef<CFieldInfo>();
        field->SetFieldName(name);
        field->SetType(type);
        written.Add(field.Get());
    }
    CMemoryDataReceiver receiver;
    ASSERT_EQ(written.Write(receiver), 0);
    CMemoryDataProvider provider;
    provider.SetData(receiver.GetBuffer(), static_cast<std::uint32_t>(receiver.GetByteCount()));
    provider.Reset();
    CFieldInfoList read;
    ASSERT_NO_THROW(read.Read(provider));
    ASSERT_EQ(read.GetFieldCount(), 2);
    EXPECT_EQ(read.GetFieldInfo(0)->GetFieldName(), "");
    EXPECT_EQ(read.GetFieldInfo(0)->GetType(), 'C');
    EXPECT_EQ(read.GetFieldInfo(1)->GetFieldName(), "ID");
    EXPECT_EQ(read.GetFieldInfo(1)->GetType(), 'N');
}
} // namespace
