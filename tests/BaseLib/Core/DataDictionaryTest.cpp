/*
 * Exercises the data dictionary, a process-wide register in which each data type holds item
 * definitions and section definitions under numeric ids. The tests register types and items, then
 * read them back by id, by "type.item" name, as lists and as display names. Framework, control and
 * extension types form separate families with their own ranges and search rules. Since the free
 * functions and the dictionary classes work on the same global state, the fixture rebuilds it
 * around each test. Many expected ids and names are written as literals, so renumbering or
 * renaming a definition shows up as a failure.
 */
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class DataDictionaryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Freeing first drops whatever earlier suites in this process registered; the init that
        // follows then starts from an empty register.
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }
    void TearDown() override
    {
        // Some tests end with extra types registered or with an empty dictionary. Rebuilding here
        // hands the next suite the framework definitions even if it doesn't set the dictionary up
        // itself.
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }
};

struct PinnedItem
{
    int id;
    const char *name;
    unsigned char type;
    const char *dataType;
};

TEST_F(DataDictionaryTest, PinnedIdsHaveTheirNamesTypesAndDataTypes)
{
    // The strings are compared letter by letter, "RigthSection" included, so a spelling changed on
    // one side only makes the row fail.
    const PinnedItem items[] = {
        {1, "desktopID", BaseType::String, "System"},
        {2, "needResult", BaseType::Bool, "System"},
        {100, "charData", BaseType::Char, "System"},
        {101, "int1Data", BaseType::Int1, "System"},
        {103, "real4Data", BaseType::Real4, "System"},
        {104, "real8Data", BaseType::Real8, "System"},
        {107, "longBinaryData", BaseType::LongBinary, "System"},
        {108, "xmlData", BaseType::XML, "System"},
        {109, "objectData", BaseType::Object, "System"},
        {800, "_RUID_", BaseType::String, "System"},
        {999, "ctrlFmtVersion", BaseType::Int4, "System"},
        {20015, "RootSection", BaseType::Section, "System"},
        {20800, "_PropertySection_", BaseType::Section, "System"},
        {3015, "fieldValue", BaseType::Runtime, "DataSource"},
        {3304, "relationField", BaseType::String, "DataSource"},
        {23014, "FilterSection", BaseType::Section, "DataSource"},
        {2023, "filePositionHigh", BaseType::Int4, "File"},
        {22004, "FileSection", BaseType::Section, "File"},
        {2503, "autoDelete", BaseType::Char, "Transaction"},
        {5053, "formatID", BaseType::String, "Format"},
        {5361, "postPermissionType", BaseType::Char, "Format"},
        {25024, "CtrlFormatSection", BaseType::Section, "Format"},
        {25029, "RigthSection", BaseType::Section, "Format"},
        {4050, "repeatAction", BaseType::Char, "Form"},
        {24003, "TriggerSection", BaseType::Section, "Form"},
    };
    for (const PinnedItem &item : items)
    {
        // The assertions in the loop share their source lines, so the trace adds the id that tells
        // which row failed. A failed ASSERT_EQ leaves the test at once and the later rows go
        // unchecked.
        SCOPED_TRACE(item.id);
        DataItemInfo info;
        ASSERT_EQ(LookupItemInfo(item.id, info), 0);
        EXPECT_EQ(info.m_name, item.name);
        EXPECT_EQ(info.m_id, item.id);
        EXPECT_EQ(info.m_baseType, item.type);
        EXPECT_EQ(info.m_dataTypeName, item.dataType);
        // The type can be asked for without the full record, and both ways must give the same
        // answer.
        EXPECT_EQ(GetBaseTypeOfID(item.id), item.type);
    }
    // Ties the named constants to the same numbers as the table, so code using DataItem and code
    // using stored ids agree.
    EXPECT_EQ(DataItem::fieldValue, 3015);
    EXPECT_EQ(DataItem::RootSection, 20015);
}

