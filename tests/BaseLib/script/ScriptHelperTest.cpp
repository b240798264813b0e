// Script helpers and the custom function and value objects they are made of.
#include "BaseLib/Core/ComponentRegistry.h"
#include "BaseLib/script/CustomObjects.h"
#include "BaseLib/script/ScriptComponents.h"
#include "BaseLib/script/VBSHelper.h"
#include "Platform/Prompter.h"

#include <gtest/gtest.h>

namespace
{
using automation::Variant;

class HelperTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The prompter is installed process-wide as a plain pointer to a member of the fixture, so
        // TearDown has to take it out again before the fixture is destroyed.
        platform::Prompter::Install(&m_prompter);
        // Repeated for each test, because the component registry is global and one test below
        // removes an entry from it.
        script::RegisterScriptComponents();
    }
    void TearDown() override { platform::Prompter::Install(nullptr); }
    platform::RecordingPrompter m_prompter;
};

// Overrides nothing, so the tests on it see the table functions CSHelper itself provides.
class NoTables : public CSHelper
{
};

TEST_F(HelperTest, AHelperWithoutTablesHasNoObjectsAndAnswersEveryCallWithAnException)
{
    NoTables helper;
    // Having no tables is no error: creation answers 1 and both lists stay empty.
    EXPECT_EQ(helper.CreateInternals(), 1);
    EXPECT_TRUE(helper.GetValues().empty());
    EXPECT_TRUE(helper.GetFunctions().empty());
    automation::ExceptionInfo exception;
    Variant result;
    // The exception's fields are used in an unusual way: source holds the reason and description
    // the method that raised it.
    EXPECT_EQ(helper.InvokeFunction(u"x", 0, nullptr, &result, &exception), automation::DISP_E_EXCEPTION);
    EXPECT_EQ(exception.source, u"No Functions Defined");
    EXPECT_EQ(exception.description, u"CSHelper::InvokeFunction");
    EXPECT_EQ(exception.code, 0x8002);
    EXPECT_EQ(helper.GetValue(u"x", &result, &exception), automation::DISP_E_EXCEPTION);
    EXPECT_EQ(exception.source, u"No Values Defined");
    EXPECT_EQ(helper.PutValue(u"x", Variant(), &exception), automation::DISP_E_EXCEPTION);
    EXPECT_EQ(exception.description, u"CSHelper::PutValue");
}

// Declares one name twice, differing only in case, to show that names are compared without regard
// to case.
class Duplicates : public CSHelper
{
public:
    const ReadEntry *GetReadVariables() override
    {
        // An entry with an empty name ends the table. The table is static because the caller
        // receives a pointer to it and reads it after this function has returned.
        static const ReadEntry table[] = {{u"Name", static_cast<ReadOperation>(&Duplicates::Read)},
                                          {u"NAME", static_cast<ReadOperation>(&Duplicates::Read)},
                                          {u"", nullptr}};
        return table;
    }
    automation::HRESULT Read(Variant *, automation::ExceptionInfo *) { return automation::S_OK; }
};

TEST_F(HelperTest, ANameDeclaredTwiceFailsWithItsMessage)
{
    Duplicates helper;
    // A duplicate makes creation answer 0 and leaves no values at all, not even the first, valid
    // "Name".
    EXPECT_EQ(helper.CreateInternals(), 0);
    EXPECT_TRUE(helper.GetValues().empty());
    ASSERT_EQ(m_prompter.Messages().size(), 1u);
    EXPECT_EQ(m_prompter.Messages()[0].text, "GetVariable Name Was Declared Twice");
    EXPECT_EQ(m_prompter.Messages()[0].caption, "CSHelper::CreateInternals()");
}

// "Both" stands in the read table and "both" in the write table, so the two have to be joined by a
// comparison that ignores case.
class ReadWrite : public CSHelper
{
public:
    const ReadEntry *GetReadVariables() override
    {
        static const ReadEntry table[] = {{u"Both", static_cast<ReadOperation>(&ReadWrite::Read)}, {u"", nullptr}};
        return table;
    }
    const WriteEntry *GetWriteVariables() override
    {
        static const WriteEntry table[] = {{u"both", static_cast<WriteOperation>(&ReadWrite::Write)},
                                           {u"OnlyWritten", static_cast<WriteOperation>(&ReadWrite::Write)},
                                           {u"", nullptr}};
        return table;
    }
    automation::HRESULT Read(Variant *result, automation::ExceptionInfo *)
    {
        *result = Variant::FromLong(stored);
        return automation::S_OK;
    }
    automation::HRESULT Write(const Variant &value, automation::ExceptionInfo *)
    {
        // Dereference comes first, so an argument passed by reference yields the number it refers
        // to.
        stored = value.Dereference().GetLong();
        return automation::S_OK;
    }
    std::int32_t stored = 0;
};

TEST_F(HelperTest, ANameReadAndWrittenGetsOneValueObject)
{
    ReadWrite helper;
    ASSERT_EQ(helper.CreateInternals(), 1);
    // Three table entries give two objects, since the read and the write entry of "Both" share
    // one. GetName answers the names in lower case.
    ASSERT_EQ(helper.GetValues().size(), 2u);
    std::u16string name;
    helper.GetValues()[0]->GetName(name);
    EXPECT_EQ(name, u"both");
    helper.GetValues()[1]->GetName(name);
    EXPECT_EQ(name, u"onlywritten");
}

