#pragma once

// A web address split into its parts, with the query's name/value pairs, composed back on demand.
// http and https are recognised; each keeps its own scheme and default port (80, 443).

#include <cstdint>
#include <string>

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/NameValueList.h"

class CURLInfo : public CBase
{
public:
    CURLInfo() = default;
    explicit CURLInfo(const std::string &url);
    // The relative text resolved against the base's composed address (or a reference address text).
    CURLInfo(const CURLInfo &base, const std::string &relative);
    CURLInfo(const std::string &reference, const std::string &relative);
    ~CURLInfo() override = default;

    // Replaces every part. An address that does not split leaves the parts empty; answers whether it split.
    bool SetURL(const std::string &url);

    // scheme://server[:port]directory file name, without the query.
    std::string Format() const;
    // Format() with '?' and the query when there is one.
    std::string FormatFull() const;
    // The server, with ":port" when the port is not the scheme's default.
    std::string GetHost() const;

    const std::string &GetScheme() const { return m_scheme; }
    const std::string &GetServer() const { return m_server; }
    std::uint16_t GetPort() const { return m_port; }
    const std::string &GetObject() const { return m_object; }
    const std::string &GetFileName() const { return m_fileName; }
    const std::string &GetPath() const { return m_directory; }
    const std::string &GetQuery() const { return m_query; }
    const std::string &GetUserName() const { return m_userName; }
    const std::string &GetPassword() const { return m_password; }
    bool IsSecure() const { return m_scheme == "https"; }
    std::uint16_t DefaultPort() const { return IsSecure() ? 443 : 80; }

    std::int32_t GetParameterCount() const { return m_parameters.GetCount(); }
    void GetParameter(std::int32_t index, std::string &name, std::string &value) const;
    // The value of the first pair of that name; the text is left alone when there is none.
    void GetParameterValue(const std::string &name, std::string &value) const;
    // Appends a pair; query text and object stay as they are.
    void AddParameter(const std::string &name, const std::string &value);

private:
    void Clear();
    void ParseQuery();

    std::string m_password;
    std::string m_userName;
    std::string m_object;
    CNameValueList m_parameters;
    std::string m_query;
    std::string m_fileName;
    std::string m_directory;
    std::string m_scheme;
    std::uint16_t m_port = 0;
    std::string m_server;
};

// Splits an http or https address into scheme (lower case), server, port, object ("/" at least),
// user name and password. False for anything else.
bool SplitURL(const std::string &url, std::string &scheme, std::string &server, std::uint16_t &port,
              std::string &object, std::string *userName = nullptr, std::string *password = nullptr);
