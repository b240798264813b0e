#pragma once

// Walks the result of a SELECT one record at a time. In server mode the records come from the page that
// opened the reader, in blocks of a page size; when a block ends after a full page the reader asks for
// the next block by itself. In provider mode the stream comes from any data provider. The field list and
// the current record can be written back out as a stream, which makes the reader a copy tool.

#include <cstdint>
#include <string>

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/FlowRecordReader.h"
#include "BaseLib/Core/RefPtr.h"

class CDataProvider;
class CDataReceiver;
class CExtendDataSection;
class CFieldInfoList;
class CRecord3;
class CServerDataSource;

class CSelectReader : public CFlowRecordReader
{
public:
    static constexpr std::int32_t kPageSize = 20;

    CSelectReader();
    ~CSelectReader() override;

    void Reset();
    // Reads the field list that follows the open reply on the data source's connection. 0, or -1.
    std::int32_t OpenFromDataSource(CServerDataSource *dataSource);
    // Reads the start mark and the field list from the provider. 0, or -1 with the error text.
    std::int32_t Open(CDataProvider *provider);
    void SetReaderInfo(CExtendDataSection *reply);
    // 0 with the next record current, 100 at the end, -1 with the error text, or a page's own code.
    std::int32_t NextRecord();
    std::int32_t ReadNext() override { return NextRecord(); }
    CBase *GetCurrentRecordObject() override;

    // No reference added; null before an open.
    CRecord3 *GetCurrentRecord() const { return m_record.Get(); }
    CFieldInfoList *GetFieldInfoList() const { return m_fields.Get(); }
    std::int32_t GetRecordsRead() const { return m_recordsRead; }
    const std::string &GetReaderID() const { return m_readerID; }
    std::int32_t GetReaderValue() const { return m_readerValue; }

    std::int32_t WriteStart(CDataReceiver &receiver);
    std::int32_t WriteCurrentRecord(CDataReceiver &receiver);
    // Writes the end mark and closes the receiver.
    std::int32_t WriteEnd(CDataReceiver &receiver);

private:
    std::int32_t NextFromServer();
    std::int32_t NextFromProvider();
    std::int32_t RequestNextBlock();
    std::int32_t SeparatorError(unsigned char mark);

    RefPtr<CFieldInfoList> m_fields;
    RefPtr<CServerDataSource> m_dataSource;
    RefPtr<CDataProvider> m_provider;
    RefPtr<CRecord3> m_record;
    int m_mode = 0;
    std::int32_t m_recordsRead = 0;
    // Records read when the current block began, and whether it was asked for by the reader itself: a
    // follow-up block that brings nothing ends the reading instead of being asked for again.
    std::int32_t m_blockStart = 0;
    bool m_followUp = false;
    std::string m_readerID;
    std::int32_t m_readerValue = -1;
};
