#pragma once

// Loads a list control's recordset: sends the request block to the result page through a server data
// source and reads the recordset stream that follows the reply into the target. Runs at once on the
// caller's thread or on a data thread of the page's parser; the page calls Complete on its own thread
// when the data thread has finished.

#include <cstdint>
#include <string>

#include "BaseLib/Core/AsyncJob.h"
#include "BaseLib/Core/RefPtr.h"

class CExtendData;
class CExtendDataSection;
class CRecordSet3;
class CServerDataSource;
class CSqlSelect;

class CRecordSetLoader : public CAsyncJob
{
public:
    using Callback = void (*)(CBase *owner, CRecordSetLoader *loader);

    CRecordSetLoader(CSqlSelect *target, CServerDataSource *dataSource, const std::string &pageURL,
                     CExtendDataSection *request, CBase *owner, Callback callback, CExtendData *completionFlow);
    ~CRecordSetLoader() override;

    // 0, or -1 with the error text; the target keeps the records read before a failure.
    std::int32_t Run();
    // Hands the finished loader to the callback (on the page's thread, after a data thread ran it).
    void Complete() override;
    void AbortTransfer() override;
    // The owner and its flow only: the data thread reads into the target, never into them.
    void ReleaseOwners() override;
    std::int32_t GetResult() const { return m_result; }
    CExtendData *GetCompletionFlow() const { return m_completionFlow.Get(); }

    // The procedure a parser data thread runs.
    static void RunOnDataThread(CBase *loader);

private:
    RefPtr<CSqlSelect> m_target;
    RefPtr<CServerDataSource> m_dataSource;
    std::string m_pageURL;
    RefPtr<CExtendDataSection> m_request;
    RefPtr<CBase> m_owner;
    Callback m_callback;
    RefPtr<CExtendData> m_completionFlow;
    std::int32_t m_result = -1;
};
