#pragma once

// The local variables of a running flow: a section of scopes, each a ParameterSection of variables, and
// variables directly in it. Lookups go innermost scope first and compare names without case.

#include <string>

class CBase;
class CExtendData;

// The variable (borrowed), or null.
CExtendData *FindLocalVariable(CExtendData *localVariables, const std::string &name);
// Assigns a text (valueMode 'C'). A dotted name sets the member on the object the variable holds.
// 0, or -1 when the variable or a member on the way is missing.
int SetLocalVariableText(CExtendData *localVariables, const std::string &name, const std::string &text);
// Assigns an object with the given value mode; a dotted name sets the member on the variable's object.
int SetLocalVariableObject(CExtendData *localVariables, const std::string &name, char valueMode, CBase *object);
