#pragma once

// Parameter collections of calls: a section with an input list and an optional output list, each
// parameter a section with its name and value. The lookups answer borrowed items.

#include <string>

class CBase;
class CExtendData;

namespace callparam
{
constexpr int kParameterSection = 85010;
constexpr int kInputSection = 85015;
constexpr int kOutputSection = 85016;
constexpr int kParamName = 5071;
constexpr int kFieldValue = 3015;
constexpr int kValueMode = 3027;
constexpr int kInt1Data = 101;
// Value types of a parameter (its int1Data).
constexpr int kTextValue = 7;
constexpr int kSectionValue = '<';
constexpr int kObjectValue = 'F';
} // namespace callparam

CExtendData *GetCallParameter(int position, CExtendData *collection);
CExtendData *FindCallParameter(const std::string &name, CExtendData *collection);
CExtendData *FindParameterSection(const std::string &name, CExtendData *section);
CExtendData *AddCallParameterText(CExtendData *section, const std::string &name, const std::string &text);
CExtendData *AddCallParameterObject(CExtendData *section, const std::string &name, char valueMode, CBase *object);
// 0 when a parameter of that name was found anywhere in the collection, -1 otherwise.
int SetCallParameterText(CExtendData *collection, const std::string &name, const std::string &text);
int SetCallParameterObject(CExtendData *collection, const std::string &name, CBase *object);
// Appends the collection's inputs (int1Data 0) and then its outputs (int1Data 1) to a request section, each
// with its name and a copy of its value.
void CopyCallParameterDefinitions(CExtendData *collection, CExtendData *target);
// Takes the values a request's outputs (int1Data 1) came back with into the collection's output definitions;
// an output without a value clears the definition's value.
void CopyOutputParameterValues(CExtendData *request, CExtendData *collection);
