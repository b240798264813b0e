/*
 * Pins down what every object inherits from CBase: its reference count and handle, the default
 * answers of its virtual slots, named properties, dotted paths and the stored error. A property
 * entry holds text or a counted reference to another object. Paths go from object to object
 * through such references and act on the last part. Failures come back as -1 or null, mostly with
 * a message stored on an object, and the tests check which object carries it. CountedObject
 * reports its destruction through a counter, and MethodObject adds one method that can be called.
 */
#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/NameValueList.h"
#include "BaseLib/Core/Throw.h"
#include "tests/BaseLib/Core/TrackedObject.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Counts destructions so tests can tell when the last reference went.
using CountedObject = coretest::TrackedObject;

// Answers one method by name and remembers what it was asked.
class MethodObject : public CountedObject
{
public:
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override
    {
        // Logged before the name is judged, so a refused name shows up too, and an empty log
        // proves that no call arrived.
        calls.push_back(methodName);
        if (methodName == "Run")
            return 7;
        // Other names get the base answer of -1 with a message that names the method.
        return CBase::InvokeMethod(caller, methodName, parameters, flowParameters, localVariables, flag, runningFlow);
    }
    std::vector<std::string> calls;
};

// The count itself: the only tests that call AddRef and Release by hand.
TEST(BaseTest, FreshObjectIsDestroyedByItsFirstRelease)
{
    // The object adds to this counter when destroyed, so it must outlive the object.
    int destroyed = 0;
    auto *object = new CountedObject(&destroyed);
    // A new object already counts its creator's reference, so one Release without an AddRef ends
    // it.
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(destroyed, 1);
}

TEST(BaseTest, HandleOfADestroyedObjectReachesNothing)
{
    auto object = MakeRef<CountedObject>();
    std::int32_t handle = CHandleTable::HandleOf(object.Get());
    ASSERT_NE(handle, 0);
    EXPECT_EQ(CHandleTable::ObjectOf(handle), object.Get());
    // The handle holds no reference, so dropping the only one destroys the object, and the old
    // handle then finds null instead of a dead pointer.
    object.Reset();
    EXPECT_EQ(CHandleTable::ObjectOf(handle), nullptr);
}

