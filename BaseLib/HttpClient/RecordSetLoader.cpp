/*
 * Fetches one recordset over a server data source and prepares its field list for use. Run does
 * the whole exchange: request, reply block, start mark, records, then the table and external names
 * of the fields. Its outcome stays in m_result, where the callback started by Complete can read
 * it. Complete therefore belongs after Run, and before ReleaseOwners, which drops the owner that
 * the callback receives.
 */
#include "BaseLib/HttpClient/RecordSetLoader.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/HttpClient/ServerDataSource.h"
#include "BaseLib/HttpClient/SqlSelect.h"

CRecordSetLoader::CRecordSetLoader(CSqlSelect *target, CServerDataSource *dataSource, const std::string &pageURL,
                                   CExtendDataSection *request, CBase *owner, Callback callback,
                                   CExtendData *completionFlow)
    : m_target(KeepRef(target)), m_dataSource(KeepRef(dataSource)), m_pageURL(pageURL), m_request(KeepRef(request)),
      m_owner(KeepRef(owner)), m_callback(callback), m_completionFlow(KeepRef(completionFlow))
{
}

CRecordSetLoader::~CRecordSetLoader() = default;

std::int32_t CRecordSetLoader::Run()
{
    // Reset first, so that a repeated run that fails does not show the earlier success.
    m_result = -1;
    if (!m_target || !m_dataSource)
        return -1;
    CServerDataSource &source = *m_dataSource;
    CExtendDataSection *replyPointer = nullptr;
    const std::int32_t sent = source.SendRequest(m_pageURL, m_request.Get(), replyPointer);
    // Adopted before the result is checked, so that a reply block is released on the failure paths
    // as well.
    const RefPtr<CExtendDataSection> reply = AdoptRef(replyPointer);
    if (sent == -1)
    {
        SetErrorMessage(source.GetErrorMessage());
        source.Close();
        return -1;
    }
    unsigned char mark = 0;
    if (!source.ReadReplyByte(mark) || mark != recordstream::kStartMark)
    {
        SetErrorMessage("没有返回记录集");
        source.Close();
        return -1;
    }
    const std::int32_t read = source.ReadRecordSet(*m_target);
    // The connection is finished with either way, and the error text below comes from the target,
    // not from the source.
    source.Close();
    if (read != 0)
    {
        SetErrorMessage(m_target->GetErrorMessage());
        return -1;
    }
    CFieldInfoList *fields = m_target->GetFieldInfoList();
    std::string table;
    m_target->GetTableName(table);
    fields->SetTableName(table);
    CExtendDataCollection formats;
    m_target->GetFieldFormats(formats);
    // Formats and fields are paired by position, so the names are copied only when both counts
    // agree; three formats for four fields change nothing.
    if (formats.GetCount() == fields->GetFieldCount())
    {
        for (int i = 0; i < formats.GetCount(); ++i)
        {
            CExtendData *format = formats.GetAt(i);
            CFieldInfo *field = fields->GetFieldInfo(i);
            field->SetTableName(format->GetString(DataItem::tableName));
            field->SetExternalName(format->GetString(DataItem::externalName));
        }
    }
    m_result = 0;
    return 0;
}

void CRecordSetLoader::Complete()
{
    if (m_callback != nullptr)
        m_callback(m_owner.Get(), this);
}

void CRecordSetLoader::AbortTransfer()
{
    if (m_dataSource)
        m_dataSource->GetHttpSocket().AbortTransfer();
}

void CRecordSetLoader::ReleaseOwners()
{
    m_owner.Reset();
    m_completionFlow.Reset();
}

void CRecordSetLoader::RunOnDataThread(CBase *loader)
{
    if (auto *own = dynamic_cast<CRecordSetLoader *>(loader))
        own->Run();
}
