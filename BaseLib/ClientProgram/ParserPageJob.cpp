/*
 * Sends one server request on a data thread and keeps its result code and reply for a completion
 * function. Start gives the job to the parser's data thread, where RunOnDataThread casts it back
 * and calls Run; Complete then passes the job to the completion. AbortTransfer cuts the socket,
 * and after ReleaseOwners has dropped the completion, Complete does nothing.
 */
#include "BaseLib/ClientProgram/ParserPageJob.h"

#include "BaseLib/Core/Parser.h"
#include "BaseLib/HttpClient/ServerClient.h"

CParserPageJob::CParserPageJob(CParser *parser, RefPtr<CServerClient> client, std::string url,
                               RefPtr<CExtendDataSection> request, Completion completion)
    : m_parser(parser), m_client(std::move(client)), m_url(std::move(url)), m_request(std::move(request)),
      m_completion(std::move(completion))
{
}

CParserPageJob::~CParserPageJob() = default;

std::int32_t CParserPageJob::Start()
{
    if (m_parser == nullptr)
        return -1;
    return m_parser->CreateAsyncDataThread(&CParserPageJob::RunOnDataThread, this) == 0 ? 0 : -1;
}

void CParserPageJob::RunOnDataThread(CBase *job)
{
    if (auto *own = dynamic_cast<CParserPageJob *>(job))
        own->Run();
}

void CParserPageJob::Run()
{
    CExtendDataSection *reply = nullptr;
    m_result = m_client->SendRequest(m_url, m_request.Get(), reply);
    // The reply is adopted before the result is tested, so one that comes with a failure is
    // released too.
    m_reply = AdoptRef(reply);
    if (m_result == -1)
        SetErrorMessage(m_client->GetErrorMessage());
    m_client->Close();
}

void CParserPageJob::Complete()
{
    if (m_completion)
        m_completion(*this);
}

void CParserPageJob::AbortTransfer()
{
    m_client->GetHttpSocket().AbortTransfer();
}

void CParserPageJob::ReleaseOwners()
{
    // What the completion holds belongs to the page; the data thread never touches it.
    m_completion = nullptr;
}
