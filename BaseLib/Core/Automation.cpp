/*
 * Writes interface ids as text and makes late-bound calls, in which a name is first resolved to a
 * member id and that id is then invoked.
 */
#include "BaseLib/Core/Automation.h"

#include "BaseLib/Core/Variant.h"

#include <cstdio>

namespace automation
{

std::string GuidToText(const Guid &guid)
{
    // 32 digits, 4 hyphens and 2 braces make 38 characters, 39 with the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.data1, guid.data2,
                  guid.data3, guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5],
                  guid.data4[6], guid.data4[7]);
    return text;
}

HRESULT InvokeByName(IDispatch *object, std::u16string_view name, std::uint16_t flags, DispatchParameters &parameters,
                     Variant *result, ExceptionInfo *exception)
{
    if (object == nullptr)
        return E_POINTER;
    // A string_view need not end in a null character, which GetIDsOfNames needs; the copy supplies
    // it.
    std::u16string nameText(name);
    const char16_t *names[] = {nameText.c_str()};
    DispatchId id = DISPID_UNKNOWN;
    HRESULT status = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (Failed(status))
        return status;
    unsigned argumentError = 0;
    return object->Invoke(id, IID_NULL, 0, flags, &parameters, result, exception, &argumentError);
}

} // namespace automation
