// The forms service's database on a PostgreSQL server, for more than one machine. '?' markers become
// "$n" parameters. Client statements run with the search path set to the service's own schema inside a
// transaction; what they may touch beyond that is what the connection's role may touch.

#include "service/forms/FormsDatabase.h"

#include <libpq-fe.h>

#include <cstdlib>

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

class PostgresFormsDatabase : public FormsDatabase
{
public:
    explicit PostgresFormsDatabase(PGconn *connection) : m_connection(connection) {}
    ~PostgresFormsDatabase() override { PQfinish(m_connection); }

    int Execute(const std::string &sql, const BoundValues &values, StatementOrigin origin) override
    {
        PGresult *result = Run(sql, values, origin);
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
        PGresult *result = Run(sql, values, origin);
        if (result == nullptr)
            return false;
        const int columns = PQnfields(result);
        for (int column = 0; column < columns; ++column)
            out.fields.emplace_back(PQfname(result, column), TypeLetter(PQftype(result, column)));
        for (int row = 0; row < PQntuples(result); ++row)
        {
            formsprotocol::FieldValues values;
            for (int column = 0; column < columns; ++column)
                if (PQgetisnull(result, row, column))
                    values.emplace_back(std::nullopt);
                else
                    values.emplace_back(std::string(PQgetvalue(result, row, column),
                                                    static_cast<std::size_t>(PQgetlength(result, row, column))));
            out.rows.push_back(std::move(values));
        }
        PQclear(result);
        return true;
    }

    bool Begin() override
    {
        if (Execute("BEGIN", {}, StatementOrigin::Service) < 0)
            return false;
        m_inTransaction = true;
        return true;
    }
    bool Commit() override
    {
        m_inTransaction = false;
        return Execute("COMMIT", {}, StatementOrigin::Service) >= 0;
    }
    void Rollback() override
    {
        if (m_inTransaction)
            Execute("ROLLBACK", {}, StatementOrigin::Service);
        m_inTransaction = false;
    }
    std::string LastError() const override { return m_error; }
    void AllowClientTables(const std::set<std::string> &tables) override { m_clientTables = tables; }

private:
    PGresult *Run(const std::string &sql, const BoundValues &values, StatementOrigin origin)
    {
        m_error.clear();
        const bool ownTransaction = origin == StatementOrigin::Client && !m_inTransaction;
        if (ownTransaction && !Begin())
            return nullptr;
        if (origin == StatementOrigin::Client && !Simple("SET LOCAL search_path TO public"))
        {
            if (ownTransaction)
                Rollback();
            return nullptr;
        }
        std::vector<const char *> pointers;
        for (const auto &value : values)
            pointers.push_back(value ? value->c_str() : nullptr);
        const std::string text = WithNumberedParameters(sql);
        PGresult *result = PQexecParams(m_connection, text.c_str(), static_cast<int>(pointers.size()), nullptr,
                                        pointers.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        {
            m_error = PQerrorMessage(m_connection);
            while (!m_error.empty() && (m_error.back() == '\n' || m_error.back() == ' '))
                m_error.pop_back();
            PQclear(result);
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

    bool Simple(const char *sql)
    {
        PGresult *result = PQexec(m_connection, sql);
        const bool done = PQresultStatus(result) == PGRES_COMMAND_OK;
        if (!done)
            m_error = PQerrorMessage(m_connection);
        PQclear(result);
        return done;
    }

    PGconn *m_connection;
    std::string m_error;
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
