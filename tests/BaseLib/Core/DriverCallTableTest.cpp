// The late-bound drivers' calls by name: what each operation sends (in automation order) and what it takes
// back, against one outside object that logs every call and answers by a script.
#include "BaseLib/Core/DebuggerDrivers.h"
#include "BaseLib/Core/ExtendDataDispatch.h"
#include "BaseLib/Core/ExtendDataRef.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ParserDrivers.h"
#include "Platform/CodePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace automation;

// Turns an argument into the short text that the expected log lines are written in. Long values
// stand bare, while short and byte values carry a prefix, so a driver that sends the right number
// in the wrong type still fails: a short 3 reads "i2:3", a long 3 reads "3".
std::string Describe(const Variant &value)
{
    switch (value.Type())
    {
    case VT_EMPTY:
        return "empty";
    case VT_I2:
        return "i2:" + std::to_string(value.GetShort());
    case VT_I4:
        return std::to_string(value.GetLong());
    case VT_UI1:
        return "u1:" + std::to_string(value.GetByte());
    // The text is converted back to the system code page, which is what the drivers are handed, so
    // a name such as '审核' must survive the trip to UTF-16 and back to match the table.
    case VT_BSTR: {
        std::string text;
        platform::Utf16ToAnsi(value.GetText(), text);
        return "'" + text + "'";
    }
    case VT_DISPATCH: {
        IDispatch *object = value.GetDispatch();
        // A dynamic_cast of a null pointer gives null, so an empty dispatch value passes both
        // casts and ends as "null" below. The ID printed is the one of the data carried, which is
        // 0 when the carrier was made for no data.
        if (auto *carrier = dynamic_cast<CExtendDataDispatch *>(object))
            return "carrier:" + std::to_string(carrier->GetDataID());
        // A holder is told apart from a carrier because the two wrap the same kind of item but are
        // different objects to the receiver; one without an item prints 0.
        if (auto *holder = dynamic_cast<CExtendDataRef *>(object))
            return "holder:" + std::to_string(holder->GetItem() != nullptr ? holder->GetItem()->GetID() : 0);
        return object != nullptr ? "object" : "null";
    }
    // Follows the reference and marks it with "&". Invoke describes arguments before any answer
    // runs, so this shows the value the driver sent in, not the one it gets back.
    case VT_BYREF | VT_VARIANT:
        return "&" + Describe(*value.GetReference());
    default:
        return "type" + std::to_string(value.Type());
    }
}

// Logs "Method arg arg ..." in automation order; a scripted answer may write by-reference arguments (given
// last first, as they arrive) and the result.
class LoggingObject : public IDispatch
{
public:
    using Answer = std::function<HRESULT(std::vector<Variant> &arguments, Variant *result)>;

