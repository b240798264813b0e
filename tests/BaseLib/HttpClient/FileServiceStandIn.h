/*
 * Runs one worker thread that accepts loopback connections and serves them one after another.
 * Serve reads the block, lets Refusal decide the answer, takes in the bytes of an accepted upload
 * and then waits for the client to hang up. Only after that is the request added to m_requests, so
 * a test sees it some time after the client has its answer, and a client that keeps its connection
 * open holds up the next one. The list and the failure text are shared with the test's thread
 * under m_mutex.
 */
#pragma once

// A loopback stand-in for the file service: on each connection it reads one request block and answers
// with resultCode (and errorMessage), and after accepting an upload (20001) it reads the announced file
// bytes. Like the real service it serves one folder and refuses any path outside it or holding "..".
// It takes the desktop id the client sends and keeps it with the request without checking it.

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HttpClient/MessageSocket3.h"

namespace httptest
{
class FileServiceStandIn
{
public:
    static constexpr const char *kOutsideText = "路径不在文件服务的目录中";

    struct Request
    {
        // Null when no block could be received; such a connection is still recorded. Copies of a
        // Request share this one block.
        RefPtr<CExtendDataSection> block;
        std::string bytes;         // file bytes read after an accepted upload
        bool moreFollowed = false; // anything after the announced bytes
        bool answered = false;
        bool clientClosed = false; // the client ended the connection after the answer
    };

    explicit FileServiceStandIn(std::string servedFolder) : m_servedFolder(std::move(servedFolder))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so the system picks a free one, and getsockname reads back which it
        // was. Parallel runs therefore do not collide.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 8);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, when the listener is ready. m_worker is also the last member declared, so
        // everything Run uses has been constructed by then.
        m_worker = std::thread([this] { Run(); });
    }
    ~FileServiceStandIn()
    {
        m_stop = true;
        // The worker has to end before the listener is closed, or it could poll a descriptor that
        // is no longer its own. A connection being served is finished first.
        m_worker.join();
        ::close(m_listener);
    }

    std::uint16_t Port() const { return m_port; }
    std::vector<Request> Requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // Read the request, answer nothing, close.
    void SetSilent(bool silent) { m_silent = silent; }
    // Answer every request with resultCode -1 and this text (empty: answer normally).
    void SetFailure(const std::string &text)
    {
        std::lock_guard lock(m_mutex);
        m_failure = text;
    }

private:
    // 16 << 20 is 16777216 bytes; a larger announced size is not read at all.
    static constexpr std::int64_t kLargestUpload = 16 << 20;

