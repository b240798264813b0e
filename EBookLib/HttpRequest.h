#pragma once

// One request to the local page server: its lower-cased path and its query parameters.

#include <map>
#include <string>

struct mg_connection;

class CHttpRequest
{
public:
    explicit CHttpRequest(mg_connection *connection);
    virtual ~CHttpRequest() = default;

    CHttpRequest(const CHttpRequest &) = delete;
    CHttpRequest &operator=(const CHttpRequest &) = delete;

    // The part of the URI after its first '/' and before the query, lower-cased.
    std::string GetUri() const { return m_path; }
    // The value of a query parameter, taken as it stands (no percent-decoding); empty when absent.
    std::string GetParam(const std::string &name);

    mg_connection *Connection() const { return m_connection; }

    // The path of a request URI as GetUri reports it; empty when the URI has no '/'.
    static std::string PathOfUri(const std::string &uri);
    // Fills a parameter map from a query string: pieces split at '&', each split at '='; only pieces
    // with exactly one '=' count, and a later piece with the same name wins. Strings of two
    // characters or fewer give no parameters.
    static void ParseQuery(const std::string &query, std::map<std::string, std::string> &parameters);

private:
    mg_connection *m_connection;
    std::string m_path;
    std::string m_query;
    std::map<std::string, std::string> m_parameters;
};