TEST_F(HelperTest, VariableObjectsForwardReadsAndWritesAndRefuseCalls)
{
    ReadWrite helper;
    ASSERT_EQ(helper.CreateInternals(), 1);
    // GetIDispatch hands out a reference of the caller's own, given back by the Release at the end
    // of the test.
    automation::IDispatch *variable = helper.GetValues()[0]->GetIDispatch();
    ASSERT_NE(variable, nullptr);
    automation::DispatchParameters put;
    put.arguments.push_back(Variant::FromLong(42));
    // Automation marks the new value of a property put with the named argument DISPID_PROPERTYPUT;
    // the value itself is arguments[0].
    put.namedArguments.push_back(automation::DISPID_PROPERTYPUT);
    Variant result;
    automation::ExceptionInfo exception;
    unsigned argumentError = 0;
    EXPECT_EQ(variable->Invoke(automation::DISPID_VALUE, automation::IID_NULL, 0, automation::DISPATCH_PROPERTYPUT,
                               &put, &result, &exception, &argumentError),
              automation::S_OK);
    EXPECT_EQ(helper.stored, 42);
    automation::DispatchParameters none;
    // Reading through the same object shows the round trip: 42 went into the helper by the put and
    // comes back by the get.
    EXPECT_EQ(variable->Invoke(automation::DISPID_VALUE, automation::IID_NULL, 0, automation::DISPATCH_PROPERTYGET,
                               &none, &result, &exception, &argumentError),
              automation::S_OK);
    EXPECT_EQ(result.GetLong(), 42);
    // A method call on a variable is refused with an exception, whatever arguments it brings; the
    // put's are simply used again.
    EXPECT_EQ(variable->Invoke(automation::DISPID_VALUE, automation::IID_NULL, 0, automation::DISPATCH_METHOD, &put,
                               &result, &exception, &argumentError),
              automation::DISP_E_EXCEPTION);
    EXPECT_EQ(exception.source, u"Property Only Supports PUT,PUTREF and GET");
    EXPECT_EQ(exception.description, u"CCustomValueCP::ImInUse");
    variable->Release();
}

TEST_F(HelperTest, SetResultReadsNumbersTextsAndReferences)
{
    struct Call
    {
        std::vector<Variant> arguments; // script order
        std::int32_t code;
        std::string text;
    };
    Variant referenced = Variant::FromShort(9);
    Variant referencedText = Variant::FromText(u"ref text");
    // The code is taken from a short, a long or a reference to a short; the text "3" is not
    // converted and leaves the 0 set beforehand. The long 25 becomes the text "25", while a double
    // or a left-out second argument keeps "initial".
    const Call calls[] = {
        {{Variant::FromShort(0), Variant::FromText(u"some text")}, 0, "some text"},
        {{Variant::FromShort(1), Variant::FromLong(25)}, 1, "25"},
        {{Variant::FromText(u"3"), Variant::FromText(u"t")}, 0, "t"},
        {{Variant::Reference(&referenced), Variant::Reference(&referencedText)}, 9, "ref text"},
        {{Variant::FromLong(2), Variant::FromDouble(1.5)}, 2, "initial"},
        {{Variant::FromLong(8)}, 8, "initial"},
    };
    for (const Call &call : calls)
    {
        CVBSHelper helper;
        // Automation passes arguments last first, so the script order is turned round: {0, "some
        // text"} goes in as {"some text", 0}.
        std::vector<Variant> lastFirst(call.arguments.rbegin(), call.arguments.rend());
        Variant first = Variant::FromShort(0), text = Variant::FromText(u"initial");
        std::vector<Variant> initial = {text, first};
        // Gives the helper a known code and text, so that an argument the next call ignores can be
        // told from one it sets.
        helper.SetResult(2, initial.data(), nullptr, nullptr);
        EXPECT_EQ(helper.SetResult(static_cast<unsigned>(lastFirst.size()), lastFirst.data(), nullptr, nullptr),
                  automation::S_OK);
        EXPECT_EQ(helper.GetResultCode(), call.code);
        EXPECT_EQ(helper.GetResultText(), call.text);
    }
    CVBSHelper fresh;
    // Before a first SetResult the code is -1 and the text empty; callers tell "no result" by
    // this.
    EXPECT_EQ(fresh.GetResultCode(), -1);
    EXPECT_EQ(fresh.GetResultText(), "");
}

TEST_F(HelperTest, AdviseTwiceIsRefusedQuietly)
{
    CCustomFunct *function = CCustomFunct::Create(nullptr, u"f");
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->Advise(), 1);
    // The second Advise answers 0 without a message, and one UnAdvise is enough to undo the pair.
    EXPECT_EQ(function->Advise(), 0);
    EXPECT_TRUE(m_prompter.Messages().empty());
    EXPECT_EQ(function->UnAdvise(), 1);
    delete function;
    CCustomValue *never = CCustomValue::Create(nullptr, u"v");
    ASSERT_NE(never, nullptr);
    // A value object that was never advised can be deleted directly, with no UnAdvise before it.
    delete never;
}

TEST_F(HelperTest, AnUnregisteredComponentGivesNoObject)
{
    std::string id = automation::GuidToText(script::CLSID_MultyParamFunct);
    // Registering again is harmless and makes sure there is an entry for Unregister to remove.
    script::RegisterScriptComponents();
    automation::ComponentRegistry::Global().Unregister(id);
    EXPECT_EQ(CCustomFunct::Create(nullptr, u"f"), nullptr);
    // Puts the component back, since the registry outlives this test.
    script::RegisterScriptComponents();
    ASSERT_EQ(m_prompter.Messages().size(), 1u);
    EXPECT_EQ(m_prompter.Messages()[0].text, "::CoCreateInstance(...IID_IMultyParamFunct)");
    EXPECT_EQ(m_prompter.Messages()[0].caption, "CCustomFunct::CreateFuncInstance()");
}

} // namespace
