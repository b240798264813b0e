/*
 * Turns typed C++ calls into late-bound automation calls by method name, and the variants that
 * come back into plain values. A method builds its parameter list, runs Call on its own driver,
 * then reads either the result variant or a local variant the parameters point at. The code of
 * Call tells whether the call went through; some methods also check the host's own answer in the
 * result. GetParserCOM leads from the page host to the parser component, and the component methods
 * that pass an extend-data item share CallWithItem.
 */
#include "BaseLib/Core/ParserDrivers.h"

#include "BaseLib/Core/DebuggerDrivers.h"
#include "BaseLib/Core/DispatchArguments.h"
#include "BaseLib/Core/ExtendDataDispatch.h"
#include "BaseLib/Core/ExtendDataRef.h"

using automation::DispatchParameters;
using automation::HRESULT;
using automation::Variant;

using namespace dispatchcall;

namespace
{

// A 16-bit integer 0 is the host's yes.
bool HostAgreed(const Variant &result)
{
    // The type is tested first, so an empty result or a 32-bit 0 counts as a refusal, not as a
    // yes.
    return result.Type() == automation::VT_I2 && result.GetShort() == 0;
}

} // namespace

HRESULT CParserHostDriver::GetCtrlFmtDispatch(automation::IDispatch *&object)
{
    object = nullptr;
    // Declared before the parameters because they point at it: locals are destroyed in reverse
    // order, so the target outlives the argument that refers to it. The other by-reference calls
    // keep the same order.
    Variant made;
    DispatchParameters parameters = Arguments({Variant::Reference(&made)});
    Variant result;
    const HRESULT code = Call(*this, "GetCtrlFmtDispatch", parameters, result);
    // Taken whatever the code is, so a caller has to look at both: the object is what the host
    // wrote, or null if it wrote none.
    object = TakeObject(made);
    return code;
}

HRESULT CParserHostDriver::GetParameterCount(std::int32_t &count)
{
    count = 0;
    DispatchParameters none;
    Variant result;
    const HRESULT code = Call(*this, "GetParameterCount", none, result);
    // A failed call or an answer of another type leaves the count at 0, so a loop over the
    // parameters simply does not run.
    if (code == 0 && result.Type() == automation::VT_I2)
        count = result.GetShort();
    return code;
}

HRESULT CParserHostDriver::GetParameter(std::int32_t index, std::string &name, std::string &value)
{
    // The name travels both ways: the caller's text goes in as the starting value, and what the
    // host leaves there replaces it on success.
    Variant nameValue = Text(name);
    Variant valueValue;
    // The index is sent as a 16-bit integer, so it must lie within -32768 to 32767 to reach the
    // host unchanged.
    DispatchParameters parameters = Arguments({Variant::FromShort(static_cast<std::int16_t>(index)),
                                               Variant::Reference(&nameValue), Variant::Reference(&valueValue)});
    Variant result;
    const HRESULT code = Call(*this, "GetParameter", parameters, result);
    if (code != 0)
        return code;
    if (result.Type() != automation::VT_I2 || result.GetShort() != 0)
        return -1;
    // A value that is not text leaves the caller's string as it was, although the method still
    // answers 0 and sets the name.
    if (valueValue.Type() == automation::VT_BSTR)
        value = Narrow(valueValue);
    name = Narrow(nameValue);
    return 0;
}

HRESULT CParserHostDriver::GetParameterValue(const std::string &name, std::string &value)
{
    value.clear();
    Variant valueValue;
    DispatchParameters parameters = Arguments({Text(name), Variant::Reference(&valueValue)});
    Variant result;
    const HRESULT code = Call(*this, "GetParameterValue", parameters, result);
    if (code != 0)
        return code;
    // Two separate failures: a nonzero code above means the call itself failed and is passed on,
    // while -1 here means the call ran but the host did not answer with a 16-bit 0.
    if (result.Type() != automation::VT_I2 || result.GetShort() != 0)
        return -1;
    // A parameter that exists but holds no text gives 0 with an empty string; the variant overload
    // is the way to get such a value.
    if (valueValue.Type() == automation::VT_BSTR)
        value = Narrow(valueValue);
    return 0;
}

