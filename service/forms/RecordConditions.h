#pragma once

// The conditions a form page takes from a client to name the records it changes or deletes: comparisons of
// the table's own fields with values (=, <>, !=, <, <=, >, >=, [NOT] LIKE ... [ESCAPE ...], [NOT] IN (...),
// IS [NOT] NULL), joined by AND, OR, NOT and parentheses. The condition is rebuilt from the table's field
// names and '?' markers, its values bound: nothing of the client's text reaches the statement as written.

#include "service/forms/FormTables.h"
#include "service/forms/FormsDatabase.h"

#include <string>

namespace formsservice
{
struct RecordCondition
{
    std::string where; // empty when the condition could not be taken
    BoundValues values;
    std::string refusal; // why not, for the person (UTF-8)
};

// condition: UTF-8. Texts quoted as '...', numbers, NULL, and date or time escapes ({d '...'}, {ts '...'},
// {t '...'}) are values; a field may be named with the table's name in front ("BOOKS.TITLE").
RecordCondition ParseRecordCondition(const TableDefinition &table, const std::string &condition);
} // namespace formsservice
