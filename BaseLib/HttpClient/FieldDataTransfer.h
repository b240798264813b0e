#pragma once

// One database field's contents as a byte stream through server pages: the provider reads the raw bytes
// the download page sends after its reply block, the receiver posts the bytes after its request block to
// the upload page. The field is named by an SQL text and a data source, both the server's to interpret.

#include <cstdint>
#include <string>

#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HttpClient/ServerDataProvider.h"

class CServerClient;

class CFieldDataProvider : public CServerDataProvider
{
public:
    CFieldDataProvider(const std::string &desktopsRegKey, const std::string &desktopID, const std::string &sql,
                       const std::string &dataSourceID);
    ~CFieldDataProvider() override;

    // Starts the download; the size is the byte count the page announces. 0, or -1 with the error text.
    std::int32_t Open();
    std::int32_t Reset() override { return Open(); }
    // The bytes received (fewer at the end of the data), or -1 before Open.
    std::int32_t Read(void *buffer, std::int32_t count) override;

private:
    std::string m_sql;
    std::string m_dataSourceID;
    RefPtr<CServerClient> m_client;
};

class CFieldDataReceiver : public CServerDataReceiver
{
public:
    CFieldDataReceiver(const std::string &desktopsRegKey, const std::string &desktopID, const std::string &sql,
                       std::int32_t dataSize, const std::string &dataSourceID);
    ~CFieldDataReceiver() override;

    // Posts the request block announcing the data size; the bytes follow with Write.
    std::int32_t Open() override;
    std::int32_t Write(const void *data, std::int32_t length) override;
    // Reads the page's reply: its result, or -1 with the error text.
    std::int32_t Close() override;

private:
    std::string m_sql;
    std::int32_t m_dataSize;
    std::string m_dataSourceID;
    RefPtr<CServerClient> m_client;
};

// Lets extend data be loaded from and saved to database fields through these two.
void InstallServerFieldDataChannel();