HRESULT CParserHostDriver::GetParameterValue(const std::string &name, Variant &value)
{
    // The host writes straight into the caller's variant, so it may have changed even when the
    // method reports failure.
    DispatchParameters parameters = Arguments({Text(name), Variant::Reference(&value)});
    Variant result;
    const HRESULT code = Call(*this, "GetParameterValue", parameters, result);
    if (code != 0)
        return code;
    return HostAgreed(result) ? 0 : -1;
}

HRESULT CParserHostDriver::GetParameterObject(const std::string &name, automation::IDispatch *&object)
{
    object = nullptr;
    Variant value;
    // The Variant argument selects the overload that keeps the value's type, which is needed to
    // get an object out of it.
    const HRESULT code = GetParameterValue(name, value);
    if (code == 0)
        object = TakeObject(value);
    return code;
}

HRESULT CParserHostDriver::GetReturnExtendData(automation::IDispatch *&holder)
{
    holder = nullptr;
    DispatchParameters none;
    Variant result;
    const HRESULT code = Call(*this, "GetReturnExtendData", none, result);
    // GetDispatch only lends the pointer, unlike TakeObject in the methods above. The caller must
    // not release it, and must add a reference to keep it beyond the host's own hold.
    holder = result.GetDispatch();
    return code;
}

HRESULT CParserHostDriver::SetReturnExtendData(const std::string &name, CExtendData *item)
{
    // The local reference keeps the holder alive for the length of the call; a host that wants it
    // longer must take a reference of its own.
    const RefPtr<CExtendDataRef> holder = MakeRef<CExtendDataRef>(item);
    DispatchParameters parameters = Arguments({Text(name), Variant::FromDispatch(holder.Get())});
    Variant result;
    return Call(*this, "SetReturnExtendData", parameters, result);
}

HRESULT CParserHostDriver::SetParameter(automation::IDispatch *object)
{
    DispatchParameters parameters = Arguments({Variant::FromDispatch(object)});
    Variant result;
    return Call(*this, "SetParameter", parameters, result);
}

HRESULT CParserHostDriver::GetWndType(char &type)
{
    type = 'B';
    DispatchParameters none;
    Variant result;
    const HRESULT code = Call(*this, "GetWndType", none, result);
    // The letter comes as a 16-bit integer and only its low byte counts: 83 (0x53) gives 'S'. With
    // any other type or a failed call the 'B' set above stands.
    if (code == 0 && result.Type() == automation::VT_I2)
        type = static_cast<char>(result.GetShort() & 0xFF);
    return code;
}

HRESULT CParserHostDriver::SetResultCode(std::int32_t resultCode)
{
    DispatchParameters parameters = Arguments({Variant::FromLong(resultCode)});
    Variant result;
    return Call(*this, "SetResultCode", parameters, result);
}

HRESULT CParserHostDriver::SetReturnValue(const std::string &name, const std::string &value)
{
    // The value goes by reference and the name by value, so the text needs a named variant that
    // lives until the call is over.
    Variant text = Text(value);
    DispatchParameters parameters = Arguments({Text(name), Variant::Reference(&text)});
    Variant result;
    return Call(*this, "SetReturnValue", parameters, result);
}

// Shared by the three-text Login and PageLogin. A call that succeeds but answers with a text of 0
// or 1 bytes, such as "0", becomes -1; a longer text, or an answer that is not text, leaves the
// code as it is.
HRESULT CParserHostDriver::LoginCall(const char *method, DispatchParameters &parameters)
{
    Variant result;
    const HRESULT code = Call(*this, method, parameters, result);
    if (code == 0 && result.Type() == automation::VT_BSTR && Narrow(result).size() < 2)
        return -1;
    return code;
}

HRESULT CParserHostDriver::Login(const std::string &server, const std::string &account, const std::string &password)
{
    DispatchParameters parameters = Arguments({Text(server), Text(account), Text(password)});
    return LoginCall("Login", parameters);
}

HRESULT CParserHostDriver::Login(const std::string &text)
{
    DispatchParameters parameters = Arguments({Text(text)});
    Variant result;
    // This form skips the check in LoginCall: the answer text is dropped and only the call's code
    // reaches the caller.
    return Call(*this, "Login", parameters, result);
}

