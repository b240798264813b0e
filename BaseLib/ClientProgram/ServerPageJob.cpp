/*
 * Carries one server page request on a data thread of its parser. Start hands the parser a static
 * entry point and the job, the entry point casts back and calls Run, and Run leaves the result and
 * reply in the job, from where Complete passes the whole job to the completion.
 */
#include "BaseLib/ClientProgram/ServerPageJob.h"

#include "BaseLib/Core/Parser.h"
#include "BaseLib/HttpClient/ServerClient.h"

CParserServerPageJob::CParserServerPageJob(CParser *parser, RefPtr<CServerClient> client, std::string url,
                                           RefPtr<CExtendDataSection> request, Completion completion)
    : m_parser(parser), m_client(std::move(client)), m_url(std::move(url)), m_request(std::move(request)),
      m_completion(std::move(completion))
{
}

CParserServerPageJob::~CParserServerPageJob() = default;

std::int32_t CParserServerPageJob::Start()
{
    if (m_parser == nullptr)
        return -1;
    // Any nonzero answer of the parser becomes -1, so callers have two outcomes to tell apart.
    return m_parser->CreateAsyncDataThread(&CParserServerPageJob::RunOnDataThread, this) == 0 ? 0 : -1;
}

void CParserServerPageJob::RunOnDataThread(CBase *job)
{
    if (auto *own = dynamic_cast<CParserServerPageJob *>(job))
        own->Run();
}

void CParserServerPageJob::Run()
{
    CExtendDataSection *reply = nullptr;
    m_result = m_client->SendRequest(m_url, m_request.Get(), reply);
    m_reply = AdoptRef(reply);
    if (m_result == -1)
        SetErrorMessage(m_client->GetErrorMessage());
    m_client->Close();
}

void CParserServerPageJob::Complete()
{
    if (m_completion)
        m_completion(*this);
}

void CParserServerPageJob::AbortTransfer()
{
    m_client->GetHttpSocket().AbortTransfer();
}
