#pragma once

// How the script methods of the XML objects read their call parameters and hand back their results: the
// first input parameter's value text, and an object stored as the value of every output parameter, each
// handed to the caller's output-parameter slot.

#include <string>

class CBase;
class CExtendData;

namespace xml
{
bool EqualsName(const std::string &name, const char *expected);
// The value text of the first input parameter; empty when there is none.
std::string FirstInputText(CExtendData *parameters);
void StoreInOutputs(CBase *caller, CExtendData *parameters, CBase *object, CExtendData *flowParameters,
                    CExtendData *localVariables);
} // namespace xml
