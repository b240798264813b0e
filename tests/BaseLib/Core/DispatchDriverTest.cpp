/*
 * Tests the dispatch driver against an object whose answers and call records the tests control.
 * The driver turns a member name into an id through GetIDsOfNames and then calls Invoke with it.
 * LoadTypeInfo fills its member and method lists from the object's class description or type
 * description. The last test creates drivers from class ids through the global component registry.
 * Reference counts are checked along the way, since the driver shares ownership of the object it
 * wraps.
 */
#include "BaseLib/Core/DispatchDriver.h"

#include "BaseLib/Core/ComponentRegistry.h"
#include "BaseLib/Core/TypeInformation.h"
#include "tests/BaseLib/Core/TrackedObject.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

using namespace automation;

// An outside object: members by name (case as given), "Run" a method with id 0, "Title" a property,
// "Hidden" a property with id 0, "Locked" refusing writes with a type mismatch. With a class description
// it answers IProvideClassInfo, else its type description comes from GetTypeInfo.
class OutsideObject : public IDispatch, public IProvideClassInfo
{
public:
    explicit OutsideObject(bool classInfo, bool typeInfo = true) : m_classInfo(classInfo), m_typeInfo(typeInfo) {}
    virtual ~OutsideObject() = default;

    HRESULT QueryInterface(const Guid &iid, void **object) override
    {
        // Both ids get the IDispatch pointer, because COM expects one fixed IUnknown pointer per
        // object. The casts matter: with two interface bases, each pointer refers to a different
        // part of the object.
        if (iid == IID_IUnknown || iid == IID_IDispatch)
        {
            AddRef();
            *object = static_cast<IDispatch *>(this);
            return S_OK;
        }
        // Refused unless the object was built with class information, which leaves GetTypeInfo as
        // the other source.
        if (iid == IID_IProvideClassInfo && m_classInfo)
        {
            AddRef();
            *object = static_cast<IProvideClassInfo *>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::int32_t AddRef() override { return ++references; }
    std::int32_t Release() override
    {
        const std::int32_t count = --references;
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT GetTypeInfoCount(unsigned *count) override
    {
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned, LocaleId, void **info) override
    {
        if (!m_typeInfo)
            return E_NOTIMPL;
        *info = Description(u"Members");
        return S_OK;
    }
    HRESULT GetIDsOfNames(const Guid &, const char16_t *const *names, unsigned, LocaleId locale,
                          DispatchId *ids) override
    {
        // Recorded before the name is looked up, so requests for unknown names leave their locale
        // too.
        locales.push_back(locale);
        // The lookup is exact, including case. "Run" and "Hidden" share id 0, so the id alone
        // doesn't tell a method from a property.
        static const std::map<std::u16string, DispatchId> members{
            {u"Run", 0}, {u"Title", 5}, {u"Hidden", 0}, {u"Locked", 6}};
        const auto found = members.find(names[0]);
        if (found == members.end())
            return DISP_E_UNKNOWNNAME;
        *ids = found->second;
        return S_OK;
    }
    HRESULT Invoke(DispatchId member, const Guid &, LocaleId, std::uint16_t flags, DispatchParameters *parameters,
                   Variant *result, ExceptionInfo *, unsigned *) override
    {
        // Recorded before any refusal, so a rejected call still counts. Missing parameters are
        // stored as no arguments.
        calls.push_back({member, flags, parameters != nullptr ? parameters->arguments.size() : 0,
                         parameters != nullptr ? parameters->namedArguments : std::vector<DispatchId>{}});
        if (member == 6 && flags == DISPATCH_PROPERTYPUT)
            return DISP_E_TYPEMISMATCH;
        if (member == 5 && flags == DISPATCH_PROPERTYGET && result != nullptr)
            *result = Variant::FromText(title);
        if (member == 5 && flags == DISPATCH_PROPERTYPUT)
            title = parameters->arguments[0].GetText();
        // Needs the method flag. A property read or write on id 0 would fall through to S_OK, so
        // the -1 the test expects for "Hidden" has to come from the driver.
        if (member == 0 && flags == DISPATCH_METHOD && result != nullptr)
            *result = Variant::FromLong(7);
        return S_OK;
    }
    HRESULT GetClassInfo(TypeInfo **info) override
    {
        auto *classInfo = new TypeInfo();
        // The events description comes first, so a driver that simply took the first entry would
        // load the wrong one.
        classInfo->implementedTypes.push_back({100, Description(u"Events")});
        classInfo->implementedTypes.push_back({7, Description(u"Members")});
        *info = classInfo;
        return S_OK;
    }

    struct Call
    {
        DispatchId member;
        std::uint16_t flags;
        std::size_t arguments;
        std::vector<DispatchId> named;
    };
    std::vector<Call> calls;
    std::vector<LocaleId> locales;
    std::u16string title = u"书名";
    std::int32_t references = 1;

private:
    // Two properties and a method of 120 parameters.
    static TypeInfo *Description(const std::u16string &tag)
    {
        auto *info = new TypeInfo();
        // The events variant names its first variable "TitleEvent" instead of "Title", which lets
        // a test see which description was loaded.
        info->variables = {{u"Title" + std::u16string(tag == u"Events" ? u"Event" : u""), VT_BSTR}, {u"Count", VT_I4}};
        FunctionDescription wide{{u"Fill"}, VT_I4, {}};
        for (int k = 0; k < 120; ++k)
        {
            // The names list starts with the function's own name, so parameter k has its name at k
            // + 1 but its type at k. Names repeat every ten: p0 to p9, then p0 again.
            wide.names.push_back(u"p" + std::u16string(1, static_cast<char16_t>(u'0' + k % 10)));
            wide.parameterTypes.push_back(k == 0 ? VT_BSTR : VT_I4);
        }
        info->functions = {wide, {{u"Run"}, VT_EMPTY, {}}};
        return info;
    }

    bool m_classInfo;
    bool m_typeInfo;
};

TEST(DispatchDriverTest, CallsByNameAndUnknownNames)
{
    CDispatchDriver empty;
    Variant result;
    // Without an object a call fails with -1 and leaves no message.
    EXPECT_EQ(empty.CallMethodNoArgs("Run", &result), -1);
    EXPECT_EQ(empty.GetErrorMessage(), "");
    EXPECT_EQ(empty.GetMemberAt(0), nullptr);
    EXPECT_EQ(empty.GetMemberCount(), 0);

    auto *object = new OutsideObject(false);
    CDispatchDriver driver(object);
    // The driver holds its own reference, so giving up the creator's one leaves the object alive,
    // and the raw pointer stays usable as long as the driver holds it.
    object->Release();
    EXPECT_EQ(driver.CallMethodNoArgs("Run", &result), S_OK);
    EXPECT_EQ(result.GetLong(), 7);
    // For a method, 0 is an ordinary id and the call goes through.
    EXPECT_EQ(object->calls.back().member, 0);
    EXPECT_EQ(object->locales.back(), CDispatchDriver::kSystemLocale);
    // A failed name lookup returns the object's own code and leaves a message that names the
    // method.
    EXPECT_EQ(driver.CallMethodNoArgs("Vanish", &result), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(driver.GetErrorMessage(), "接口中不存在要调用的方法（Vanish）");

    // A property of id 0 is neither read nor written; others are, with the value as the named argument.
    Variant value;
    EXPECT_EQ(driver.GetProperty("Hidden", &value), -1);
    EXPECT_EQ(driver.SetProperty("Hidden", Variant::FromLong(1)), -1);
    EXPECT_EQ(driver.GetProperty("Nothing", &value), -1);
    ASSERT_EQ(driver.GetProperty("Title", &value), 0);
    EXPECT_EQ(value.GetText(), u"书名");
    ASSERT_EQ(driver.SetProperty("Title", Variant::FromText(u"新")), 0);
    EXPECT_EQ(object->title, u"新");
    EXPECT_EQ(object->calls.back().named, std::vector<DispatchId>{DISPID_PROPERTYPUT});
    EXPECT_EQ(object->calls.back().arguments, 1u);
    // Clears the message left by the earlier failures, so the next check sees only what the
    // refused write reports.
    driver.SetErrorMessage("");
    EXPECT_EQ(driver.SetProperty("Locked", Variant::FromLong(1)), -1);
    EXPECT_EQ(driver.GetErrorMessage(), "DISP_E_TYPEMISMATCH");

    // Attaching the object already held keeps it.
    const std::int32_t before = object->references;
    driver.Attach(object);
    // An unchanged count means that attaching the same object neither loses a reference nor adds
    // one.
    EXPECT_EQ(object->references, before);
    EXPECT_EQ(driver.GetDispatch(), object);
}

TEST(DispatchDriverTest, MemberListsFromTypeInformation)
{
    auto *plain = new OutsideObject(false);
    CDispatchDriver driver(plain);
    plain->Release();
    ASSERT_EQ(driver.LoadTypeInfo(), 0);
    ASSERT_EQ(driver.GetMemberCount(), 2);
    EXPECT_EQ(driver.GetMemberAt(0)->name, "Title");
    EXPECT_EQ(driver.GetMemberAt(1)->type, VT_I4);
    EXPECT_EQ(driver.GetMemberAt(2), nullptr);
    ASSERT_EQ(driver.GetMethodCount(), 2);
    const CMethodInfo *fill = driver.GetMethodAt(0);
    EXPECT_EQ(fill->name, "Fill");
    // The function has 120 parameters, but the list keeps the first 99. The last one kept has
    // index 98, and 98 % 10 gives the name "p8".
    ASSERT_EQ(fill->parameters.size(), 99u);
    EXPECT_EQ(fill->parameters[0].name, "p0");
    EXPECT_EQ(fill->parameters[0].type, VT_BSTR);
    EXPECT_EQ(fill->parameters[98].name, "p8");
    EXPECT_TRUE(driver.GetMethodAt(1)->parameters.empty());

    // The class description: the type with handle 100 is the second description, the other the first.
    auto *described = new OutsideObject(true);
    CDispatchDriver classDriver(described);
    described->Release();
    ASSERT_EQ(classDriver.LoadTypeInfo(), 0);
    // "Title", not "TitleEvent": the members description was used and not the events one.
    EXPECT_EQ(classDriver.GetMemberAt(0)->name, "Title");

    // This object offers neither a class description nor a type description, so loading fails and
    // the lists stay empty.
    auto *silent = new OutsideObject(false, false);
    CDispatchDriver silentDriver(silent);
    silent->Release();
    EXPECT_EQ(silentDriver.LoadTypeInfo(), -1);
    EXPECT_EQ(silentDriver.GetMemberCount(), 0);
}

TEST(DispatchDriverTest, DriversForRegisteredComponents)
{
    // The cast goes through IDispatch because the object has two interface bases, each with its
    // own IUnknown, and a direct conversion would be ambiguous.
    ComponentRegistry::Global().Register("{32F8F22E-4BAF-44D6-8234-E171B023938C}",
                                         [] { return static_cast<IUnknown *>(static_cast<IDispatch *>(new OutsideObject(false))); });
    const RefPtr<CDispatchDriver> driver = AdoptRef(
        CreateDispatchDriver("32f8f22e-4baf-44d6-8234-e171b023938c", "00020400-0000-0000-C000-000000000046"));
    ASSERT_TRUE(driver);
    auto *object = static_cast<OutsideObject *>(driver->GetDispatch());
    // A count of one means that only the driver holds the object: the reference the factory
    // returned was not left over.
    EXPECT_EQ(object->references, 1);
    Variant result;
    EXPECT_EQ(driver->CallMethodNoArgs("Run", &result), S_OK);
    // The text form with braces is refused here, although the same component is registered.
    EXPECT_EQ(CreateDispatchDriver("{32F8F22E-4BAF-44D6-8234-E171B023938C}", "00020400-0000-0000-C000-000000000046"),
              nullptr);
    EXPECT_EQ(CreateDispatchDriver("82982008-4AEA-4A30-9595-8D61F8738BAF", "00020400-0000-0000-C000-000000000046"),
              nullptr);
    // The same component from the ids themselves.
    const Guid classID{0x32F8F22E, 0x4BAF, 0x44D6, {0x82, 0x34, 0xE1, 0x71, 0xB0, 0x23, 0x93, 0x8C}};
    const Guid dispatchID{0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    const RefPtr<CDispatchDriver> fromGuids = AdoptRef(CreateDispatchDriverFromGuids(classID, dispatchID));
    ASSERT_TRUE(fromGuids);
    EXPECT_EQ(static_cast<OutsideObject *>(fromGuids->GetDispatch())->references, 1);
    const Guid unknownClass{0x82982008, 0x4AEA, 0x4A30, {0x95, 0x95, 0x8D, 0x61, 0xF8, 0x73, 0x8B, 0xAF}};
    EXPECT_EQ(CreateDispatchDriverFromGuids(unknownClass, dispatchID), nullptr);
    // The registry is global, so a factory left behind would answer other tests that use the same
    // class id.
    ComponentRegistry::Global().Unregister("{32F8F22E-4BAF-44D6-8234-E171B023938C}");
}

} // namespace