TEST_F(DataDictionaryTest, IdRangesDecideSectionsAndUnknownIds)
{
    // The cases sit on both sides of the range limits. 20000 is Unknown while 20001 is Section,
    // 40000 is Section while 40001 is Unknown, and 300009 is Section while 300010 is Unknown.
    // Section ids get their type from the range alone: 200001 answers Section although no
    // extension type is registered. Outside those ranges an id needs a definition, so 45000 and 0
    // are Unknown. -20015 shows that the sign is not dropped.
    const std::pair<int, unsigned char> cases[] = {
        {3015, BaseType::Runtime},   {25024, BaseType::Section},  {20015, BaseType::Section},
        {45000, BaseType::Unknown},  {0, BaseType::Unknown},      {2503, BaseType::Char},
        {-1, BaseType::Unknown},     {-20015, BaseType::Unknown}, {20000, BaseType::Unknown},
        {20001, BaseType::Section},  {40000, BaseType::Section},  {40001, BaseType::Unknown},
        {50001, BaseType::Unknown},  {70001, BaseType::Section},  {90000, BaseType::Section},
        {90001, BaseType::Unknown},  {100001, BaseType::Unknown}, {200001, BaseType::Section},
        {300009, BaseType::Section}, {300010, BaseType::Unknown},
    };
    for (const auto &[id, type] : cases)
        EXPECT_EQ(GetBaseTypeOfID(id), type) << id;

    DataItemInfo info;
    // Unlike the type query, a lookup needs a real definition, and it reports -1 when there is
    // none.
    EXPECT_EQ(LookupItemInfo(45000, info), -1);
    EXPECT_EQ(LookupItemInfo(1001, info), -1);  // in no data type's range
    EXPECT_EQ(LookupItemInfo(20002, info), -1); // in System's range, not defined
}

TEST_F(DataDictionaryTest, TheFrameworkDataTypesHoldAllTheirDefinitions)
{
    std::vector<std::string> names;
    GetDataTypeNames(names);
    // The vector comparison fixes the order as well as the content. The order is not by id:
    // System, which holds id 1, comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"DataSource", "File", "Transaction", "Format", "Form", "System"}));

    int total = 0;
    using Getter = void (*)(CDataItemDefinitionList &);
    const Getter getters[] = {GetSystemItems,  GetDataSourceItems,  GetFileItems,      GetFormatItems,
                              GetFormItems,    GetTransactionItems, GetSystemSections, GetDataSourceSections,
                              GetFileSections, GetFormatSections,   GetFormSections,   GetTransactionSections};
    for (Getter getter : getters)
    {
        // A new list for each getter keeps the sum right whether a getter replaces or extends what
        // the list already holds.
        CDataItemDefinitionList list;
        getter(list);
        total += list.GetCount();
    }
    // This is the sum over six item lists and six section lists. Adding or removing a framework
    // definition means changing this number too.
    EXPECT_EQ(total, 289);

    CDataItemDefinitionList sections;
    GetFormatSections(sections);
    ASSERT_GT(sections.GetCount(), 0);
    EXPECT_EQ(sections.GetAt(0)->m_name, "DataSourceSection");
    EXPECT_EQ(sections.GetAt(0)->m_baseType, BaseType::Section);
    // An index equal to the count is one past the end and gives null, not an entry.
    EXPECT_EQ(sections.GetAt(sections.GetCount()), nullptr);
    // The list holds copies: changing one leaves the register alone.
    sections.GetAt(0)->m_name = "changed";
    DataItemInfo info;
    // 25001 is the id of the first Format section, so this reads from the register the same
    // definition whose copy was just renamed.
    ASSERT_EQ(LookupItemInfo(25001, info), 0);
    EXPECT_EQ(info.m_name, "DataSourceSection");
}

TEST_F(DataDictionaryTest, FindItemByNameTakesADataTypeAndAnItemName)
{
    DataItemInfo info;
    // The name is the data type, one dot and the item. The next lookup differs only in letter case
    // and must reach the same item, 3015.
    ASSERT_EQ(FindItemByName("DataSource.fieldValue", info), 0);
    EXPECT_EQ(info.m_id, 3015);
    EXPECT_EQ(info.m_baseType, BaseType::Runtime);
    EXPECT_EQ(info.m_name, "fieldValue");

    DataItemInfo other;
    ASSERT_EQ(FindItemByName("datasource.FIELDVALUE", other), 0);
    EXPECT_EQ(other.m_id, 3015);
    EXPECT_EQ(other.m_baseType, BaseType::Runtime);

    // Each of these breaks one rule: no data type given, a second dot, an unknown data type, and
    // an unknown item in a known type.
    EXPECT_EQ(FindItemByName("fieldValue", other), -1);
    EXPECT_EQ(FindItemByName("DataSource.fieldValue.x", other), -1);
    EXPECT_EQ(FindItemByName("NoSuchType.fieldValue", other), -1);
    EXPECT_EQ(FindItemByName("DataSource.noSuchItem", other), -1);

    // Sections are found by the same kind of name as plain items.
    ASSERT_EQ(FindItemByName("System.GeneralSection", other), 0);
    EXPECT_EQ(other.m_id, 20100);
    EXPECT_EQ(other.m_baseType, BaseType::Section);
}

