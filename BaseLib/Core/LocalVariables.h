#pragma once

// The local variables of a running flow: a section of scopes, each a ParameterSection of variables, and
// variables directly in it. Lookups go innermost scope first and compare names without case.

#include "BaseLib/Core/ExtendDataShape.h"

#include <cstdint>
#include <string>

class CBase;
class CExtendData;

// One variable found by name and remembered, with its value-mode and value items (all borrowed): valid for
// the same collection while no extend data changed shape since it was found (ExtendDataShape.h). A flow
// keeps one for each place that names a variable, so the name is searched again only after a change.
struct LocalVariableSlot
{
    std::uint64_t stamp = 0;
    CExtendData *localVariables = nullptr;
    CExtendData *variable = nullptr;
    // The first value-mode and value items of the variable, and whether that value item is its last child.
    CExtendData *valueMode = nullptr;
    CExtendData *value = nullptr;
    bool valueIsLast = false;
    bool filled = false;
};

// The variable (borrowed), or null.
CExtendData *FindLocalVariable(CExtendData *localVariables, const std::string &name);
// Assigns a text (valueMode 'C'). A dotted name sets the member on the object the variable holds.
// 0, or -1 when the variable or a member on the way is missing.
int SetLocalVariableText(CExtendData *localVariables, const std::string &name, const std::string &text);
// Assigns a text (valueMode 'C') to a variable found before, as SetLocalVariableText does with its name.
void SetVariableText(CExtendData *variable, const std::string &text);
// The same through a slot for that name, which is filled again when it is stale. Dotted names are not
// remembered.
CExtendData *FindLocalVariable(CExtendData *localVariables, const std::string &name, LocalVariableSlot &slot);
int SetLocalVariableText(CExtendData *localVariables, const std::string &name, const std::string &text,
                         LocalVariableSlot &slot);
// FindLocalVariable through a slot, answered here while the slot is current.
inline CExtendData *CurrentVariable(CExtendData *localVariables, const std::string &name, LocalVariableSlot &slot)
{
    if (slot.filled && slot.localVariables == localVariables && slot.stamp == ExtendDataShapeStamp())
        return slot.variable;
    return FindLocalVariable(localVariables, name, slot);
}
// Assigns an object with the given value mode; a dotted name sets the member on the variable's object.
int SetLocalVariableObject(CExtendData *localVariables, const std::string &name, char valueMode, CBase *object);
