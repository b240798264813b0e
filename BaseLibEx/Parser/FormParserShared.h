#pragma once

// Pieces the form parser's sources share: the ids of the form's format items, and the literal and
// condition texts built from the master dictionary.

#include <string>
#include <vector>

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/RefPtr.h"

class CPageParser;

namespace formparser
{
constexpr int kLoadType = 50005;
constexpr int kRespondChange = 65020;
constexpr int kControlSection = 70001;
constexpr int kAddFormPage = 3001;
constexpr int kUpdateFormPage = 3002;
constexpr int kDeleteFormPage = 3003;
const char kMasterTable[] = "masterTable";

// The field's type letter in the dictionary ('C' without one); 0 when the dictionary lacks the field.
char FieldTypeOf(CDataDict *dictionary, const std::string &field);
// The value as a literal of the type; false (value untouched) when it does not fit the type.
bool ToLiteral(char type, std::string &value);
// "K1=v1 AND K2=v2" over the dictionary's key fields that it describes, with the form's new (or stored)
// values; -1 when a value does not fit its field's type.
int KeyCondition(CDataDict *dictionary, CPageParser &form, bool storedValues, std::string &condition);
// The table entries of the format's data dictionary section, in format order.
void CollectTables(CExtendData *format, CExtendDataArray &tables);
// The field properties of a table entry (path FieldProperty / FieldProperty).
void CollectFieldProperties(CExtendData *table, CExtendDataArray &properties);
} // namespace formparser