TEST_F(DataDictionaryTest, FullNamesQualifiedAndNot)
{
    // The starting "x" shows that the text is replaced, not appended to.
    std::string text = "x";
    GetFullName(3001, text, true);
    EXPECT_EQ(text, "DataSource.SQL");
    GetFullName(3001, text, false);
    EXPECT_EQ(text, "SQL");
    // An unknown id is not reported as an error: both name parts are empty, so the qualified form
    // is just the dot between them.
    GetFullName(45000, text, true);
    EXPECT_EQ(text, ".");
    GetFullName(45000, text, false);
    EXPECT_EQ(text, "");
}

TEST_F(DataDictionaryTest, RegistrationScanStopsAtALowerFirstItemId)
{
    CExtendDataDictionarySection *system = FindDataType("system");
    ASSERT_NE(system, nullptr);
    const std::size_t systemItems = system->m_items.size();
    // System's first item id is 1 and no record has a lower one, so nothing stops the scan before
    // it reaches the existing System record. That record is returned with its items untouched.
    EXPECT_EQ(RegisterDataType("System", 1, 1000, 20001, 21000), system);
    EXPECT_EQ(system->m_items.size(), systemItems);

    CExtendDataDictionarySection *format = FindDataType("Format");
    // The scan meets DataSource before Format. DataSource holds id 3001, so its range starts below
    // 5001 and the scan ends there without seeing the existing Format record. A second record with
    // the same name is therefore appended, making seven names.
    CExtendDataDictionarySection *second = RegisterDataType("Format", 5001, 6000, 25001, 26000);
    EXPECT_NE(second, format);
    std::vector<std::string> names;
    GetDataTypeNames(names);
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names.back(), "Format");
    // The first record still answers the lookups.
    EXPECT_EQ(FindDataType("FORMAT"), format);
    EXPECT_EQ(GetBaseTypeOfID(5053), BaseType::String);

    // Id 1 is already defined, so adding it again overwrites the name and type in place and the
    // item count stays the same.
    AddItem(system, 1, "renamed", BaseType::Int4);
    EXPECT_EQ(system->m_items.size(), systemItems);
    DataItemInfo info;
    ASSERT_EQ(LookupItemInfo(1, info), 0);
    EXPECT_EQ(info.m_name, "renamed");
    EXPECT_EQ(GetBaseTypeOfID(1), BaseType::Int4);
}

// Types asked for over and over are remembered; every change of the dictionary is seen at once.
TEST_F(DataDictionaryTest, RememberedTypesFollowEveryChange)
{
    CExtendDataDictionarySection *control = RegisterControlDataType("TestCtrl", 60001, 60100, 80001, 80100);
    // Asking before the item exists is deliberate: an Unknown answer that had been remembered must
    // not survive the AddItem below.
    EXPECT_EQ(GetBaseTypeOfID(60001), BaseType::Unknown);
    AddItem(control, 60001, "ctrlValue", BaseType::Int4);
    EXPECT_EQ(GetBaseTypeOfID(60001), BaseType::Int4);
    // The same id gets a new type, so a remembered Int4 would now be wrong.
    AddItem(control, 60001, "ctrlValue", BaseType::String);
    EXPECT_EQ(GetBaseTypeOfID(60001), BaseType::String);
    // An id that shares the remembered entry answers its own type.
    EXPECT_EQ(GetBaseTypeOfID(60001 + 64), BaseType::Unknown);
    EXPECT_EQ(GetBaseTypeOfID(60001), BaseType::String);
    // Freeing has to drop the remembered types along with the records. Otherwise 60001 and 3015
    // would still answer from before.
    FreeExtendDataDictionary();
    EXPECT_EQ(GetBaseTypeOfID(60001), BaseType::Unknown);
    EXPECT_EQ(GetBaseTypeOfID(3015), BaseType::Unknown);
    // Init brings back the framework types only; the control type registered above stays gone.
    InitExtendDataDictionary();
    EXPECT_EQ(GetBaseTypeOfID(60001), BaseType::Unknown);
    EXPECT_NE(GetBaseTypeOfID(3015), BaseType::Unknown);
}

