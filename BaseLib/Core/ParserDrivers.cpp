#include "BaseLib/Core/ParserDrivers.h"

#include "BaseLib/Core/DispatchArguments.h"

using automation::DispatchParameters;
using automation::HRESULT;
using automation::Variant;

using namespace dispatchcall;

HRESULT CParserHostDriver::GetParameterCount(std::int32_t &count)
{
    count = 0;
    DispatchParameters none;
    Variant result;
    const HRESULT code = Call(*this, "GetParameterCount", none, result);
    if (code == 0 && result.Type() == automation::VT_I2)
        count = result.GetShort();
    return code;
}

HRESULT CParserHostDriver::GetParameter(std::int32_t index, std::string &name, std::string &value)
{
    Variant nameValue = Text(name);
    Variant valueValue;
    DispatchParameters parameters = Arguments({Variant::FromShort(static_cast<std::int16_t>(index)),
                                               Variant::Reference(&nameValue), Variant::Reference(&valueValue)});
    Variant result;
    const HRESULT code = Call(*this, "GetParameter", parameters, result);
    if (code != 0)
        return code;
    if (result.Type() != automation::VT_I2 || result.GetShort() != 0)
        return -1;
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
    if (result.Type() != automation::VT_I2 || result.GetShort() != 0)
        return -1;
    if (valueValue.Type() == automation::VT_BSTR)
        value = Narrow(valueValue);
    return 0;
}

HRESULT CParserHostDriver::GetWndType(char &type)
{
    type = 'B';
    DispatchParameters none;
    Variant result;
    const HRESULT code = Call(*this, "GetWndType", none, result);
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
    Variant text = Text(value);
    DispatchParameters parameters = Arguments({Text(name), Variant::Reference(&text)});
    Variant result;
    return Call(*this, "SetReturnValue", parameters, result);
}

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
    component.Attach(object.GetDispatch());
    return code;
}

HRESULT CParserHostDriver::AttachMessage(CMessageAttachment *attachment)
{
    DispatchParameters parameters = Arguments({Variant::FromDispatch(attachment)});
    Variant result;
    return Call(*this, "AttachMessage", parameters, result);
}

HRESULT CParserComDriver::CreateParser(std::int32_t type, automation::IDispatch *&parser)
{
    Variant object;
    DispatchParameters parameters = Arguments({Variant::FromLong(type), Variant::Reference(&object)});
    Variant result;
    const HRESULT code = Call(*this, "CreateParser", parameters, result);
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
