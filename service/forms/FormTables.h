#pragma once

// The tables the forms service serves, as its data dictionaries describe them: the dictionary id the
// clients name, the table, its fields with their type letters and its key. The form pages only write
// fields named here, and client statements only reach these tables.

#include <optional>
#include <string>
#include <vector>

namespace formsservice
{
struct TableField
{
    std::string name;
    char type = 'C';           // 'C' text, 'N' number, 'D' date, 'B' bytes (held as their base64 text)
    std::string sqlType;       // as created
    bool namesContent = false; // holds the RUID of a rich-text content (SYSTEM_HTML3) that is the record's own
};

struct TableDefinition
{
    std::string dictionaryID;
    std::string table;
    std::string caption; // UTF-8
    std::vector<TableField> fields;
    std::string key; // the one key field

    const TableField *FindField(const std::string &name) const;
};

// A key condition as the clients send it ("RUID='R03'", "PK1='a' AND PK2=2"): pairs of a field of the
// table and its value. Anything else (other fields, operators, statements) gives nullopt.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseKeyCondition(const TableDefinition &table,
                                                                                   const std::string &condition);
} // namespace formsservice
