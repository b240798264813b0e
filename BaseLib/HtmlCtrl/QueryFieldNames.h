#pragma once

// The fields of records read for a record-set query take their names from the query's own field
// descriptions (the table part before the first "." dropped) and their external names from the same
// descriptions, when the descriptions are as many as the fields.

class CExtendData;
class CRecordSet3;

// dictionary: a control format's DataDictionarySection; nothing changes unless its dsType is 1.
void NameFieldsFromQuery(CExtendData *dictionary, CRecordSet3 *records);
