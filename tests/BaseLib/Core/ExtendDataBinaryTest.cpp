/*
 * Pins down the binary form of extended data: its exact bytes, the input both readers refuse, and
 * the section copies, files and database fields built on it. Most tests assemble a block by hand
 * or serialize m_root, then pass it to ReadBoth or FailBoth, which run the same bytes through the
 * memory reader and the provider reader. The dictionary, the item limit and the field channel are
 * shared state, so the fixture or the test itself sets and restores them. The database test passes
 * its bytes from writer to reader through g_field.
 */
#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/DataProvider.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataLimits.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/MemoryDataReceiver.h"
#include "BaseLib/Core/Throw.h"
#include "tests/BaseLib/Core/ExtendDataTrees.h"
#include "tests/BaseLib/Core/TrackedObject.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using coretest::ByteBlock;
using coretest::Describe;
using coretest::DescribeArray;
using coretest::DescribeChildren;
using coretest::Header;
using coretest::Record;
using Bytes = std::vector<unsigned char>;

// Gives the four value bytes of an Int4, ready to be placed in a Record.
Bytes Int(std::int32_t value)
{
    return ByteBlock().I(value).Bytes();
}

// The text of the CThrow the call raises; empty when it raises none.
std::string Failure(const std::function<void()> &call)
{
    // Only CThrow is turned into text; an exception of another type escapes and fails the test.
    try
    {
        call();
    }
    catch (const CThrow &failure)
    {
        return failure.GetErrorText();
    }
    return std::string();
}

class ExtendDataBinaryTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
        RegisterAllClasses();
        m_root = MakeRef<CExtendDataSection>();
        m_root->SetID(DataItem::RootSection);
    }
    void TearDown() override
    {
        m_items.clear();
        // The limit outlives a test, and some tests lower it to 16 or 100, so it is put back here
        // even when an assertion ended the test early.
        extenddata::SetItemLimit(extenddata::kDefaultItemLimit);
        IsolatedTest::TearDown();
    }

    // Reads a block from memory and, the same bytes, through a provider; both must agree.
    std::string ReadBoth(const Bytes &bytes)
    {
        m_items.clear();
        // m_items keeps the result of the memory read, so a test can call ReadBoth and then
        // examine the items themselves.
        ParseVersioned(bytes.data(), bytes.size(), m_items);
        const std::string fromMemory = DescribeArray(m_items);
        CExtendDataArray streamed;
        CMemoryDataProvider provider;
        provider.SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        provider.Reset();
        ParseFromProvider(provider, streamed);
        EXPECT_EQ(DescribeArray(streamed), fromMemory);
        streamed.clear();
        return fromMemory;
    }

    // The failure texts of reading from memory and from a provider.
    std::pair<std::string, std::string> FailBoth(const Bytes &bytes)
    {
        CExtendDataArray items;
        const std::string memory = Failure([&] { ParseVersioned(bytes.data(), bytes.size(), items); });
        // A failed read can leave the items completed before the error in the array, so it is
        // emptied before the second reader uses it.
        items.clear();
        CMemoryDataProvider provider;
        provider.SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        provider.Reset();
        const std::string stream = Failure([&] { ParseFromProvider(provider, items); });
        items.clear();
        // An empty text on either side means that this reader accepted the bytes.
        return {memory, stream};
    }

    RefPtr<CExtendDataSection> m_root;
    CExtendDataArray m_items;
};

// The 25 bytes are a header of 12 (999, 3 and the length 13) and one record of 13: four for the
// id, one for the type, four for the value length and four for the value.
TEST_F(ExtendDataBinaryTest, OneInt4ChildIsTwentyFiveBytes)
{
    m_root->AddInt4Item(DataItem::int4Data, 5);
    const Bytes expected = ByteBlock().I(999).I(3).I(13).I(102).B(4).I(4).I(5).Bytes();
    EXPECT_EQ(SerializeChildren(m_root), expected);
    // CalcSize counts the child records without the 12 header bytes.
    EXPECT_EQ(m_root->CalcSize(), 13);

    EXPECT_EQ(ReadBoth(expected), "102:4[05000000]");
}

