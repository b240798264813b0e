#pragma once

// Parameter collections of calls: a section with an input list and an optional output list, each
// parameter a section with its name and value. The lookups answer borrowed items.

#include "BaseLib/Core/ExtendData.h"

#include <string>

namespace callparam
{
constexpr int kParameterSection = 85010;
constexpr int kInputSection = 85015;
constexpr int kOutputSection = 85016;
constexpr int kParamName = 5071;
} // namespace callparam

CExtendData *GetCallParameter(int position, CExtendData *collection);
CExtendData *FindCallParameter(const std::string &name, CExtendData *collection);
CExtendData *FindParameterSection(const std::string &name, CExtendData *section);
CExtendData *AddCallParameterText(CExtendData *section, const std::string &name, const std::string &text);
// 0 when a parameter of that name was found anywhere in the collection, -1 otherwise.
int SetCallParameterText(CExtendData *collection, const std::string &name, const std::string &text);
