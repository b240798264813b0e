#pragma once

// The HTML text of a rich-text record moved to and from the server: the uploader sends it right after
// the request block, the downloader reads the announced number of bytes right after the reply block.

#include "BaseLib/HttpClient/ServerClient.h"

#include <cstdint>
#include <string>

class CDataProvider;
class CDataReceiver;

class CHtmlContentUploader : public CServerClient
{
public:
    CHtmlContentUploader() = default;
    CHtmlContentUploader(const std::string &desktopsRegKey, const std::string &desktopID)
        : CServerClient(desktopsRegKey, desktopID)
    {
    }

    // The text is borrowed: it must outlive the request.
    std::int32_t SetContent(const char *text, std::int32_t length);
    virtual std::int32_t SendExtraContent();
    virtual std::int32_t WriteExtraContent(CDataReceiver *receiver);

protected:
    std::int32_t OnBeforeReply() override { return SendExtraContent(); }

private:
    const char *m_content = nullptr;
    std::int32_t m_contentLength = 0;
};

class CHtmlContentDownloader : public CServerClient
{
public:
    static constexpr std::int32_t kDownloadPage = 507;

    CHtmlContentDownloader() = default;
    CHtmlContentDownloader(const std::string &desktopsRegKey, const std::string &desktopID)
        : CServerClient(desktopsRegKey, desktopID)
    {
    }

    // 0, or -1 with the error text.
    std::int32_t Download(const std::string &htmlRUID);
    const std::string &GetContent() const { return m_content; }
    // The fileSize bytes after the reply block, through the reader or else this client's connection.
    virtual std::int32_t ReadExtraContent(CExtendDataSection *reply, CDataProvider *reader);

protected:
    std::int32_t OnReply(CExtendDataSection *reply) override { return ReadExtraContent(reply, nullptr); }

private:
    std::string m_content;
};
