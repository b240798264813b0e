/*
 * Copies a CivetWeb request into a ServiceRequest, first the line and headers, then the body in
 * chunks until mg_read has no more.
 */
#include "service/HttpExchange.h"

#include <civetweb.h>

namespace
{
constexpr long long kLargestBody = 16 * 1024 * 1024;
} // namespace

bool ReadServiceRequest(mg_connection *connection, ServiceRequest *request)
{
    const mg_request_info *info = mg_get_request_info(connection);
    request->method = QString::fromLatin1(info->request_method);
    request->path = QString::fromUtf8(info->local_uri_raw != nullptr ? info->local_uri_raw : info->request_uri);
    request->hasQuery = info->query_string != nullptr;
    request->query = request->hasQuery ? QByteArray(info->query_string) : QByteArray();
    for (int i = 0; i < info->num_headers; ++i)
        request->headers.append({QByteArray(info->http_headers[i].name), QByteArray(info->http_headers[i].value)});
    // A declared length above 16777216 bytes is refused before any of the body is read. An unknown
    // length is -1 and passes here, so the loop counts the bytes too.
    if (info->content_length > kLargestBody)
        return false;
    char buffer[8192];
    for (;;)
    {
        const int got = mg_read(connection, buffer, sizeof buffer);
        if (got <= 0)
            break;
        request->body.append(buffer, got);
        if (request->body.size() > kLargestBody)
            return false;
    }
    return true;
}
