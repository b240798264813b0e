/*
 * Sends a page request to the server as a job, optionally reads a record set from the reply, and
 * reports back to the page's parser. The thread procedures go through RunAndHandBack, which calls
 * Run, turns exceptions into a stored failure and then calls HandBack. Complete later calls the
 * completion and starts the follow-up flow. m_ownersLock guards the parser reference between
 * HandBack and ReleaseOwners, which may run on different threads.
 */
#include "BaseLib/HtmlDOM/AsyncPageJob.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/FieldInfo.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/HttpClient/SqlSelect.h"

#include <exception>

namespace
{
constexpr char kNoRecordSet[] = "没有返回记录集";
constexpr char kJobFailed[] = "后台任务执行时出现异常";

// Runs the job; whatever it throws becomes its failure, and it goes back in every case.
void RunAndHandBack(CBase *job)
{
    // An object that is no CServerPageJob is neither run nor handed back.
    auto *own = dynamic_cast<CServerPageJob *>(job);
    if (own == nullptr)
        return;
    try
    {
        own->Run();
    }
    catch (const CThrow &failure)
    {
        // A CThrow without text gets the general message, so the failure is not left blank.
        own->Fail(failure.GetErrorText().empty() ? std::string(kJobFailed) : failure.GetErrorText());
    }
    catch (const std::exception &failure)
    {
        own->Fail(std::string(kJobFailed) + ": " + failure.what());
    }
    catch (...)
    {
        own->Fail(kJobFailed);
    }
    own->HandBack();
}
} // namespace

// The parser is taken from the requester here; without a requester there is none, and HandBack
// then does nothing.
CServerPageJob::CServerPageJob(CServerClient *client, const std::string &pageURL, CExtendDataSection *request,
                               CBase *requester, Completion completion, CExtendData *followUpFlow)
    : m_client(KeepRef(client)), m_pageURL(pageURL), m_request(KeepRef(request)), m_requester(KeepRef(requester)),
      m_parser(KeepRef(requester != nullptr ? requester->GetParser() : nullptr)), m_completion(completion),
      m_followUpFlow(KeepRef(followUpFlow))
{
    if (client != nullptr)
        m_held.Add(client);
}

CServerPageJob::~CServerPageJob() = default;

void CServerPageJob::Complete()
{
    // The completion runs before the follow-up flow, and the flow starts whether the job failed or
    // not. If the job has no requester, or ReleaseOwners has run, the completion is passed null
    // and no flow starts.
    if (m_completion != nullptr)
        m_completion(m_requester.Get(), this);
    if (m_followUpFlow && m_requester)
        m_requester->RunProgramFlow(m_requester.Get(), m_followUpFlow.Get(), nullptr, nullptr);
}

std::int32_t CServerPageJob::Run()
{
    if (!m_client)
    {
        Fail(kJobFailed);
        return -1;
    }
    CExtendDataSection *reply = nullptr;
    const std::int32_t sent = m_client->SendRequest(m_pageURL, m_request.Get(), reply);
    // Adopted before the result is tested, so a reply that came with a failed send is released
    // too.
    m_reply = AdoptRef(reply);
    if (sent == -1)
    {
        std::string message;
        m_client->TakeErrorMessage(message);
        Fail(message, m_client->LastReplyUnreadable());
        return -1;
    }
    return 0;
}

// Only records the failure, so callers still have to return -1 themselves. A second call replaces
// the first message.
void CServerPageJob::Fail(const std::string &message, bool unreadableReply)
{
    m_status = -1;
    m_jobError = message;
    m_unreadableReply = unreadableReply;
}

void CServerPageJob::HandBack()
{
    // Held through the parser call, so ReleaseOwners can't take the parser away in the middle of
    // it.
    std::lock_guard lock(m_ownersLock);
    if (m_parser)
        m_parser->OnAsyncThreadFinished(this);
}

void CServerPageJob::AbortTransfer()
{
    if (m_client)
        m_client->GetHttpSocket().AbortTransfer();
}

void CServerPageJob::ReleaseOwners()
{
    RefPtr<CBase> requester;
    RefPtr<CParser> parser;
    RefPtr<CExtendData> flow;
    {
        // Waits for a HandBack in progress; a later one finds no parser and does nothing. The
        // references move to locals declared outside this block so that no destructor they trigger
        // runs under the lock.
        std::lock_guard lock(m_ownersLock);
        requester = std::move(m_requester);
        parser = std::move(m_parser);
        flow = std::move(m_followUpFlow);
    }
    // Released here, on the page's thread, after the lock.
}

// m_dataSource is a plain pointer to the same object that the base class keeps alive through
// m_client.
CRecordSetPageJob::CRecordSetPageJob(CSqlSelect *recordSet, CServerDataSource *dataSource,
                                     const std::string &pageURL, CExtendDataSection *request, CBase *requester,
                                     Completion completion, CExtendData *followUpFlow)
    : CServerPageJob(dataSource, pageURL, request, requester, completion, followUpFlow),
      m_recordSet(KeepRef(recordSet)), m_dataSource(dataSource)
{
}

CRecordSetPageJob::~CRecordSetPageJob() = default;

std::int32_t CRecordSetPageJob::Run()
{
    if (m_dataSource == nullptr || !m_recordSet)
    {
        Fail(kNoRecordSet);
        return -1;
    }
    // The base class has already stored the error text, so no second Fail follows here to
    // overwrite it.
    if (CServerPageJob::Run() == -1)
    {
        m_dataSource->Close();
        return -1;
    }
    if (!m_reply)
    {
        m_dataSource->Close();
        Fail(kNoRecordSet);
        return -1;
    }
    // The reply has to start with the byte 0xF4. It is read off first, so that ReadRecordSet
    // begins right after it.
    unsigned char mark = 0;
    if (!m_dataSource->ReadReplyByte(mark) || mark != 0xF4)
    {
        m_dataSource->Close();
        Fail(kNoRecordSet);
        return -1;
    }
    const std::int32_t read = m_dataSource->ReadRecordSet(*m_recordSet);
    // Closed before the result is tested, so both outcomes close the source; the error text comes
    // from the record set, not from the source.
    m_dataSource->Close();
    if (read != 0)
    {
        Fail(m_recordSet->GetErrorMessage());
        return -1;
    }
    if (CFieldInfoList *fields = m_recordSet->GetFieldInfoList())
    {
        std::string table;
        m_recordSet->GetTableName(table);
        fields->SetTableName(table);
        CExtendDataCollection formats;
        m_recordSet->GetFieldFormats(formats);
        // Formats and fields are paired by index, so 2 formats for 3 fields are ignored and only
        // the table name set on the whole list applies.
        if (formats.GetCount() == fields->GetFieldCount())
        {
            for (int index = 0; index < formats.GetCount(); ++index)
            {
                CExtendData *format = formats.GetAt(index);
                CFieldInfo *field = fields->GetFieldInfo(index);
                field->SetTableName(format->GetString(DataItem::tableName));
                field->SetExternalName(format->GetString(DataItem::externalName));
            }
        }
    }
    return 0;
}

void RunServerPageJob(CBase *job)
{
    RunAndHandBack(job);
}

void RecordSetPageJobThread(CBase *job)
{
    RunAndHandBack(job);
}

// Runs the job on the calling thread without handing it back. Exceptions reach the caller here, as
// RunAndHandBack is not involved.
std::int32_t RunRecordSetPageJob(CRecordSetPageJob *job)
{
    return job == nullptr ? -1 : job->Run();
}
