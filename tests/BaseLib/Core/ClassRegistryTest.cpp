/*
 * Checks the process-wide table that maps class names, in any letter case, to records with a
 * factory and a base name, and the kind tests that follow those base names upwards. Test classes
 * come from one template, whose tag gives each its own record and counter. Emptying the table
 * affects the whole process, so two tests do it in a child process, and the one that does it in
 * place registers the framework's classes again at its end. A last test covers copying of CThrow.
 */
#include "BaseLib/Core/ClassRegistry.h"
#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/Throw.h"
#include "tests/BaseLib/Core/TrackedObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Test classes register under names of their own, so the framework's classes are never disturbed;
// the registry is process-wide and keeps what these tests put in it.
template <int Tag> class Registered : public CBase
{
public:
    // Null until Register runs. FreeAllClasses doesn't reset this pointer, and the test of objects
    // that outlive the table relies on that.
    static CClassRecord *s_record;
    static int s_created;
    // Counts only objects made through this factory, not those from MakeRef, so s_created tells
    // which factory CreateObjectByClassName used.
    static CBase *Create()
    {
        ++s_created;
        return new Registered;
    }
    // The base is given by name and needs no record yet: testLoopA names testLoopB before that
    // exists. Use a name not yet taken, since for a known one RegisterBaseClass returns the
    // existing record, whose base name would then be overwritten.
    static void Register(const char *name, const char *baseName)
    {
        s_record = RegisterBaseClass(name, &Create);
        s_record->SetBaseClassName(baseName);
    }
    CClassRecord *GetRuntimeClass() override { return s_record; }
};
template <int Tag> CClassRecord *Registered<Tag>::s_record = nullptr;
template <int Tag> int Registered<Tag>::s_created = 0;

using Element = Registered<1>;
using TableCell = Registered<2>;
using Style = Registered<3>;
using Section = Registered<4>;
using Unregistered = Registered<5>;
using FirstDocument = Registered<6>;
using SecondDocument = Registered<7>;
using LoopA = Registered<8>;
using LoopB = Registered<9>;
using Kept = Registered<10>;
using KeptBase = Registered<11>;

