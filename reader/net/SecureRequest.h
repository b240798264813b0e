#pragma once

#include <QNetworkRequest>
#include <QUrl>

#include <functional>

class QNetworkReply;

// How the reader's network workers address the platform: TLS with peer verification against the system's
// certificates plus those of the CA-file setting, Qt's secure protocol versions; plain HTTP only to a
// loopback address; redirects followed only to the same scheme, host and port, and only a few of them;
// bodies asked for as they are (no compression), so that every size limit counts the bytes that arrive.
namespace SecureRequest
{

// The most redirects one request follows, all hops counted.
inline constexpr int kMostRedirects = 5;

QNetworkRequest make(const QUrl &url);
// https, or http to a loopback address.
bool isAllowed(const QUrl &url);
// Same scheme, host and port.
bool isSameOrigin(const QUrl &a, const QUrl &b);
// Ends the reply once it is redirected more than kMostRedirects times, whatever Qt counts itself; tooMany
// runs just before it is ended (to say why).
void limitRedirects(QNetworkReply *reply, const std::function<void()> &tooMany = {});
// The text a refused address is reported with.
inline constexpr const char *kRefusedText = "不安全的地址（只允许 HTTPS）";
// The text a redirect to another address, or one too many, is refused with.
inline constexpr const char *kRedirectRefusedText = "服务器把请求转到了另一个地址，已拒绝";

} // namespace SecureRequest
