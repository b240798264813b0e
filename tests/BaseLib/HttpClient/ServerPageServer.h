#pragma once

// A loopback stand-in for the web application's server pages: each request block is parsed into a
// section and handed with the page's path to the test, whose answer section goes back as a reply block
// (null: a block of length 0). A stream page also gives the bytes that follow the block (recordsets,
// file contents).

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/Throw.h"
#include "service/forms/FormsProtocol.h"
#include "tests/BaseLib/HttpClient/ReplyBlockBytes.h"
#include "tests/support/LoopbackHttpServer.h"

namespace httptest
{
class ServerPageServer
{
public:
    using Page = std::function<RefPtr<CExtendDataSection>(const testsupport::HttpRequest &request,
                                                          CExtendDataSection *block)>;

    struct Answer
    {
        RefPtr<CExtendDataSection> reply;
        std::string tail;
    };
    using StreamPage = std::function<Answer(const testsupport::HttpRequest &request, CExtendDataSection *block)>;

    explicit ServerPageServer(Page page)
        : m_page([page = std::move(page)](const testsupport::HttpRequest &request, CExtendDataSection *block) {
              return Answer{page(request, block), std::string()};
          }),
          m_server([this](const testsupport::HttpRequest &request) { return Serve(request); })
    {
    }
    explicit ServerPageServer(StreamPage page)
        : m_page(std::move(page)),
          m_server([this](const testsupport::HttpRequest &request) { return Serve(request); })
    {
    }

    // The length of the request block at the start of a body (header and records); bytes after it are
    // what the client sent behind the block.
    static std::size_t BlockSize(const std::string &body) { return formsprotocol::RequestBlockSize(body); }

    // The request block of a request as the page saw it (section 20015).
    static RefPtr<CExtendDataSection> BlockOfRequest(const testsupport::HttpRequest &request)
    {
        return formsprotocol::ParseRequestBlock(request.body);
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(m_server.Port()); }

    // A plain file of the web server (a format record, an error status) answered before the pages.
    void SetFile(const std::string &path, int status, const std::string &bytes)
    {
        std::lock_guard lock(m_filesLock);
        m_files[path] = {status, bytes};
    }
    std::vector<testsupport::HttpRequest> Requests() const { return m_server.Requests(); }

private:
    testsupport::HttpAnswer Serve(const testsupport::HttpRequest &request)
    {
        {
            std::lock_guard lock(m_filesLock);
            const auto file = m_files.find(request.target);
            if (file != m_files.end())
                return testsupport::LoopbackHttpServer::Answer(file->second.first,
                                                               "Content-Type: application/octet-stream\r\n",
                                                               file->second.second);
        }
        const RefPtr<CExtendDataSection> block = BlockOfRequest(request);
        const Answer answer = m_page(request, block.Get());
        const std::string bytes = (answer.reply ? BlockOf(answer.reply.Get()) : EmptyBlock()) + answer.tail;
        return testsupport::LoopbackHttpServer::Answer(200, "Content-Type: application/octet-stream\r\n", bytes);
    }

    StreamPage m_page;
    std::mutex m_filesLock;
    std::map<std::string, std::pair<int, std::string>> m_files;
    testsupport::LoopbackHttpServer m_server;
};
} // namespace httptest
