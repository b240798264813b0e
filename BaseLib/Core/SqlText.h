#pragma once

// What the framework writes into SQL statements from data: names of tables, columns, aliases and
// constraints pass one check, and values become literals through one formatter (CExtendData::
// FormatSqlValue). Statement and condition texts that a form's designer wrote are not data: the places
// that take them say so.

#include <string>

class CBase;

// A plain name: letters (GBK double-byte characters among them), digits, '_', '$' and '#', not starting
// with a digit; at most three such parts joined by '.' (owner.table.column); at most 128 bytes.
bool IsSqlName(const std::string &name);
// The same; a name refused leaves its text in the reporter's error text.
bool IsSqlName(const std::string &name, CBase &reporter);
// The name itself; CThrow(-1, "不合法的数据库对象名称：%s") for anything that is not a plain name.
const std::string &CheckedSqlName(const std::string &name);
// The brackets of a filter condition: '(' or ')' and blanks only; CThrow(-1) for anything else.
const std::string &CheckedSqlBrackets(const std::string &brackets);
// The literal of a value for a field type letter; CThrow(-1) when the value does not fit the type.
std::string SqlLiteral(char fieldType, const std::string &value);
// A text that is one literal and nothing else: NULL, a number, a quoted text with its inner quotes
// doubled, or an ODBC date, time or timestamp escape ({d'...'}, {t'...'}, {ts'...'}).
bool IsSqlLiteral(const std::string &text);
