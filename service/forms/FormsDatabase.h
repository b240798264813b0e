#pragma once

// The database behind the forms service's pages. Texts here are UTF-8 (the pages convert from and to the
// clients' GBK). Values are bound to '?' markers, never pasted into the statement. Statements a client
// wrote (the data-source and grid pages) run as client statements: they may only read and change the
// tables named by AllowClientTables.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "service/forms/FormsProtocol.h"

namespace formsservice
{
using BoundValues = std::vector<std::optional<std::string>>;

struct QueryResult
{
    std::vector<formsprotocol::StreamField> fields;
    std::vector<formsprotocol::FieldValues> rows;
};

enum class StatementOrigin
{
    Service, // written by the service itself
    Client,  // text from a request: confined to the client tables
};

// Why the last statement failed: what the person is told depends on it.
enum class DatabaseFailure
{
    None,
    Refused,     // the database ran the statement and refused it (its text says why)
    Unreachable, // the database could not be reached: nothing was changed
    Interrupted, // the connection broke while a change was on its way: it may or may not have been made
};

class FormsDatabase
{
public:
    virtual ~FormsDatabase() = default;

    // Rows changed, or -1 with the reason in LastError.
    virtual int Execute(const std::string &sql, const BoundValues &values = {},
                        StatementOrigin origin = StatementOrigin::Service) = 0;
    // False with the reason in LastError.
    virtual bool Query(const std::string &sql, const BoundValues &values, QueryResult &result,
                       StatementOrigin origin = StatementOrigin::Service) = 0;
    virtual bool Begin() = 0;
    virtual bool Commit() = 0;
    virtual void Rollback() = 0;
    virtual std::string LastError() const = 0;
    virtual DatabaseFailure LastFailure() const = 0;
    // Added to a query that reads rows about to be changed, so that no other connection changes them
    // before this transaction ends ("" where the whole database is locked for a change anyway).
    virtual std::string RowLock() const { return std::string(); }
    // Table names compared without case.
    virtual void AllowClientTables(const std::set<std::string> &tables) = 0;
    // The first column of the first row of a query, nullopt without one or on failure.
    std::optional<std::string> Scalar(const std::string &sql, const BoundValues &values = {},
                                      StatementOrigin origin = StatementOrigin::Service);
};

// A database file (created when missing); ":memory:" for one in memory. Null with the reason on failure.
std::unique_ptr<FormsDatabase> OpenSqliteDatabase(const std::string &path, std::string &error);
// A PostgreSQL connection string ("host=... dbname=..."). Null with the reason on failure.
std::unique_ptr<FormsDatabase> OpenPostgresDatabase(const std::string &connection, std::string &error);

// What the person is told of the database's last failure (UTF-8): the database's own text when it refused
// a statement, in the person's words when it could not be reached. The database's text is for the log.
std::string FailureForPerson(const FormsDatabase &database);

// The lower-case ASCII form of a name, for comparing table and field names.
std::string LowerName(std::string name);
} // namespace formsservice
