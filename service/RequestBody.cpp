/*
 * Finds a request's parameters wherever the client put them, and turns queries and bodies into log
 * text with secrets masked. Token builds on Header and Value, and Value on FormPairs and the JSON
 * body. DecodedText chooses the character set for form and query text, and IsSecretName holds the
 * one list of names that the masking functions go by. The parsed JSON body is kept inside the
 * request even though the methods are const, so two threads must not read parameters from the same
 * request object at once.
 */
#include "service/RequestBody.h"

#include "service/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextCodec>
#include <QUrl>

namespace
{

// Written as text straight away: a tree rebuilt a member at a time costs far more for a large body.
void AppendRedacted(QByteArray &out, const QJsonValue &value)
{
    if (value.isObject())
    {
        const QJsonObject object = value.toObject();
        out += '{';
        for (auto it = object.begin(); it != object.end(); ++it)
        {
            if (it != object.begin())
                out += ',';
            JsonText::AppendString(out, it.key());
            out += ':';
            // The name alone decides, so a secret member is masked whole even when its value is an
            // object or an array.
            if (RequestBody::IsSecretName(it.key()))
                JsonText::AppendString(out, QStringLiteral("***"));
            else
                AppendRedacted(out, it.value());
        }
        out += '}';
    }
    else if (value.isArray())
    {
        const QJsonArray array = value.toArray();
        out += '[';
        for (int index = 0; index < array.size(); ++index)
        {
            if (index > 0)
                out += ',';
            AppendRedacted(out, array.at(index));
        }
        out += ']';
    }
    else
        JsonText::AppendValue(out, value);
}

} // namespace

// The first header of that name wins; a missing header and an empty one both give an empty value.
QByteArray ServiceRequest::Header(const QByteArray &name) const
{
    for (const auto &[headerName, value] : headers)
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QJsonObject ServiceRequest::JsonBody() const
{
    // The same bytes (shared, not copied) need not be read again.
    if (m_parsedBody.constData() != body.constData() || m_parsedBody.size() != body.size())
    {
        // Invalid JSON and a top-level array both give an empty object here, so callers cannot
        // tell them from "{}".
        m_jsonBody = QJsonDocument::fromJson(body).object();
        // From here on both byte arrays share one buffer, which is what the pointer comparison
        // above recognises. Holding the share also keeps that address from being reused for
        // another body, and a write to body moves it to a new buffer, so a changed body is parsed
        // again.
        m_parsedBody = body;
    }
    return m_jsonBody;
}

QString ServiceRequest::Value(const QString &name) const
{
    // The first match ends the search even when its value is empty: "BookId=" in the query hides a
    // BookId in the body.
    for (const auto &[key, value] : RequestBody::FormPairs(query))
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    const QJsonObject json = JsonBody();
    // Strings are given as they are, while numbers and booleans become text, such as 12 to "12".
    // Arrays and objects give an empty text and have to be read through JsonBody.
    for (auto it = json.begin(); it != json.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value().isString() ? it.value().toString() : it.value().toVariant().toString();
    // A JSON body that lacks the name must not be cut up as form text.
    if (!json.isEmpty())
        return {};
    for (const auto &[key, value] : RequestBody::FormPairs(body))
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// DecodedText cannot be used here because some GBK text is also valid UTF-8: the bytes C4 A3 are
// one Chinese character in GBK but a Latin letter in UTF-8.
QString ServiceRequest::GbkQueryValue(const QString &name) const
{
    for (const QByteArray &item : query.split('&'))
    {
        const int equals = item.indexOf('=');
        if (equals > 0 && QUrl::fromPercentEncoding(item.left(equals)).compare(name, Qt::CaseInsensitive) == 0)
            return QTextCodec::codecForName("GB18030")->toUnicode(QByteArray::fromPercentEncoding(item.mid(equals + 1)));
    }
    return {};
}

QByteArray ServiceRequest::Token() const
{
    // "Bearer abc" gives "abc", and a header without that prefix is taken whole. If nothing is
    // left, the parameters are tried, "SessionId" before "Token".
    QByteArray token = Header("Authorization");
    if (token.startsWith("Bearer "))
        token = token.mid(7);
    if (!token.isEmpty())
        return token;
    for (const char *name : {"SessionId", "Token"})
    {
        const QString value = Value(name);
        if (!value.isEmpty())
            return value.toUtf8();
    }
    return {};
}

namespace RequestBody
{

// The text is split before it is decoded, so an escaped "&" or "=" stays inside its value:
// "a=1&&b=x%3Dy&c" gives (a, "1"), (b, "x=y") and (c, "").
QList<QPair<QString, QString>> FormPairs(const QByteArray &text)
{
    QList<QPair<QString, QString>> pairs;
    for (const QByteArray &item : text.split('&'))
    {
        if (item.isEmpty())
            continue;
        const int equals = item.indexOf('=');
        const QByteArray key = equals < 0 ? item : item.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : item.mid(equals + 1);
        pairs.append({RequestBody::DecodedText(key), RequestBody::DecodedText(value)});
    }
    return pairs;
}

QString DecodedText(const QByteArray &encoded)
{
    // Clients send UTF-8, percent-encoded or not; category names arrive as raw GBK bytes.
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded);
    QTextCodec::ConverterState state;
    // The state counts the bytes that do not fit UTF-8. E4 B9 A6 passes and is one character; CA
    // E9, the same character in GBK, does not pass and goes on to the second decoder.
    const QString utf8 = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0)
        return utf8;
    return QTextCodec::codecForName("GB18030")->toUnicode(bytes);
}

bool IsSecretName(const QString &name)
{
    // Names are compared in lower case, so a name added to this list has to be written in lower
    // case.
    const QString lower = name.toLower();
    return lower == "sessionid" || lower == "token" || lower == "pwd" || lower == "password" ||
           lower == "authorization" || lower == "jwt" || lower == "newpwd" || lower == "_qvtoken" ||
           lower == "cookie";
}

QString RedactedQuery(const QByteArray &query)
{
    QStringList items;
    for (const QByteArray &item : query.split('&'))
    {
        const int equals = item.indexOf('=');
        // The name is decoded before it is tested, so "%74oken=abc" is logged as "token=***".
        const QString key = DecodedText(equals < 0 ? item : item.left(equals));
        if (equals < 0)
            items.append(key);
        else
            items.append(key + "=" + (IsSecretName(key) ? QString("***") : DecodedText(item.mid(equals + 1))));
    }
    return items.join('&');
}

QString Redacted(const QByteArray &text)
{
    // A JSON object is written anew with masking at every depth, so its spacing is not kept. Other
    // text is treated as form items: "pwd=x&id=3" becomes "pwd=***&id=3".
    const QJsonDocument json = QJsonDocument::fromJson(text);
    if (json.isObject())
    {
        QByteArray out;
        AppendRedacted(out, json.object());
        return QString::fromUtf8(out);
    }
    QStringList items;
    for (const QByteArray &item : text.split('&'))
    {
        const int equals = item.indexOf('=');
        if (equals > 0 && IsSecretName(QString::fromUtf8(item.left(equals))))
            items.append(QString::fromUtf8(item.left(equals)) + "=***");
        else
            items.append(QString::fromUtf8(item));
    }
    return items.join('&');
}

} // namespace RequestBody
