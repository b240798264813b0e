#pragma once

// Table and column names that the ODBC layer writes into statements must be plain names: letters (GBK
// double-byte characters among them), digits, '_', '$' and '#', not starting with a digit, with at most one
// '.' between an owner and a name.

#include <string>

bool IsSqlIdentifier(const std::string &text);
// Throws CThrow(-1, "不合法的数据库对象名称：%s") for a name that is not a plain name.
void RequireSqlIdentifier(const std::string &text);
