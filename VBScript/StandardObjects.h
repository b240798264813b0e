#pragma once

// The objects every script can make: Scripting.Dictionary and RegExp (with its match collection).

#include "VBScript/Value.h"

namespace vbs
{

Object *NewDictionary();
Object *NewRegExp();

// A read-only collection over values: Count, Item(index) and For Each.
Object *NewCollection(std::u16string className, std::vector<Value> items);

} // namespace vbs
