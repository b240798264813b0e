// The forms service's database on a PostgreSQL server, for more than one machine. '?' markers become
// "$n" parameters. Client statements run with the search path set to the service's own schema inside a
// transaction; what they may touch beyond that is what the connection's role may touch.

#include "service/forms/FormsDatabase.h"

#include <libpq-fe.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace formsservice
{
namespace
{
// Type numbers of pg_type for the numeric and date types.
char TypeLetter(Oid type)
{
    switch (type)
    {
    case 20:   // int8
    case 21:   // int2
    case 23:   // int4
    case 700:  // float4
    case 701:  // float8
    case 1700: // numeric
        return 'N';
    case 1082: // date
    case 1114: // timestamp
    case 1184: // timestamptz
        return 'D';
    default:
        return 'C';
    }
}

// '?' outside quotes and comments becomes $1, $2...
std::string WithNumberedParameters(const std::string &sql)
{
    std::string out;
    int number = 0;
    char quote = 0;
    for (char c : sql)
    {
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '\'' || c == '"')
            quote = c;
        else if (c == '?')
        {
            out += "$" + std::to_string(++number);
            continue;
        }
        out += c;
    }
    return out;
}

// What a statement is to the connection's renewal: whether running it again on a new connection is safe
// when the old one broke under it.
enum class StatementKind
{
    Read,   // changes nothing: may run again
    Begin,  // starts a transaction: changes nothing, may run again
    Change, // may have been made when the connection broke
    Commit, // as a change
    Rollback,
};

std::string WithoutTrailingBlanks(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

class PostgresFormsDatabase : public FormsDatabase
{
public:
    explicit PostgresFormsDatabase(PGconn *connection) : m_connection(connection) { LimitSessionStatements(); }
    ~PostgresFormsDatabase() override { PQfinish(m_connection); }

    int Execute(const std::string &sql, const BoundValues &values, StatementOrigin origin) override
    {
        // A client's statement may read rows: they come one at a time and are dropped, bounded as a query's.
        QueryResult dropped;
        PGresult *result =
            Run(sql, values, origin, StatementKind::Change, origin == StatementOrigin::Client ? &dropped : nullptr);
        if (result == nullptr)
            return -1;
        const char *changed = PQcmdTuples(result);
        const int rows = changed != nullptr && *changed != '\0' ? std::atoi(changed) : 0;
        PQclear(result);
        return rows;
    }

    bool Query(const std::string &sql, const BoundValues &values, QueryResult &out, StatementOrigin origin) override
    {
        out = QueryResult();
        // A client's text may change rows even as a query: it is never run twice.
        PGresult *result =
            Run(sql, values, origin, origin == StatementOrigin::Service ? StatementKind::Read : StatementKind::Change,
                &out);
        if (result == nullptr)
        {
            out = QueryResult();
            return false;
        }
        PQclear(result);
        return true;
    }

    bool Begin() override
    {
        if (!Simple("BEGIN", StatementKind::Begin))
            return false;
        m_inTransaction = true;
        return true;
    }
    bool Commit() override
    {
        const bool done = Simple("COMMIT", StatementKind::Commit);
        m_inTransaction = false;
        return done;
    }
    // The failure that led to the rollback stays the one to tell.
    void Rollback() override
    {
        const std::string error = m_error;
        const DatabaseFailure failure = m_failure;
        if (m_inTransaction)
            Simple("ROLLBACK", StatementKind::Rollback);
        m_inTransaction = false;
        m_error = error;
        m_failure = failure;
    }
    std::string RowLock() const override { return " FOR UPDATE"; }
    void SetLimits(const DatabaseLimits &limits) override
    {
        FormsDatabase::SetLimits(limits);
        if (!m_inTransaction)
            LimitSessionStatements();
    }
    std::string LastError() const override { return m_error; }
    DatabaseFailure LastFailure() const override { return m_failure; }
    void AllowClientTables(const std::set<std::string> &tables) override { m_clientTables = tables; }

private:
    // The connection, renewed when the server ended it since the last request (a restart ends every
    // connection): nothing has been sent on it yet, so nothing is lost. Inside a transaction it is never
    // renewed: the transaction went with the old one.
    bool Ready()
    {
        if (m_inTransaction)
            return PQstatus(m_connection) == CONNECTION_OK;
        // What an ended connection left in the socket (the server's last words, then its end) is read
        // first; reading the end marks the connection bad.
        for (int reads = 0; reads < 16 && PQstatus(m_connection) == CONNECTION_OK; ++reads)
        {
            pollfd socket{PQsocket(m_connection), POLLIN, 0};
            if (socket.fd < 0 || poll(&socket, 1, 0) <= 0 || PQconsumeInput(m_connection) == 0)
                break;
        }
        if (PQstatus(m_connection) == CONNECTION_OK)
            return true;
        return Renew();
    }

    bool Renew()
    {
        PQreset(m_connection);
        if (PQstatus(m_connection) != CONNECTION_OK)
        {
            m_error = WithoutTrailingBlanks(PQerrorMessage(m_connection));
            m_failure = DatabaseFailure::Unreachable;
            return false;
        }
        PQsetClientEncoding(m_connection, "UTF8");
        LimitSessionStatements();
        return true;
    }

    // Every statement of the connection stops at the time limit; a client's statement at its request's
    // deadline (set inside its transaction).
    void LimitSessionStatements()
    {
        const std::string sql = "SET statement_timeout = " + std::to_string(Limits().time.count());
        PQclear(PQexec(m_connection, sql.c_str()));
    }

    static std::string MillisecondsLeft(std::chrono::steady_clock::time_point deadline)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        return std::to_string(left > 1 ? left : 1);
    }

    // The failure of a statement on the connection: when the connection broke under it, a change may have
    // been made, and a read or the start of a transaction reached nothing that lasts.
    void Failed(StatementKind kind, const std::string &state)
    {
        m_error = WithoutTrailingBlanks(PQerrorMessage(m_connection));
        if (PQstatus(m_connection) == CONNECTION_OK)
            m_failure = RefusalKind(state);
        else
        {
            m_failure = kind == StatementKind::Change || kind == StatementKind::Commit ? DatabaseFailure::Interrupted
                                                                                       : DatabaseFailure::Unreachable;
            // Uncommitted work died with the connection.
            if (m_inTransaction && kind != StatementKind::Commit)
                m_failure = DatabaseFailure::Unreachable;
            m_inTransaction = false;
        }
    }

    // What the server's error code tells of a statement it refused.
    static DatabaseFailure RefusalKind(const std::string &state)
    {
        if (state == "57014") // cancelled: by the statement timeout
            return DatabaseFailure::OverTime;
        if (state.compare(0, 2, "23") == 0) // integrity constraint violation
            return DatabaseFailure::Conflict;
        if (state.compare(0, 2, "53") == 0 || state.compare(0, 2, "58") == 0) // resources, system errors
            return DatabaseFailure::Storage;
        if (state == "40001" || state == "40P01" || state == "55P03") // serialization, deadlock, lock
            return DatabaseFailure::Busy;
        return DatabaseFailure::Refused;
    }

    // A statement that may run again is run again once on a renewed connection when the old one broke
    // under it; outside a transaction only, where nothing else went with the old connection.
    bool MayRunAgain(StatementKind kind) const
    {
        return !m_inTransaction && (kind == StatementKind::Read || kind == StatementKind::Begin) &&
               PQstatus(m_connection) != CONNECTION_OK;
    }

    // The statement's result; with rows, its rows come one at a time into rows, and a result past the
    // size limit is cancelled (overSize).
    PGresult *Exchange(const std::string &text, const std::vector<const char *> &pointers, QueryResult *rows,
                       bool &overSize)
    {
        if (rows == nullptr)
            return PQexecParams(m_connection, text.c_str(), static_cast<int>(pointers.size()), nullptr,
                                pointers.data(), nullptr, nullptr, 0);
        *rows = QueryResult();
        if (PQsendQueryParams(m_connection, text.c_str(), static_cast<int>(pointers.size()), nullptr,
                              pointers.data(), nullptr, nullptr, 0) == 0)
            return nullptr;
        PQsetSingleRowMode(m_connection);
        PGresult *last = nullptr;
        std::size_t cost = 0;
        while (PGresult *result = PQgetResult(m_connection))
        {
            if (rows->fields.empty() &&
                (PQresultStatus(result) == PGRES_SINGLE_TUPLE || PQresultStatus(result) == PGRES_TUPLES_OK))
                for (int column = 0; column < PQnfields(result); ++column)
                    rows->fields.emplace_back(PQfname(result, column), TypeLetter(PQftype(result, column)));
            if (PQresultStatus(result) != PGRES_SINGLE_TUPLE)
            {
                PQclear(last);
                last = result;
                continue;
            }
            if (!overSize)
            {
                formsprotocol::FieldValues values;
                for (int column = 0; column < PQnfields(result); ++column)
                {
                    const auto length = static_cast<std::size_t>(PQgetlength(result, 0, column));
                    cost += ValueCost(length);
                    if (PQgetisnull(result, 0, column))
                        values.emplace_back(std::nullopt);
                    else
                        values.emplace_back(std::string(PQgetvalue(result, 0, column), length));
                }
                rows->rows.push_back(std::move(values));
                if (cost > Limits().resultBytes)
                {
                    overSize = true;
                    rows->rows.clear();
                    if (PGcancel *cancel = PQgetCancel(m_connection))
                    {
                        char reason[256];
                        PQcancel(cancel, reason, sizeof reason);
                        PQfreeCancel(cancel);
                    }
                }
            }
            PQclear(result);
        }
        return last;
    }

    PGresult *Send(const std::string &text, const BoundValues &values, StatementKind kind, QueryResult *rows = nullptr)
    {
        std::vector<const char *> pointers;
        for (const auto &value : values)
            pointers.push_back(value ? value->c_str() : nullptr);
        for (int attempt = 0;; ++attempt)
        {
            if (!Ready())
            {
                if (m_failure == DatabaseFailure::None)
                {
                    m_error = WithoutTrailingBlanks(PQerrorMessage(m_connection));
                    m_failure = DatabaseFailure::Unreachable;
                }
                m_inTransaction = false;
                return nullptr;
            }
            bool overSize = false;
            PGresult *result = Exchange(text, pointers, rows, overSize);
            const ExecStatusType status = PQresultStatus(result);
            if (overSize && PQstatus(m_connection) == CONNECTION_OK)
            {
                PQclear(result);
                m_error = "the result passed " + std::to_string(Limits().resultBytes) + " bytes";
                m_failure = DatabaseFailure::OverSize;
                return nullptr;
            }
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
                return result;
            const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
            const std::string code = state != nullptr ? state : "";
            PQclear(result);
            if (attempt == 0 && MayRunAgain(kind) && Renew())
                continue;
            Failed(kind, code);
            return nullptr;
        }
    }

    PGresult *Run(const std::string &sql, const BoundValues &values, StatementOrigin origin, StatementKind kind,
                  QueryResult *rows = nullptr)
    {
        m_error.clear();
        m_failure = DatabaseFailure::None;
        const std::chrono::steady_clock::time_point deadline = StatementDeadline();
        if (std::chrono::steady_clock::now() >= deadline)
        {
            m_error = "the request's time was up before the statement";
            m_failure = DatabaseFailure::OverTime;
            return nullptr;
        }
        const bool ownTransaction = origin == StatementOrigin::Client && !m_inTransaction;
        if (ownTransaction && !Begin())
            return nullptr;
        if (origin == StatementOrigin::Client)
        {
            PGresult *set = Send("SELECT set_config('search_path', 'public', true), "
                                 "set_config('statement_timeout', $1, true)",
                                 {MillisecondsLeft(deadline)}, StatementKind::Read);
            PQclear(set);
            if (set == nullptr)
            {
                if (ownTransaction)
                    Rollback();
                return nullptr;
            }
        }
        PGresult *result = Send(WithNumberedParameters(sql), values, kind, rows);
        if (result == nullptr)
        {
            if (ownTransaction)
                Rollback();
            return nullptr;
        }
        if (ownTransaction && !Commit())
        {
            PQclear(result);
            return nullptr;
        }
        return result;
    }

    bool Simple(const char *sql, StatementKind kind)
    {
        m_error.clear();
        m_failure = DatabaseFailure::None;
        PGresult *result = Send(sql, {}, kind);
        PQclear(result);
        return result != nullptr;
    }

    PGconn *m_connection;
    std::string m_error;
    DatabaseFailure m_failure = DatabaseFailure::None;
    bool m_inTransaction = false;
    std::set<std::string> m_clientTables;
};
} // namespace

std::unique_ptr<FormsDatabase> OpenPostgresDatabase(const std::string &connection, std::string &error)
{
    PGconn *opened = PQconnectdb(connection.c_str());
    if (opened == nullptr || PQstatus(opened) != CONNECTION_OK)
    {
        error = opened != nullptr ? PQerrorMessage(opened) : "cannot connect";
        PQfinish(opened);
        return nullptr;
    }
    PQsetClientEncoding(opened, "UTF8");
    return std::make_unique<PostgresFormsDatabase>(opened);
}
} // namespace formsservice
