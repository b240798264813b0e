#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

// JSON text written straight into bytes, a value at a time, for answers too large to build as a tree of
// QJsonObject values first. The text is what QJsonDocument writes for the same values.
namespace JsonText
{

void AppendString(QByteArray &out, const QString &text);
void AppendValue(QByteArray &out, const QJsonValue &value);
// "key":value, with a comma before it unless it opens its object; nothing for an undefined value (a
// QJsonObject given one leaves the key out).
void AppendMember(QByteArray &out, const char *key, const QJsonValue &value);

} // namespace JsonText
