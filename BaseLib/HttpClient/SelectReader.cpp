// The streamed SELECT reader and the data source's open of it.
#include "BaseLib/HttpClient/SelectReader.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/DataProvider.h"
#include "BaseLib/Core/DataReceiver.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HttpClient/FieldInfo.h"
#include "BaseLib/HttpClient/Record3.h"
#include "BaseLib/HttpClient/ServerDataSource.h"

namespace
{
const char kNoReaderPage[] = "没有设置获取SELECT记录阅读器的服务页面";
const char kNoRecordSet[] = "没有返回记录集";
constexpr std::int32_t kNoMoreRecords = 100;

// A reply without returnValue reads as 0, which the callers take as success.
std::int32_t ReturnValue(CExtendDataSection *reply)
{
    int value = 0;
    reply->GetInt(DataItem::returnValue, value, 0);
    return value;
}
} // namespace

// On success the connection stays open, because the reader goes on to take its records from it.
// Once a request has been sent, each failure path closes it.
std::int32_t CServerDataSource::OpenSelectReader(const std::string &sql, CSelectReader *reader,
                                                 const std::string &dataSourceID)
{
    if (reader == nullptr)
        return -1;
    // The reader may still hold this very data source from an earlier open. Its Reset closes that
    // connection, so it must come before the new request.
    reader->Reset();
    std::string url;
    if (!FindPage(2021, kNoReaderPage, url))
        return -1;
    RefPtr<CExtendDataSection> request = NewRequest(dataSourceID);
    request->AddStringItem(DataItem::SQL, sql.c_str());
    RefPtr<CExtendDataSection> reply;
    if (Send(url, request.Get(), reply) == -1 || !reply)
    {
        Close();
        return -1;
    }
    const std::int32_t returned = ReturnValue(reply.Get());
    if (returned != 0 && returned != kNoMoreRecords)
    {
        Close();
        return returned;
    }
    unsigned char mark = 0;
    if (!ReadReplyByte(mark) || mark != recordstream::kStartMark)
    {
        SetErrorMessage(kNoRecordSet);
        Close();
        // A page that announced 100 and sent no recordset still gives 100, the end of the data.
        return returned == kNoMoreRecords ? kNoMoreRecords : -1;
    }
    // RequestNextBlock builds its follow-up requests from these two, so they must match the SELECT
    // that opened the reader.
    m_dataSourceID = dataSourceID;
    m_selectText = sql;
    reader->SetReaderInfo(reply.Get());
    if (reader->OpenFromDataSource(this) != 0)
    {
        SetErrorCode(reader->GetErrorCode());
        SetErrorMessage(reader->GetErrorMessage());
        Close();
        return -1;
    }
    return returned;
}

CSelectReader::CSelectReader() : m_fields(MakeRef<CFieldInfoList>()) {}

CBase *CSelectReader::GetCurrentRecordObject()
{
    return m_record.Get();
}

CSelectReader::~CSelectReader()
{
    Reset();
    m_fields.Reset();
}

// Closes the server connection, but only lets go of a provider. The field list is emptied and not
// replaced, so a pointer from GetFieldInfoList stays valid for the reader's lifetime. The reader
// ID and value are left as they are.
void CSelectReader::Reset()
{
    m_mode = 0;
    if (m_dataSource)
        m_dataSource->Close();
    m_dataSource.Reset();
    m_provider.Reset();
    m_record.Reset();
    m_recordsRead = 0;
    m_blockStart = 0;
    m_followUp = false;
    m_fields->RemoveAll();
}

void CSelectReader::SetReaderInfo(CExtendDataSection *reply)
{
    if (reply == nullptr)
        return;
    reply->GetString(DataItem::GUID, m_readerID);
    // The current value doubles as the default, so a reply without the item leaves it unchanged.
    reply->GetInt(DataItem::int4Data, m_readerValue, m_readerValue);
}

std::int32_t CSelectReader::OpenFromDataSource(CServerDataSource *dataSource)
{
    const std::string readerID = m_readerID;
    const std::int32_t readerValue = m_readerValue;
    // Reset would close the connection the field list is about to be read from.
    m_dataSource.Reset();
    Reset();
    m_readerID = readerID;
    m_readerValue = readerValue;
    if (dataSource == nullptr)
        return -1;
    try
    {
        dataSource->ReadFieldList(*m_fields);
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        return -1;
    }
    m_record = AdoptRef(CRecord3::CreateEmpty(m_fields.Get()));
    m_record->ClearValues();
    // Source and mode are set only once the field list has been read. After a failure the mode is
    // still 0, NextRecord answers -1, and the caller has to close the connection.
    m_dataSource = KeepRef(dataSource);
    m_mode = 1;
    return 0;
}

std::int32_t CSelectReader::Open(CDataProvider *provider)
{
    Reset();
    try
    {
        // Failures are thrown even inside this block, so that they and those of the field list
        // reading end in one handler.
        if (provider == nullptr)
            throw CThrow(-1, "从数据提供者中读取记录集开始标识字符错误");
        unsigned char mark = 0;
        if (provider->Read(&mark, 1) != 1)
            throw CThrow(-1, "从数据提供者中读取记录集开始标识字符错误");
        if (mark != recordstream::kStartMark)
            throw CThrow(-1, "数据提供者中不存在记录集开始标识字符");
        m_fields->Read(*provider);
    }
    catch (const CThrow &failure)
    {
        SetError(failure);
        return -1;
    }
    m_record = AdoptRef(CRecord3::CreateEmpty(m_fields.Get()));
    m_record->ClearValues();
    m_provider = KeepRef(provider);
    m_mode = 2;
    return 0;
}

