/*
 * Reports failures of the script objects in two ways: to the calling script through an exception
 * record, and to the user through a message box.
 */
#include "BaseLib/script/ExceptionRecord.h"

#include "Platform/CodePage.h"
#include "Platform/Prompter.h"

namespace script
{

namespace
{
constexpr std::int32_t kExceptionCode = 0x8002;
constexpr unsigned kFailureStyle = platform::kMessageIconError | platform::kMessageTaskModal;
} // namespace

automation::HRESULT FillExceptionRecord(automation::ExceptionInfo *record, const std::u16string &message,
                                        const std::u16string &operation)
{
    // The record is optional: without one the details are lost, but the result still says
    // DISP_E_EXCEPTION, so callers can return it directly.
    if (record)
    {
        record->code = kExceptionCode;
        record->source = message;
        record->description = operation;
    }
    return automation::DISP_E_EXCEPTION;
}

// Widens both texts and leaves the filling to the UTF-16 overload, so the code and field order are
// set in one place.
automation::HRESULT FillExceptionRecord(automation::ExceptionInfo *record, const std::string &message,
                                        const std::string &operation)
{
    std::u16string wideMessage, wideOperation;
    platform::AnsiToUtf16(message, wideMessage);
    platform::AnsiToUtf16(operation, wideOperation);
    return FillExceptionRecord(record, wideMessage, wideOperation);
}

void ShowScriptFailure(const std::string &text, const std::string &caption)
{
    platform::Prompter::Current().ShowMessage(text, caption, kFailureStyle);
}

} // namespace script
