#include "reader/net/DownloadRequest.h"

#include "reader/common/ReaderSettings.h"
#include "reader/net/SecureRequest.h"

#include <QNetworkReply>
#include <QString>

namespace DownloadRequest
{

QNetworkRequest make(const QUrl &url, qint64 resumeFrom, const QByteArray &validator)
{
    QNetworkRequest request = SecureRequest::make(url);
    // Every hop is followed as a request of its own: a reply Qt redirects itself may still carry the
    // length the redirect answer declared, and a whole book would look cut short.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The server sends the rest only while the file is unchanged, and the whole new file otherwise.
    if (resumeFrom > 0)
    {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(resumeFrom) + "-");
        request.setRawHeader("If-Range", validator);
    }
    return request;
}

int statusOf(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

std::optional<QUrl> redirectTarget(const QNetworkReply &reply)
{
    const int status = statusOf(reply);
    const QByteArray location = reply.rawHeader("Location");
    if (location.isEmpty() || status < 300 || status >= 400)
        return std::nullopt;
    return reply.url().resolved(QUrl(QString::fromUtf8(location)));
}

bool mayFollow(const QUrl &next, int hopsBefore, const QUrl &origin)
{
    return hopsBefore + 1 <= SecureRequest::kMostRedirects && SecureRequest::isSameOrigin(next, origin);
}

bool isPlainEncoding(const QByteArray &encoding)
{
    const QByteArray name = encoding.trimmed().toLower();
    return name.isEmpty() || name == "identity";
}

int stallTimeout(int given)
{
    return given > 0 ? given : ReaderSettings::current().requestTimeout();
}

} // namespace DownloadRequest
