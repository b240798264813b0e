#pragma once

// The record of a recordset item entry (a list option or a grid row made from a server record): the
// entry's field definitions and the record's values by property name.

#include <string>

#include "BaseLib/Core/ExtendData.h"

class CRecord3;

// The field definitions of a recordset entry, in field order.
CExtendDataArray ItemRecordFieldDefinitions(CExtendData *itemRecord);

// The text of the record's field; false (and empty text) without a record or such a field.
bool ItemRecordFieldText(CRecord3 *record, int index, std::string &value);

// "bindingValue", "displayValue" or a field's external name, read from the record. False when the name
// is none of these; otherwise true, with read telling whether the value was there.
bool ReadItemRecordProperty(CExtendData *itemRecord, CRecord3 *record, const std::string &name, std::string &value,
                            bool &read);

// The one ExtTypeSection (25018) at any depth of the tree whose item is that text (letter case aside); null
// when there is none or more than one. The section is not counted for the caller.
CExtendData *FindSingleExtTypeSection(CExtendData *tree, int itemID, const std::string &text);