TEST_F(ExtendDataBinaryTest, EmptySectionSavesTwelveBytes)
{
    const std::string path = WorkPath("empty.dat");
    ASSERT_EQ(m_root->SaveToFile(path), 0);
    // The length 12 is given explicitly because the text holds zero bytes and would otherwise end
    // at the first one. The first four bytes are 999 with the low byte first, 0x03E7.
    EXPECT_EQ(testsupport::ReadFileBytes(path), std::string("\xE7\x03\0\0\x03\0\0\0\0\0\0\0", 12));
    LoadFromFile(path, m_items);
    EXPECT_TRUE(m_items.empty());
}

// Each bool record takes 9 + 1 = 10 bytes, so the inner section's value is 20 long. Its own head
// adds 9, which gives the 29 in the header.
TEST_F(ExtendDataBinaryTest, SectionLengthCoversItsChildRecords)
{
    CExtendDataSection *inner = m_root->AddSection(DataItem::FieldValueSection);
    inner->AddBoolItem(DataItem::boolData, 1);
    inner->AddBoolItem(DataItem::boolData, 0);
    EXPECT_EQ(m_root->CalcSize(), 29);
    EXPECT_EQ(inner->GetValueLength(), 20);
    const Bytes bytes = SerializeChildren(m_root);
    const Bytes expected = ByteBlock()
                               .Append(Header(29))
                               .I(DataItem::FieldValueSection)
                               .B(60)
                               .I(20)
                               .Append(Record(106, 8, {1}).Bytes())
                               .Append(Record(106, 8, {0}).Bytes())
                               .Bytes();
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(ReadBoth(bytes), "23002:60{106:8[01],106:8[00]}");
}

TEST_F(ExtendDataBinaryTest, TheFirstTwelveBytesTellTheForm)
{
    // Fewer than twelve bytes are the old form: id 105 (a text), length 3, "abc".
    const Bytes old = ByteBlock().I(105).I(3).Text("abc").Bytes();
    ASSERT_EQ(old.size(), 11u);
    // The old form has no type byte, yet the item comes back with type 7, so the type has to come
    // from the id.
    EXPECT_EQ(ReadBoth(old), "105:7[616263]");

    EXPECT_EQ(FailBoth(ByteBlock().I(999).I(4).I(0).Bytes()),
              std::make_pair(std::string("不认识的扩展数据版本号 4 "), std::string("不认识的扩展数据版本号 4 ")));

    // The tag alone carries nothing.
    const Bytes tag = ByteBlock().I(122).I(105).I(112).Bytes();
    EXPECT_EQ(ReadBoth(tag), "");
}

TEST_F(ExtendDataBinaryTest, ZipFormCarriesTheCompressedBlock)
{
    const std::string repeated(5000, 'x');
    m_root->AddStringItem(DataItem::stringData, repeated.data(), 5000);
    m_root->AddSection(DataItem::RollbackData)->AddInt4Item(DataItem::int4Data, -7);
    CExtendDataArray children;
    // SerializeCompressed takes an array of items rather than a section, so the children are
    // collected first.
    m_root->CollectAllChildren(children);
    const Bytes zipped = SerializeCompressed(children);
    children.clear();
    ASSERT_GT(zipped.size(), 20u);
    EXPECT_LT(zipped.size(), 200u);
    EXPECT_EQ(Bytes(zipped.begin(), zipped.begin() + 12), ByteBlock().I(122).I(105).I(112).Bytes());
    EXPECT_EQ(ReadBoth(zipped), DescribeChildren(m_root));

    // Bytes after the tag that are no payload are an error, not an empty result.
    Bytes damaged = zipped;
    // Byte 30 lies behind the 12 tag bytes, so the tag is still recognized and the error has to
    // come from the payload.
    damaged[30] ^= 0x55;
    const auto failures = FailBoth(damaged);
    EXPECT_FALSE(failures.first.empty());
    EXPECT_FALSE(failures.second.empty());
    const Bytes shortTail = ByteBlock().I(122).I(105).I(112).I(5).Bytes();
    EXPECT_EQ(FailBoth(shortTail).first, "压缩的扩展数据已损坏");
    // A claimed size beyond the item limit is refused before anything is inflated.
    extenddata::SetItemLimit(100);
    // The records alone take 5031 bytes, 9 + 5000 for the text and 9 + 13 for the section, far
    // above the limit of 100.
    EXPECT_NE(FailBoth(zipped).first.find("超过了允许的最大长度"), std::string::npos);
}

