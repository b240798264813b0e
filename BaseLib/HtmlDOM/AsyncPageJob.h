#pragma once

// Server-page and recordset jobs of page objects: the request goes out on a data thread of the page's
// parser; the job comes back to the host window's thread, where the requester's completion runs and
// then its follow-up flow. A failure, also one the thread did not expect, comes back as status -1 with
// its text.

#include "BaseLib/Core/AsyncJob.h"
#include "BaseLib/Core/BaseArray.h"
#include "BaseLib/Core/RefPtr.h"

#include <cstdint>
#include <mutex>
#include <string>

class CExtendData;
class CExtendDataSection;
class CParser;
class CServerClient;
class CServerDataSource;
class CSqlSelect;

class CServerPageJob : public CAsyncJob
{
public:
    using Completion = void (*)(CBase *requester, CServerPageJob *job);

    // The parser that hands the job back is the requester's, taken now.
    CServerPageJob(CServerClient *client, const std::string &pageURL, CExtendDataSection *request, CBase *requester,
                   Completion completion, CExtendData *followUpFlow);
    ~CServerPageJob() override;

    // Read on the host window's thread once the job is back.
    std::int32_t GetStatus() const { return m_status; }
    const std::string &GetJobError() const { return m_jobError; }
    // The failure was a reply that came but could not be read.
    bool FailedOnUnreadableReply() const { return m_unreadableReply; }
    CExtendDataSection *GetReply() const { return m_reply.Get(); }
    CBase *GetRequester() const { return m_requester.Get(); }
    CParser *GetJobParser() const { return m_parser.Get(); }
    CBaseArray &GetHeldObjects() { return m_held; }

    // The completion, then the follow-up flow on the requester.
    void Complete() override;
    void AbortTransfer() override;
    void ReleaseOwners() override;

    // On the data thread.
    virtual std::int32_t Run();
    void Fail(const std::string &message, bool unreadableReply = false);
    // Tells the parser that the job is done; the parser brings it to the window's thread.
    void HandBack();

protected:
    RefPtr<CServerClient> m_client;
    std::string m_pageURL;
    RefPtr<CExtendDataSection> m_request;
    RefPtr<CExtendDataSection> m_reply;

private:
    // Guards the parser and requester between the data thread's hand-back and a closing page.
    std::mutex m_ownersLock;
    RefPtr<CBase> m_requester;
    RefPtr<CParser> m_parser;
    Completion m_completion;
    RefPtr<CExtendData> m_followUpFlow;
    CBaseArray m_held;
    std::int32_t m_status = 0;
    std::string m_jobError;
    bool m_unreadableReply = false;
};

class CRecordSetPageJob : public CServerPageJob
{
public:
    CRecordSetPageJob(CSqlSelect *recordSet, CServerDataSource *dataSource, const std::string &pageURL,
                      CExtendDataSection *request, CBase *requester, Completion completion,
                      CExtendData *followUpFlow);
    ~CRecordSetPageJob() override;

    CSqlSelect *GetRecordSet() const { return m_recordSet.Get(); }
    // Sends the request and reads the recordset that follows the reply: 0, or -1 with the job's error.
    std::int32_t Run() override;

private:
    RefPtr<CSqlSelect> m_recordSet;
    CServerDataSource *m_dataSource;
};

// Thread routines for CParser::CreateAsyncDataThread and asyncjobs::Start: run the job, then hand it back.
void RunServerPageJob(CBase *job);
void RecordSetPageJobThread(CBase *job);
// Runs a recordset job on the calling thread: 0 when a recordset was read, else -1.
std::int32_t RunRecordSetPageJob(CRecordSetPageJob *job);
