#pragma once

#include "BaseLib/Core/Automation.h"

#include <string>

namespace script
{

// Fills an exception record the way the script objects report a failure: code 0x8002, the message as
// its source, the operation as its description. Returns DISP_E_EXCEPTION. 8-bit texts are in the
// system code page.
automation::HRESULT FillExceptionRecord(automation::ExceptionInfo *record, const std::string &message,
                                        const std::string &operation);
automation::HRESULT FillExceptionRecord(automation::ExceptionInfo *record, const std::u16string &message,
                                        const std::u16string &operation);

// Shows a failure of the script objects: a message box without owner, icon and task-modal style.
void ShowScriptFailure(const std::string &text, const std::string &caption);

} // namespace script