    virtual ~LoggingObject() = default;
    // Gives the same pointer for any interface asked for, with a reference added that the caller
    // has to release.
    HRESULT QueryInterface(const Guid &, void **object) override
    {
        AddRef();
        *object = static_cast<IDispatch *>(this);
        return S_OK;
    }
    std::int32_t AddRef() override { return ++references; }
    std::int32_t Release() override
    {
        // The count is kept in a local because the member is gone once the object has deleted
        // itself.
        const std::int32_t count = --references;
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT GetTypeInfoCount(unsigned *) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(unsigned, LocaleId, void **) override { return E_NOTIMPL; }
    // Accepts any name and hands out IDs in order of first use: the first new name gets 1, the
    // next 2, and a repeated name gets its old ID again. Only the first entry of names is looked
    // up, so named arguments are not resolved here.
    HRESULT GetIDsOfNames(const Guid &, const char16_t *const *names, unsigned, LocaleId, DispatchId *ids) override
    {
        std::string name;
        platform::Utf16ToUtf8(names[0], name);
        auto found = std::find(m_names.begin(), m_names.end(), name);
        if (found == m_names.end())
        {
            m_names.push_back(name);
            // push_back may move the storage and make the old iterator invalid, so the position is
            // taken anew.
            found = m_names.end() - 1;
        }
        *ids = static_cast<DispatchId>(found - m_names.begin() + 1);
        return S_OK;
    }
    // Logs the call first and only then runs the scripted answer, so the log holds the
    // by-reference arguments as they were sent. A method without a script answers S_OK and leaves
    // arguments and result alone, which the rows "without one" and "without an answer" depend on.
    HRESULT Invoke(DispatchId member, const Guid &, LocaleId, std::uint16_t, DispatchParameters *parameters,
                   Variant *result, ExceptionInfo *, unsigned *) override
    {
        // Undoes the +1 of GetIDsOfNames. The ID must come from that method on this same object,
        // as there is no range check.
        const std::string &name = m_names[static_cast<std::size_t>(member - 1)];
        std::string line = name;
        // Arguments arrive last first, so walking them backwards restores the order in which they
        // are written in a call.
        for (auto argument = parameters->arguments.rbegin(); argument != parameters->arguments.rend(); ++argument)
            line += " " + Describe(*argument);
        log.push_back(line);
        auto answer = answers.find(name);
        return answer == answers.end() ? S_OK : answer->second(parameters->arguments, result);
    }

    // One line for each Invoke, in call order.
    std::vector<std::string> log;
    // Scripts keyed by method name; one entry serves each call of that name.
    std::map<std::string, Answer> answers;
    // Starts at 1 for whoever created the object, who must end with Release and not delete.
    std::int32_t references = 1;

private:
    // An ID is the position in this list plus 1, so entries may only be appended; removing or
    // sorting them would make IDs already handed out point to other names.
    std::vector<std::string> m_names;
};

// Writes the value into the by-reference argument at that place (last first) and answers the code.
LoggingObject::Answer Writes(std::size_t place, Variant value, HRESULT code = S_OK)
{
    // Place 0 is the last argument: for "GetSimpleData 3 &u1:9" place 0 is the reference and place
    // 1 is the 3. The argument there must be a by-reference one. The captures are copies because
    // the answer is run long after this function has returned.
    return [place, value, code](std::vector<Variant> &arguments, Variant *) {
        *arguments[place].GetReference() = value;
        return code;
    };
}

// Answers through the call's result instead of an argument. It writes without checking, so it
// suits only methods that the driver calls with a place for the result.
LoggingObject::Answer Returns(Variant value, HRESULT code = S_OK)
{
    return [value, code](std::vector<Variant> &, Variant *result) {
        *result = value;
        return code;
    };
}

// One row of the table: run scripts the object, makes the driver call and returns what the caller
// got as text. logged is the expected traffic, with several calls joined by "|", and taken is the
// expected return of run.
struct Call
{
    const char *name;
    std::function<std::string(LoggingObject &object)> run;
    const char *logged;
    const char *taken;
};

// Runs each row against a new logging object and compares both directions, the call sent and the
// answer taken. The item and the second object are shared by the rows, so their reference counts
// at the end show whether some row leaked or released too much.
TEST(DriverCallTableTest, EveryOperationSendsItsArgumentsAndTakesItsAnswerBack)
{
    // Its ID is what shows up in the log as "carrier:25024" or "holder:25024".
    const RefPtr<CExtendData> item = NewExtendDataSection(25024);
    // Stands for whatever object is passed in or handed back; it only has to be counted.
    LoggingObject *other = new LoggingObject();
    // The three makers wrap the row's object in a driver that mostly lives for one statement, so
    // the driver's own reference is gone again when the row's count is checked.
    const auto host = [](LoggingObject &object) { return MakeRef<CParserHostDriver>(&object); };
    const auto component = [](LoggingObject &object) { return MakeRef<CParserComDriver>(&object); };
    const auto section = [](LoggingObject &object) { return MakeRef<CExtendDataSectionDriver>(&object); };
    // The driver hands the object out with a reference that belongs to the caller. Releasing it
    // here is what brings the shared object's count back to 1 at the end of the test.
    const auto objectText = [](IDispatch *object) {
        std::string text = object != nullptr ? "object" : "null";
        if (object != nullptr)
            object->Release();
        return text;
    };
    // Takes over the reference of the returned driver and lets it go on return. A null driver and
    // a driver with no object inside both read as "null".
    const auto driverText = [](CDispatchDriver *driver) {
        const RefPtr<CDispatchDriver> held = AdoptRef(driver);
        return std::string(held && held->GetDispatch() != nullptr ? "driver" : "null");
    };

    const std::vector<Call> calls = {
        {"GetCtrlFmtDispatch",
         [&](LoggingObject &object) {
             object.answers["GetCtrlFmtDispatch"] = Writes(0, Variant::FromDispatch(other));
             IDispatch *format = nullptr;
             const HRESULT code = host(object)->GetCtrlFmtDispatch(format);
             return std::to_string(code) + " " + objectText(format);
         },
         "GetCtrlFmtDispatch &empty", "0 object"},
        {"GetParameterValue (variant)",
         [&](LoggingObject &object) {
             // Uses both ways back at once: the value goes into the by-reference argument, the
             // return code into the result. The 1 set below is sent as "&1" and replaced by 7, and
             // the short 0 becomes the code, which gives "0 7".
             object.answers["GetParameterValue"] = [](std::vector<Variant> &arguments, Variant *result) {
                 *arguments[0].GetReference() = Variant::FromLong(7);
                 *result = Variant::FromShort(0);
                 return S_OK;
             };
             Variant value = Variant::FromLong(1);
             const HRESULT code = host(object)->GetParameterValue("rows", value);
             return std::to_string(code) + " " + Describe(value);
         },
         "GetParameterValue 'rows' &1", "0 7"},
        {"GetParameterObject",
         [&](LoggingObject &object) {
             // The same automation method as in the row before, but the driver starts from an
             // empty variant and hands the object out as a pointer.
             object.answers["GetParameterValue"] = [&](std::vector<Variant> &arguments, Variant *result) {
                 *arguments[0].GetReference() = Variant::FromDispatch(other);
                 *result = Variant::FromShort(0);
                 return S_OK;
             };
             IDispatch *found = nullptr;
             const HRESULT code = host(object)->GetParameterObject("grid", found);
             return std::to_string(code) + " " + objectText(found);
         },
         "GetParameterValue 'grid' &empty", "0 object"},
        {"GetReturnExtendData",
         [&](LoggingObject &object) {
             object.answers["GetReturnExtendData"] = Returns(Variant::FromDispatch(other));
             IDispatch *holder = nullptr;
             const HRESULT code = host(object)->GetReturnExtendData(holder);
             // The pointer is compared and not released: unlike the objects passed to objectText,
             // this one comes without a reference for the caller. A Release here would take away
             // one that is not ours and break the final count.
             return std::to_string(code) + " " + (holder == other ? "held by host" : "other");
         },
         "GetReturnExtendData", "0 held by host"},
        {"SetReturnExtendData",
         [&](LoggingObject &object) { return std::to_string(host(object)->SetReturnExtendData("result", item.Get())); },
         "SetReturnExtendData 'result' holder:25024", "0"},
        {"SetParameter",
         [&](LoggingObject &object) { return std::to_string(host(object)->SetParameter(other)); },
         "SetParameter object", "0"},
        {"Login (one text)",
         [&](LoggingObject &object) {
             // The result is a text, not a number, and the call still answers 0.
             object.answers["Login"] = Returns(Variant::FromText(u"x"));
             return std::to_string(host(object)->Login("srv;me"));
         },
         "Login 'srv;me'", "0"},
        {"GetIDebugger",
         [&](LoggingObject &object) {
             object.answers["GetIDebugger"] = Writes(0, Variant::FromDispatch(other));
             return driverText(host(object)->GetIDebugger());
         },
         "GetIDebugger &empty", "driver"},
        {"GetIDebugger without one",
         [&](LoggingObject &object) { return driverText(host(object)->GetIDebugger()); }, "GetIDebugger &empty",
         "null"},
        {"CallParserMethod (host)",
         [&](LoggingObject &object) { return std::to_string(host(object)->CallParserMethod("Save", "1")); },
         "CallParserMethod 'Save' '1'", "0"},
        {"SetFormatLoader",
         [&](LoggingObject &object) { return std::to_string(component(object)->SetFormatLoader(other)); },
         "SetFormatLoader object", "0"},
        {"GetModuleFileName",
         [&](LoggingObject &object) {
             // The old path is not sent, as the log shows "&empty"; it is simply replaced by the
             // answer.
             object.answers["GetModuleFileName"] = Writes(0, Variant::FromText(u"/opt/parser.so"));
             std::string path = "old";
             const HRESULT code = component(object)->GetModuleFileName(path);
             return std::to_string(code) + " " + path;
         },
         "GetModuleFileName &empty", "0 /opt/parser.so"},
        {"GetLastError (component)",
         [&](LoggingObject &object) {
             // The object writes a text but answers 1. The driver passes the code on and does not
             // take the text, and "old" is cleared too, so the caller sees an empty string.
             object.answers["GetLastError"] = Writes(0, Variant::FromText(u"坏了"), 1);
             std::string text = "old";
             const HRESULT code = component(object)->GetLastError(text);
             return std::to_string(code) + " [" + text + "]";
         },
         "GetLastError &empty", "1 []"},
        {"DisplayDocumentComplete",
         [&](LoggingObject &object) {
             return std::to_string(component(object)->DisplayDocumentComplete(other, "http://h/a.htm"));
         },
         "DisplayDocumentComplete object 'http://h/a.htm'", "0"},
        {"CallParserMethod",
         [&](LoggingObject &object) { return std::to_string(component(object)->CallParserMethod(3, item.Get())); },
         "CallParserMethod 3 carrier:25024", "0"},
        {"OnExternalParameterChanged",
         [&](LoggingObject &object) {
             return std::to_string(component(object)->OnExternalParameterChanged(item.Get()));
         },
         "OnExternalParameterChanged carrier:25024", "0"},
        {"OnActiveXParameterChanged",
         [&](LoggingObject &object) {
             // Without data the driver still sends a carrier, an empty one that logs as
             // "carrier:0", and not a null object.
             return std::to_string(component(object)->OnActiveXParameterChanged(4, nullptr));
         },
         "OnActiveXParameterChanged 4 carrier:0", "0"},
        {"ExecuteModelOperation",
         [&](LoggingObject &object) {
             return std::to_string(component(object)->ExecuteModelOperation("审核", item.Get()));
         },
         "ExecuteModelOperation '审核' carrier:25024", "0"},
        {"OnParameterChanged",
         [&](LoggingObject &object) {
             // Null objects keep their place in the argument list. This row and the next have the
             // null on opposite sides, so swapped arguments would show.
             return std::to_string(component(object)->OnParameterChanged(5, other, nullptr, item.Get()));
         },
         "OnParameterChanged 5 object null carrier:25024", "0"},
        {"OnParameterChanging",
         [&](LoggingObject &object) {
             return std::to_string(component(object)->OnParameterChanging(6, nullptr, other, item.Get()));
         },
         "OnParameterChanging 6 null object carrier:25024", "0"},
        {"OnDBRecordOperator",
         [&](LoggingObject &object) {
             return std::to_string(component(object)->OnDBRecordOperator(1, 2, other, other, "T_BOOK", item.Get()));
         },
         "OnDBRecordOperator 1 2 object object 'T_BOOK' carrier:25024", "0"},
        {"SetExtendDataSection",
         [&](LoggingObject &object) { return std::to_string(section(object)->SetExtendDataSection(item.Get())); },
         "SetExtendDataSection carrier:25024", "0"},
        {"GetSimpleData (byte)",
         [&](LoggingObject &object) {
             // The caller's 9 goes out as a byte and the 200 comes back unsigned.
             object.answers["GetSimpleData"] = Writes(0, Variant::FromByte(200));
             std::uint8_t value = 9;
             section(object)->GetSimpleData(3, value);
             return std::to_string(value);
         },
         "GetSimpleData 3 &u1:9", "200"},
        {"GetSimpleData (truth value) keeps the byte",
         [&](LoggingObject &object) {
             // Only the low byte of the flag is sent, so 0x101 goes out as 1. The 255 written back
             // arrives as 255; it is neither reduced to 1 nor read as a negative number.
             object.answers["GetSimpleData"] = Writes(0, Variant::FromByte(255));
             std::int32_t flag = 0x101;
             section(object)->GetSimpleFlag(3, flag);
             return std::to_string(flag);
         },
         "GetSimpleData 3 &u1:1", "255"},
        {"GetSimpleData (text) of another type",
         [&](LoggingObject &object) {
             // The answer is a long where a text was asked for, so the caller's string stays as it
             // was.
             object.answers["GetSimpleData"] = Writes(0, Variant::FromLong(1));
             std::string text = "kept";
             section(object)->GetSimpleData(3, text);
             return text;
         },
         "GetSimpleData 3 &'kept'", "kept"},
        {"SetSimpleData (four forms)",
         [&](LoggingObject &object) {
             // One driver makes four calls, and the log must show each in its own type: text,
             // long, byte, and the flag as a byte. Here too the flag is cut to its low byte, 0x1FF
             // giving 255.
             const RefPtr<CExtendDataSectionDriver> driver = section(object);
             driver->SetSimpleData(1, std::string("书"));
             driver->SetSimpleData(2, std::int32_t{-5});
             driver->SetSimpleData(3, std::uint8_t{7});
             return std::to_string(driver->SetSimpleFlag(4, 0x1FF));
         },
         "SetSimpleData 1 &'书'|SetSimpleData 2 &-5|SetSimpleData 3 &u1:7|SetSimpleData 4 &u1:255", "0"},
        {"GetChildDataValue",
         [&](LoggingObject &object) {
             // The current text is sent along as "&'old'", unlike GetModuleFileName, which sends
             // an empty variant.
             object.answers["GetChildDataValue"] = Writes(0, Variant::FromText(u"值"));
             std::string text = "old";
             section(object)->GetChildDataValue(2, text);
             return text;
         },
         "GetChildDataValue 2 &'old'", "值"},
        {"SetChildDataValue (four forms)",
         [&](LoggingObject &object) {
             // As with SetSimpleData, the overload picks the variant type: the 1 given as a byte
             // and the 1 given as a flag both log as "u1:1", while the 9 is a bare long.
             const RefPtr<CExtendDataSectionDriver> driver = section(object);
             driver->SetChildDataValue(0, std::string("a"));
             driver->SetChildDataValue(1, std::int32_t{9});
             driver->SetChildDataValue(2, std::uint8_t{1});
             return std::to_string(driver->SetChildDataFlag(3, 1));
         },
         "SetChildDataValue 0 &'a'|SetChildDataValue 1 &9|SetChildDataValue 2 &u1:1|SetChildDataValue 3 &u1:1",
         "0"},
        {"GetChildDataType without an answer",
         [&](LoggingObject &object) { return std::to_string(section(object)->GetChildDataType(1)); },
         "GetChildDataType 1 &-1", "-1"},
        {"IsDataSection",
         [&](LoggingObject &object) {
             // The driver sends -1 as its starting value, so the 1 can only come from the object.
             object.answers["IsDataSection"] = Writes(0, Variant::FromLong(1));
             return std::to_string(section(object)->IsDataSection(0));
         },
         "IsDataSection 0 &-1", "1"},
        {"GetChildDataSection with a failure code still gives a driver",
         [&](LoggingObject &object) {
             // The failure code does not stop the driver from using the object that was written;
             // what counts is whether an object came back.
             object.answers["GetChildDataSection"] = Writes(0, Variant::FromDispatch(other), -1);
             return driverText(section(object)->GetChildDataSection(2));
         },
         "GetChildDataSection 2 &empty", "driver"},
        {"AddExtendDataSection",
         [&](LoggingObject &object) { return driverText(section(object)->AddExtendDataSection(85050)); },
         "AddExtendDataSection 85050 &empty", "null"},
        {"GetChildUserDataSection",
         [&](LoggingObject &object) {
             // The first number travels as a long and the second as a short, hence "i2:3" in the
             // log.
             object.answers["GetChildUserDataSection"] = Writes(0, Variant::FromDispatch(other));
             return driverText(section(object)->GetChildUserDataSection(20100, 3));
         },
         "GetChildUserDataSection 20100 i2:3 &empty", "driver"},
    };
    for (const Call &call : calls)
    {
        SCOPED_TRACE(call.name);
        // A new object for each row keeps scripts, log and IDs of one row out of the next.
        auto *object = new LoggingObject();
        const std::string taken = call.run(*object);
        std::string logged;
        for (const std::string &line : object->log)
            logged += (logged.empty() ? "" : "|") + line;
        EXPECT_EQ(logged, call.logged);
        EXPECT_EQ(taken, call.taken);
        EXPECT_EQ(object->references, 1) << "the drivers keep no reference after the call";
        // Also destroys the scripted answers and the variants captured in them, which has to
        // happen before the shared object's count is checked below.
        object->Release();
    }
    // The count cannot be read directly, so it is raised to 2 and the value that Release returns
    // is taken: 1 means that only the pointer in this test is left.
    item->AddRef();
    EXPECT_EQ(item->Release(), 1) << "carriers and holders let the item go";
    EXPECT_EQ(other->references, 1);
    // Drops the reference from creation, which deletes the object.
    other->Release();
}

// Two calls follow from one here: when the event fails, the driver itself asks the component for
// GetLastError and keeps the text as its own error message.
TEST(DriverCallTableTest, AFailedComponentEventTakesTheComponentsLastError)
{
    auto *object = new LoggingObject();
    object->answers["OnParameterChanged"] = Returns(Variant(), -1);
    object->answers["GetLastError"] = Writes(0, Variant::FromText(u"参数不能修改"));
    const RefPtr<CParserComDriver> driver = MakeRef<CParserComDriver>(object);
    // From here the driver holds the only reference, so the object and its log may be read only
    // while the driver lives.
    object->Release();
    EXPECT_EQ(driver->OnParameterChanged(1, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(driver->GetErrorMessage(), "参数不能修改");
    EXPECT_EQ(object->log.back(), "GetLastError &empty");

    // Without an object nothing is called and no text is asked for.
    const RefPtr<CParserComDriver> empty = MakeRef<CParserComDriver>();
    // A driver with no object answers -1 by itself, and its message stays empty because there is
    // nobody to ask.
    EXPECT_EQ(empty->ExecuteModelOperation("x", nullptr), -1);
    EXPECT_EQ(empty->GetErrorMessage(), "");
}

} // namespace