    void Run()
    {
        while (!m_stop)
        {
            pollfd waiting{m_listener, POLLIN, 0};
            // Waiting 50 ms at a time, instead of blocking in accept, lets the loop notice m_stop
            // soon. A timeout and an error both lead back to that check.
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection >= 0)
                Serve(connection);
        }
    }

    bool Served(const std::string &path) const
    {
        // The separator is part of the comparison. With the folder "C:\Out", the path
        // "C:\Out\a.txt" passes, while "C:\Outer\a.txt" and "C:\Out" itself do not. Letter case
        // counts.
        if (path.compare(0, m_servedFolder.size() + 1, m_servedFolder + "\\") != 0)
            return false;
        std::size_t start = 0;
        while (start <= path.size())
        {
            std::size_t end = path.find_first_of("\\/", start);
            if (end == std::string::npos)
                end = path.size();
            // Only a whole part equal to ".." is refused, with either slash as separator, so
            // "a..b" passes. An empty part after a trailing slash is harmless, and the next start
            // then lies past the end and stops the loop.
            if (path.compare(start, end - start, "..") == 0)
                return false;
            start = end + 1;
        }
        return true;
    }

    std::string Refusal(CExtendDataSection *block)
    {
        {
            std::lock_guard lock(m_mutex);
            // A failure text set by the test wins over the path checks and applies to any
            // operation.
            if (!m_failure.empty())
                return m_failure;
        }
        for (const int id : {DataItem::pathName, DataItem::fileName})
        {
            std::string path;
            // -1 means that the block has no such item, and an absent path is not a reason to
            // refuse.
            if (block->GetString(id, path) != -1 && !Served(path))
                return kOutsideText;
        }
        return std::string();
    }

    void Serve(int connection)
    {
        auto *socket = new CMessageSocket3;
        socket->AttachSocket(connection);
        socket->SetReceiveTimeout(5000);
        socket->SetSendTimeout(5000);
        Request request;
        request.block = AdoptRef(socket->ReceiveBlock(nullptr));
        // A silent service skips the answer but still records the request, with answered and
        // clientClosed left false.
        if (request.block && !m_silent)
        {
            int operation = 0;
            request.block->GetInt(DataItem::messageID, operation, 0);
            auto reply = MakeRef<CExtendDataSection>();
            reply->SetID(DataItem::RootSection);
            const std::string refusal = Refusal(request.block.Get());
            const bool upload = operation == 1001 && refusal.empty();
            // The answer is -1 for a refusal, 20001 for an accepted upload (operation 1001) and 0
            // for anything else. Other operations are only acknowledged; nothing is carried out.
            reply->AddInt4Item(DataItem::resultCode, !refusal.empty() ? -1 : upload ? 20001 : 0);
            if (!refusal.empty())
                reply->AddStringItem(DataItem::errorMessage, refusal.c_str());
            request.answered = socket->SendBlock(reply.Get()) == 0;
            if (upload)
                ReadUpload(*socket, request);
            char extra = 0;
            // Readable with no byte to fetch means that the client ended the connection. A client
            // that stays silent for 5 seconds, or sends another byte, leaves this false.
            request.clientClosed = socket->WaitReadable(5000) == 0 && socket->ReceiveRaw(&extra, 1, nullptr) == 0;
        }
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        socket->Release();
    }

    static void ReadUpload(CMessageSocket3 &socket, Request &request)
    {
        int low = 0;
        int high = 0;
        request.block->GetInt(DataItem::fileSize, low, 0);
        request.block->GetInt(DataItem::fileSizeHigh, high, 0);
        // Both halves go through an unsigned type first, since a low half above 2147483647 arrives
        // as a negative int and its sign would spread into the high half. High 0 and low -1 give
        // 4294967295; high 1 and low 0 give 4294967296.
        const std::int64_t size =
            (static_cast<std::int64_t>(static_cast<std::uint32_t>(high)) << 32) | static_cast<std::uint32_t>(low);
        if (size > kLargestUpload)
            return;
        request.bytes.resize(static_cast<std::size_t>(size));
        std::int64_t done = 0;
        while (done < size)
        {
            const auto piece = static_cast<std::int32_t>(std::min<std::int64_t>(65536, size - done));
            if (socket.ReceiveRaw(request.bytes.data() + done, piece, nullptr) == 0)
            {
                // Keeps only the pieces that arrived in full. Of 150000 bytes, read as 65536,
                // 65536 and 18928, a break in the last piece leaves 131072.
                request.bytes.resize(static_cast<std::size_t>(done));
                return;
            }
            done += piece;
        }
        char extra = 0;
        // Waits for one byte beyond the announced size, until it comes, the client closes or the
        // receive timeout runs out. Only a byte that really arrives sets the flag.
        request.moreFollowed = socket.ReceiveRaw(&extra, 1, nullptr) == 1;
    }

    std::string m_servedFolder;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    // The two flags are atomic because the test's thread sets them while the worker reads them;
    // the failure text is a string and needs the mutex instead.
    std::atomic<bool> m_silent{false};
    std::mutex m_mutex;
    std::string m_failure;
    std::vector<Request> m_requests;
    std::thread m_worker;
};
} // namespace httptest
