#pragma once

// A server-page request run on a data thread of a page's parser: the request block goes out, the reply is
// kept, and the page's thread receives the finished job through the completion function. Closing the page
// cuts the transfer.

#include <cstdint>
#include <functional>
#include <string>

#include "BaseLib/ClientProgram/ParserDataThreads.h"
#include "BaseLib/Core/AsyncJob.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/RefPtr.h"

class CParser;
class CServerClient;

class CParserPageJob : public CAsyncJob
{
public:
    using Completion = std::function<void(CParserPageJob &job)>;

    CParserPageJob(CParser *parser, RefPtr<CServerClient> client, std::string url, RefPtr<CExtendDataSection> request,
                   Completion completion);
    ~CParserPageJob() override;

    // Starts the job on a data thread of the parser: 0, or -1 with the parser's error text.
    std::int32_t Start();
    // On the data thread.
    void Run();
    void Complete() override;
    void AbortTransfer() override;
    void ReleaseOwners() override;

    std::int32_t GetResult() const { return m_result; }
    CExtendDataSection *GetReply() const { return m_reply.Get(); }

    static void RunOnDataThread(CBase *job);

private:
    // Weak: the job outlives neither the page nor keeps it alive.
    CParser *m_parser;
    RefPtr<CServerClient> m_client;
    std::string m_url;
    RefPtr<CExtendDataSection> m_request;
    Completion m_completion;
    std::int32_t m_result = -1;
    RefPtr<CExtendDataSection> m_reply;
};
