#pragma once

// Item and section ids of the "Parser" data type (65001-65550, 85001-85550) that the parser reads.

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/RefPtr.h"

namespace parseritem
{
constexpr int methodName = 65001;
constexpr int methodID = 65002;
constexpr int methodRUID = 65004;
constexpr int propertyName = 65005;
constexpr int eventName = 65006;
constexpr int parserStyle = 65050;
constexpr int ParameterSection = 85010;
constexpr int InputSection = 85015;
constexpr int OutputSection = 85016;
constexpr int FormSection = 85350;
} // namespace parseritem

// Sets a one-byte integer item (replacing the first item of the id).
inline void SetInt1Item(CExtendData *section, int id, int value)
{
    if (const RefPtr<CExtendData> old = AdoptRef(section->FindChild(id)))
        section->RemoveChild(old.Get());
    section->AddEmptyItem(id)->SetInt1Value(static_cast<signed char>(value));
}