TEST_F(ExtendDataBinaryTest, LengthsThatDoNotFitTheTypeAreRefused)
{
    // The header length is right, 9 + 2 = 11, so the refusal can only come from an Int4 that is
    // two bytes long. Both readers use the same message, even though its wording speaks of a
    // provider.
    const Bytes bytes = ByteBlock().Append(Header(11)).Append(Record(102, 4, {1, 2}).Bytes()).Bytes();
    const std::string expected = "通过数据提供者解析扩展数据时，数据中有数据长度错误：Int4 长度不应为 2";
    EXPECT_EQ(FailBoth(bytes), std::make_pair(expected, expected));
}

TEST_F(ExtendDataBinaryTest, ObjectReferencesCannotBeRead)
{
    const Bytes bytes = ByteBlock().Append(Header(13)).Append(Record(109, 70, Int(1)).Bytes()).Bytes();
    const auto failures = FailBoth(bytes);
    EXPECT_EQ(failures.first, "通过内存区域解析扩展数据时，出现不能解析的基本数据类型：BasePtr");
    EXPECT_EQ(failures.second, "通过数据提供者解析扩展数据时，出现不能解析的基本数据类型：BasePtr");

    // Copies therefore refuse items that hold objects, and a failed assignment changes nothing.
    m_root->AddInt4Item(DataItem::int4Data, 1);
    auto source = MakeRef<CExtendDataSection>();
    source->SetID(DataItem::RootSection);
    source->AddObjectItem(DataItem::fieldValue, m_root);
    // Assign reports the refusal through its result and the target's error message, while Clone
    // below raises a CThrow for the same source.
    EXPECT_EQ(m_root->Assign(source), -1);
    EXPECT_FALSE(m_root->GetErrorMessage().empty());
    EXPECT_EQ(DescribeChildren(m_root), "102:4[01000000]");
    EXPECT_FALSE(Failure([&] { source->Clone(); }).empty());
}

TEST_F(ExtendDataBinaryTest, ValuesComeBackExactly)
{
    // The text holds a zero byte and bytes above 127, so it shows that values are kept by length
    // and not cut at a terminator.
    const std::string text("a\0\xB0\xA1z", 5);
    m_root->AddStringItem(DataItem::stringData, text.data(), 5);
    const Bytes bytes = SerializeChildren(m_root);
    // The returned description is not needed here; the call serves to fill m_items.
    ReadBoth(bytes);
    ASSERT_EQ(m_items.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(m_items[0]->GetValueData()), 5), text);

    // An XML record of one byte reads back empty.
    const Bytes xml = ByteBlock().Append(Header(10)).Append(Record(108, 81, {'<'}).Bytes()).Bytes();
    EXPECT_EQ(ReadBoth(xml), "108:81[]");
}

// The record claims type 7, but the message speaks of Unknown: the id decides the type, and 45000
// has no entry in the dictionary.
TEST_F(ExtendDataBinaryTest, UnregisteredIdsDoNotSurvive)
{
    const Bytes bytes = ByteBlock().Append(Header(11)).Append(Record(45000, 7, {'a', 'b'}).Bytes()).Bytes();
    const std::string expected = "不能为 Unknown 类型的简单扩展数据设置字符串型数据";
    EXPECT_EQ(FailBoth(bytes), std::make_pair(expected, expected));
}