TEST_F(DataDictionaryTest, ControlAndExtensionFamiliesAnswerInTheirRanges)
{
    CExtendDataDictionarySection *control = RegisterControlDataType("TestCtrl", 60001, 60100, 80001, 80100);
    AddItem(control, 60001, "ctrlValue", BaseType::Int4);
    AddSectionItem(control, 80001, "CtrlSection");
    EXPECT_EQ(GetBaseTypeOfID(60001), BaseType::Int4);
    // 60002 lies inside the control type's item range but has no definition, and for plain items
    // the range is not enough.
    EXPECT_EQ(GetBaseTypeOfID(60002), BaseType::Unknown);
    DataItemInfo info;
    // Lookup by name covers control types too, again ignoring case.
    ASSERT_EQ(FindItemByName("testctrl.CTRLSECTION", info), 0);
    EXPECT_EQ(info.m_id, 80001);
    ASSERT_EQ(LookupItemInfo(60001, info), 0);
    EXPECT_EQ(info.m_dataTypeName, "TestCtrl");
    EXPECT_EQ(FindControlDataType("TESTCTRL"), control);
    // Control types live in their own family, which the framework search doesn't look through.
    EXPECT_EQ(FindDataType("TestCtrl"), nullptr);

    // The control subsystems register through the dictionary class, in the same family.
    CExtendDataDictionarySection *combo =
        CExtendDataDictionary::RegisterSection("TestCombo", 61701, 61800, 81701, 81800);
    // The name matches apart from case, so the existing record comes back even though quite
    // different ranges are passed.
    EXPECT_EQ(CExtendDataDictionary::AddDataType("testcombo", 1, 2, 3, 4), combo);
    combo->AddItem(61701, "comboText", BaseType::String);
    combo->AddItem(61701, "comboValue", BaseType::Int4);
    CExtendDataDictionarySection::AddSectionItem(combo, 81701, "ComboSection");
    // Two adds under 61701 leave one entry, with the later name and type. The section added in
    // between is not counted in m_items.
    EXPECT_EQ(combo->m_items.size(), 1u);
    ASSERT_EQ(LookupItemDefinition("TestCombo.comboValue", info), 0);
    EXPECT_EQ(info.m_baseType, BaseType::Int4);
    EXPECT_EQ(GetBaseTypeOfID(81701), BaseType::Section);

    // Only the first record whose range holds an id is searched.
    CExtendDataDictionarySection *first = RegisterExtensionDataType("ExtA", 100001, 100100, 200001, 200100);
    // The two item ranges overlap from 100050 to 100100. Id 100060 falls in both, so ExtA is
    // searched, has no such item, and the definition in ExtB stays out of reach. Id 100150 lies
    // only in ExtB and is found.
    CExtendDataDictionarySection *second = RegisterExtensionDataType("ExtB", 100050, 100200, 200101, 200200);
    ASSERT_NE(first, second);
    AddItem(second, 100060, "late", BaseType::String);
    AddItem(second, 100150, "reached", BaseType::String);
    EXPECT_EQ(GetBaseTypeOfID(100060), BaseType::Unknown);
    EXPECT_EQ(GetBaseTypeOfID(100150), BaseType::String);
    // The extension family is not searched by name.
    EXPECT_EQ(FindItemByName("ExtB.reached", info), -1);
    std::vector<std::string> names;
    GetExtensionDataTypeNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"ExtA", "ExtB"}));
}

TEST_F(DataDictionaryTest, FreeingEmptiesEveryFamily)
{
    RegisterControlDataType("TestCtrl", 60001, 60100, 80001, 80100);
    FreeExtendDataDictionary();
    // The old entry shows that the getter clears the vector before filling it.
    std::vector<std::string> names{"stale"};
    GetDataTypeNames(names);
    EXPECT_TRUE(names.empty());
    GetControlDataTypeNames(names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(GetBaseTypeOfID(3015), BaseType::Unknown);
    CDataItemDefinitionList list;
    // With the System type gone the getter still works and gives an empty list.
    GetSystemItems(list);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(DataDictionaryTest, MessageValueNames)
{
    // The starting "old" must go in each row. 21503 has no name, and the result is then empty text
    // without the "System." prefix, even though a qualified name was asked for.
    const struct
    {
        int code;
        bool qualified;
        const char *expected;
    } systemCases[] = {
        {21501, false, "Success"},    {21502, true, "System.SuccessWithInfo"},
        {21598, false, "DBEnvError"}, {21599, true, "System.NotLogin"},
        {21600, false, "Error"},      {21503, true, ""},
    };
    for (const auto &c : systemCases)
    {
        std::string text = "old";
        GetSystemValueName(c.code, text, c.qualified);
        EXPECT_EQ(text, c.expected) << c.code;
    }

    // Format treats an unnamed code differently: 4999 gives a placeholder word, and the qualified
    // form puts "Format." before it.
    const struct
    {
        int code;
        bool qualified;
        const char *expected;
    } formatCases[] = {
        {4001, false, "AddFormat"}, {4007, true, "Format.PublishAllFormat"}, {20001, false, "GetFormatFile"},
        {4999, false, "未定义"},    {4999, true, "Format.未定义"},
    };
    for (const auto &c : formatCases)
    {
        std::string text;
        GetFormatValueName(c.code, text, c.qualified);
        EXPECT_EQ(text, c.expected) << c.code;
    }

    std::string text = "old";
    // Code 1 has no name here, and the text is emptied, not left at its old value.
    GetDataSourceValueName(1, text, true);
    EXPECT_EQ(text, "");
}

} // namespace
