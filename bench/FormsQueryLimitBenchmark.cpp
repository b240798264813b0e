// The forms service's pages answering a plain query of one client while another client's endless recursive
// query runs again and again (each stopped at the request's time limit, here 1 s), beside the same plain
// query alone. The plain query waits at most for the runaway's remaining time.
// Also: the forms service over HTTP answering the plain query while 500 connections sit idle in the middle
// of their request head. Goal: under 2 s.

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "service/forms/DemoForms.h"
#include "service/forms/FormsPages.h"
#include "service/forms/FormsServer.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Requests are built with the same block and byte helpers as replies, so one encoding serves both
// directions.
std::string SelectRequest(const std::string &sql)
{
    RefPtr<CExtendDataSection> block = formsprotocol::NewReply();
    block->AddStringItem(DataItem::SQL, sql.c_str());
    return formsprotocol::ReplyBytes(block.Get());
}

// Argument 0 measures the plain query alone, 1 measures it beside the runaway.
void PlainQuery(benchmark::State &state)
{
    const bool withRunaway = state.range(0) != 0;
    // BENCHMARK_MAIN leaves no place for set-up ahead of the runs, so each benchmark calls this
    // itself, and it runs repeatedly in one process.
    InitExtendDataDictionary();
    std::string reason;
    const std::unique_ptr<formsservice::FormsDatabase> database = formsservice::OpenSqliteDatabase(":memory:", reason);
    if (!database || !formsservice::PrepareDemoDatabase(*database, reason))
    {
        state.SkipWithError(reason.c_str());
        return;
    }
    // Set after the demo data is in place, so preparing it does not run under these limits. The
    // second value, 64 << 20, is 67,108,864.
    database->SetLimits(formsservice::DatabaseLimits{std::chrono::seconds(1), std::size_t(64) << 20});
    // Refers to the database, so it is declared after it and destroyed before it.
    formsservice::FormsPages pages(*database, formsservice::DemoTables());
    const char page[] = "system/DataSource/SelectRecordSet.aspx";
    // x counts up from 1 without end and the outer x<0 drops every row, so the result stays empty
    // and only the time limit ends the query.
    const std::string runaway = SelectRequest(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x FROM c WHERE x<0");
    const std::string plain = SelectRequest("SELECT TITLE FROM BOOKS WHERE RUID='B01'");

    // Both are shared between the two threads, hence atomic.
    std::atomic<bool> stop{false};
    std::atomic<int> stopped{0};
    std::thread hostile;
    // The thread uses these locals by reference, so it must be joined before the function returns.
    if (withRunaway)
        hostile = std::thread([&] {
            // The flag is read only between queries, so after it is set the thread can still spend
            // up to the rest of the 1 s limit in its last one.
            while (!stop)
                if (pages.Answer(page, runaway).note.find("error") != std::string::npos)
                    ++stopped;
        });
    // Gives the runaway time to be under way before the first plain query. The run without it
    // waits too, outside the timed loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    double slowest = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const formsservice::PageAnswer answer = pages.Answer(page, plain);
        // The worst single answer is kept because the goal is a bound on waiting, which an average
        // would hide.
        slowest = std::max(slowest,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (answer.note.find("error") != std::string::npos)
            state.SkipWithError(answer.note.c_str());
        benchmark::DoNotOptimize(answer.body.data());
    }
    stop = true;
    // Without a runaway the thread object is empty and not joinable. Joining before the counters
    // are read makes the number stopped final.
    if (hostile.joinable())
        hostile.join();
    state.counters["slowest_ms"] = slowest;
    state.counters["runaways_stopped"] = static_cast<double>(stopped.load());
}
// The count is fixed at 8 because a plain query may wait about a second for the runaway, so a run
// stays near 8 s at worst.
BENCHMARK(PlainQuery)->ArgName("runaway")->Arg(0)->Arg(1)->Iterations(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// Returns a connected socket that the caller must close, or -1. A failure of socket() itself
// passes through as its own -1.
int ConnectTo(int port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket >= 0 && ::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
    {
        ::close(socket);
        return -1;
    }
    return socket;
}

// One POST on its own connection; the whole answer (head and body), empty when the exchange failed.
std::string Post(int port, const std::string &target, const std::string &body)
{
    const int socket = ConnectTo(port);
    if (socket < 0)
        return {};
    // Connection: close lets the reader take the end of the stream as the end of the answer,
    // without parsing the reply's length.
    const std::string request = "POST " + target +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                "Content-Type: application/octet-stream\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string answer;
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a SIGPIPE
    // that would end the process.
    if (::send(socket, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
    {
        char buffer[65536];
        // Ends at 0, when the server has closed the connection, or at a negative value on an
        // error.
        for (ssize_t got; (got = ::recv(socket, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<size_t>(got));
    }
    ::close(socket);
    return answer;
}

void PlainQueryWhileConnectionsIdle(benchmark::State &state)
{
    InitExtendDataDictionary();
    // Declared before the server, so the folder is removed only after the server is destroyed.
    QTemporaryDir folder;
    formsservice::FormsServer server;
    formsservice::FormsServer::Options options;
    options.dataFolder = folder.path();
    QString error;
    if (!server.Start(options, &error))
    {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    const int port = QUrl(server.BaseUrl()).port();
    std::vector<int> idle;
    for (int index = 0; index < 500; ++index)
    {
        const int socket = ConnectTo(port);
        // Failed connections are left out, and the idle_connections counter shows how many of the
        // 500 were really held open.
        if (socket >= 0)
        {
            ::send(socket, "POST / HTTP/1.1\r\n", 17, MSG_NOSIGNAL);
            idle.push_back(socket);
        }
    }
    // The application folder is the default from Options, since only the data folder is set above.
    const std::string target = "/" + options.appFolder.toStdString() + "/system/DataSource/SelectRecordSet.aspx";
    const std::string plain = SelectRequest("SELECT TITLE FROM BOOKS WHERE RUID='B01'");
    double slowest = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        // The time covers connecting, sending and reading the whole answer, so a delay in
        // accepting the connection shows up too.
        const std::string answer = Post(port, target, plain);
        slowest = std::max(slowest,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // rfind with position 0 tests only the start of the text, so an empty answer fails here as
        // well.
        if (answer.rfind("HTTP/1.1 200", 0) != 0)
            state.SkipWithError("the plain query got no answer");
    }
    // The idle connections are closed first, so the server is not stopped with their half-sent
    // requests still open.
    for (const int socket : idle)
        ::close(socket);
    server.Stop();
    state.counters["slowest_ms"] = slowest;
    state.counters["idle_connections"] = static_cast<double>(idle.size());
}
BENCHMARK(PlainQueryWhileConnectionsIdle)->Iterations(8)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