// Each row breaks one of the length rules, and both readers must raise an error; the wording is
// left open. In "value past the records", for example, the header covers 13 bytes, 9 of head and 4
// of value, while the record claims a value of 50. In "old form id cut", two bytes remain after
// the first record, too few for a four-byte id.
TEST_F(ExtendDataBinaryTest, LengthsMustStayInsideTheData)
{
    const struct
    {
        const char *name;
        Bytes bytes;
    } cases[] = {
        {"header longer than the data", ByteBlock().Append(Header(100)).Append(Record(102, 4, Int(1)).Bytes()).Bytes()},
        {"negative header length", ByteBlock().Append(Header(-5)).Bytes()},
        {"record head cut", ByteBlock().Append(Header(5)).I(102).B(4).Bytes()},
        {"value past the records", ByteBlock().Append(Header(13)).I(105).B(7).I(50).I(0).Bytes()},
        {"negative value length", ByteBlock().Append(Header(13)).I(105).B(7).I(-1).I(0).Bytes()},
        {"child past its section",
         ByteBlock().Append(Header(23)).I(23002).B(60).I(5).Append(Record(102, 4, Int(1)).Bytes()).Bytes()},
        {"old form value past the end", ByteBlock().I(105).I(1000).Text("abc").Bytes()},
        {"old form section past the end", ByteBlock().I(23002).I(1000).I(105).Bytes()},
        {"old form id cut", ByteBlock().I(105).I(1).Text("a").B(1).B(2).Bytes()},
    };
    for (const auto &entry : cases)
    {
        const auto failures = FailBoth(entry.bytes);
        EXPECT_FALSE(failures.first.empty()) << entry.name;
        EXPECT_FALSE(failures.second.empty()) << entry.name;
    }
}

TEST_F(ExtendDataBinaryTest, ItemsLargerThanTheLimitAreRefused)
{
    extenddata::SetItemLimit(16);
    const Bytes fits = ByteBlock().Append(Header(25)).Append(Record(105, 7, Bytes(16, 'a')).Bytes()).Bytes();
    // Sixteen value bytes are described by 32 hex digits. An item exactly as long as the limit is
    // accepted, and the next block exceeds it by one byte.
    EXPECT_EQ(ReadBoth(fits).size(), std::string("105:7[]").size() + 32);
    const Bytes tooLarge = ByteBlock().Append(Header(26)).Append(Record(105, 7, Bytes(17, 'a')).Bytes()).Bytes();
    const auto failures = FailBoth(tooLarge);
    EXPECT_EQ(failures.first, "解析扩展数据时，数据项的长度（17）超过了允许的最大长度（16）");
    EXPECT_EQ(failures.second, failures.first);
}

TEST_F(ExtendDataBinaryTest, StreamsNeverAllocateWhatTheyDoNotCarry)
{
    // A record that claims 200 MB inside a block that claims as much, followed by 3 bytes.
    const Bytes bytes = ByteBlock().Append(Header(200000009)).I(105).B(7).I(200000000).Text("abc").Bytes();
    CMemoryDataProvider provider;
    provider.SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    provider.Reset();
    // The expected text is the one for a failed fetch of the value, so the read ends where the
    // three available bytes run out.
    EXPECT_EQ(Failure([&] { ParseFromProvider(provider, m_items); }),
              "通过数据提供者解析扩展数据时，提取扩展数据内容时发生错误：");
}

TEST_F(ExtendDataBinaryTest, NestingIsBoundedByTheDepthLimit)
{
    // Builds from the inside out: each round wraps the bytes so far in a new section head of 9
    // bytes, so the length is known when it is written. Two levels give 18 bytes, an outer section
    // of length 9 around an empty one.
    auto nested = [](int levels) {
        Bytes inner;
        for (int i = 0; i < levels; ++i)
            inner = ByteBlock().I(23002).B(60).I(static_cast<std::int32_t>(inner.size())).Append(inner).Bytes();
        return ByteBlock().Append(Header(static_cast<std::int32_t>(inner.size()))).Append(inner).Bytes();
    };
    EXPECT_NO_THROW(ReadBoth(nested(extenddata::kMaxNestingDepth)));
    const auto failures = FailBoth(nested(extenddata::kMaxNestingDepth + 1));
    EXPECT_EQ(failures.first, "解析扩展数据时，数据段的嵌套层次超过了 256 层");
    EXPECT_EQ(failures.second, failures.first);

    // The writer refuses a tree it could not read back.
    CExtendData *section = m_root;
    // Both ends of the loop count, so it makes 258 nested sections with a limit of 256.
    for (int i = 0; i <= extenddata::kMaxNestingDepth + 1; ++i)
        section = section->AddSection(DataItem::FieldValueSection);
    EXPECT_FALSE(Failure([&] { SerializeChildren(m_root); }).empty());
}

