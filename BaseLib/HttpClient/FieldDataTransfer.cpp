/*
 * Moves the bytes of one database field between the program and two server pages, in each
 * direction over a CServerClient made anew by Open. For a download, Open posts the request, takes
 * the byte count from the reply block, and Read then draws the raw bytes until that count is used
 * up. For an upload, Open posts the request with the size, Write sends the bytes, and Close reads
 * the page's verdict. The functions at the end wrap both classes as a channel that extend data can
 * use.
 */
#include "BaseLib/HttpClient/FieldDataTransfer.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSerialize.h"
#include "BaseLib/HttpClient/ServerClient.h"

namespace
{
// Both directions name the field with these same three items; the upload adds its byte count
// afterwards.
RefPtr<CExtendDataSection> FieldRequest(const std::string &desktopID, const std::string &dataSourceID,
                                        const std::string &sql)
{
    auto request = MakeRef<CExtendDataSection>();
    request->SetID(DataItem::RootSection);
    request->AddStringItem(DataItem::desktopID, desktopID.c_str());
    request->AddStringItem(DataItem::dataSourceID, dataSourceID.c_str());
    request->AddStringItem(DataItem::SQL, sql.c_str());
    return request;
}
} // namespace

CFieldDataProvider::CFieldDataProvider(const std::string &desktopsRegKey, const std::string &desktopID,
                                       const std::string &sql, const std::string &dataSourceID)
    : CServerDataProvider(desktopsRegKey, desktopID), m_sql(sql), m_dataSourceID(dataSourceID)
{
}

CFieldDataProvider::~CFieldDataProvider()
{
    if (m_client)
        m_client->Close();
}

std::int32_t CFieldDataProvider::Open()
{
    // Reset comes through here too, so the counters of an earlier run must go before a new client
    // is made.
    m_position = 0;
    m_size = 0;
    m_hasMore = 0;
    m_client = MakeRef<CServerClient>(m_desktopsRegKey, m_desktopID);
    std::string url;
    if (m_client->GetPageURL(2004, url) != 0)
    {
        SetErrorMessage("未设置下载数据库字段数据的服务页面");
        return -1;
    }
    const RefPtr<CExtendDataSection> request = FieldRequest(m_desktopID, m_dataSourceID, m_sql);
    m_client->PostRequest(url, request.Get());
    CExtendDataSection *replyPointer = nullptr;
    std::int32_t result = m_client->ReadReply(replyPointer);
    // ReadReply hands over a reference through the raw pointer; adopting it at once releases the
    // block on every path.
    const RefPtr<CExtendDataSection> reply = AdoptRef(replyPointer);
    if (result == 0 && reply)
    {
        int size = 0;
        result = reply->GetInt(DataItem::int4Data, size, 0);
        // A negative announced size counts as 0, which leaves nothing to read.
        m_size = size > 0 ? static_cast<std::uint32_t>(size) : 0;
    }
    else if (result == -1)
    {
        SetErrorMessage(m_client->GetErrorMessage());
    }
    if (m_size > 0)
        m_hasMore = 1;
    return result;
}

std::int32_t CFieldDataProvider::Read(void *buffer, std::int32_t count)
{
    // A count below 1 is handed back unchanged, before the client is looked at.
    if (count < 1)
        return count;
    if (!m_client)
    {
        m_hasMore = 0;
        return -1;
    }
    // The page's announced size bounds what is taken from the connection.
    const std::uint32_t left = m_size > m_position ? m_size - m_position : 0;
    // With 1000 bytes announced, 900 read and a count of 256, left is 100 and so is wanted. The
    // minimum never exceeds count, so the cast back to a signed value cannot overflow.
    const std::int32_t wanted = static_cast<std::int32_t>(std::min<std::uint32_t>(left, static_cast<std::uint32_t>(count)));
    const std::int32_t got = wanted > 0 ? m_client->ReadData(buffer, wanted) : 0;
    if (got > 0)
    {
        m_position += static_cast<std::uint32_t>(got);
        m_hasMore = m_position < m_size ? 1 : 0;
    }
    else
    {
        // No bytes, whether at the end or after a failed read, ends the stream for callers that
        // watch m_hasMore.
        m_hasMore = 0;
    }
    return got > 0 ? got : 0;
}

