#pragma once

// The database behind the forms service's pages. Texts here are UTF-8 (the pages convert from and to the
// clients' GBK). Values are bound to '?' markers, never pasted into the statement. Statements a client
// wrote (the data-source and grid pages) run as client statements: they may only read and change the
// tables named by AllowClientTables.

#include <chrono>
#include <cstddef>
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
    NotAllowed,  // the service's own check refused a client's statement (its text is the person's)
    Conflict,    // the change broke a rule of the table (a key taken, a value missing)
    Busy,        // another connection held what the statement needed
    Storage,     // the database could not write or read its storage (a full disk)
    OverTime,    // the statement ran past the time limit and was stopped
    OverSize,    // the result grew past the size limit and was dropped
    Unreachable, // the database could not be reached: nothing was changed
    Interrupted, // the connection broke while a change was on its way: it may or may not have been made
};

// What one request may cost the database: its statements together end within the time, and one
// result holds at most resultBytes (each value counted with what keeping it costs).
struct DatabaseLimits
{
    std::chrono::milliseconds time{10000};
    std::size_t resultBytes = std::size_t(64) << 20;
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
    virtual void SetLimits(const DatabaseLimits &limits) { m_limits = limits; }
    const DatabaseLimits &Limits() const { return m_limits; }
    // From Begin to End of a request its statements share one deadline, so that a request holds the
    // database no longer than the time limit however many statements it runs.
    void BeginRequest() { m_requestDeadline = std::chrono::steady_clock::now() + m_limits.time; }
    void EndRequest() { m_requestDeadline.reset(); }
    // The first column of the first row of a query, nullopt without one or on failure.
    std::optional<std::string> Scalar(const std::string &sql, const BoundValues &values = {},
                                      StatementOrigin origin = StatementOrigin::Service);

protected:
    // When the statement starting now must have ended: the request's deadline, else the time limit from now.
    std::chrono::steady_clock::time_point StatementDeadline() const
    {
        return m_requestDeadline.value_or(std::chrono::steady_clock::now() + m_limits.time);
    }
    // What keeping a value of a result costs, counted against the result's size limit.
    static std::size_t ValueCost(std::size_t bytes) { return bytes + sizeof(std::optional<std::string>); }

private:
    DatabaseLimits m_limits;
    std::optional<std::chrono::steady_clock::time_point> m_requestDeadline;
};

// A request's deadline for the scope.
class RequestDeadline
{
public:
    explicit RequestDeadline(FormsDatabase &database) : m_database(database) { m_database.BeginRequest(); }
    ~RequestDeadline() { m_database.EndRequest(); }
    RequestDeadline(const RequestDeadline &) = delete;
    RequestDeadline &operator=(const RequestDeadline &) = delete;

private:
    FormsDatabase &m_database;
};

// A database file (created when missing); ":memory:" for one in memory. Null with the reason on failure.
std::unique_ptr<FormsDatabase> OpenSqliteDatabase(const std::string &path, std::string &error);
// A PostgreSQL connection string ("host=... dbname=..."). Null with the reason on failure.
std::unique_ptr<FormsDatabase> OpenPostgresDatabase(const std::string &connection, std::string &error);

// What the person is told of the database's last failure (UTF-8), always in the person's words; the
// database's own text (LastError) is for the log only.
std::string FailureForPerson(const FormsDatabase &database);

// The lower-case ASCII form of a name, for comparing table and field names.
std::string LowerName(std::string name);
} // namespace formsservice