TEST_F(ExtendDataBinaryTest, AnErrorInsideASectionIsPassedOn)
{
    // A section whose second child is refused: the reader fails instead of keeping half a section.
    const Bytes inner = ByteBlock().Append(Record(102, 4, Int(1)).Bytes()).Append(Record(102, 4, {1}).Bytes()).Bytes();
    // The 22 added to the inner length are the first record (13) and the section's head (9). The
    // inner part is 13 + 10 = 23 bytes long, so the header says 45.
    const Bytes bytes = ByteBlock()
                            .Append(Header(static_cast<std::int32_t>(inner.size() + 22)))
                            .Append(Record(102, 4, Int(9)).Bytes())
                            .I(23002)
                            .B(60)
                            .I(static_cast<std::int32_t>(inner.size()))
                            .Append(inner)
                            .Bytes();
    CExtendDataArray items;
    EXPECT_FALSE(Failure([&] { ParseVersioned(bytes.data(), bytes.size(), items); }).empty());
    // What was complete before the error stays for the caller to release.
    EXPECT_EQ(DescribeArray(items), "102:4[09000000]");
    items.clear();
}

// Items at the top of a block have no parent, because the array they are read into is no section.
// Only items inside a section point to it, and only in the current form, so code that walks upward
// cannot rely on this for old data.
TEST_F(ExtendDataBinaryTest, ReadersLinkParentsAsTheFormsDo)
{
    CExtendDataSection *inner = m_root->AddSection(DataItem::FieldValueSection);
    inner->AddInt4Item(DataItem::int4Data, 3);
    ReadBoth(SerializeChildren(m_root));
    ASSERT_EQ(m_items.size(), 1u);
    EXPECT_EQ(m_items[0]->GetParent(), nullptr);
    auto child = AdoptRef(m_items[0]->GetChildAt(0));
    EXPECT_EQ(child->GetParent(), m_items[0]);

    // The old form links no parents.
    const Bytes old = coretest::OldForm(m_root);
    CExtendDataArray items;
    ParseVersioned(old.data(), old.size(), items);
    ASSERT_EQ(items.size(), 1u);
    child = AdoptRef(items[0]->GetChildAt(0));
    EXPECT_EQ(child->GetParent(), nullptr);
    items.clear();
}

// The record of type 99 leaves no item, but its three value bytes must still be consumed, or the
// next record would be read from the wrong place. Only the provider reader is exercised here.
TEST_F(ExtendDataBinaryTest, StreamsSkipRuntimeRecords)
{
    const Bytes bytes = ByteBlock()
                            .Append(Header(9 + 3 + 13))
                            .Append(Record(3015, 99, {1, 2, 3}).Bytes())
                            .Append(Record(102, 4, Int(8)).Bytes())
                            .Bytes();
    CMemoryDataProvider provider;
    provider.SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    provider.Reset();
    ParseFromProvider(provider, m_items);
    EXPECT_EQ(DescribeArray(m_items), "102:4[08000000]");
}

TEST_F(ExtendDataBinaryTest, SectionCopiesGoThroughTheBinaryForm)
{
    CExtendDataSection *inner = m_root->AddSection(DataItem::FieldValueSection);
    inner->AddStringItem(DataItem::stringData, "abc");
    m_root->AddReal8Item(DataItem::real8Data, 2.5);

    auto copy = AdoptRef(m_root->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetID(), DataItem::RootSection);
    EXPECT_EQ(DescribeChildren(copy), DescribeChildren(m_root));
    auto copiedInner = AdoptRef(copy->GetChildAt(0));
    // Copied children are read back as top-level items of a block, so they carry no parent, while
    // the grandchild is linked to the copied section.
    EXPECT_EQ(copiedInner->GetParent(), nullptr);
    auto grandChild = AdoptRef(copiedInner->GetChildAt(0));
    EXPECT_EQ(grandChild->GetParent(), copiedInner);

    // Assign replaces the children and keeps the section's own id, also from a section inside it.
    auto target = MakeRef<CExtendDataSection>();
    target->SetID(DataItem::RollbackData);
    target->AddBoolItem(DataItem::boolData, 1);
    // The bool item added above must be gone afterwards, since the descriptions have to match
    // exactly.
    EXPECT_EQ(target->Assign(copy), 0);
    EXPECT_EQ(target->GetID(), DataItem::RollbackData);
    EXPECT_EQ(DescribeChildren(target), DescribeChildren(m_root));
    auto own = AdoptRef(target->GetChildAt(0));
    // The source is one of the children being replaced; the reference in own keeps it alive
    // through the call. The target ends up with that child's content, the text "abc".
    EXPECT_EQ(target->Assign(own), 0);
    EXPECT_EQ(DescribeChildren(target), "105:7[616263]");
}

