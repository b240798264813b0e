#pragma once

#include <QNetworkRequest>
#include <QUrl>

// How the reader's network workers address the platform: TLS with peer verification against the system's
// certificates plus those of the CA-file setting, Qt's secure protocol versions; plain HTTP only to a
// loopback address; redirects followed only to the same scheme, host and port.
namespace SecureRequest
{

QNetworkRequest make(const QUrl &url);
// https, or http to a loopback address.
bool isAllowed(const QUrl &url);
// The text a refused address is reported with.
inline constexpr const char *kRefusedText = "不安全的地址（只允许 HTTPS）";

} // namespace SecureRequest
