#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The three answer shapes of the service's interfaces.
namespace AnswerShapes
{

// The answer to a change the disk could not take (nothing of it is kept).
inline const char *const kChangeNotSaved = "服务器未能保存这次的修改，请稍后重试";

// Book interface: "code" 1 for success, "text", and the request's own members.
inline QJsonObject Api(int code, const QString &text, const QJsonObject &members = {})
{
    QJsonObject answer = members;
    answer.insert("code", code);
    answer.insert("text", text);
    return answer;
}

// Shelf interface: "rc", "text" and "out" holding one object whose "value" is the payload.
inline QJsonObject Shelf(int rc, const QString &text, const QJsonObject &value = {})
{
    QJsonArray out;
    if (!value.isEmpty())
        out.append(QJsonObject{{"value", value}});
    return QJsonObject{{"rc", rc}, {"text", text}, {"msg", text}, {"out", out}};
}

// Account interface: "rc" (-1 failure), "msg" and the list "out".
inline QJsonObject Account(int rc, const QString &message, const QJsonArray &out = {})
{
    return QJsonObject{{"rc", rc}, {"msg", message}, {"out", out}};
}

inline qint64 Integer(const QJsonValue &value, qint64 fallback = 0)
{
    return value.isDouble() ? static_cast<qint64>(value.toDouble()) : fallback;
}

inline QString NowText()
{
    return QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
}

inline const QString kNotLoggedIn = QStringLiteral("登录已失效，请重新登录");

} // namespace AnswerShapes
