#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Session tokens in three dot-separated parts: a fixed header, the user's identity ("cusid", "nm", "uid",
// "uruid", "tel") as URL-safe Base64 JSON, and an HMAC-SHA256 of the first two parts under the service's key.
// A token so proves itself; the service keeps no table of them.
namespace SessionTokens
{

QByteArray Issue(const QJsonObject &user, const QByteArray &key);
// The user id ("uruid") a valid token names; empty for anything else.
QString UserIdOf(const QByteArray &token, const QByteArray &key);

} // namespace SessionTokens
