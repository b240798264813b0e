#pragma once

// What a form's data dictionary allows in a record's fields: a field that may not be null needs a value,
// a text field holds at most its length in characters, a date is "yyyy-MM-dd" (a time may follow) and a
// number is a number. The host checks a record before it sends it, so a refused value never reaches the
// database and the user reads why.

#include <QString>

#include <functional>
#include <string>

class CDataDict;

// The field's value in the system code page; false when the record has no such field.
using FieldValueReader = std::function<bool(const std::string &field, std::string &value)>;

// The first rule the record breaks, as a message naming the field; empty when it keeps them all.
QString FirstBrokenFieldRule(CDataDict &dictionary, const FieldValueReader &valueOf);
