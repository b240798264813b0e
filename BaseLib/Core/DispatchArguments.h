#pragma once

// How the typed drivers make their calls: texts as variants, arguments in automation order turned last
// first, and objects that come back by reference taken with a reference of the caller's own.

#include "BaseLib/Core/DispatchDriver.h"
#include "BaseLib/Core/Variant.h"
#include "Platform/CodePage.h"

#include <iterator>
#include <string>
#include <vector>

namespace dispatchcall
{

inline automation::Variant Text(const std::string &text)
{
    std::u16string wide;
    platform::AnsiToUtf16(text, wide);
    return automation::Variant::FromText(std::move(wide));
}

inline std::string Narrow(const automation::Variant &value)
{
    std::string text;
    platform::Utf16ToAnsi(value.GetText(), text);
    return text;
}

inline automation::DispatchParameters Arguments(std::vector<automation::Variant> inOrder)
{
    automation::DispatchParameters parameters;
    parameters.arguments.assign(std::make_move_iterator(inOrder.rbegin()), std::make_move_iterator(inOrder.rend()));
    return parameters;
}

inline automation::HRESULT Call(CDispatchDriver &driver, const char *method,
                                automation::DispatchParameters &parameters, automation::Variant &result)
{
    automation::ExceptionInfo exception;
    unsigned argumentError = static_cast<unsigned>(-1);
    return driver.CallMethod(method, &parameters, &result, &exception, &argumentError);
}

inline automation::IDispatch *TakeObject(const automation::Variant &value)
{
    automation::IDispatch *object = value.GetDispatch();
    if (object != nullptr)
        object->AddRef();
    return object;
}

} // namespace dispatchcall