std::int32_t CSelectReader::SeparatorError(unsigned char mark)
{
    // The byte is shown as a signed number, so 200 appears as -56.
    SetErrorMessage(FormatText("记录之间存在不正确的分隔符（%d）", static_cast<int>(static_cast<signed char>(mark))));
    return -1;
}

// One record object serves the whole walk and is cleared before each read. Callers must copy what
// they want to keep, and at the end of the data the last record's values are gone. Mode 1 reads
// from the server, mode 2 from a provider; mode 0 means not open.
std::int32_t CSelectReader::NextRecord()
{
    if (m_record)
        m_record->ClearValues();
    if (m_mode == 1)
        return NextFromServer();
    if (m_mode == 2)
        return NextFromProvider();
    return -1;
}

std::int32_t CSelectReader::NextFromServer()
{
    if (!m_dataSource)
        return -1;
    unsigned char mark = 0;
    if (!m_dataSource->ReadReplyByte(mark))
        return -1;
    if (mark == recordstream::kRecordMark)
    {
        if (m_dataSource->ReadRecordValues(*m_record) != 0)
        {
            SetErrorMessage(m_record->GetErrorMessage());
            return -1;
        }
        ++m_recordsRead;
        return 0;
    }
    if (mark != recordstream::kEndMark)
        return SeparatorError(mark);
    const bool emptyFollowUp = m_followUp && m_recordsRead == m_blockStart;
    // A total that is no multiple of 20 means the last block was short, so the data is finished.
    // With 45 records the reader asks again after 20 and 40 and stops at 45. With 40 the third
    // block comes back empty, and emptyFollowUp ends the walk. An empty first block still causes
    // one follow-up request, as m_followUp is false then.
    if (m_recordsRead % kPageSize != 0 || emptyFollowUp)
    {
        m_dataSource->Close();
        return kNoMoreRecords;
    }
    return RequestNextBlock();
}

std::int32_t CSelectReader::RequestNextBlock()
{
    CServerDataSource &source = *m_dataSource;
    source.Close();
    std::string url;
    if (source.GetPageURL(2021, url) != 0)
    {
        SetErrorMessage(kNoReaderPage);
        return -1;
    }
    RefPtr<CExtendDataSection> request = source.NewRequest(source.GetDataSourceID());
    request->AddStringItem(DataItem::SQL, source.GetSelectText().c_str());
    request->AddInt4Item(DataItem::recordCount, kPageSize);
    // The count read so far serves as the position to go on from: 20 after the first full page.
    request->AddInt4Item(DataItem::firstRecord, m_recordsRead);
    // The value and ID from the open reply go back to the page with each follow-up request.
    request->AddInt4Item(DataItem::int4Data, m_readerValue);
    request->AddStringItem(DataItem::GUID, m_readerID.c_str());
    RefPtr<CExtendDataSection> reply;
    if (source.Send(url, request.Get(), reply) == -1 || !reply)
    {
        SetErrorMessage(source.GetErrorMessage());
        source.Close();
        return kNoMoreRecords;
    }
    const std::int32_t returned = ReturnValue(reply.Get());
    if (returned != 0)
    {
        source.Close();
        return returned;
    }
    unsigned char mark = 0;
    if (!source.ReadReplyByte(mark) || mark != recordstream::kStartMark)
    {
        SetErrorMessage(kNoRecordSet);
        source.Close();
        return kNoMoreRecords;
    }
    // Both must be set before the call below. If the new block holds nothing but an end mark, they
    // make NextFromServer return 100 instead of coming back here, which keeps the recursion one
    // level deep.
    m_blockStart = m_recordsRead;
    m_followUp = true;
    return NextFromServer();
}

// Trailer bytes are skipped ahead of the next mark, so streams with and without them can be read.
// Unlike server mode, the end mark finishes the walk whatever the count, and a provider that runs
// dry before it gives -1.
std::int32_t CSelectReader::NextFromProvider()
{
    unsigned char mark = 0;
    while (true)
    {
        if (!m_provider || m_provider->Read(&mark, 1) != 1)
            return -1;
        // The framework's own writer closes every record with this byte.
        if (mark != recordstream::kRecordTrailer)
            break;
    }
    if (mark == recordstream::kEndMark)
        return kNoMoreRecords;
    if (mark != recordstream::kRecordMark)
        return SeparatorError(mark);
    if (m_record->ReadFieldValues(*m_provider) != 0)
    {
        SetErrorMessage(m_record->GetErrorMessage());
        return -1;
    }
    ++m_recordsRead;
    return 0;
}

// To copy a stream, call this once, then WriteCurrentRecord after each NextRecord that returned 0,
// then WriteEnd. The mark followed by the field list is the order that Open expects.
std::int32_t CSelectReader::WriteStart(CDataReceiver &receiver)
{
    if (receiver.Write(&recordstream::kStartMark, 1) != 0)
        return -1;
    return m_fields->Write(receiver);
}

std::int32_t CSelectReader::WriteCurrentRecord(CDataReceiver &receiver)
{
    return m_record ? m_record->WriteTo(receiver) : -1;
}

std::int32_t CSelectReader::WriteEnd(CDataReceiver &receiver)
{
    // When the mark cannot be written, the receiver is left unclosed.
    if (receiver.Write(&recordstream::kEndMark, 1) != 0)
        return -1;
    return receiver.Close();
}