// The second call gets the first record back, with its original spelling and factory; the counters
// of 1 and 0 show that the second factory is ignored.
TEST(ClassRegistryTest, SecondRegistrationInOtherCaseKeepsTheFirstRecordAndFactory)
{
    CClassRecord *first = RegisterBaseClass("testDocument", &FirstDocument::Create);
    CClassRecord *second = RegisterBaseClass("TESTDOCUMENT", &SecondDocument::Create);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->GetClassName(), "testDocument");
    EXPECT_EQ(FindClass("TestDocument"), first);

    auto object = AdoptRef(CreateObjectByClassName("TESTDOCUMENT"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(FirstDocument::s_created, 1);
    EXPECT_EQ(SecondDocument::s_created, 0);
    // A new object belongs to its caller: one reference.
    EXPECT_EQ(coretest::References(object), 1);
}

TEST(ClassRegistryTest, UnregisteredNameCreatesNothing)
{
    EXPECT_EQ(FindClass("noSuchTestClass"), nullptr);
    EXPECT_EQ(CreateObjectByClassName("noSuchTestClass"), nullptr);
}

// A cell matches testTableCell, then testElement, then Base. The section matches "extendData"
// through the base name in its own record, but the walk ends there, so "Base" is not reached.
TEST(ClassRegistryTest, KindTestsWalkTheBaseNames)
{
    Element::Register("testElement", "Base");
    TableCell::Register("testTableCell", "testElement");
    Style::Register("testStyle", "Base");
    Section::Register("testSection", "extendData");

    struct Case
    {
        CBase *object;
        const char *name;
        bool expected;
    };
    auto cell = MakeRef<TableCell>();
    auto style = MakeRef<Style>();
    auto element = MakeRef<Element>();
    auto section = MakeRef<Section>();
    const Case cases[] = {
        {cell, "testTableCell", true},     {cell, "TESTELEMENT", true},    {cell, "base", true},
        {cell, "testStyle", false},        {style, "testStyle", true},     {style, "Base", true},
        {style, "testElement", false},     {element, "testElement", true}, {element, "Base", true},
        {element, "testTableCell", false}, {section, "testSection", true}, {section, "extendData", true},
        {section, "Base", false},
    };
    for (const Case &c : cases)
    {
        // Both calls must agree: where the kind matches, DynamicCast returns the same pointer,
        // otherwise null.
        EXPECT_EQ(c.object->IsKindOf(c.name), c.expected) << c.name;
        EXPECT_EQ(c.object->DynamicCast(c.name), c.expected ? c.object : nullptr) << c.name;
    }
}

// Without a record there is no name to start from, so even a plain CBase does not count as "Base".
TEST(ClassRegistryTest, ObjectOfAClassNeverRegisteredIsOfNoKind)
{
    auto object = MakeRef<Unregistered>();
    EXPECT_EQ(object->GetRuntimeClass(), nullptr);
    EXPECT_FALSE(object->IsKindOf("Base"));
    EXPECT_EQ(object->DynamicCast("Base"), nullptr);

    auto plain = MakeRef<CBase>();
    EXPECT_FALSE(plain->IsKindOf("Base"));
}

// The two records name each other as base. A name found in neither must still give false, where a
// walk without a stop would circle forever.
TEST(ClassRegistryTest, BaseNamesThatLoopEndTheWalk)
{
    LoopA::Register("testLoopA", "testLoopB");
    LoopB::Register("testLoopB", "testLoopA");
    auto object = MakeRef<LoopA>();
    EXPECT_TRUE(object->IsKindOf("testLoopB"));
    EXPECT_FALSE(object->IsKindOf("testSomethingElse"));
}

void RegisterBrowserClassesForTest()
{
    RegisterBaseClass("testBrowserClass", nullptr)->SetBaseClassName("Base");
}

TEST(ClassRegistryTest, RegisterAllClassesRunsTheBrowserRegistrarInItsPlace)
{
    // The registrar stays set for the whole process, so it goes back to null after use; otherwise
    // the RegisterAllClasses call in a later test would run it again.
    SetHtmlClassRegistrar(&RegisterBrowserClassesForTest);
    RegisterAllClasses();
    SetHtmlClassRegistrar(nullptr);
    CClassRecord *record = FindClass("testBrowserClass");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetBaseClassName(), "Base");
    // A record without a factory creates nothing.
    EXPECT_EQ(CreateObjectByClassName("testBrowserClass"), nullptr);
}

