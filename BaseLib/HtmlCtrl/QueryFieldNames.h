#pragma once

// The fields of records read for a record-set query take their names from the query's own field
// descriptions (the table part before the first "." dropped) and their external names from the same
// descriptions, when the descriptions are as many as the fields.

#include <string>
#include <vector>

class CExtendData;
class CRecordSet3;

// dictionary: a control format's DataDictionarySection; nothing changes unless its dsType is 1.
void NameFieldsFromQuery(CExtendData *dictionary, CRecordSet3 *records);
// For a query built from a list of field names (in that order): the records' fields take those names, and
// the external name of the description that names the same field, wherever it stands among them.
void NameFieldsFromList(CExtendData *dictionary, CRecordSet3 *records, const std::vector<std::string> &names);
