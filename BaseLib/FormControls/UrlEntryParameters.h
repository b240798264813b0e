#pragma once

// The call parameters of a URL entry of a control format (sub-windows, report viewers): evaluated into
// ParameterSection records (paramName, fieldValue, int1Data value kind), compared, and appended to an
// address as encoded "name=value" pairs.

#include <cstdint>
#include <string>

class CBase;
class CExtendData;

// Appends the entry's parameters to the collection, evaluated by the object; the status of the last
// text or object evaluation, 0 when none ran.
std::int32_t EvaluateUrlEntryParameters(CBase &evaluator, CExtendData *entry, CExtendData *collection);
// Same count and, position by position, the same kind, name and value text (without case).
bool SameUrlParameters(CExtendData *left, CExtendData *right);
std::string UrlParameterText(CExtendData *parameter);
// Text-kind parameters only when textOnly is set.
std::string AppendUrlParameters(const std::string &address, CExtendData *parameters, bool textOnly);
std::string UrlEncoded(const std::string &text);
// Appends the parameter records of the source to the target (the same records, not copies).
void CopyUrlParameters(CExtendData *source, CExtendData *target);
