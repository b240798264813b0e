/*
 * Starts one throwaway server per test suite and gives every test its own connection to it.
 * SetUpTestSuite keeps the reason when the start fails, and each SetUp then skips with that
 * reason; otherwise it connects and hands the handle to the database object. Whatever a test
 * commits stays visible to later tests of the same suite, because the cluster goes away only in
 * TearDownTestSuite.
 */
#pragma once

// A PostgreSQL cluster of the test suite's own in a temporary folder, reached through psqlODBC on a free
// loopback port. Suites skip themselves when the server binaries or the driver are missing. The server
// refuses to run as root, so under root the cluster belongs to the "postgres" account.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "BaseLib/Database/OdbcDatabase.h"
#include "tests/BaseLib/Database/OdbcTestConnection.h"

namespace testsupport
{
class PostgresCluster
{
public:
    inline static const char *const kDriverPath = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so";

    // Empty when it is ready; otherwise why it is not.
    std::string Start()
    {
        // Binaries and driver are looked for first, so a machine without them is left with no
        // folder and no process.
        const std::string bin = FindBinaries();
        if (bin.empty())
            return "the PostgreSQL server binaries are not installed";
        if (!std::filesystem::exists(kDriverPath))
            return "the PostgreSQL ODBC driver is not installed";
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/odbc-pg-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return "no temporary folder";
        m_folder = pattern;
        std::string runAs;
        if (::geteuid() == 0)
        {
            // mkdtemp opens the folder to its owner alone, so it has to be given to postgres
            // before initdb can write there under that account.
            const passwd *account = ::getpwnam("postgres");
            if (account == nullptr)
                return "running as root without a postgres account";
            if (::chown(m_folder.c_str(), account->pw_uid, account->pw_gid) != 0)
                return "cannot hand the cluster folder to postgres";
            runAs = "runuser -u postgres -- ";
        }
        m_port = FreePort();
        // Start and Stop share this prefix, so both act on the same data folder under the same
        // account.
        m_control = runAs + bin + "/pg_ctl -D " + m_folder + "/data -l " + m_folder + "/log";
        // Trust authentication and the user test match the empty password in ConnectionText.
        const std::string init = runAs + bin + "/initdb -D " + m_folder + "/data -A trust -U test -E UTF8 > " +
                                 m_folder + "/initdb.log 2>&1";
        if (std::system(init.c_str()) != 0)
            return "initdb failed";
        // With -w the command returns only once the server is ready, so a test can connect at
        // once. -k puts the Unix socket in the cluster's own folder instead of the system's
        // default place.
        const std::string start = m_control + " -w -o \"-p " + std::to_string(m_port) + " -k " + m_folder +
                                  " -c listen_addresses=127.0.0.1\" start > /dev/null 2>&1";
        if (std::system(start.c_str()) != 0)
            return "the server did not start";
        m_running = true;
        return std::string();
    }

    // An immediate stop skips the orderly shutdown, which is fine for data that is deleted next.
    // The folder is removed even if the server never ran, so this also clears up after a Start
    // that failed midway.
    void Stop()
    {
        if (m_running)
            std::system((m_control + " -m immediate stop > /dev/null 2>&1").c_str());
        m_running = false;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
        m_folder.clear();
    }

    std::string ConnectionText() const
    {
        return std::string("Driver=") + kDriverPath + ";Server=127.0.0.1;Port=" + std::to_string(m_port) +
               ";Database=postgres;Uid=test;Pwd=;";
    }

private:
    // Takes the first version folder that contains initdb, in whatever order the directory is
    // listed. The error code keeps a missing root from throwing; the loop then has nothing to
    // visit and the result is empty.
    static std::string FindBinaries()
    {
        const std::filesystem::path root = "/usr/lib/postgresql";
        std::error_code error;
        for (const auto &version : std::filesystem::directory_iterator(root, error))
            if (std::filesystem::exists(version.path() / "bin" / "initdb"))
                return (version.path() / "bin").string();
        return std::string();
    }

    // Binding to port 0 lets the system choose a free one, and getsockname reads back which. The
    // probe is closed so that the server can bind the port itself.
    static int FreePort()
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
        ::close(probe);
        return ntohs(address.sin_port);
    }

    std::string m_folder;
    std::string m_control;
    int m_port = 0;
    bool m_running = false;
};

class PostgresOdbcTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_cluster = new PostgresCluster;
        s_skipReason = s_cluster->Start();
    }
    static void TearDownTestSuite()
    {
        s_cluster->Stop();
        delete s_cluster;
        s_cluster = nullptr;
    }
    void SetUp() override
    {
        // Tested for every test, because the start runs once per suite and only leaves its reason
        // behind.
        if (!s_skipReason.empty())
            GTEST_SKIP() << s_skipReason;
        ASSERT_EQ(m_odbc.Open(s_cluster->ConnectionText()), "");
        m_connection = m_odbc.Handle();
        m_database.SetConnection(m_connection);
    }
    // Runs after a skipped SetUp too, when no handle was ever allocated; Close copes with that.
    void TearDown() override { m_odbc.Close(); }

    inline static PostgresCluster *s_cluster = nullptr;
    inline static std::string s_skipReason;
    OdbcTestConnection m_odbc;
    // A copy of the handle that m_odbc owns, valid only until TearDown closes it.
    SQLHDBC m_connection = nullptr;
    COdbcDatabase m_database;
};
} // namespace testsupport