CFieldDataReceiver::CFieldDataReceiver(const std::string &desktopsRegKey, const std::string &desktopID,
                                       const std::string &sql, std::int32_t dataSize, const std::string &dataSourceID)
    : CServerDataReceiver(desktopsRegKey, desktopID), m_sql(sql), m_dataSize(dataSize), m_dataSourceID(dataSourceID)
{
}

CFieldDataReceiver::~CFieldDataReceiver()
{
    if (m_client)
        m_client->Close();
}

std::int32_t CFieldDataReceiver::Open()
{
    m_client = MakeRef<CServerClient>(m_desktopsRegKey, m_desktopID);
    std::string url;
    if (m_client->GetPageURL(2003, url) != 0)
    {
        SetErrorMessage("未设置上传数据库字段数据的服务页面");
        return -1;
    }
    // The raw bytes belong to the same request as the block, so their length must be known before
    // PostRequest sends the request off.
    m_client->SetExtraContentLength(m_dataSize);
    const RefPtr<CExtendDataSection> request = FieldRequest(m_desktopID, m_dataSourceID, m_sql);
    request->AddInt4Item(DataItem::int4Data, m_dataSize);
    const std::int32_t result = m_client->PostRequest(url, request.Get());
    if (result != 0)
        SetErrorMessage(m_client->GetErrorMessage());
    return result;
}

std::int32_t CFieldDataReceiver::Write(const void *data, std::int32_t length)
{
    if (!m_client)
        return -1;
    const std::int32_t sent = m_client->SendData(data, length);
    if (sent != 0)
    {
        SetErrorMessage(m_client->GetErrorMessage());
        return sent;
    }
    // The base class is told of the bytes only once the client has sent them, so a failed send is
    // not passed on to it.
    return CDataReceiver::Write(data, length);
}

std::int32_t CFieldDataReceiver::Close()
{
    if (!m_client)
        return -1;
    CExtendDataSection *replyPointer = nullptr;
    const std::int32_t result = m_client->ReadReply(replyPointer);
    const RefPtr<CExtendDataSection> reply = AdoptRef(replyPointer);
    if (result == -1)
        SetErrorMessage(m_client->GetErrorMessage());
    // The connection is closed whatever the reply was; the error text has to be copied from the
    // client before that.
    m_client->Close();
    return result;
}

namespace
{
CDataProvider *OpenFieldProvider(const std::string &desktopsKey, const std::string &desktopID, const std::string &sql,
                                 const std::string &dataSourceID, std::string &error)
{
    auto provider = MakeRef<CFieldDataProvider>(desktopsKey, desktopID, sql, dataSourceID);
    if (provider->Open() == -1)
    {
        // The text is copied out first, because returning drops the only reference to the
        // provider.
        error = provider->GetErrorMessage();
        return nullptr;
    }
    // Detach passes the reference to the caller, who has to release it.
    return provider.Detach();
}

CDataReceiver *OpenFieldReceiver(const std::string &desktopsKey, const std::string &desktopID, const std::string &sql,
                                 std::int32_t byteCount, const std::string &dataSourceID, std::string &error)
{
    auto receiver = MakeRef<CFieldDataReceiver>(desktopsKey, desktopID, sql, byteCount, dataSourceID);
    if (receiver->Open() != 0)
    {
        error = receiver->GetErrorMessage();
        return nullptr;
    }
    // As with the provider, the caller receives the reference; a receiver that failed to open is
    // released here instead.
    return receiver.Detach();
}
} // namespace

void InstallServerFieldDataChannel()
{
    // From here on the two open functions above serve field transfers, each call making its own
    // object.
    SetFieldDataChannel(FieldDataChannel{OpenFieldProvider, OpenFieldReceiver});
}
