#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// One request as the service received it, and its parameters however they came: the query, a form body
// ("k=v&k=v", values percent-decoded when encoded) or a JSON object body.
struct ServiceRequest
{
    QString method;
    QString path;
    bool hasQuery = false;
    QByteArray query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray Header(const QByteArray &name) const;
    // The parameter of that name from the query, then the body; names compared without case.
    QString Value(const QString &name) const;
    // A query parameter whose bytes are GBK whatever they look like (category names).
    QString GbkQueryValue(const QString &name) const;
    QJsonObject JsonBody() const;
    // The session token: the "Authorization" header, else a "SessionId"/"Token" parameter of any spelling.
    QByteArray Token() const;

private:
    // The body as JSON, read once (a mark upload is asked for several parameters and may be megabytes).
    mutable QByteArray m_parsedBody;
    mutable QJsonObject m_jsonBody;
};

namespace RequestBody
{

QList<QPair<QString, QString>> FormPairs(const QByteArray &text);
// Percent-decoded bytes as text: UTF-8 when they are valid UTF-8, else GBK.
QString DecodedText(const QByteArray &encoded);
// Names whose values are secrets (tokens, passwords); never written to the log.
bool IsSecretName(const QString &name);
// The text with the values of secret names replaced by "***"; form text and JSON objects alike.
QString Redacted(const QByteArray &text);
// A query with its items percent-decoded and the values of secret names replaced by "***".
QString RedactedQuery(const QByteArray &query);

} // namespace RequestBody
