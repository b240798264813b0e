/*
 * Checks that the host and component drivers turn typed C++ calls into late-bound IDispatch calls
 * and bring the answers back. A fake COM object keeps lambdas under method names: the name is
 * looked up for an id, the id goes to Invoke, and the lambda writes outputs through the references
 * among its arguments. The tests compare what the lambda received with the driver's return code
 * and output parameters. Methods have to be added before a driver call names them, and the driver
 * needs its own reference on the object, because the tests drop theirs.
 */
#include "BaseLib/Core/ParserDrivers.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace automation;

// An outside object whose methods are functions by name; it records each call's arguments as it got them
// (last first).
class ScriptedObject : public IDispatch
{
public:
    using Method = std::function<HRESULT(std::vector<Variant> &arguments, Variant *result)>;

    virtual ~ScriptedObject() = default;
    HRESULT QueryInterface(const Guid &iid, void **object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch)
        {
            // The pointer handed out carries its own reference, as COM requires, so the receiver
            // has to release it.
            AddRef();
            *object = static_cast<IDispatch *>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::int32_t AddRef() override { return ++m_references; }
    std::int32_t Release() override
    {
        // The count is copied first because the member is gone after the delete. Deleting itself
        // also means the object must come from new.
        const std::int32_t count = --m_references;
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT GetTypeInfoCount(unsigned *) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(unsigned, LocaleId, void **) override { return E_NOTIMPL; }
    // Ids are the position plus one, so the first method added gets 1 and Invoke subtracts one
    // again. With two methods of one name, the earlier one is found.
    HRESULT GetIDsOfNames(const Guid &, const char16_t *const *names, unsigned, LocaleId, DispatchId *ids) override
    {
        for (std::size_t i = 0; i < m_names.size(); ++i)
        {
            if (m_names[i] == names[0])
            {
                *ids = static_cast<DispatchId>(i + 1);
                return S_OK;
            }
        }
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DispatchId member, const Guid &, LocaleId, std::uint16_t, DispatchParameters *parameters,
                   Variant *result, ExceptionInfo *, unsigned *) override
    {
        return m_methods[static_cast<std::size_t>(member - 1)](parameters->arguments, result);
    }
    // Both lists grow together, since an id indexes them alike.
    void Add(const std::u16string &name, Method method)
    {
        m_names.push_back(name);
        m_methods.push_back(std::move(method));
    }

private:
    std::vector<std::u16string> m_names;
    std::vector<Method> m_methods;
    // Starts at one for the creator, who gives that reference up with Release.
    std::int32_t m_references = 1;
};

struct Host
{
    // The driver takes its reference first; releasing the creator's before that would delete the
    // object. Members initialise in declaration order, so object must stay declared above driver.
    Host() : object(new ScriptedObject()), driver(object) { object->Release(); }
    ScriptedObject *object;
    CParserHostDriver driver;
};

TEST(ParserDriversTest, ParametersComeInPairsCheckedByTheAnswer)
{
    Host host;
    Variant answer = Variant::FromShort(0);
    host.object->Add(u"GetParameterCount", [](std::vector<Variant> &, Variant *result) {
        *result = Variant::FromShort(2);
        return S_OK;
    });
    host.object->Add(u"GetParameter", [&answer](std::vector<Variant> &arguments, Variant *result) {
        // Last first: value, name, index.
        EXPECT_EQ(arguments[2].GetShort(), 1);
        // Name and value arrive as references to variants, so the method can read the old text and
        // replace it.
        EXPECT_EQ(arguments[1].GetReference()->GetText(), u"old");
        *arguments[1].GetReference() = Variant::FromText(u"desktopID");
        *arguments[0].GetReference() = Variant::FromText(u"桌面1");
        *result = answer;
        return S_OK;
    });
    std::int32_t count = 0;
    EXPECT_EQ(host.driver.GetParameterCount(count), 0);
    EXPECT_EQ(count, 2);
    std::string name = "old";
    std::string value;
    ASSERT_EQ(host.driver.GetParameter(1, name, value), 0);
    EXPECT_EQ(name, "desktopID");
    EXPECT_EQ(value, "桌面1");
    // The same zero as a Long instead of a Short counts as failure. The method still writes both
    // references, yet the caller's name and value stay untouched.
    answer = Variant::FromLong(0);
    name = "old";
    value.clear();
    EXPECT_EQ(host.driver.GetParameter(1, name, value), -1);
    EXPECT_EQ(name, "old");
    EXPECT_EQ(value, "");

    // A host without the method: the type stays 'B'.
    char type = 0;
    EXPECT_NE(host.driver.GetWndType(type), 0);
    EXPECT_EQ(type, 'B');
}

TEST(ParserDriversTest, LoginAnswersShorterThanTwoBytesFail)
{
    Host host;
    Variant answer;
    std::vector<std::u16string> received;
    host.object->Add(u"Login", [&](std::vector<Variant> &arguments, Variant *result) {
        // Arguments come last first, so reading them from index 2 down to 0 restores the order of
        // the call.
        received = {arguments[2].GetText(), arguments[1].GetText(), arguments[0].GetText()};
        *result = answer;
        return S_OK;
    });
    host.object->Add(u"GetLastError", [](std::vector<Variant> &, Variant *result) {
        *result = Variant::FromText(u"口令错误");
        return S_OK;
    });
    // One character is too short for a success, while "ok" below is long enough.
    answer = Variant::FromText(u"x");
    EXPECT_EQ(host.driver.Login("srv", "me", "pw"), -1);
    EXPECT_EQ(received, (std::vector<std::u16string>{u"srv", u"me", u"pw"}));
    std::string error;
    EXPECT_EQ(host.driver.GetLastError(error), 0);
    EXPECT_EQ(error, "口令错误");
    answer = Variant::FromText(u"ok");
    EXPECT_EQ(host.driver.Login("srv", "me", "pw"), 0);
    // A numeric answer passes too, although 1 has a single digit.
    answer = Variant::FromLong(1);
    EXPECT_EQ(host.driver.Login("srv", "me", "pw"), 0);
}

TEST(ParserDriversTest, MessagesReachTheParserOnlyThroughItsAttachment)
{
    Host host;
    RefPtr<CBase> kept;
    host.object->Add(u"AttachMessage", [&kept](std::vector<Variant> &arguments, Variant *) {
        // The cast is valid because the driver was given a CBase. KeepRef takes a reference, so
        // the object stays usable after the call returns.
        kept = KeepRef(static_cast<CBase *>(arguments[0].GetDispatch()));
        return S_OK;
    });
    std::vector<std::string> scripts;
    const RefPtr<CMessageAttachment> attachment = MakeRef<CMessageAttachment>(
        CMessageAttachment::kRunScriptMessage, [&scripts](const std::string &text) { scripts.push_back(text); }, 0);
    EXPECT_EQ(host.driver.AttachMessage(attachment.Get()), 0);
    auto *received = dynamic_cast<CMessageAttachment *>(kept.Get());
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->GetCode(), 64901);
    // Deliver runs the callback before it returns, so the list can be checked at once.
    received->Deliver("refresh()");
    EXPECT_EQ(scripts, std::vector<std::string>{"refresh()"});
    // Not a member a script can name.
    EXPECT_EQ(received->InvokeMethod(nullptr, "Deliver", nullptr, nullptr, nullptr, 0, nullptr), -1);
}

TEST(ParserDriversTest, ComponentMakesParsersAndObjects)
{
    auto *component = new ScriptedObject();
    const RefPtr<CBase> made = MakeRef<CBase>();
    component->Add(u"CreateParser", [&made](std::vector<Variant> &arguments, Variant *) {
        // The class number is the first argument and so sits at index 1; index 0 is the output
        // reference.
        EXPECT_EQ(arguments[1].GetLong(), 10100);
        *arguments[0].GetReference() = Variant::FromDispatch(made.Get());
        return S_OK;
    });
    component->Add(u"CreateBaseObject", [&made](std::vector<Variant> &arguments, Variant *) {
        EXPECT_EQ(arguments[1].GetText(), u"CRecord3");
        *arguments[0].GetReference() = Variant::FromDispatch(made.Get());
        return S_OK;
    });
    CParserComDriver driver(component);
    component->Release();
    IDispatch *parser = nullptr;
    EXPECT_EQ(driver.CreateParser(10100, parser), 0);
    EXPECT_EQ(parser, made.Get());
    // The driver's output belongs to the caller. Releasing it leaves the reference held by made.
    parser->Release();
    IDispatch *object = nullptr;
    EXPECT_EQ(driver.CreateBaseObject("CRecord3", object), 0);
    EXPECT_EQ(object, made.Get());
    object->Release();
    // No GetParser was added, so the lookup's error code comes through unchanged, and the stale
    // pointer in object is cleared.
    EXPECT_EQ(driver.GetParser(object), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(object, nullptr);
}

} // namespace
