/*
 * Exercises the automation layer from three sides: calling a component by name, storing values and
 * objects in variants, and creating components from registered ids. Counter is the callee in the
 * first part and the product of the factories in the last. A call by name first turns the name
 * into an id through GetIDsOfNames and then hands that id to Invoke, and an error from either step
 * comes back to the caller. Ownership is checked through reference counts, where a new object
 * starts at 1.
 */
#include "BaseLib/Core/Automation.h"
#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/ComponentRegistry.h"
#include "BaseLib/Core/Variant.h"
#include "tests/BaseLib/Core/TrackedObject.h"

#include <gtest/gtest.h>

#include <string>

using namespace automation;

namespace
{

// A component that answers one property and one method by name, as outside components do.
class Counter : public CBase
{
public:
    // Folds ASCII capitals in a local copy before comparing, so "ADD" and "add" both give id 2 and
    // the caller's string stays as it was.
    HRESULT GetIDsOfNames(const Guid &, const char16_t *const *names, unsigned count, LocaleId,
                          DispatchId *ids) override
    {
        // Further names would be argument names, which this component does not offer.
        if (count != 1)
            return E_INVALIDARG;
        std::u16string name = names[0];
        for (char16_t &c : name)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        if (name == u"value")
            ids[0] = 1;
        else if (name == u"add")
            ids[0] = 2;
        else
        {
            // The id is set even on failure, so the caller is not left with an old value that
            // looks valid.
            ids[0] = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        return S_OK;
    }

    // Takes the ids handed out by GetIDsOfNames. A property read needs a non-null result, and a
    // method call needs parameters plus an exception record for the case of a wrong argument type.
    HRESULT Invoke(DispatchId member, const Guid &, LocaleId, std::uint16_t flags, DispatchParameters *parameters,
                   Variant *result, ExceptionInfo *exception, unsigned *) override
    {
        // The flags are a bit mask, so a caller may combine the read bit with others.
        if (member == 1 && (flags & DISPATCH_PROPERTYGET) != 0)
        {
            *result = Variant::FromLong(m_value);
            return S_OK;
        }
        if (member == 2 && (flags & DISPATCH_METHOD) != 0)
        {
            if (parameters->arguments.size() != 1)
                return DISP_E_BADPARAMCOUNT;
            // An argument passed by reference is followed to its target; a plain value yields
            // itself.
            const Variant &argument = parameters->arguments[0].Dereference();
            if (argument.Type() != VT_I4)
            {
                // The code alone only says that an exception happened; the reason travels in this
                // record.
                exception->description = u"number expected";
                return DISP_E_EXCEPTION;
            }
            m_value += argument.GetLong();
            return S_OK;
        }
        // Also reached by a known id with the wrong kind of call, such as "value" called as a
        // method.
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::int32_t m_value = 0;
};

using coretest::References;

TEST(AutomationTest, InterfaceIdsHaveTheirRegistryForm)
{
    EXPECT_EQ(GuidToText(IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
    EXPECT_EQ(GuidToText(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
    EXPECT_NE(IID_IUnknown, IID_IDispatch);
    EXPECT_TRUE(Failed(E_NOINTERFACE));
    // The cast compares the bit pattern, as failure codes have the top bit set and are negative
    // when signed.
    EXPECT_EQ(static_cast<std::uint32_t>(E_NOTIMPL), 0x80004001u);
}

TEST(AutomationTest, InvokeByNameReachesMembersAndReportsFailures)
{
    auto counter = MakeRef<Counter>();
    DispatchParameters add;
    add.arguments.push_back(Variant::FromLong(5));
    EXPECT_EQ(InvokeByName(counter, u"ADD", DISPATCH_METHOD, add, nullptr), S_OK);

    DispatchParameters none;
    Variant result;
    EXPECT_EQ(InvokeByName(counter, u"Value", DISPATCH_PROPERTYGET, none, &result), S_OK);
    EXPECT_EQ(result.Type(), VT_I4);
    EXPECT_EQ(result.GetLong(), 5);

    // Fails while resolving the name, so Invoke is not reached.
    EXPECT_EQ(InvokeByName(counter, u"Missing", DISPATCH_METHOD, none, &result), DISP_E_UNKNOWNNAME);
    // The name resolves to 1, but Invoke finds no method with that id.
    EXPECT_EQ(InvokeByName(counter, u"Value", DISPATCH_METHOD, none, &result), DISP_E_MEMBERNOTFOUND);

    DispatchParameters text;
    text.arguments.push_back(Variant::FromText(u"five"));
    ExceptionInfo exception;
    EXPECT_EQ(InvokeByName(counter, u"add", DISPATCH_METHOD, text, nullptr, &exception), DISP_E_EXCEPTION);
    EXPECT_EQ(exception.description, u"number expected");
    // A null target is answered with an error code instead of being called.
    EXPECT_EQ(InvokeByName(nullptr, u"add", DISPATCH_METHOD, text, nullptr), E_POINTER);
}

TEST(VariantTest, TagsUseTheAutomationTypeNumbers)
{
    // Literal numbers are used on purpose in place of the VT_ constants: they are fixed by
    // automation, and a renumbered constant would fail here.
    EXPECT_EQ(Variant().Type(), 0);
    EXPECT_EQ(Variant::FromShort(-2).Type(), 2);
    EXPECT_EQ(Variant::FromShort(-2).GetShort(), -2);
    EXPECT_EQ(Variant::FromLong(70000).Type(), 3);
    EXPECT_EQ(Variant::FromFloat(1.5f).Type(), 4);
    EXPECT_EQ(Variant::FromDouble(2.25).GetDouble(), 2.25);
    EXPECT_EQ(Variant::FromText(u"中").Type(), 8);
    EXPECT_EQ(Variant::FromBool(true).Type(), 11);
    // Automation's true is -1 and not 1, hence the comparison with the constant.
    EXPECT_EQ(Variant::FromBool(true).GetBoolValue(), VARIANT_TRUE);
    EXPECT_EQ(Variant::FromBool(false).GetBoolValue(), VARIANT_FALSE);
    EXPECT_EQ(Variant::Null().Type(), 1);
    EXPECT_EQ(Variant::FromError(-5).GetLong(), -5);
    // No conversion between types.
    EXPECT_EQ(Variant::FromText(u"12").GetLong(), 0);

    // The reference stores the address of target, so target must outlive it.
    Variant target = Variant::FromLong(9);
    Variant reference = Variant::Reference(&target);
    EXPECT_EQ(reference.Type(), VT_BYREF | VT_VARIANT);
    EXPECT_EQ(reference.GetReference(), &target);
    EXPECT_EQ(reference.Dereference().GetLong(), 9);
}

TEST(VariantTest, ObjectValuesHoldTheirOwnReference)
{
    auto object = MakeRef<CBase>();
    {
        Variant value = Variant::FromDispatch(object);
        // One reference belongs to the local variable and one to the variant; the copy below adds
        // a third.
        EXPECT_EQ(References(object), 2);
        Variant copy = value;
        EXPECT_EQ(References(object), 3);
        Variant moved = std::move(copy);
        // A move hands the reference over, so the count stays at 3 and the source becomes empty.
        EXPECT_EQ(References(object), 3);
        EXPECT_TRUE(copy.IsEmpty());
        EXPECT_EQ(moved.GetDispatch(), object);
        EXPECT_EQ(moved.GetUnknown(), object);
        // Overwriting an object value releases the object it held.
        moved = Variant::FromLong(1);
        EXPECT_EQ(References(object), 2);
        Variant &same = value;
        // Self-assignment must not release the object before taking it again.
        value = same;
        EXPECT_EQ(References(object), 2);
        Variant unknown = Variant::FromUnknown(object);
        EXPECT_EQ(unknown.Type(), VT_UNKNOWN);
        // The tag decides the answer: a dispatch value can also be read as unknown, but not the
        // other way round.
        EXPECT_EQ(unknown.GetDispatch(), nullptr);
        EXPECT_EQ(References(object), 3);
    }
    EXPECT_EQ(References(object), 1);
}

TEST(ComponentRegistryTest, RegisteredIdsCreateComponentsAndUnknownOnesFail)
{
    ComponentRegistry registry;
    int made = 0;
    registry.Register("{9A3B0C1D-0000-4000-8000-00000000ABCD}", [&made]() -> IUnknown * {
        ++made;
        return new Counter;
    });
    registry.Register("Test.Counter", [] { return static_cast<IUnknown *>(new Counter); });
    EXPECT_TRUE(registry.IsRegistered("test.counter"));

    void *object = nullptr;
    // Ids match without regard to case, as the registration above used capitals.
    EXPECT_EQ(registry.Create("{9a3b0c1d-0000-4000-8000-00000000abcd}", IID_IDispatch, &object), S_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(made, 1);
    auto dispatch = AdoptRef(static_cast<IDispatch *>(object));
    // The factory's reference and the one from the interface query would make 2; a count of 1
    // shows that only the caller's is left.
    EXPECT_EQ(References(dispatch), 1);

    const Guid other{0x1, 0x2, 0x3, {}};
    EXPECT_EQ(registry.Create("TEST.COUNTER", other, &object), E_NOINTERFACE);
    // The variable still held the earlier pointer, so null here proves that a failed Create clears
    // it.
    EXPECT_EQ(object, nullptr);

    EXPECT_EQ(registry.Create("Nobody.Registered", IID_IDispatch, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);

    registry.Unregister("Test.Counter");
    EXPECT_EQ(registry.Create("Test.Counter", IID_IUnknown, &object), REGDB_E_CLASSNOTREG);

    registry.Register("Broken.Component", [] { return static_cast<IUnknown *>(nullptr); });
    // A registered factory that yields null is told apart from an id nobody registered.
    EXPECT_EQ(registry.Create("Broken.Component", IID_IUnknown, &object), E_FAIL);
}

TEST(ComponentRegistryTest, ProcessRegistryIsOneObject)
{
    EXPECT_EQ(&ComponentRegistry::Global(), &ComponentRegistry::Global());
}

} // namespace
