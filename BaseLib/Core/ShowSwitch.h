#pragma once

// What the framework asks of a show switch: the table that turns stored values into the texts shown for
// them (fixed pairs, evaluated lists, relation-table look-ups). The form side builds the table and
// installs a factory for it; until one is installed there is no show switch to make.

#include "BaseLib/Core/Base.h"

#include <string>

class CExtendData;

class CShowSwitch : public CBase
{
public:
    // Replaces the entries by those of a ShowSwitchSection (23020): 0, or -1 with the error text.
    virtual int SetDefinition(CExtendData *definition) = 0;
    // Replaces a stored value list (entries separated by inputSeparator) by its display texts joined by
    // outputSeparator: the result of the conversion, 0 or -1 with the error text.
    virtual int ValueToDisplay(std::string &text, const std::string &inputSeparator,
                               const std::string &outputSeparator) = 0;
};

// Makes a show switch for an owner (may be null), with one reference for the caller.
using ShowSwitchFactory = CShowSwitch *(*)(CBase *owner);
// Installed once by the form side at start-up; null takes it away.
void SetShowSwitchFactory(ShowSwitchFactory factory);
// A new show switch with the caller's reference, or null when no factory is installed.
CShowSwitch *NewShowSwitch(CBase *owner);