// The child reports through its exit code, 0 when the old names are gone and the name registered
// again uses the new factory. std::exit does not destroy local objects, so the object is released
// by hand before the table is emptied a second time.
TEST(ClassRegistryTest, FreeAllClassesEmptiesTheRegistry)
{
    // Run apart: emptying the registry here would pull records from under other tests' classes.
    EXPECT_EXIT(
        {
            RegisterBaseClass("testDoomed", &Element::Create);
            FreeAllClasses();
            bool gone = FindClass("testDoomed") == nullptr && FindClass("testDocument") == nullptr;
            CClassRecord *again = RegisterBaseClass("testDoomed", &Style::Create);
            auto object = AdoptRef(CreateObjectByClassName("testDoomed"));
            bool madeByNewFactory = object != nullptr && Style::s_created == 1 && again == FindClass("TESTDOOMED");
            object.Reset();
            FreeAllClasses();
            std::exit(gone && madeByNewFactory ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// What the browser-side library registers, with the base names its classes carry.
const std::pair<const char *, const char *> kBrowserClasses[] = {{"htmlDocument", "Base"},
                                                                 {"htmlElement", "Base"},
                                                                 {"htmlElementCollection", "Base"},
                                                                 {"htmlDOMNode", "Base"},
                                                                 {"htmlFrameElement", "htmlElement"},
                                                                 {"htmlStyle", "Base"},
                                                                 {"htmlTable", "htmlElement"},
                                                                 {"htmlTableRow", "htmlElement"},
                                                                 {"htmlTableCell", "htmlElement"}};

void RegisterBrowserStandIns()
{
    for (const auto &[name, base] : kBrowserClasses)
        RegisterBaseClass(name, nullptr)->SetBaseClassName(base);
}

// The fourteen classes in their places with their base names while a program holds its registration,
// none after it.
bool RegisteredClassesLastWhileHeld()
{
    // Starts from an empty table, so records left by other tests can't stand in for those that
    // CRegisteredClasses has to supply.
    FreeAllClasses();
    SetHtmlClassRegistrar(&RegisterBrowserStandIns);
    std::vector<std::pair<std::string, std::string>> expected = {{"xmlDocument", "Base"}};
    for (const auto &[name, base] : kBrowserClasses)
        expected.emplace_back(name, base);
    expected.emplace_back("extendDataCollection", "Base");
    expected.emplace_back("extendDataSection", "extendData");
    expected.emplace_back("extendDataSimple", "extendData");
    expected.emplace_back("CExtendData", "Base");
    // One XML class, nine browser classes and four extend data classes make 14. Results are
    // gathered in a bool because the caller passes them on as an exit code.
    bool all = expected.size() == 14;
    {
        // Registration lasts as long as this object. The inner block ends its life before the
        // second loop, which expects each name to be gone.
        const CRegisteredClasses registered;
        for (const auto &[name, base] : expected)
        {
            const CClassRecord *record = FindClass(name);
            all = all && record != nullptr && record->GetBaseClassName() == base;
        }
    }
    bool emptied = true;
    for (const auto &[name, base] : expected)
        emptied = emptied && FindClass(name) == nullptr;
    return all && emptied;
}

TEST(ClassRegistryTest, AProgramsRegisteredClassesLastFromStartToExit)
{
    // Run apart: the registry is emptied on the way.
    EXPECT_EXIT(std::exit(RegisteredClassesLastWhileHeld() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(ClassRegistryTest, ObjectsStillTellTheirKindAfterFreeAllClasses)
{
    // Two levels are needed: testKeptBase is still readable from the object's own record, while
    // Base could be reached only through the record of testKeptBase in the table.
    KeptBase::Register("testKeptBase", "Base");
    Kept::Register("testKept", "testKeptBase");
    auto object = MakeRef<Kept>();
    ASSERT_TRUE(object->IsKindOf("Base"));

    FreeAllClasses();
    // The object's record is out of the table but still its own: its names answer, the names of the
    // records it reached through the table no longer do.
    EXPECT_EQ(FindClass("testKept"), nullptr);
    ASSERT_NE(object->GetRuntimeClass(), nullptr);
    EXPECT_EQ(object->GetRuntimeClass()->GetClassName(), "testKept");
    EXPECT_TRUE(object->IsKindOf("TESTKEPT"));
    EXPECT_TRUE(object->IsKindOf("testKeptBase"));
    EXPECT_FALSE(object->IsKindOf("Base"));
    EXPECT_EQ(object->DynamicCast("testKept"), object);

    // A name registered again gets a record of its own.
    CClassRecord *again = RegisterBaseClass("testKept", &Kept::Create);
    EXPECT_NE(again, object->GetRuntimeClass());
    EXPECT_EQ(FindClass("testKept"), again);

    // The framework's classes are back for the tests that follow in this process.
    RegisterAllClasses();
    EXPECT_NE(FindClass("extendDataSection"), nullptr);
}

// The text must survive two copies, the explicit one and the one made by the throw, and the
// original must still hold it afterwards. A default CThrow has code 0 and no text.
TEST(ThrowTest, CodeAndTextSurviveCopying)
{
    CThrow empty;
    EXPECT_EQ(empty.GetErrorCode(), 0);
    EXPECT_TRUE(empty.GetErrorText().empty());

    CThrow original(-1, "不认识的扩展数据版本号 4 ");
    CThrow copy(original);
    EXPECT_EQ(copy.GetErrorCode(), -1);
    EXPECT_EQ(copy.GetErrorText(), "不认识的扩展数据版本号 4 ");
    try
    {
        throw copy;
    }
    catch (const CThrow &caught)
    {
        EXPECT_EQ(caught.GetErrorCode(), -1);
        EXPECT_EQ(caught.GetErrorText(), original.GetErrorText());
    }
}

} // namespace