TEST_F(ExtendDataBinaryTest, FilesAreWrittenWholeAndReadBack)
{
    m_root->AddStringItem(DataItem::stringData, "\xD6\xD0\xCE\xC4");
    // The test creates neither folder, so SaveToFile has to make them before writing.
    const std::string path = WorkPath("new/folder/settings.dat");
    ASSERT_EQ(m_root->SaveToFile(path), 0);
    LoadFromFile(path, m_items);
    EXPECT_EQ(DescribeArray(m_items), DescribeChildren(m_root));

    // The error text has to name the file that could not be read.
    const std::string missing = Failure([&] { LoadFromFile(WorkPath("missing.dat"), m_items); });
    EXPECT_NE(missing.find("missing.dat"), std::string::npos);
}

// A channel to database fields kept in memory.
Bytes g_field;

// Collects the bytes in memory through its base class and hands them to g_field in Close, so a
// writer that does not close the receiver stores nothing.
class FieldReceiver : public CMemoryDataReceiver
{
public:
    std::int32_t Close() override
    {
        g_field = GetBytes();
        return 0;
    }
};

// An empty g_field counts as a missing field: the result is null and the reason goes into error.
// Otherwise a new provider is returned, already loaded and reset for reading.
CDataProvider *OpenFieldProvider(const std::string &, const std::string &, const std::string &, const std::string &,
                                 std::string &error)
{
    if (g_field.empty())
    {
        error = "no field";
        return nullptr;
    }
    auto *provider = new CMemoryDataProvider;
    provider->SetData(g_field.data(), static_cast<std::uint32_t>(g_field.size()));
    provider->Reset();
    return provider;
}

// An empty statement is refused, which gives the test a way to make saving fail.
CDataReceiver *OpenFieldReceiver(const std::string &, const std::string &, const std::string &sql, std::int32_t,
                                 const std::string &, std::string &error)
{
    if (sql.empty())
    {
        error = "no statement";
        return nullptr;
    }
    return new FieldReceiver;
}

TEST_F(ExtendDataBinaryTest, DatabaseFieldsHoldOneSection)
{
    // The channel is shared by the whole process, so the test installs its own here and puts an
    // empty one back at its end.
    SetFieldDataChannel(FieldDataChannel{OpenFieldProvider, OpenFieldReceiver});
    CExtendDataSection *saved = m_root->AddSection(DataItem::FieldValueSection);
    saved->AddInt4Item(DataItem::int4Data, 42);
    ASSERT_EQ(saved->SaveExtendDataToField("key", "1", "update t set f=?", "ds"), 0);
    // The field holds the saved section itself and not just its children: 9 bytes of section head
    // and a record of 13 give the 22 in the header.
    EXPECT_EQ(g_field, ByteBlock()
                           .Append(Header(22))
                           .I(DataItem::FieldValueSection)
                           .B(60)
                           .I(13)
                           .Append(Record(102, 4, Int(42)).Bytes())
                           .Bytes());
    auto loaded = AdoptRef(LoadExtendDataFromField("key", "1", "select f", "ds"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Describe(loaded), Describe(saved));

    // The text that the channel put into error must come back as the section's own error message.
    EXPECT_EQ(saved->SaveExtendDataToField("key", "1", "", "ds"), -1);
    EXPECT_EQ(saved->GetErrorMessage(), "no statement");

    // A field whose first item is no section gives nothing.
    g_field = ByteBlock().Append(Header(13)).Append(Record(102, 4, Int(1)).Bytes()).Bytes();
    EXPECT_EQ(LoadExtendDataFromField("key", "1", "select f", "ds"), nullptr);
    g_field.clear();
    // With g_field empty the provider cannot be opened, and loading answers with null just as it
    // does for an unsuitable first item.
    EXPECT_EQ(LoadExtendDataFromField("key", "1", "select f", "ds"), nullptr);
    SetFieldDataChannel(FieldDataChannel{});
}

} // namespace
