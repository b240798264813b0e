#pragma once

// The second server-page channel, used by uploads: a POST whose body is the request block followed by
// bytes the caller writes in pieces, sent over libcurl (TLS verified for https). The body is spooled to a
// private temporary file until the reply is asked for; the reply body is then kept for reading.

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/PlatformFile.h"

class HttpFilePost
{
public:
    HttpFilePost() = default;
    ~HttpFilePost();
    HttpFilePost(const HttpFilePost &) = delete;
    HttpFilePost &operator=(const HttpFilePost &) = delete;

    // Starts the body with the block. False with the reason.
    bool Begin(const std::string &url, const std::vector<unsigned char> &block, std::string &error);
    bool Write(const void *data, std::size_t length, std::string &error);
    // Sends everything and takes the answer. False with a reason (transport failures only).
    bool Finish(std::string &error);

    const std::string &Url() const { return m_url; }
    std::int32_t Status() const { return m_status; }
    const std::string &ContentType() const { return m_contentType; }
    std::int64_t ContentLength() const { return m_contentLength; }
    // Reads from the answer body; the count, 0 at its end.
    std::size_t Read(void *buffer, std::size_t length);
    std::size_t Remaining() const { return m_answer.size() - m_readPosition; }

private:
    std::string m_url;
    std::string m_spoolPath;
    platform::File m_spool;
    std::uint64_t m_spoolSize = 0;
    std::int32_t m_status = 0;
    std::string m_contentType;
    std::int64_t m_contentLength = -1;
    std::string m_answer;
    std::size_t m_readPosition = 0;
};