TEST(BaseTest, AddRefAndReleaseAnswerTheNewCount)
{
    int destroyed = 0;
    auto *object = new CountedObject(&destroyed);
    EXPECT_EQ(object->AddRef(), 2);
    EXPECT_EQ(object->Release(), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(destroyed, 1);
}

TEST(BaseTest, QueryInterfaceAnswersUnknownAndDispatchOnly)
{
    auto object = MakeRef<CountedObject>();
    // A junk pointer, so that the null written on refusal can be seen.
    void *answer = reinterpret_cast<void *>(0x1);
    EXPECT_EQ(object->QueryInterface(automation::Guid{0x12345678, 1, 2, {}}, &answer), automation::E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
    // A refused query must not add a reference that nobody would release.
    EXPECT_EQ(object->References(), 1);

    for (const automation::Guid &iid : {automation::IID_IUnknown, automation::IID_IDispatch})
    {
        EXPECT_EQ(object->QueryInterface(iid, &answer), automation::S_OK);
        // A successful query adds a reference for the caller. Adopting it releases it at the end
        // of each round, which is why the second round sees 2 again and not 3.
        auto answered = AdoptRef(static_cast<automation::IDispatch *>(answer));
        // Both ids lead to the same IDispatch pointer, which makes the cast from void* valid for
        // either.
        EXPECT_EQ(answered, static_cast<automation::IDispatch *>(object.Get()));
        EXPECT_EQ(object->References(), 2);
    }
}

TEST(BaseTest, AutomationSlotsKeepTheirRootAnswers)
{
    auto object = MakeRef<CountedObject>();
    unsigned count = 99;
    EXPECT_EQ(object->GetTypeInfoCount(&count), automation::E_NOTIMPL);
    // The output keeps its old value, so a caller must look at the return code first.
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(object->GetTypeInfo(0, 0, nullptr), automation::E_NOTIMPL);
    automation::DispatchId id = 42;
    const char16_t *names[] = {u"anything"};
    // The root answers success without resolving the name: id is still 42. A class with real
    // members has to override this, or its callers go on with whatever id they passed in.
    EXPECT_EQ(object->GetIDsOfNames(automation::IID_NULL, names, 1, 0, &id), automation::S_OK);
    EXPECT_EQ(id, 42);
    EXPECT_EQ(object->GetRuntimeClass(), nullptr);
    EXPECT_EQ(object->GetParser(), nullptr);
}

TEST(BaseTest, RootSlotsGiveTheirDefaultAnswers)
{
    auto object = MakeRef<CountedObject>();
    std::string text;
    // A marker value: the default calculation answers 0 and leaves its outputs alone.
    std::int32_t type = 99;
    CBase *resultObject = nullptr;
    std::vector<unsigned char> block;
    CExtendData *item = nullptr;
    EXPECT_EQ(object->CalcExpressionItem('0', nullptr, nullptr, text, type, nullptr, nullptr), 0);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(type, 99);
    EXPECT_EQ(object->CalcObjectItem('0', nullptr, nullptr, resultObject, nullptr, nullptr), 0);
    EXPECT_EQ(resultObject, nullptr);
    EXPECT_EQ(object->CalcBinaryItem('0', nullptr, nullptr, block, nullptr, nullptr), 0);
    EXPECT_EQ(object->CalcExtendDataItem('0', nullptr, nullptr, item, nullptr, nullptr), 0);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(object->ExecOperation(nullptr, 3), 0);
    EXPECT_EQ(object->ReservedHook1(1), 0);
    EXPECT_EQ(object->ReservedHook6(1), 0);
    EXPECT_EQ(object->ExecutePageMethodStatement(nullptr, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(object->ExecuteControlMethodStatement(nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(object->ExecuteControlOperationStatement(nullptr, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(object->GetErrorMessage().empty());
}

TEST(BaseTest, MissingMethodNamesTheMethod)
{
    auto object = MakeRef<CountedObject>();
    // The message is the fixed text with the requested name behind it, so it tells which call
    // failed.
    EXPECT_EQ(object->InvokeMethod(nullptr, "Save", nullptr, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(object->GetErrorMessage(), "不存在方法-Save");
}

TEST(BaseTest, MissingPropertyNamesTheProperty)
{
    auto object = MakeRef<CountedObject>();
    std::string value = "left over";
    EXPECT_EQ(object->GetProperty("Width", value), -1);
    // A failed read clears the output, so old text cannot pass for the property's value.
    EXPECT_TRUE(value.empty());
    EXPECT_EQ(object->GetErrorMessage(), "不存在属性-Width");
    // Failed reads create no list; it exists only after the first property is stored.
    EXPECT_EQ(object->GetPropertyList(), nullptr);

    EXPECT_EQ(object->GetObjectProperty("Owner"), nullptr);
    EXPECT_EQ(object->GetErrorMessage(), "不存在属性-Owner");
}

TEST(BaseTest, PropertyNamesIgnoreCaseAndWritesReplaceTheFirstEntry)
{
    auto object = MakeRef<CountedObject>();
    EXPECT_EQ(object->SetProperty("Name", "x", 0), 0);
    std::string value;
    EXPECT_EQ(object->GetProperty("NAME", value), 0);
    EXPECT_EQ(value, "x");

    // A different case still means the same entry, so the value is replaced and the count stays at
    // 1.
    object->SetProperty("name", "y", 0);
    ASSERT_NE(object->GetPropertyList(), nullptr);
    EXPECT_EQ(object->GetPropertyList()->GetCount(), 1);
    object->GetProperty("Name", value);
    EXPECT_EQ(value, "y");
}

TEST(BaseTest, ObjectPropertiesHoldAReferenceAndKeepTheirObjectOnTextWrites)
{
    int destroyed = 0;
    auto holder = MakeRef<CountedObject>();
    auto member = MakeRef<CountedObject>(&destroyed);
    EXPECT_EQ(holder->SetObjectProperty("Member", member.Get(), 0), 0);
    // One reference is the test's own, the other belongs to the property.
    EXPECT_EQ(member->References(), 2);

    holder->SetProperty("member", "text", 0);
    std::string value = "left over";
    // An entry that holds an object reads as empty text with answer 0, even after the text write
    // above, and the object stays in place.
    EXPECT_EQ(holder->GetProperty("Member", value), 0);
    EXPECT_TRUE(value.empty());

    {
        // The answer carries a new reference for the caller, so the count is 3 until the block
        // ends.
        auto answer = AdoptRef(holder->GetObjectProperty("MEMBER"));
        EXPECT_EQ(answer, member);
        EXPECT_EQ(member->References(), 3);
    }

    // Storing the same object again must not drop it on the way.
    holder->SetObjectProperty("Member", member.Get(), 0);
    // The property keeps exactly one reference. Releasing the old value before taking the new one
    // would be fatal if the property held the last reference.
    EXPECT_EQ(member->References(), 2);

    holder.Reset();
    // Destroying the holder releases the objects in its properties.
    EXPECT_EQ(member->References(), 1);
    member.Reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(BaseTest, ObjectPropertyOfATextEntryIsNullWithoutMessage)
{
    auto object = MakeRef<CountedObject>();
    object->SetProperty("Title", "x", 0);
    // The entry exists but holds text, so this is no error; a missing name gives null too, but
    // with a message.
    EXPECT_EQ(object->GetObjectProperty("Title"), nullptr);
    EXPECT_TRUE(object->GetErrorMessage().empty());
}

TEST(BaseTest, DottedObjectPropertyIsStoredOnTheMember)
{
    auto root = MakeRef<CountedObject>();
    auto a = MakeRef<CountedObject>();
    auto b = MakeRef<CountedObject>();
    root->SetObjectProperty("a", a.Get(), 0);
    // Here the first part is itself looked up as a property: "a" is found on root and "b" is
    // stored on that object, so root's own list stays at one entry.
    EXPECT_EQ(root->SetObjectProperty("a.b", b.Get(), 0), 0);
    EXPECT_EQ(AdoptRef(a->GetObjectProperty("b")), b);
    EXPECT_EQ(root->GetPropertyList()->GetCount(), 1);

    // A missing first part stores nothing and still answers 0.
    auto c = MakeRef<CountedObject>();
    EXPECT_EQ(root->SetObjectProperty("missing.c", c.Get(), 0), 0);
    // Nothing was stored, so no reference was taken.
    EXPECT_EQ(c->References(), 1);
    EXPECT_EQ(root->GetPropertyList()->GetCount(), 1);
}

TEST(BaseTest, PathWithMissingMemberNamesThePathWalkedAndCallsNothing)
{
    auto root = MakeRef<MethodObject>();
    auto x = MakeRef<MethodObject>();
    // Stored under a name that no path below mentions, so x must not be reached by accident.
    root->SetObjectProperty("unused", x.Get(), 0);
    // In these paths the first part names a variable and is not looked up. The walk starts with
    // "y" on root, fails there, and reports "x.y".
    EXPECT_EQ(root->InvokeMethodByPath(nullptr, "x.y.m", nullptr, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(root->GetErrorMessage(), "没有给局部变量（x.y）赋值或者不是对象型数据不存在属性和方法");
    EXPECT_TRUE(root->calls.empty());
    EXPECT_TRUE(x->calls.empty());

    std::string value;
    EXPECT_EQ(root->GetPropertyByPath("v.a.b.c", value), -1);
    // The message stops at the first part that could not be found; "b" and "c" are not mentioned.
    EXPECT_EQ(root->GetErrorMessage(), "没有给局部变量（v.a）赋值或者不是对象型数据不存在属性和方法");
    EXPECT_EQ(root->GetObjectByPath("v.a..c"), nullptr);
}

TEST(BaseTest, PathsWalkMembersAndActOnTheLastPart)
{
    auto root = MakeRef<MethodObject>();
    auto child = MakeRef<MethodObject>();
    auto grandchild = MakeRef<MethodObject>();
    root->SetObjectProperty("child", child.Get(), 0);
    child->SetObjectProperty("grandchild", grandchild.Get(), 0);
    grandchild->SetProperty("Caption", "hello", 0);

    // "var" is passed over, "child" is found on root and "grandchild" on child, and Run is called
    // on the last object only.
    EXPECT_EQ(root->InvokeMethodByPath(nullptr, "var.child.grandchild.Run", nullptr, nullptr, nullptr, 0, nullptr), 7);
    EXPECT_EQ(grandchild->calls, std::vector<std::string>{"Run"});

    std::string value;
    EXPECT_EQ(root->GetPropertyByPath("var.child.grandchild.caption", value), 0);
    EXPECT_EQ(value, "hello");

    // The result is a reference of the caller's own, and member names ignore case here as well.
    EXPECT_EQ(AdoptRef(root->GetObjectByPath("var.child.GRANDCHILD")), grandchild);

    // A single part acts on the object itself.
    EXPECT_EQ(root->InvokeMethodByPath(nullptr, "Run", nullptr, nullptr, nullptr, 0, nullptr), 7);
    EXPECT_EQ(root->calls, std::vector<std::string>{"Run"});
}

TEST(BaseTest, FailedCallOnAMemberMovesItsMessageUp)
{
    auto root = MakeRef<MethodObject>();
    auto child = MakeRef<MethodObject>();
    root->SetObjectProperty("child", child.Get(), 0);
    EXPECT_EQ(root->InvokeMethodByPath(nullptr, "var.child.Close", nullptr, nullptr, nullptr, 0, nullptr), -1);
    // The member failed, but the caller only knows root, so the text is taken from child and
    // stored on root.
    EXPECT_EQ(root->GetErrorMessage(), "不存在方法-Close");
    EXPECT_TRUE(child->GetErrorMessage().empty());

    // A failed property read leaves the message with the member.
    std::string value;
    EXPECT_EQ(root->GetPropertyByPath("var.child.Width", value), -1);
    EXPECT_EQ(child->GetErrorMessage(), "不存在属性-Width");
}

TEST(BaseTest, EmptyPathActsOnTheObjectWithAnEmptyName)
{
    auto root = MakeRef<MethodObject>();
    // An empty path counts as one empty part, so the object is asked for a method with an empty
    // name and nothing follows the dash in the message.
    EXPECT_EQ(root->InvokeMethodByPath(nullptr, "", nullptr, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(root->calls, std::vector<std::string>{""});
    EXPECT_EQ(root->GetErrorMessage(), "不存在方法-");
}

TEST(BaseTest, ErrorStateIsTakenOnce)
{
    auto object = MakeRef<CountedObject>();
    object->SetErrorCode(5);
    object->SetErrorMessage("broken");
    EXPECT_EQ(object->TakeErrorCode(), 5);
    // Taking resets the code to 0, so one error is not reported twice.
    EXPECT_EQ(object->TakeErrorCode(), 0);
    std::string text;
    object->TakeErrorMessage(text);
    EXPECT_EQ(text, "broken");
    // A second take overwrites the output with empty text instead of leaving "broken" in it.
    object->TakeErrorMessage(text);
    EXPECT_TRUE(text.empty());
}

TEST(BaseTest, ThrowErrorCarriesCodeAndTextAndKeepsThem)
{
    auto object = MakeRef<CountedObject>();
    object->SetErrorCode(-1);
    object->SetErrorMessage("读取失败");
    try
    {
        object->ThrowError();
        // Reached only if nothing was thrown.
        FAIL() << "ThrowError returned";
    }
    catch (const CThrow &error)
    {
        EXPECT_EQ(error.GetErrorCode(), -1);
        EXPECT_EQ(error.GetErrorText(), "读取失败");
    }
    // Throwing copies the state into the exception; unlike the Take calls, it leaves code and
    // message on the object.
    EXPECT_EQ(object->GetErrorCode(), -1);
    EXPECT_EQ(object->GetErrorMessage(), "读取失败");
}

TEST(BaseTest, AppendTextIgnoresEmptyAdditions)
{
    std::string text = "abc";
    CBase::AppendText(text, "");
    // The cast selects the overload for C strings, where null counts as empty text.
    CBase::AppendText(text, static_cast<const char *>(nullptr));
    EXPECT_EQ(text, "abc");
    CBase::AppendText(text, "def");
    EXPECT_EQ(text, "abcdef");
    std::string empty;
    // The std::string overload, this time with an empty target.
    CBase::AppendText(empty, std::string("x"));
    EXPECT_EQ(empty, "x");
}

} // namespace
