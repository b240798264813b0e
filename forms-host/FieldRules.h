#pragma once

// What a form's data dictionary allows in a record's fields: a field that may not be null needs a value,
// a text field holds at most its length in characters (as the column counts them: one for each character,
// whatever its size in the code page), a date is "yyyy-MM-dd" (a time may follow) and a number is a number.
// The host checks a record before it sends it, so a refused value never reaches the database and the user
// reads why. Blanks around a value are not part of it: what is stored is the value the check accepted.

#include <QString>

#include <functional>
#include <string>

class CDataDict;

// The field's value in the system code page; false when the record has no such field.
using FieldValueReader = std::function<bool(const std::string &field, std::string &value)>;
// Takes the field's value as it is to be stored (system code page).
using FieldValueWriter = std::function<void(const std::string &field, const std::string &value)>;

// The first rule the record breaks, as a message naming the field; empty when it keeps them all. Only
// then the fields whose accepted value differs from the one read (blanks around it) go to the writer.
QString FirstBrokenFieldRule(CDataDict &dictionary, const FieldValueReader &valueOf,
                             const FieldValueWriter &keepAccepted = {});
