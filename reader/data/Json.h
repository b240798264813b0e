#pragma once

// JSON text to and from Qt variants, and the decoding of the login token's middle part. Integers keep
// every digit: numbers that fit 64 bits become qlonglong (or qulonglong) values and are written back
// digit for digit, larger ones are kept as their text.

#include <QByteArray>
#include <QString>
#include <QVariant>

// Empty bytes: an invalid value, silently. Bytes that do not parse: an invalid value and the warning
// "解析出错".
QVariant parseJson(const QByteArray &bytes);
// The text's UTF-8 bytes through the form above.
QVariant parseJson(const QString &text);
inline QVariant parseJsonBytes(const QByteArray &bytes)
{
    return parseJson(bytes);
}

// Compact JSON text, UTF-8. A value that cannot be written is logged ("Something went wrong:") and
// what could be written is returned.
QByteArray serializeJson(const QVariantMap &map);
QByteArray serializeJson(const QVariantList &list);
inline QByteArray serializeJsonList(const QVariantList &list)
{
    return serializeJson(list);
}

// Base64 with the URL-safe alphabet ("-" 62, "_" 63); every other character, "=" included, is skipped,
// and a trailing group of fewer than 8 bits is dropped.
QByteArray decodeBase64Url(const QByteArray &text);