HRESULT CParserHostDriver::PageLogin(const std::string &desktopsKey, const std::string &server,
                                     const std::string &user, const std::string &password)
{
    DispatchParameters parameters = Arguments({Text(desktopsKey), Text(server), Text(user), Text(password)});
    return LoginCall("PageLogin", parameters);
}

HRESULT CParserHostDriver::GetLastError(std::string &text)
{
    text.clear();
    DispatchParameters none;
    Variant result;
    const HRESULT code = Call(*this, "GetLastError", none, result);
    // Code 1 (S_FALSE) is also a success code in COM, so its text is taken too. The caller still
    // gets the 1 and should not read it as a failure.
    if ((code == 0 || code == 1) && result.Type() == automation::VT_BSTR)
        text = Narrow(result);
    return code;
}

HRESULT CParserHostDriver::GetParserCOM(CParserComDriver &component)
{
    Variant object;
    DispatchParameters parameters = Arguments({Variant::Reference(&object)});
    Variant result;
    const HRESULT code = Call(*this, "GetParserCOM", parameters, result);
    // The driver is attached to whatever came back even when the call failed, so check the code
    // before using the component.
    component.Attach(object.GetDispatch());
    return code;
}

HRESULT CParserHostDriver::AttachMessage(CMessageAttachment *attachment)
{
    DispatchParameters parameters = Arguments({Variant::FromDispatch(attachment)});
    Variant result;
    return Call(*this, "AttachMessage", parameters, result);
}

CDebuggerDriver *CParserHostDriver::GetIDebugger()
{
    Variant debugger;
    DispatchParameters parameters = Arguments({Variant::Reference(&debugger)});
    Variant result;
    const HRESULT code = Call(*this, "GetIDebugger", parameters, result);
    // A call that succeeds without delivering an object also ends in null, so a returned driver
    // has a debugger behind it.
    if (code != 0 || debugger.GetDispatch() == nullptr)
        return nullptr;
    return new CDebuggerDriver(debugger.GetDispatch());
}

HRESULT CParserHostDriver::CallParserMethod(const std::string &first, const std::string &second)
{
    DispatchParameters parameters = Arguments({Text(first), Text(second)});
    Variant result;
    return Call(*this, "CallParserMethod", parameters, result);
}

HRESULT CParserComDriver::CreateParser(std::int32_t type, automation::IDispatch *&parser)
{
    Variant object;
    DispatchParameters parameters = Arguments({Variant::FromLong(type), Variant::Reference(&object)});
    Variant result;
    const HRESULT code = Call(*this, "CreateParser", parameters, result);
    // The output is not cleared beforehand but is overwritten on success and failure alike, so a
    // reference the caller still has in that variable must be released first.
    parser = TakeObject(object);
    return code;
}

HRESULT CParserComDriver::GetParser(automation::IDispatch *&parser)
{
    parser = nullptr;
    Variant object;
    DispatchParameters parameters = Arguments({Variant::Reference(&object)});
    Variant result;
    const HRESULT code = Call(*this, "GetParser", parameters, result);
    parser = TakeObject(object);
    return code;
}

HRESULT CParserComDriver::CreateBaseObject(const std::string &className, automation::IDispatch *&object)
{
    Variant made;
    DispatchParameters parameters = Arguments({Text(className), Variant::Reference(&made)});
    Variant result;
    const HRESULT code = Call(*this, "CreateBaseObject", parameters, result);
    object = TakeObject(made);
    return code;
}

HRESULT CParserComDriver::SetFormatLoader(automation::IDispatch *loader)
{
    DispatchParameters parameters = Arguments({Variant::FromDispatch(loader)});
    Variant result;
    return Call(*this, "SetFormatLoader", parameters, result);
}

namespace
{

// A text the component writes into a by-reference argument; taken when the call answers 0.
HRESULT TextOut(CParserComDriver &driver, const char *method, std::string &text)
{
    text.clear();
    Variant value;
    DispatchParameters parameters = Arguments({Variant::Reference(&value)});
    Variant result;
    const HRESULT code = Call(driver, method, parameters, result);
    // A successful call whose value is not text still returns 0, with the text left empty.
    if (code == 0 && value.Type() == automation::VT_BSTR)
        text = Narrow(value);
    return code;
}

} // namespace

