/*
 * Turns a civetweb request into a lower-cased path and a set of query parameters. The constructor
 * copies the path and the raw query out of the request info, and GetParam splits that query at the
 * first lookup and answers from the filled map afterwards.
 */
#include "EBookLib/HttpRequest.h"

#include "EBookLib/StringHelpers.h"

#include <civetweb.h>

#include <vector>

CHttpRequest::CHttpRequest(mg_connection *connection) : m_connection(connection)
{
    const mg_request_info *info = connection != nullptr ? mg_get_request_info(connection) : nullptr;
    if (info == nullptr)
        return;
    if (info->request_uri != nullptr)
        m_path = PathOfUri(info->request_uri);
    if (info->query_string != nullptr)
        m_query = info->query_string;
}

std::string CHttpRequest::PathOfUri(const std::string &uri)
{
    const std::string::size_type slash = uri.find('/');
    if (slash == std::string::npos)
        return std::string();
    // For "/Book/Page?id=7" this leaves "Book/Page?id=7", the cut at '?' leaves "Book/Page", and
    // the result is "book/page".
    std::string path = uri.substr(slash + 1);
    const std::string::size_type question = path.find('?');
    if (question != std::string::npos)
        path.erase(question);
    ToLower(path);
    return path;
}

void CHttpRequest::ParseQuery(const std::string &query, std::map<std::string, std::string> &parameters)
{
    if (query.size() <= 2)
        return;
    for (const std::string &piece : SplitStdString(query, "&"))
    {
        const std::vector<std::string> parts = SplitStdString(piece, "=");
        if (parts.size() == 2)
            parameters[parts[0]] = parts[1];
    }
}

std::string CHttpRequest::GetParam(const std::string &name)
{
    // A query that yields no parameters leaves the map empty and is split again at the next call.
    if (m_parameters.empty())
        ParseQuery(m_query, m_parameters);
    const auto found = m_parameters.find(name);
    return found != m_parameters.end() ? found->second : std::string();
}
