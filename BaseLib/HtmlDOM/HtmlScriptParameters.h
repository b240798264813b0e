#pragma once

// How the wrappers' script methods read their call records and hand back results: parameter n is the
// n-th input parameter, its text the value text (empty when missing), its object the value object; an
// object parameter is checked in three steps, each with its own message. Results go to the value of
// every output parameter and on through SetOutputParameters.

#include <string>

class CBase;
class CExtendData;

namespace htmlscript
{
bool IsMethod(const std::string &name, const char *expected);
std::string ParameterText(int position, CExtendData *parameters);
// "%d" reading of a parameter text; false (value untouched) when it does not begin with a number.
bool ReadInt(const std::string &text, int &value);

enum class ObjectCheck
{
    Found,
    Missing,
    WithoutObject,
    WrongKind,
};
// The parameter's object when it passes the kind test for the class name (borrowed).
ObjectCheck ParameterObject(int position, CExtendData *parameters, const char *className, CBase *&object);
// The message of a failed check: missing and without-object share the first when only two are given.
const char *CheckMessage(ObjectCheck check, const char *missing, const char *withoutObject, const char *wrongKind);

// Stores the object (or null) as every output's value and hands the outputs on through the target.
void StoreObject(CBase *target, CExtendData *parameters, CBase *object, CExtendData *flowParameters,
                 CExtendData *localVariables);
void StoreText(CBase *target, CExtendData *parameters, const std::string &text, CExtendData *flowParameters,
               CExtendData *localVariables);
} // namespace htmlscript