HRESULT CParserComDriver::GetModuleFileName(std::string &path)
{
    return TextOut(*this, "GetModuleFileName", path);
}

HRESULT CParserComDriver::GetLastError(std::string &text)
{
    return TextOut(*this, "GetLastError", text);
}

HRESULT CParserComDriver::DisplayDocumentComplete(automation::IDispatch *document, const std::string &locationURL)
{
    DispatchParameters parameters = Arguments({Variant::FromDispatch(document), Text(locationURL)});
    Variant result;
    return Call(*this, "DisplayDocumentComplete", parameters, result);
}

// Common path of the event and operation methods: it wraps the item in a carrier, appends it to
// the arguments, makes the call and, for a -1 from a method the component really has, copies the
// component's error text to this driver.
HRESULT CParserComDriver::CallWithItem(const char *method, std::vector<Variant> arguments, CExtendData *item)
{
    auto *carrier = new CExtendDataDispatch();
    carrier->SetData(item);
    // This reference belongs to the function itself, so the carrier stays alive whatever the
    // argument variants release; the Release after the block gives it back.
    carrier->AddRef();
    // Pushed after the caller's arguments, so the component receives the item as the method's last
    // parameter.
    arguments.push_back(Variant::FromDispatch(carrier));
    HRESULT code = 0;
    {
        // The block ends the life of the parameters and the result, and with it any hold they have
        // on the carrier, before the function drops its own reference.
        DispatchParameters parameters = Arguments(std::move(arguments));
        Variant result;
        code = Call(*this, method, parameters, result);
    }
    carrier->Release();
    std::int32_t member = 0;
    // The member lookup tells a -1 answered by an existing method from one caused by a name the
    // component does not know; in the second case there is no component error to fetch. Other
    // codes skip this step.
    if (code == -1 && FindMember(method, member) == 0)
    {
        std::string text;
        // This is a second call to the component. The first outcome is already kept in code, so a
        // failure here changes only the text, which is then empty.
        GetLastError(text);
        SetErrorMessage(text);
    }
    return code;
}

HRESULT CParserComDriver::CallParserMethod(std::int32_t number, CExtendData *item)
{
    // The component sees two parameters, the number and then the item.
    return CallWithItem("CallParserMethod", {Variant::FromLong(number)}, item);
}

HRESULT CParserComDriver::OnExternalParameterChanged(CExtendData *item)
{
    // With an empty list the item is the only argument.
    return CallWithItem("OnExternalParameterChanged", {}, item);
}

HRESULT CParserComDriver::OnActiveXParameterChanged(std::int32_t number, CExtendData *item)
{
    return CallWithItem("OnActiveXParameterChanged", {Variant::FromLong(number)}, item);
}

HRESULT CParserComDriver::ExecuteModelOperation(const std::string &operation, CExtendData *item)
{
    return CallWithItem("ExecuteModelOperation", {Text(operation)}, item);
}

HRESULT CParserComDriver::OnParameterChanged(std::int32_t number, automation::IDispatch *first,
                                             automation::IDispatch *second, CExtendData *item)
{
    // The list follows the parameter order of the component's method, so reordering it would still
    // compile for the two objects but swap their meaning.
    return CallWithItem("OnParameterChanged",
                        {Variant::FromLong(number), Variant::FromDispatch(first), Variant::FromDispatch(second)}, item);
}

HRESULT CParserComDriver::OnParameterChanging(std::int32_t number, automation::IDispatch *first,
                                              automation::IDispatch *second, CExtendData *item)
{
    return CallWithItem("OnParameterChanging",
                        {Variant::FromLong(number), Variant::FromDispatch(first), Variant::FromDispatch(second)}, item);
}

HRESULT CParserComDriver::OnDBRecordOperator(std::int32_t first, std::int32_t second, automation::IDispatch *firstObject,
                                             automation::IDispatch *secondObject, const std::string &text,
                                             CExtendData *item)
{
    // Five arguments are listed here and the item becomes the sixth. The text stands between the
    // objects and the item, and that order has to match the component's method.
    return CallWithItem("OnDBRecordOperator",
                        {Variant::FromLong(first), Variant::FromLong(second), Variant::FromDispatch(firstObject),
                         Variant::FromDispatch(secondObject), Text(text)},
                        item);
}
