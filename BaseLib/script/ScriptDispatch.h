#pragma once

// Where the script engine meets the automation model: automation objects seen as script objects, and
// values converted both ways.

#include "BaseLib/Core/Automation.h"
#include "BaseLib/Core/Variant.h"
#include "VBScript/Value.h"

namespace script
{

// A script object over an automation object (one reference held).
vbs::Object *WrapDispatch(automation::IDispatch *dispatch);
// The automation object behind a script object made by WrapDispatch; null for other objects.
automation::IDispatch *UnwrapDispatch(vbs::Object *object);

automation::Variant ToVariant(const vbs::Value &value);
vbs::Value FromVariant(const automation::Variant &variant);

} // namespace script
